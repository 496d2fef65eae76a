# The window's memory and placement, the screen kept on, the desktop's watch
# and the X11 catch-up: monitor/window.
set (CUELANTERN_WINDOW_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/window/ScreenAwake.cpp
    ${PROJECT_SOURCE_DIR}/monitor/window/ScreenLoss.cpp
    ${PROJECT_SOURCE_DIR}/monitor/window/WindowMemory.cpp
    ${PROJECT_SOURCE_DIR}/monitor/window/WindowPlacement.cpp
    ${PROJECT_SOURCE_DIR}/monitor/window/X11DesktopWatch.cpp
    ${PROJECT_SOURCE_DIR}/monitor/window/X11EventCatchUp.cpp)
