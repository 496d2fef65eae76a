#include "monitor/MainComponent.h"
#include "tests/FakeMidiInputDevices.h"

#include <iostream>
#include <string>

//==============================================================================
/*
    Paints the faces that the monitor shows, into PNG files, with the same
    renderer and fonts as its window: tests/e2e/run compares them pixel for
    pixel with the screenshots that the guest takes of the real program.

    Reads one face a line from stdin:

        OUT.png WIDTH HEIGHT [HEX BYTE...]

    With no bytes, the waiting face. Otherwise the bytes are one MIDI message,
    given to a fresh monitor as its MIDI layer gives it, and the face is painted
    once the flash is over. Exits with 2 on a line it cannot use.
*/
namespace
{
    /** Reads bytes such as "F0 7F 01": false when one is not two hex digits. */
    bool parseBytes (const juce::StringArray& hexBytes, juce::MemoryBlock& bytes)
    {
        for (const auto& hex : hexBytes)
        {
            if (hex.length() != 2 || ! hex.containsOnly ("0123456789abcdefABCDEF"))
                return false;

            const auto byte = (juce::uint8) hex.getHexValue32();
            bytes.append (&byte, 1);
        }

        return true;
    }

    juce::Image paintFace (int width, int height, const juce::MemoryBlock& message)
    {
        juce::StringArray events;
        auto devices = std::make_unique<FakeMidiInputDevices> (juce::StringArray(), juce::StringArray(), events);
        const juce::TemporaryFile settings (".xml");
        MainComponent monitor (std::move (devices), settings.getFile());
        monitor.setSize (width, height);

        if (! message.isEmpty())
        {
            monitor.handleIncomingMidiMessage (nullptr, juce::MidiMessage (message.getData(), (int) message.getSize()));

            do
                monitor.timerCallback();
            while (monitor.getFlashCountdown() > 0);
        }

        // The window's own paint goes into an RGB image too.
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        monitor.paintEntireComponent (g, true);
        return image;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

int main()
{
    int status = 0;
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        std::string line;

        while (status == 0 && std::getline (std::cin, line))
        {
            auto fields = juce::StringArray::fromTokens (juce::String (line), false);
            fields.removeEmptyStrings();

            const auto width = fields[1].getIntValue(), height = fields[2].getIntValue();
            const auto path = fields[0];
            fields.removeRange (0, 3);
            juce::MemoryBlock message;

            if (width <= 0 || height <= 0 || ! juce::File::isAbsolutePath (path) || ! parseBytes (fields, message)
                || ! writePng (paintFace (width, height, message), juce::File (path)))
            {
                std::cerr << "FacePainter: cannot paint: " << line << std::endl;
                status = 2;
            }
        }
    }

    return status;
}
