#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** The ALSA sequencer's MIDI ports, listed as the framework lists them (the same
    names, the same "client-port" identifiers, the same order), through one
    sequencer client kept open for the life of this object.

    The framework's own listing opens and closes a sequencer client each time no
    port of its is open, and the system announces every one of them to each program
    that watches (PipeWire's bridge, a2jmidid). A connection that looks for an absent
    unit every couple of seconds would announce a client each time.

    Linux only; elsewhere there is nothing to list through, and the framework's
    listing is used. Not thread-safe: its owner lists from one thread at a time.
*/
class SequencerPortList
{
public:
    SequencerPortList();
    ~SequencerPortList();

    /** False when the sequencer could not be opened (no /dev/snd/seq). */
    bool isOpen() const noexcept;

    juce::Array<juce::MidiDeviceInfo> getInputs();
    juce::Array<juce::MidiDeviceInfo> getOutputs();

private:
    juce::Array<juce::MidiDeviceInfo> list (bool inputs);

    struct Handle;
    std::unique_ptr<Handle> handle;

    JUCE_DECLARE_NON_COPYABLE (SequencerPortList)
};
