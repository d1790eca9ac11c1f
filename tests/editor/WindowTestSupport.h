#pragma once

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

// What the tests that open real windows on the test command's virtual display share:
// other programs run while this process keeps serving its windows and clipboard.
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

// A bare Xvfb has no window manager, and JUCE's X11 windows expect the manager's
// atoms to exist; creating them is enough (the server keeps them: -noreset).
inline void createWindowManagerAtoms()
{
    for (const auto* atom :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
        run ({ "xprop", "-root", "-f", "_SNAPWELL_WM_ATOM", "32a", "-set", "_SNAPWELL_WM_ATOM", atom });
}

/** A left click at a point of a window, as a person makes it. The pointer then moves a pixel
    and back: JUCE 7.0.5 on X11 can leave a click in Xlib's queue when a timer's X call read
    it off the socket, and handles it only when more X traffic comes (a hand is never that
    still). */
inline void clickInWindow (const juce::String& windowId, juce::Point<int> p)
{
    run ({ "xdotool", "mousemove", "--window", windowId, juce::String (p.x), juce::String (p.y), "click", "1",
           "mousemove_relative", "--", "1", "0", "mousemove_relative", "--", "-1", "0" });
}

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
