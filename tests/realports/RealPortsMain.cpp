#include "PreloadStandIn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// A bare Xvfb has no window manager, and the framework's X11 windows expect the
// manager's atoms to exist when it opens the display (at start-up, here), so they
// are made first; the server keeps them.
static void createWindowManagerAtoms()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;

    for (const auto* atom :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
    {
        juce::ChildProcess xprop;

        if (xprop.start (juce::StringArray { "xprop", "-root", "-f", "_SNAPWELL_WM_ATOM", "32a", "-set",
                                             "_SNAPWELL_WM_ATOM", atom }))
            xprop.waitForProcessToFinish (10000);
    }
}

// These tests only mean something over the sequencer stand-in: without it, the
// framework would look for /dev/snd/seq, which the test machines do not have.
int main (int argc, char** argv)
{
    if (! preloadSequencerStandIn (argv))
        return 1;

    testing::InitGoogleTest (&argc, argv);
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
