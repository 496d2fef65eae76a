# The window's memory and placement, and the X11 catch-up: monitor/window.
set (CUELANTERN_WINDOW_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/window/WindowMemory.cpp
    ${PROJECT_SOURCE_DIR}/monitor/window/WindowPlacement.cpp
    ${PROJECT_SOURCE_DIR}/monitor/window/X11EventCatchUp.cpp)
