#pragma once

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

// What the tests that open real windows on the test command's display share: the
// pointer, the screen and the clipboard are used from outside the window, as a person
// and other programs use them, while this process keeps serving its windows.
//
// On Linux other programs do it (xdotool, ImageMagick's import, xclip), run while this
// process pumps its messages. On Windows the system's own calls do it: SendInput puts
// clicks into the input stream as a mouse would, the screenshot is read off the screen,
// and the clipboard is the system's. The window is always the top-level component that
// is on the desktop; points are in its own pixels.
namespace WindowTestSupport
{
inline bool haveDisplay()
{
#if JUCE_WINDOWS
    return true;
#else
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
#endif
}

/** Runs another program to its end while this process keeps serving its windows
    and its clipboard; returns what the program printed. */
inline juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command))
    {
        ADD_FAILURE() << "could not start " << command.joinIntoString (" ");
        return {};
    }

    if (! EditorTestSupport::pumpUntil ([&] { return ! process.isRunning(); }, 20000))
    {
        process.kill();
        ADD_FAILURE() << command.joinIntoString (" ") << " did not finish";
        return {};
    }

    const auto output = process.readAllProcessOutput();
    EXPECT_EQ (process.getExitCode(), 0u) << command.joinIntoString (" ") << ": " << output;
    return output;
}

/** A bare Xvfb has no window manager, and JUCE's X11 windows expect the manager's
    atoms to exist; creating them is enough (the server keeps them: -noreset). Windows
    has its window manager built in: nothing to do there. */
void createWindowManagerAtoms();

/** A left click at a point of a window, as a person makes it. With a hold, the button
    stays down that long (while this process keeps serving its windows). */
void clickInWindow (const juce::Component& window, juce::Point<int> p, int holdMs = 0);

/** A left-button drag from one point of a window to another, by way of the point
    halfway, with a pause at each stop as a hand makes. */
void dragInWindow (const juce::Component& window, juce::Point<int> from, juce::Point<int> to);

/** The window's pixels as the screen shows them, kept as a PNG file and returned
    (an invalid image if none could be taken). */
juce::Image photographWindow (const juce::Component& window, const juce::File& png);

#if ! JUCE_WINDOWS
/** Moves the pointer to a point of the window, and nothing else. */
void movePointerInWindow (const juce::Component& window, juce::Point<int> p);
#endif

/** What another program pastes, read while this process serves the clipboard. */
juce::String pasteFromClipboard (const juce::Component& window);

/** Mean per-channel difference of two pictures over an area. */
inline double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            sum += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                   + std::abs (ca.getBlue() - cb.getBlue());
        }

    return sum / (3.0 * juce::jmax (1, area.getWidth() * area.getHeight()));
}
} // namespace WindowTestSupport
