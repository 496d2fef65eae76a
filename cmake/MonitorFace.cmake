# The painted face and its font: monitor/face.
set (CUELANTERN_FACE_SOURCES
    ${PROJECT_SOURCE_DIR}/monitor/face/CueFace.cpp)
