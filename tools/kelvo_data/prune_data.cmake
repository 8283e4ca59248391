cmake_minimum_required(VERSION 3.21)
# Removes the files in DATA_DIR that no source produces any more. KEEP is the comma-separated list
# of the generated files, relative to DATA_DIR.
string(REPLACE "," ";" keep "${KEEP}")
file(GLOB_RECURSE present RELATIVE ${DATA_DIR} ${DATA_DIR}/*)
foreach(name IN LISTS present)
    if(NOT name IN_LIST keep)
        message(STATUS "Removing data/${name}: no source produces it")
        file(REMOVE ${DATA_DIR}/${name})
    endif()
endforeach()
