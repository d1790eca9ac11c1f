#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Where the Standalone app keeps its own settings (audio and MIDI devices, window
// position, the plug-in's state between runs).
namespace StandaloneSettings
{
/** On Linux the file the framework's own Standalone uses, so that settings carry over.
    Elsewhere the framework's choice is the very file the panel keeps its size in
    (AppData\Snapwell\Snapwell.settings on Windows): two property sets saving one file
    would each drop what the other wrote, so the app has a file of its own there. */
juce::PropertiesFile::Options options();
} // namespace StandaloneSettings
