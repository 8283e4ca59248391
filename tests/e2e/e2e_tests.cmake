# Shared by the CMakeLists.txt that register the end-to-end tests (tests/e2e/ for the exe under
# Wine, tests/linux/ for the native game): the Python that runs them, their ids, and how one is
# registered.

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

# Registers the test method ID (test_shell.ShellTest.test_title) as GROUP.shell.title, labelled
# GROUP, run with ENVIRONMENT (a list of NAME=value) and requiring the fixtures in ARGN.
function(kelvo_add_e2e_test group id environment)
    string(REGEX REPLACE "^test_([^.]+)\\.[^.]+\\.test_(.+)$" "${group}.\\1.\\2" name "${id}")
    add_test(NAME ${name}
             COMMAND ${KELVO_E2E_PYTHON} -B -m unittest -v ${id}
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e)
    # TIMEOUT is a backstop well above the harness's own limit (KELVO_E2E_TIMEOUT, 240 s),
    # which fires first so the harness can still end Xvfb and the game.
    set(timeout 420)
    if(name MATCHES "[.]play[.]the_keys")
        set(timeout 1200)  # five runs, each with the harness's own limit
    endif()
    # The twin tests set the real game beside the double: they need the host's recorder and the
    # failure rows that the host table exports (tests/twin/).
    set(fixtures ${ARGN})
    if(name MATCHES "[.]twin[.]" AND TARGET kelvo_gl_recorder)
        list(APPEND environment
             "KELVO_GL_RECORDER=$<TARGET_FILE:kelvo_gl_recorder>"
             "KELVO_FAILURE_ROWS=${KELVO_FAILURE_ROWS_DIR}")
        list(APPEND fixtures kelvo_failure_rows)
        set(timeout 900)  # their own limits grow with the rows they play
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${environment}" LABELS ${group} TIMEOUT ${timeout})
    if(fixtures)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
    endif()
endfunction()
