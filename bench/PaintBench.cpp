#include <benchmark/benchmark.h>

#include "app/CUELAMPApplication.h"
#include "tests/helpers/FakeMidiInputDevices.h"
#include "tests/helpers/ShowControlMessages.h"

#include <cstdlib>

namespace
{
    constexpr double tickSeconds = MainComponent::timerIntervalMs / 1000.0;

    // A Go of cue 1 in list 2, path 3.
    const juce::MidiMessage& goMessage()
    {
        static const auto message = makeShowControlMessage (1, 0x01, 0x01, { "1", "2", "3" });
        return message;
    }

    struct Frame
    {
        const char* name;
        int countdown;
    };

    // The three kinds of frame a message face goes through: plain, under the
    // opaque flash, and under the fading flash.
    const Frame frames[] = { { "no flash", 0 }, { "opaque flash", CueFace::fullFlashAbove + 2 }, { "fade", CueFace::fullFlashAbove / 2 } };

    struct Size
    {
        int width, height;
        const char* target;     // the most one paint may take, as a fraction of the tick
    };

    const Size sizes[] = { { 500, 300, "" }, { 1920, 1080, "<= 0.05" }, { 3840, 2160, "<= 0.2" } };

    // The whole window is measured on the fading frame, at the sizes with targets.
    const Frame& windowFrame = frames[2];
    const Size windowSizes[] = { sizes[1], sizes[2] };

    // The window's face as it was before it was marked opaque, and as it is.
    const struct { const char* name; bool opaque; } faces[] = { { "face not opaque", false }, { "face opaque", true } };

    // Shows a Go, then ticks until the flash reads the wanted countdown.
    void showGoAt (MainComponent& monitor, int countdown)
    {
        monitor.handleIncomingMidiMessage (nullptr, goMessage());

        // The tick that takes the Go leaves 24; each further tick lowers it by one.
        for (int ticks = 0; ticks < MainComponent::flashTicks - countdown; ++ticks)
            monitor.timerCallback();
    }

    // The face alone, as the monitor paints it for its state.
    void paintMessageFace (benchmark::State& state, Size size, Frame frame)
    {
        ShowControlMessage message;
        message.parse (goMessage());
        const auto logo = CueFace::loadLogo();

        // The window's own back buffer on Linux is ARGB.
        juce::Image image (juce::Image::ARGB, size.width, size.height, false);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            CueFace::paint (g, size.width, size.height, &message, frame.countdown, logo);
            benchmark::ClobberMemory();
        }
    }

    juce::String getName (Size size, Frame frame)
    {
        return "paint/" + juce::String (size.width) + "x" + juce::String (size.height) + "/" + frame.name;
    }

    // A whole frame of the program's own window, as its native window asks
    // for one: the window with everything in it, painted into an image.
    void paintWindow (benchmark::State& state, CUELAMPApplication::MainWindow& window, Size size, bool faceOpaque)
    {
        auto& monitor = window.getMonitor();
        monitor.setOpaque (faceOpaque);
        showGoAt (monitor, windowFrame.countdown);
        window.setSize (size.width, size.height);

        if (monitor.getFlashCountdown() != windowFrame.countdown || monitor.getBounds() != window.getLocalBounds())
        {
            state.SkipWithError ("could not give the face the whole window at the countdown");
            return;
        }

        juce::Image image (juce::Image::ARGB, size.width, size.height, false);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            window.paintEntireComponent (g, true);
            benchmark::ClobberMemory();
        }
    }

    juce::String getWindowName (Size size, const char* face)
    {
        return "window/" + juce::String (size.width) + "x" + juce::String (size.height) + "/" + windowFrame.name + "/" + face;
    }

    // Google Benchmark 1.8 replaced the run's error_occurred flag with skipped,
    // which also covers a run that skipped itself without an error.
    template <typename Run>
    auto wasSkipped (const Run& run, int) -> decltype ((bool) run.skipped)   { return (bool) run.skipped; }

    template <typename Run>
    bool wasSkipped (const Run& run, long)                                    { return run.error_occurred; }

    // Prints each paint as a fraction of the 50 ms tick, next to its target.
    class TickReporter  : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                // With repetitions, the median stands for them all.
                const auto isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";

                if (! wasSkipped (run, 0) && (run.run_type == Run::RT_Iteration || isMedian))
                    fractions[run.run_name.str()] = run.GetAdjustedCPUTime()
                                                      / benchmark::GetTimeUnitMultiplier (run.time_unit)
                                                      / tickSeconds;
            }
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            std::printf ("\nOne paint of the message face, as a fraction of the %d ms tick (CPU time):\n",
                         MainComponent::timerIntervalMs);
            std::printf ("%-12s", "size");

            for (auto& frame : frames)
                std::printf ("%14s", frame.name);

            std::printf ("   target\n");

            for (auto size : sizes)
            {
                std::printf ("%-12s", (juce::String (size.width) + " x " + juce::String (size.height)).toRawUTF8());

                for (auto& frame : frames)
                {
                    const auto name = getName (size, frame).toStdString();

                    if (fractions.count (name) != 0)
                        std::printf ("%14.4f", fractions[name]);
                    else
                        std::printf ("%14s", "-");
                }

                std::printf ("   %s\n", size.target);
            }

            std::printf ("\nA whole frame of the window (%s), as a multiple of the face alone:\n", windowFrame.name);
            std::printf ("%-12s", "size");

            for (auto& face : faces)
                std::printf ("%18s", face.name);

            std::printf ("   target\n");

            for (auto size : windowSizes)
            {
                std::printf ("%-12s", (juce::String (size.width) + " x " + juce::String (size.height)).toRawUTF8());
                const auto alone = getName (size, windowFrame).toStdString();

                for (auto& face : faces)
                {
                    const auto name = getWindowName (size, face.name).toStdString();

                    if (fractions.count (name) != 0 && fractions.count (alone) != 0)
                        std::printf ("%18.2f", fractions[name] / fractions[alone]);
                    else
                        std::printf ("%18s", "-");
                }

                std::printf ("   <= 1.1\n");
            }
        }

    private:
        std::map<std::string, double> fractions;
    };
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    {
        const juce::ScopedJuceInitialiser_GUI gui;

        for (auto size : sizes)
            for (auto& frame : frames)
                benchmark::RegisterBenchmark (getName (size, frame).toRawUTF8(), paintMessageFace, size, frame)
                    ->Unit (benchmark::kMillisecond);

        // The real window needs a display; without one only the face is measured.
        const juce::TemporaryFile windowSettings (".xml");
        juce::StringArray windowEvents;
        std::unique_ptr<CUELAMPApplication::MainWindow> window;

        if (std::getenv ("DISPLAY") != nullptr)
        {
            // With no inputs, so that only the benchmark's Go reaches it.
            window = std::make_unique<CUELAMPApplication::MainWindow> ("Cuelantern",
                                                                       std::make_unique<FakeMidiInputDevices> (juce::StringArray(), juce::StringArray(), windowEvents),
                                                                       windowSettings.getFile());

            for (auto size : windowSizes)
                for (auto& face : faces)
                    benchmark::RegisterBenchmark (getWindowName (size, face.name).toRawUTF8(),
                                                  [&window, size, opaque = face.opaque] (benchmark::State& state)
                                                  {
                                                      paintWindow (state, *window, size, opaque);
                                                  })
                        ->Unit (benchmark::kMillisecond);
        }
        else
        {
            std::printf ("No DISPLAY: the whole window is not measured.\n");
        }

        TickReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
    }

    benchmark::Shutdown();
    return 0;
}
