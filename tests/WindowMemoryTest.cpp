#include <gtest/gtest.h>

#include "tests/helpers/Displays.h"
#include "monitor/window/WindowMemory.h"

#include <unistd.h>

namespace
{
    const juce::Rectangle<int> defaultBounds { 500, 500, 500, 300 };

    // Where a window with nothing remembered opens on this machine's
    // displays: the default bounds wherever they fit (Wine's screen without
    // a display is 1024 x 768, and there it is moved up).
    juce::Rectangle<int> firstPlacement()
    {
        return WindowPlacement::getDefaultPlacement ({}, defaultBounds, juce::Desktop::getInstance().getDisplays().displays);
    }

    // A settings file as the program writes one, with the window at BOUNDS.
    void writeSettings (const juce::File& file, juce::Rectangle<int> bounds)
    {
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"xpos\" val=\"" + juce::String (bounds.getX()) + "\"/>\n"
                              "  <VALUE name=\"ypos\" val=\"" + juce::String (bounds.getY()) + "\"/>\n"
                              "  <VALUE name=\"width\" val=\"" + juce::String (bounds.getWidth()) + "\"/>\n"
                              "  <VALUE name=\"height\" val=\"" + juce::String (bounds.getHeight()) + "\"/>\n"
                              "</PROPERTIES>\n");
    }

    // The content and the window that takes it, as the application has them.
    struct Window
    {
        explicit Window (const juce::File& settings)
            : memory (content, settings, defaultBounds)
        {
            content.setSize (memory.getOpeningBounds().getWidth(), memory.getOpeningBounds().getHeight());
            window.addAndMakeVisible (content);
            memory.adoptWindow();
        }

        juce::Component window, content;
        WindowMemory memory;
    };

    // Root reads any file, and on Windows a mode of 000 would only mark a
    // file read-only, which is another case: only an ordinary user elsewhere
    // has a file they may not read, and only there is the mode changed.
    bool unreadableFilesExist()
    {
       #if JUCE_WINDOWS
        return false;
       #else
        return geteuid() != 0;
       #endif
    }

    void setMode ([[maybe_unused]] const juce::File& file, [[maybe_unused]] mode_t mode)
    {
       #if ! JUCE_WINDOWS
        chmod (file.getFullPathName().toRawUTF8(), mode);
       #endif
    }

    juce::String placementIn (const juce::File& file)
    {
        juce::PropertiesFile settings (file, {});
        const auto& all = settings.getAllProperties();
        juce::StringArray items;

        for (const auto& key : all.getAllKeys())
            items.add (key + "=" + all[key]);

        return items.joinIntoString (" ");
    }

    juce::MemoryBlock contentsOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }
}

TEST (WindowMemory, OpensWhereTheFileSaysAndSavesWhereTheWindowWas)
{
    const juce::TemporaryFile settings (".xml");
    writeSettings (settings.getFile(), { 10, 20, 300, 200 });
    {
        Window w (settings.getFile());
        EXPECT_EQ (w.window.getBounds(), juce::Rectangle<int> (10, 20, 300, 200));
        w.window.setBounds (40, 60, 320, 240);
        w.memory.save();
    }

    EXPECT_EQ (placementIn (settings.getFile()), "xpos=40 ypos=60 width=320 height=240");
}

TEST (WindowMemory, KeepsAFileItCouldNotReadUnlessTheWindowWasMoved)
{
    // Damaged by a power cut, or, for an ordinary user, one they may not read.
    const juce::TemporaryFile damaged (".xml"), unreadable (".xml");
    damaged.getFile().replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"xpos\" va");
    unreadable.getFile().replaceWithText ("<PROPERTIES><VALUE name=\"xpos\" val=\"10\"/></PROPERTIES>");
    const auto unreadableBefore = contentsOf (unreadable.getFile());
    setMode (unreadable.getFile(), 0);

    for (const auto* file : { &damaged.getFile(), &unreadable.getFile() })
    {
        if (file == &unreadable.getFile() && ! unreadableFilesExist())
            continue;

        SCOPED_TRACE (file->getFullPathName());
        const auto before = file == &damaged.getFile() ? contentsOf (*file) : unreadableBefore;

        {
            Window w (*file);
            EXPECT_EQ (w.window.getBounds(), firstPlacement());

            // The window manager may move the window while framing it, and it is moved back.
            w.window.setTopLeftPosition (501, 520);
            w.window.setTopLeftPosition (firstPlacement().getPosition());
            w.memory.save();
        }

        setMode (*file, 0600);
        EXPECT_TRUE (contentsOf (*file) == before);
        setMode (*file, 0);

        {
            Window w (*file);
            w.window.setTopLeftPosition (30, 40);
            w.memory.save();
        }

        setMode (*file, 0600);
        EXPECT_EQ (placementIn (*file), "xpos=30 ypos=40 width=500 height=300");
    }
}

TEST (WindowMemory, AWindowShownAgainOrTakingTheContentAgainStaysWhereItWasMoved)
{
    const juce::TemporaryFile settings (".xml");
    Window w (settings.getFile());
    EXPECT_EQ (w.window.getBounds(), firstPlacement());

    w.window.setTopLeftPosition (100, 120);
    w.memory.adoptWindow();
    EXPECT_EQ (w.window.getPosition(), juce::Point<int> (100, 120));

    juce::Component otherWindow;
    otherWindow.setBounds (200, 220, 500, 300);
    otherWindow.addAndMakeVisible (w.content);
    w.memory.adoptWindow();
    EXPECT_EQ (otherWindow.getPosition(), juce::Point<int> (200, 220));
    otherWindow.removeChildComponent (&w.content);
}

// A window on no screen any more is moved onto the main one, but the file
// keeps where it was, so that the next start with that screen back opens
// it there; the user's own move after that is what is saved.
TEST (WindowMemory, AMoveOffALostScreenIsNotSavedButTheUsersNextMoveIs)
{
    const juce::TemporaryFile settings (".xml");
    writeSettings (settings.getFile(), { 1500, 100, 300, 200 });
    const juce::Array<juce::Displays::Display> left { makeDisplay ({ 0, 0, 1280, 1024 }, true) },
                                               both { makeDisplay ({ 0, 0, 1280, 1024 }, true),
                                                      makeDisplay ({ 1280, 0, 1920, 1080 }, false) };
    {
        Window w (settings.getFile());
        w.memory.followScreens (both);
        EXPECT_EQ (w.window.getBounds(), juce::Rectangle<int> (1500, 100, 300, 200)) << "a window still on a screen";

        w.memory.followScreens (left);
        EXPECT_EQ (w.window.getBounds(), defaultBounds);
        w.memory.followScreens (left);
        EXPECT_EQ (w.window.getBounds(), defaultBounds) << "a second change with the window on a screen";
        w.memory.save();
        EXPECT_EQ (placementIn (settings.getFile()), "xpos=1500 ypos=100 width=300 height=200");

        w.window.setBounds (40, 60, 320, 240);
        w.memory.save();
    }

    EXPECT_EQ (placementIn (settings.getFile()), "xpos=40 ypos=60 width=320 height=240");
}
