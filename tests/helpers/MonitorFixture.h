/*
 * Builds a monitor on fake devices and a temporary settings file for each test, and counts its
 * repaint requests. A test can call create() again to start over with other devices.
 */
#pragma once

#include <gtest/gtest.h>

#include "FakeMidiInputDevices.h"
#include "ShowControlMessages.h"
#include "monitor/MainComponent.h"

// Counts the repaints that the component asks for; without a window
// they would leave no other trace.
struct RepaintCounter  : public juce::CachedComponentImage
{
    explicit RepaintCounter (int& c) : count (c) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override                               { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override      { ++count; return true; }
    void releaseResources() override {}

    int& count;
};

inline juce::MidiMessage go (const juce::String& cueNumber, int deviceId = 1)
{
    return makeShowControlMessage (deviceId, 0x01, 0x01, { cueNumber });
}

struct MonitorFixture  : public testing::Test
{
    void SetUp() override
    {
        create ({ "a" }, {});
    }

    void create (juce::StringArray ids, juce::StringArray failing)
    {
        // The old monitor goes first: its inputs still use the fake devices and log their closing
        // into events, which is cleared only afterwards.
        monitor = nullptr;
        settings.getFile().deleteFile();
        events.clear();
        auto fake = std::make_unique<FakeMidiInputDevices> (ids, failing, events);
        devices = fake.get();
        monitor = std::make_unique<MainComponent> (std::move (fake), settings.getFile());
        monitor->setVisible (true);
        monitor->setCachedComponentImage (new RepaintCounter (repaints));
        // Requests made during the setup don't count.
        repaints = 0;
    }

    void deliver (const juce::MidiMessage& message)
    {
        // Goes straight to the callback, whether or not an input is open or started. The monitor
        // must have tried to open one, as the callback is null until then.
        devices->getCallback()->handleIncomingMidiMessage (nullptr, message);
    }

    juce::TemporaryFile settings { ".xml" };
    juce::StringArray events;
    FakeMidiInputDevices* devices = nullptr;
    std::unique_ptr<MainComponent> monitor;
    int repaints = 0;
};
