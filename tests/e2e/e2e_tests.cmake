# Shared by the CMakeLists.txt that register the end-to-end tests (tests/e2e/ for the exe under
# Wine, tests/linux/ for the native game): the Python that runs them, and their ids.

# The harness needs only the standard library (and Debian's python3-xlib for the close control);
# prefer the system Python over shims.
find_program(KELVO_E2E_PYTHON NAMES python3 HINTS /usr/bin REQUIRED)

# Sets OUT to the ids (module.Class.method) of every test method in tests/e2e/test_*.py, as
# harness.py lists them; the listing runs again when a test file or the harness changes.
function(kelvo_e2e_test_ids out)
    set(dir ${PROJECT_SOURCE_DIR}/tests/e2e)
    file(GLOB files CONFIGURE_DEPENDS ${dir}/test_*.py)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files} ${dir}/harness.py)
    execute_process(
        COMMAND ${KELVO_E2E_PYTHON} -B harness.py --list
        WORKING_DIRECTORY ${dir}
        OUTPUT_VARIABLE ids
        ERROR_VARIABLE error
        RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "Listing the e2e tests failed:\n${error}")
    endif()
    string(REPLACE "\n" ";" ids "${ids}")
    set(${out} ${ids} PARENT_SCOPE)
endfunction()
