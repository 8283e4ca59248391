# Runs the failure-path table with KELVO_FAILURE_TWIN_DIR set, into an emptied ROWS_DIR.
file(REMOVE_RECURSE ${ROWS_DIR})
file(MAKE_DIRECTORY ${ROWS_DIR})
set(ENV{KELVO_FAILURE_TWIN_DIR} ${ROWS_DIR})
execute_process(COMMAND ${TEST_BINARY} --gtest_filter=EveryFailurePoint/FailurePathsTest.*
                        --gtest_brief=1
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the failure-path table failed (${result}); its rows were not exported")
endif()
file(GLOB rows ${ROWS_DIR}/*/expected.json)
list(LENGTH rows count)
if(count EQUAL 0)
    message(FATAL_ERROR "no failure row was exported to ${ROWS_DIR}")
endif()
message(STATUS "${count} failure rows exported to ${ROWS_DIR}")
