#include "AlsaMidiInputDevices.h"

// The sequencer's inputs, through the monitor's own client.
std::unique_ptr<MidiInputDevices> MidiInputDevices::createSystemDevices (bool followChanges)
{
    return std::make_unique<AlsaMidiInputDevices> (followChanges);
}
