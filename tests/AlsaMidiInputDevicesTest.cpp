#include <gtest/gtest.h>

#include "monitor/midi/AlsaMidiInputDevices.h"

TEST (AlsaMidiInputDevices, TheReaderGoesOnStopsOnlyWhenToldAndHasTheClientOpenedAfreshOnAnyFailure)
{
    using Step = AlsaMidiInputDevices::ReaderStep;
    using Wake = PollingThread::Wake;

    struct Case { const char* what; Wake wake; bool broken; Step step; };
    const Case cases[] = {
        { "events for the client",              Wake::ready,    false,  Step::read },
        { "nothing yet, or a signal",           Wake::nothing,  false,  Step::pollAgain },
        { "told to stop",                       Wake::stop,     false,  Step::stop },
        { "the wait itself failed",             Wake::failed,   false,  Step::reopen },
        { "a descriptor of the client broke",   Wake::ready,    true,   Step::reopen },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AlsaMidiInputDevices::getReaderStep (c.wake, c.broken), c.step) << c.what;
}
