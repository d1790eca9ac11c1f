#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What "About Snapwell" on the panel's menu shows: the version (the build's, which
    is the project's version), the licence in one line, and where the licence and the
    third-party notices lie on this system. Message thread. */
namespace AboutSnapwell
{
juce::String title();
juce::String text();

/** Opens the About window over the panel (or mid-screen without one); it blocks
    nothing and closes with OK. */
void show (juce::Component* panel);
} // namespace AboutSnapwell
