#include <gtest/gtest.h>

#include "tests/helpers/FakeMidiInputDevices.h"
#include "monitor/midi/MidiInputSet.h"

namespace
{
    // Takes what the inputs deliver and forgets it: these tests are about
    // which inputs are open.
    struct NoCallback  : public juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    };

    struct MidiInputSetFixture  : public testing::Test
    {
        void create (juce::StringArray ids, juce::StringArray failing)
        {
            auto fake = std::make_unique<FakeMidiInputDevices> (ids, failing, events);
            devices = fake.get();
            inputs = std::make_unique<MidiInputSet> (std::move (fake), callback);
            inputs->update();
        }

        juce::StringArray events;
        NoCallback callback;
        FakeMidiInputDevices* devices = nullptr;
        std::unique_ptr<MidiInputSet> inputs;
    };
}

TEST (InputChanges, ClosesWhatWasNotListedOrIsLostAndOpensWhatIsNotOpenByIdentifier)
{
    struct Case { juce::StringArray open, lost, listed; juce::String toClose, toOpen; };

    const Case cases[] =
    {
        { {},                  {},         { "14-0", "20-0" },    "",             "14-0 20-0" },   // start-up: all, in list order
        { { "14-0", "20-0" },  {},         { "20-0", "14-0" },    "",             "" },            // same inputs, other order
        { { "14-0", "20-0" },  {},         { "14-0" },            "20-0",         "" },            // unplugged
        { { "14-0" },          {},         { "14-0", "20-0" },    "",             "20-0" },        // plugged back, same identifier
        { { "14-0", "128-0" }, {},         { "14-0", "129-0" },   "128-0",        "129-0" },       // recreated as a new client
        { { "20-0", "20-1" },  {},         { "20-1", "24-0" },    "20-0",         "24-0" },
        { { "14-0" },          {},         {},                    "14-0",         "" },
        { { "14-0", "129-0" }, { "129-0" }, { "14-0", "129-0" },  "129-0",        "129-0" },       // gone and back at once
        { { "14-0", "129-0" }, { "129-0" }, { "14-0" },           "129-0",        "" },            // its connection went with it
        { { "14-0", "129-0" }, { "14-0", "129-0" }, { "129-0" },  "14-0 129-0",   "129-0" },
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::MidiDeviceInfo> listed;

        for (const auto& id : c.listed)
            listed.add ({ "Same Name", id });

        const auto changes = MidiInputSet::getInputChanges (c.open, c.lost, listed);
        const auto where = c.open.joinIntoString (" ") + " lost " + c.lost.joinIntoString (" ")
                             + " -> " + c.listed.joinIntoString (" ");

        EXPECT_EQ (changes.toClose.joinIntoString (" "), c.toClose) << where;
        EXPECT_EQ (changes.toOpen.joinIntoString (" "), c.toOpen) << where;
    }
}

TEST_F (MidiInputSetFixture, TriesAnInputThatFailedToOpenAgainOnATimerWithNoNewsWhileAnyIsNotOpen)
{
    // A device held by another program comes free without any announcement.
    create ({ "a", "b" }, { "b" });
    EXPECT_EQ (events.joinIntoString (", "), "list, open a, start a, refuse b");
    EXPECT_TRUE (inputs->isRetryDue());
    events.clear();

    inputs->timerCallback();
    EXPECT_EQ (events.joinIntoString (", "), "list, refuse b");
    EXPECT_TRUE (inputs->isRetryDue());

    devices->setDevices ({ "a", "b" });
    events.clear();
    inputs->timerCallback();
    EXPECT_EQ (events.joinIntoString (", "), "list, open b, start b");
    EXPECT_EQ (inputs->getNumOpen(), 2);
    EXPECT_TRUE (devices->deliver ("b", juce::MidiMessage::noteOn (1, 60, 0.5f)));

    // With every input open, the timer looks no more.
    EXPECT_FALSE (inputs->isRetryDue());
}

TEST_F (MidiInputSetFixture, RetriesOnlyWhileAnInputIsNotOpenAndAChangeStartsTheWaitAgain)
{
    create ({ "a" }, {});
    EXPECT_FALSE (inputs->isRetryDue());

    // One that fails at a change starts the retries; the next change that
    // opens it ends them.
    devices->setDevices ({ "a", "b" }, { "b" });
    devices->announce();
    EXPECT_TRUE (inputs->isRetryDue());

    devices->setDevices ({ "a", "b" });
    devices->announce();
    EXPECT_FALSE (inputs->isRetryDue());
    EXPECT_EQ (inputs->getNumOpen(), 2);

    // Closing them all stops the retries too.
    devices->setDevices ({ "a", "b", "c" }, { "c" });
    devices->announce();
    ASSERT_TRUE (inputs->isRetryDue());
    events.clear();
    inputs->closeAll();
    EXPECT_FALSE (inputs->isRetryDue());
    EXPECT_EQ (inputs->getNumOpen(), 0);
    EXPECT_EQ (events.joinIntoString (", "), "stop a, stop b, close b, close a");
}
