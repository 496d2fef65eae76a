#include <gtest/gtest.h>

#include "monitor/midi/AlsaMidiInputDevices.h"

#include <poll.h>

TEST (AlsaMidiInputDevices, TheReaderGoesOnStopsOnlyWhenToldAndHasTheClientOpenedAfreshOnAnyFailure)
{
    using Step = AlsaMidiInputDevices::ReaderStep;

    struct Case { const char* what; int result, error; short wakeUp, sequencer; Step step; };
    const Case cases[] = {
        { "events for the client",          1,  0,      0,      POLLIN,             Step::read },
        { "interrupted by a signal",        -1, EINTR,  0,      0,                  Step::pollAgain },
        { "nothing yet",                    0,  0,      0,      0,                  Step::pollAgain },
        { "told to stop",                   1,  0,      POLLIN, 0,                  Step::stop },
        { "told to stop, with events",      2,  0,      POLLIN, POLLIN,             Step::stop },
        { "out of memory",                  -1, ENOMEM, 0,      0,                  Step::reopen },
        { "any other poll error",           -1, EINVAL, 0,      0,                  Step::reopen },
        { "the client's descriptor failed", 1,  0,      0,      POLLERR,            Step::reopen },
        { "the sequencer hung up",          1,  0,      0,      POLLIN | POLLHUP,   Step::reopen },
        { "the descriptor is not open",     1,  0,      0,      POLLNVAL,           Step::reopen },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AlsaMidiInputDevices::getReaderStep (c.result, c.error, c.wakeUp, c.sequencer), c.step) << c.what;
}
