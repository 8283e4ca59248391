# The rules every side of the platform shares (platform/*_rules.h): each side compiles them into
# its own library from this one list, so that no side can leave one out.
set(KELVO_PLATFORM_RULES
    ${CMAKE_CURRENT_LIST_DIR}/kernel_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_rules.cpp
)
