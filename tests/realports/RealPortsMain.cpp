#include "PreloadStandIn.h"
#include "host/HostWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// These tests only mean something over the sequencer stand-in: without it, the
// framework would look for /dev/snd/seq, which the test machines do not have.
int main (int argc, char** argv)
{
    if (! preloadSequencerStandIn (argv))
        return 1;

    testing::InitGoogleTest (&argc, argv);
    HostWindowSupport::createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
