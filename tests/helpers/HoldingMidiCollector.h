#pragma once

#include "MidiCollector.h"

#include <atomic>

/** A MidiCollector that holds the thread of its first delivery until it is
    released: what a sender sends meanwhile waits at the listener's sockets. */
struct HoldingMidiCollector  : public MidiCollector
{
    void handleIncomingMidiMessage (juce::MidiInput* input, const juce::MidiMessage& message) override
    {
        MidiCollector::handleIncomingMidiMessage (input, message);

        if (! held.exchange (true))
        {
            holding.signal();
            released.wait (waitMs);
        }
    }

    std::atomic<bool> held { false };
    juce::WaitableEvent holding, released;
};
