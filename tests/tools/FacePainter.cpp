#include "monitor/face/CueFace.h"
#include "monitor/face/FaceFont.h"
#include "monitor/MainComponent.h"
#include "monitor/network/BonjourAnnouncement.h"
#include "tests/helpers/HexBytes.h"

#include <cstdlib>
#include <iostream>
#include <string>

//==============================================================================
/*
    Paints the faces that the monitor shows, into PNG files, with the same
    renderer and fonts as its window: tests/e2e/run compares them pixel for
    pixel with the screenshots that the guest takes of the real program.

    Reads one face a line from stdin:

        OUT.png WIDTH HEIGHT [HEX BYTE...]

    With no bytes, or bytes that are not MIDI Show Control, the waiting face.
    Otherwise the bytes are one MIDI message, whose face is painted once the
    flash is over. Exits with 2 on a line it cannot use.

    With --facts, prints instead what the scripts check the program against,
    one NAME=VALUE a line: the tick and the flash's timing, for each countdown
    of a flash the colour of its ground and of its texts, as #RRGGBB, the
    window's default bounds, "x y width height", the settings file's path
    relative to HOME, how long after a move the placement is saved, and how
    long the Bonjour announcement waits before it tries a missing bus or
    daemon again. With --layout WIDTH HEIGHT, where a face of that size puts
    its texts, one NAME=x y width height a line: the two rows, the whole face,
    the logo, and where on the rows each text falls (row1_left, row1_centre,
    row1_right: the centre as wide as the widest command's name; row2_left,
    row2_right: the shares of a cue list and a cue path too long to stand side
    by side). With --accepts HEX BYTE..., exits with 0 when the bytes are a
    message that the monitor takes for MIDI Show Control, and with 1 when
    they are not.
*/
namespace
{
    juce::Image paintFace (int width, int height, const juce::MemoryBlock& bytes)
    {
        ShowControlMessage shown;
        auto isShown = false;

        if (! bytes.isEmpty())
        {
            const juce::MidiMessage message (bytes.getData(), (int) bytes.getSize());
            isShown = ShowControlMessage::isShowControlMessage (message);

            if (isShown)
                shown.parse (message);
        }

        // The window's own paint goes into an RGB image too.
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        CueFace::paint (g, width, height, isShown ? &shown : nullptr, 0, CueFace::loadLogo());
        return image;
    }

    std::string rgb (juce::Colour colour)
    {
        return "#" + colour.toDisplayString (false).toStdString();
    }

    void printFacts()
    {
        const auto bounds = MainComponent::getDefaultWindowBounds();
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        std::cout << "default_bounds=" << bounds.getX() << " " << bounds.getY() << " "
                                       << bounds.getWidth() << " " << bounds.getHeight() << "\n"
                  << "settings_file=" << MainComponent::getDefaultSettingsLocation().getRelativePathFrom (home) << "\n"
                  << "save_delay_ms=" << WindowMemory::saveDelayMs << "\n"
                  << "bonjour_retry_ms=" << BonjourAnnouncement::retryIntervalMs << "\n"
                  << "tick_ms=" << MainComponent::timerIntervalMs << "\n"
                  << "flash_ticks=" << MainComponent::flashTicks << "\n"
                  << "full_flash_above=" << CueFace::fullFlashAbove << "\n"
                  << "background=" << rgb (CueFace::backgroundColour) << "\n"
                  << "flash=" << rgb (CueFace::flashColour) << "\n";

        // The tick that takes a message leaves one less than flashTicks.
        for (int countdown = 0; countdown < MainComponent::flashTicks; ++countdown)
            std::cout << "ground_" << countdown << "=" << rgb (CueFace::getGroundColour (countdown)) << "\n"
                      << "text_" << countdown << "=" << rgb (CueFace::getTextColour (countdown)) << "\n";

        std::cout << std::flush;
    }

    std::string xywh (juce::Rectangle<int> area)
    {
        return std::to_string (area.getX()) + " " + std::to_string (area.getY()) + " "
             + std::to_string (area.getWidth()) + " " + std::to_string (area.getHeight());
    }

    void printLayout (int width, int height)
    {
        const auto layout = CueFace::getLayout (width, height);
        const auto commandFont = getFaceFont (layout.commandFontHeight);
        auto widestCommand = 0.0f;

        for (int command = 0; command < 128; ++command)
            widestCommand = juce::jmax (widestCommand, CueFace::getTextWidth (commandFont, ShowControlMessage::getCommandName (command)));

        const auto centreWidth = juce::jmin (layout.row1.getWidth(), (int) std::ceil (widestCommand));
        auto left = layout.row1;
        auto centre = left.withSizeKeepingCentre (centreWidth, left.getHeight());
        const auto right = left.removeFromRight (left.getRight() - centre.getRight());
        left.setRight (centre.getX());

        const auto tooLong = (float) layout.row2.getWidth();
        const auto halves = CueFace::getSecondRowAreas (layout.row2, tooLong, tooLong, layout.commandFontHeight / 2.0f);

        std::cout << "row1=" << xywh (layout.row1) << "\n"
                  << "row2=" << xywh (layout.row2) << "\n"
                  << "whole=" << xywh (layout.whole) << "\n"
                  << "logo=" << xywh (layout.logoBox) << "\n"
                  << "row1_left=" << xywh (left) << "\n"
                  << "row1_centre=" << xywh (centre) << "\n"
                  << "row1_right=" << xywh (right) << "\n"
                  << "row2_left=" << xywh (halves.first) << "\n"
                  << "row2_right=" << xywh (halves.second) << std::endl;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

int main (int argc, char** argv)
{
    if (argc == 2 && std::string (argv[1]) == "--facts")
    {
        printFacts();
        return 0;
    }

    if (argc >= 2 && std::string (argv[1]) == "--accepts")
    {
        juce::StringArray hexBytes;

        for (int i = 2; i < argc; ++i)
            hexBytes.add (argv[i]);

        juce::MemoryBlock bytes;

        if (! parseHexBytes (hexBytes, bytes) || bytes.isEmpty())
        {
            std::cerr << "FacePainter: --accepts needs the bytes of a message in hex" << std::endl;
            return 2;
        }

        return ShowControlMessage::isShowControlMessage (juce::MidiMessage (bytes.getData(), (int) bytes.getSize())) ? 0 : 1;
    }

    if (argc == 4 && std::string (argv[1]) == "--layout")
    {
        const auto width = std::atoi (argv[2]), height = std::atoi (argv[3]);

        if (width <= 0 || height <= 0)
        {
            std::cerr << "FacePainter: --layout needs a width and a height" << std::endl;
            return 2;
        }

        // The texts are measured in the face's own font.
        const juce::ScopedJuceInitialiser_GUI gui;
        printLayout (width, height);
        return 0;
    }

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

            if (width <= 0 || height <= 0 || ! juce::File::isAbsolutePath (path) || ! parseHexBytes (fields, message)
                || ! writePng (paintFace (width, height, message), juce::File (path)))
            {
                std::cerr << "FacePainter: cannot paint: " << line << std::endl;
                status = 2;
            }
        }
    }

    return status;
}
