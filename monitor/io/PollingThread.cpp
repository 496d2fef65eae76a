#include "PollingThread.h"

//==============================================================================
class PollingThread::Body final : public juce::Thread
{
public:
    Body (const juce::String& threadName, std::function<void()> bodyToRun)
        : juce::Thread (threadName), body (std::move (bodyToRun)) {}

    void run() override     { body(); }

private:
    const std::function<void()> body;
};

//==============================================================================
PollingThread::PollingThread (const juce::String& threadName, std::function<void()> body)
    : thread (std::make_unique<Body> (threadName, std::move (body)))
{
}

PollingThread::~PollingThread()
{
    stop();
}

bool PollingThread::start()
{
    jassert (wakeUpHandles[0] == invalidHandle);

    if (openWakeUp() && thread->startThread())
        return true;

    closeWakeUp();
    return false;
}

void PollingThread::stop()
{
    if (wakeUpHandles[0] == invalidHandle)
        return;

    // The flag, for a body between two waits; the wake-up, for one in a
    // wait and for every wait after it.
    thread->signalThreadShouldExit();
    signalWakeUp();
    thread->stopThread (10000);
    closeWakeUp();
}

PollingThread::Wake PollingThread::getWake (int pollResult, bool interrupted, bool wokenUp) noexcept
{
    if (pollResult < 0)
        return interrupted ? Wake::nothing : Wake::failed;

    if (wokenUp)
        return Wake::stop;

    return pollResult == 0 ? Wake::nothing : Wake::ready;
}
