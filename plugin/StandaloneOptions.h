#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

/** The Standalone app's audio settings (its Options menu): the audio devices,
    their rates and buffers, and nothing of MIDI.

    Snapwell neither takes nor makes MIDI on its audio path, and the units' ports
    belong to the process's one connection, whose thread alone goes into the
    framework's MIDI code: a MIDI list or switch in this dialog would list or open
    ports on the message thread while that thread is inside the same unguarded ALSA
    client. Message thread.
*/
namespace StandaloneOptions
{
/** The dialog's content: the framework's device selector with its MIDI parts left out. */
std::unique_ptr<juce::Component> makeAudioSettings (juce::AudioDeviceManager& deviceManager, int maxOutputChannels);

/** Shows the content in a dialog of its own (not modal), as the framework's Options menu does. */
void showAudioSettings (juce::AudioDeviceManager& deviceManager, int maxOutputChannels);
} // namespace StandaloneOptions
