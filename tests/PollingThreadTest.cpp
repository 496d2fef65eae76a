/*
 * Checks why a PollingThread's wait ends and what it reports about its descriptors. One test maps
 * poll results to Wake values with no thread at all; the others run a Waiter on a loopback socket
 * or a pipe. The Waiter's thread writes down each wait under a mutex, and the test takes the
 * records in order through next(). Records outlive a stop, so a test that starts the thread again
 * must first take them all, up to the stop.
 */
#include <gtest/gtest.h>

#include "monitor/io/PollingThread.h"
#include "monitor/io/UdpSocket.h"

#include <atomic>
#include <mutex>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <unistd.h>
#endif

using Wake = PollingThread::Wake;

TEST (PollingThread, AWaitEndsAsThePollDid)
{
    struct Case { const char* what; int result; bool interrupted, wokenUp; Wake wake; };
    // A stop outranks news: 2 descriptors with news and a wake-up still give stop. A result of -1
    // counts as a failure only when no signal interrupted the poll.
    const Case cases[] = {
        { "news for a descriptor",          1,  false,  false,  Wake::ready },
        { "the time-out passed",            0,  false,  false,  Wake::nothing },
        { "interrupted by a signal",        -1, true,   false,  Wake::nothing },
        { "told to stop",                   1,  false,  true,   Wake::stop },
        { "told to stop, with news",        2,  false,  true,   Wake::stop },
        { "the poll failed",                -1, false,  false,  Wake::failed },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PollingThread::getWake (c.result, c.interrupted, c.wokenUp), c.wake) << c.what;
}

namespace
{
    // Port 0 lets the system choose a free port, so tests never compete for a fixed one;
    // getLocalPort() then tells which it is.
    bool bindToLoopback (UdpSocket& socket)
    {
        return socket.bind ({ juce::IPAddress::local(), 0 }) == UdpSocket::BindResult::bound;
    }

    // A thread that waits on one descriptor and writes down how each wait ended.
    struct Waiter
    {
        explicit Waiter (PollingThread::Handle handle, int timeoutMs = -1)
            : descriptors { { handle } }, timeout (timeoutMs)
        {
        }

        void body()
        {
            for (;;)
            {
                // Waits without holding the mutex, or next() would be blocked for as long as the
                // thread sleeps.
                const auto wake = thread.wait (descriptors, timeout);

                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    wakes.push_back ({ wake, descriptors[0].readable, descriptors[0].broken });
                }

                woken.signal();

                // A descriptor that hung up stays so, and each further wait would end at once with
                // the same record.
                if (wake == Wake::stop || wake == Wake::failed || descriptors[0].broken)
                    return;

                // What woke it is left where it is: a second look takes a moment.
                juce::Thread::sleep (20);
            }
        }

        struct Result
        {
            Wake wake;
            bool readable, broken;
        };

        // Looks at the list before it waits, since several signals can merge into one and the list
        // alone tells what is left. It gives up after 500 waits of 10 ms, about 5 seconds, and
        // then returns failed, which also ends a caller's loop over ready records.
        Result next()
        {
            for (int i = 0; i < 500; ++i)
            {
                {
                    const std::lock_guard<std::mutex> lock (mutex);

                    if (taken < wakes.size())
                        return wakes[taken++];
                }

                woken.wait (10);
            }

            ADD_FAILURE() << "the thread did not wake";
            return { Wake::failed, false, false };
        }

        std::vector<PollingThread::Descriptor> descriptors;
        const int timeout;
        std::mutex mutex;
        std::vector<Result> wakes;
        size_t taken = 0;
        juce::WaitableEvent woken;
        // Declared last, so that it is built after the members body() uses and destroyed before
        // them.
        PollingThread thread { "test waiter", [this] { body(); } };
    };
}

TEST (PollingThread, WakesForADatagramAndForStopAndStartsAgain)
{
    UdpSocket socket, sender;
    ASSERT_TRUE (bindToLoopback (socket));
    ASSERT_TRUE (bindToLoopback (sender));
    const NetworkEndpoint destination { juce::IPAddress::local(), socket.getLocalPort() };

    Waiter waiter (socket.getHandle());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first start" : "started again");
        ASSERT_TRUE (waiter.thread.start());

        const juce::uint8 byte = 0x90;
        ASSERT_TRUE (sender.send (&byte, 1, destination));
        const auto datagram = waiter.next();
        EXPECT_EQ (datagram.wake, Wake::ready);
        EXPECT_TRUE (datagram.readable);
        EXPECT_FALSE (datagram.broken);

        // Read, so that the wait after it sleeps without a limit until stopped.
        juce::uint8 buffer[16];
        size_t size = 0;
        NetworkEndpoint source;
        EXPECT_EQ (socket.receive (buffer, sizeof (buffer), size, source), UdpSocket::Received::datagram);
        waiter.thread.stop();

        // A second look at the datagram, before it was read, is news again;
        // the last wait is the one that stop() ended.
        auto last = waiter.next();

        // Taking the records up to the stop also keeps an old one from being read as the next
        // round's first.
        while (last.wake == Wake::ready)
            last = waiter.next();

        EXPECT_EQ (last.wake, Wake::stop);
    }
}

TEST (PollingThread, AWaitWithATimeOutEndsWithNothing)
{
    UdpSocket socket;
    ASSERT_TRUE (bindToLoopback (socket));
    // Nothing is sent to this socket, so only the 10 ms limit can end the wait normally.
    Waiter waiter (socket.getHandle(), 10);
    ASSERT_TRUE (waiter.thread.start());

    const auto result = waiter.next();
    EXPECT_EQ (result.wake, Wake::nothing);
    EXPECT_FALSE (result.readable);
}

#if ! JUCE_WINDOWS
TEST (PollingThread, ADescriptorWhoseOtherEndHungUpIsBroken)
{
    int ends[2];
    ASSERT_EQ (pipe (ends), 0);
    // Closing the writing end before the thread starts means that its very first wait finds the
    // hang-up.
    close (ends[1]);

    Waiter waiter (ends[0]);
    ASSERT_TRUE (waiter.thread.start());
    const auto result = waiter.next();
    // The poll itself succeeded, so a hang-up counts as news, not as a failed wait.
    EXPECT_EQ (result.wake, Wake::ready);
    EXPECT_TRUE (result.broken);

    // The record is written before body() returns, so the thread may still be running here; it is
    // stopped before its descriptor is closed.
    waiter.thread.stop();
    close (ends[0]);
}
#endif
