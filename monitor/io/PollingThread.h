#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    A thread that sleeps until one of its descriptors has something to read,
    or a time-out passes, or it is told to stop: the MIDI reader's and the
    network listener's.

    Its body runs on the thread and waits in a loop, doing what each wait
    brings, until a wait says stop. stop() wakes a wait under way at once,
    through a wake-up of the thread's own (a pipe; on Windows, where only
    sockets can be waited on, a loopback socket), and one that comes after
    it returns at once too; then it waits for the body to return.

    On Linux a descriptor is any file descriptor; on Windows a socket.
*/
class PollingThread
{
public:
   #if JUCE_WINDOWS
    using Handle = juce::pointer_sized_uint;    // a SOCKET
    static constexpr Handle invalidHandle = ~(Handle) 0;
   #else
    using Handle = int;
    static constexpr Handle invalidHandle = -1;
   #endif

    struct Descriptor
    {
        Handle handle = invalidHandle;
        bool readable = false;  // after a wait: something to read
        bool broken = false;    // after a wait: it failed, or its other end hung up
    };

    /** What a wait ended with. */
    enum class Wake
    {
        ready,      // a descriptor has news: see its flags
        nothing,    // the time-out passed, or a signal came
        stop,       // stop() was called
        failed      // the wait itself failed
    };

    /** The body is run on the thread by start(). */
    PollingThread (const juce::String& threadName, std::function<void()> body);

    /** Stops the thread first. */
    ~PollingThread();

    /** Makes the wake-up and starts the thread; false if either failed. */
    bool start();

    /** Tells the body to stop, wakes it and waits for it to return. Does
        nothing if the thread doesn't run; it may be started again.
    */
    void stop();

    /** On the thread: sleeps until one of the descriptors has news, for at
        most timeoutMs (-1: no limit), or until stop() is called.
    */
    Wake wait (std::vector<Descriptor>& descriptors, int timeoutMs);

    /** How a wait ends, from what the system's poll returned: its result,
        whether it failed only because a signal came, and whether the
        wake-up had news.
    */
    static Wake getWake (int pollResult, bool interrupted, bool wokenUp) noexcept;

private:
    // The platform's own wake-up.
    bool openWakeUp();
    void signalWakeUp();
    void closeWakeUp();

    class Body;
    std::unique_ptr<Body> thread;

    // A pipe's ends, read and write; on Windows one loopback socket, connected to itself.
    Handle wakeUpHandles[2] = { invalidHandle, invalidHandle };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PollingThread)
};
