#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>
#include <vector>

/** A MIDI callback that keeps the bytes of every message it is handed, on
    whichever thread, and waits for them to arrive. */
struct MidiCollector  : public juce::MidiInputCallback
{
    using Bytes = std::vector<juce::uint8>;

    static constexpr int waitMs = 5000;

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            received.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
        }

        arrived.signal();
    }

    size_t getNumReceived()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received.size();
    }

    /** What arrived once there are count messages, or after the time limit. */
    std::vector<Bytes> waitFor (size_t count)
    {
        for (;;)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);

                if (received.size() >= count)
                    return received;
            }

            if (! arrived.wait (waitMs))
                return received;
        }
    }

    std::mutex mutex;
    std::vector<Bytes> received;
    juce::WaitableEvent arrived;
};
