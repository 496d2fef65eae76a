#include "CUELAMPApplication.h"

START_JUCE_APPLICATION (CUELAMPApplication)
