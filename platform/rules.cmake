# The rules every side of the platform shares (platform/*_rules.h): each side compiles them into
# its own library from this one list, so that no side can leave one out.
set(KELVO_PLATFORM_RULES
    ${CMAKE_CURRENT_LIST_DIR}/kernel_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_rules.cpp
)
# The player's rules (the pace of frames and the game's clock, the picture's fit on a screen, the
# controllers' keys) and the key table that every source of input meets, for the sides whose
# display and input are not Windows' own. The host tests compile them too.
set(KELVO_PLAYER_RULES
    ${CMAKE_CURRENT_LIST_DIR}/controllers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_pace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/screen_fit.cpp
)
# The calls that are the rules alone, for the sides that run the game as a program (the browser's
# page, the Linux desktop; platform/program_side.h): they compile these too.
set(KELVO_PROGRAM_SIDE
    ${KELVO_PLATFORM_RULES}
    ${KELVO_PLAYER_RULES}
    ${CMAKE_CURRENT_LIST_DIR}/program_side.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_kernel32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_user32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_wgl.cpp
)
