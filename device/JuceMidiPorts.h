#pragma once

#include "device/MidiPorts.h"
#include "device/SequencerPortList.h"

/** The real ports, through the framework: ALSA on Linux, CoreMIDI on macOS.

    The device manager is never initialised for audio; it only keeps the unit's
    inputs open and calls the registered callbacks on the framework's MIDI thread.
    On Linux the lists come through one sequencer client of our own, kept open
    while this object lives (see SequencerPortList).

    One caller at a time: the framework's MIDI classes are not safe to call from
    two threads at once (its ALSA client has no lock).
*/
class JuceMidiPorts final : public MidiPorts
{
public:
    ~JuceMidiPorts() override;

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    bool isInputEnabled (const juce::String& identifier) override;
    void setInputEnabled (const juce::String& identifier, bool enabled) override;
    int getInputReenableWaitMs() override;
    void addInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback) override;
    void removeInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback) override;

private:
    SequencerPortList sequencerPorts;
    juce::AudioDeviceManager deviceManager;
    juce::StringArray enabledInputs; // by us; closed before deviceManager goes
    juce::uint32 lastDisabledMs = 0;
    static constexpr int inputThreadStopMs = 250;
};
