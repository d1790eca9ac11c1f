#pragma once

// What the X tools (xdotool, import) do for the window tests on Linux, done on Windows
// through the Win32 API: there every program has the desktop, and under Wine the
// virtual display behind it serves the API as a real one does.

#include <juce_graphics/juce_graphics.h>

namespace WindowsDesktop
{
/** A left click at a point of the screen (physical pixels), as the mouse makes it.
    Returns whether the system took both the press and the release. */
bool leftClickAt (juce::Point<int> screenPoint);

/** What the screen shows in an area (physical pixels); an invalid image if it could
    not be read. */
juce::Image capture (juce::Rectangle<int> screenArea);
} // namespace WindowsDesktop
