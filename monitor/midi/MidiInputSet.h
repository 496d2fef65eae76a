#pragma once

#include "MidiInputDevices.h"

//==============================================================================
/**
    The inputs that the monitor holds open: every input the devices list,
    each started with the monitor's callback as soon as it opens.

    Whenever the devices tell of a change, inputs which appear are opened and
    inputs which vanish, or whose connection went, are closed. An input that
    is listed but failed to open, as when another program holds it, comes free
    without any news of it, so while any is not open the list is looked at
    again every inputRetryIntervalMs.

    Everything here runs on the message thread.
*/
class MidiInputSet  : private juce::Timer
{
public:
    /** How often inputs that are listed but failed to open are tried again. */
    static constexpr int inputRetryIntervalMs = 2000;

    /** Opens nothing yet: update() opens the listed inputs, which deliver to callback. */
    MidiInputSet (std::unique_ptr<MidiInputDevices> devices, juce::MidiInputCallback& callback);

    /** Closes every input that is still open. */
    ~MidiInputSet() override;

    /** Closes the inputs that are no longer listed or no longer connected,
        and opens the listed ones that aren't open, including any that failed
        to open before or were just closed.
    */
    void update();

    /** Stops every input, first to last, then closes them all: once this
        returns, no input delivers and none is under way.
    */
    void closeAll();

    int getNumOpen() const noexcept                         { return inputs.size(); }

    /** True while a listed input failed to open, and so a retry is due. */
    bool isRetryDue() const                                 { return isTimerRunning(); }

    /** Which open inputs to close and which listed ones to open, by identifier:
        names are no use here, as identical interfaces share one. A lost input
        is closed, and opened afresh if its identifier is listed again.
    */
    struct InputChanges
    {
        juce::StringArray toClose, toOpen;
    };

    static InputChanges getInputChanges (const juce::StringArray& openIdentifiers,
                                         const juce::StringArray& lostIdentifiers,
                                         const juce::Array<juce::MidiDeviceInfo>& availableDevices);

    /** The retry: the same as update(). Public for the tests, which run no message loop. */
    void timerCallback() override;

private:
    //==============================================================================
    void close (int index);

    std::unique_ptr<MidiInputDevices> devices;
    juce::MidiInputCallback& callback;
    juce::OwnedArray<MidiInputDevices::Input> inputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputSet)
};
