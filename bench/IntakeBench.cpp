#include <benchmark/benchmark.h>

#include "monitor/MainComponent.h"
#include "tests/helpers/FakeMidiInputDevices.h"
#include "tests/helpers/ShowControlMessages.h"

namespace
{
    // A Go of cue 1 in list 2, path 3.
    const juce::MidiMessage& goMessage()
    {
        static const auto message = makeShowControlMessage (1, 0x01, 0x01, { "1", "2", "3" });
        return message;
    }

    void copyMessage (benchmark::State& state)
    {
        const auto& source = goMessage();

        for (auto _ : state)
        {
            juce::MidiMessage copy (source);
            benchmark::DoNotOptimize (copy);
            benchmark::ClobberMemory();
        }
    }

    void acceptAndDecode (benchmark::State& state)
    {
        const auto& source = goMessage();
        ShowControlMessage record;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (&source);

            if (ShowControlMessage::isShowControlMessage (source))
                record.parse (source);

            benchmark::ClobberMemory();
        }
    }

    void pushAndPop (benchmark::State& state)
    {
        const auto& source = goMessage();
        MidiMessageQueue queue;

        for (auto _ : state)
        {
            queue.push (source);
            auto out = queue.pop();
            benchmark::DoNotOptimize (out);
            benchmark::ClobberMemory();
        }
    }

    // The least that any hand-over of a copy can cost: one copy into a slot
    // that already exists, one copy out of it, and no synchronisation.
    void twoCopies (benchmark::State& state)
    {
        const auto& source = goMessage();
        juce::MidiMessage slot;

        for (auto _ : state)
        {
            slot = source;
            benchmark::DoNotOptimize (slot);
            juce::MidiMessage out (slot);
            benchmark::DoNotOptimize (out);
            benchmark::ClobberMemory();
        }
    }

    // What the MIDI thread pays for each message of a burst, through the
    // monitor's own callback. A tick now and then, outside the timing, takes
    // what was queued, so that the queue never fills.
    void intake (benchmark::State& state, const juce::MidiMessage& message)
    {
        const juce::TemporaryFile settings (".xml");
        juce::StringArray events;
        MainComponent monitor (std::make_unique<FakeMidiInputDevices> (juce::StringArray(), juce::StringArray(), events),
                               settings.getFile());
        int sinceTick = 0;

        for (auto _ : state)
        {
            monitor.handleIncomingMidiMessage (nullptr, message);

            if (++sinceTick == 512)
            {
                state.PauseTiming();
                monitor.timerCallback();
                sinceTick = 0;
                state.ResumeTiming();
            }
        }
    }

    void intakeOrdinaryMessage (benchmark::State& state)  { intake (state, juce::MidiMessage::noteOff (1, 60)); }
    void intakeGo (benchmark::State& state)               { intake (state, goMessage()); }
}

// Allocation-heavy loops of a few nanoseconds are noisy: the ratios use medians.
BENCHMARK (copyMessage)->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (acceptAndDecode)->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (pushAndPop)->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (twoCopies)->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (intakeOrdinaryMessage)->Repetitions (9)->ReportAggregatesOnly (true);
BENCHMARK (intakeGo)->Repetitions (9)->ReportAggregatesOnly (true);

// Prints the ratios that matter next to the raw figures.
class RatioReporter  : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        printRatio ("accept and decode a Go / one copy of it", "acceptAndDecode", "copyMessage");
        printRatio ("push + pop / two copies (target <= 1.5)", "pushAndPop", "twoCopies");
        printRatio ("push + pop / two fresh copies of it", "pushAndPop", "copyMessage", 2.0);
    }

private:
    void printRatio (const char* what, const std::string& a, const std::string& b, double timesOfB = 1.0)
    {
        if (times.count (a) != 0 && times.count (b) != 0 && times[b] > 0)
            std::printf ("ratio: %-45s %.2f\n", what, times[a] / (timesOfB * times[b]));
    }

    std::map<std::string, double> times;
};

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
