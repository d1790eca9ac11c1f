#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "device/DeviceLink.h"
#include "plugin/PresetAnnouncer.h"

#include <atomic>
#include <memory>

/** The one object per plug-in instance: the host contract and the saved state,
    around the device link that it owns.

    Threads, and what each may touch:
    - message thread: construction, destruction, the editor;
    - host's state thread: getStateInformation / setStateInformation;
    - audio thread: processBlock only, which reads no field below;
    - the MIDI input thread (the ports' own): handleIncomingMidiMessage, passed on
      to the device link, which runs its own threads besides (see DeviceLink).
*/
class BasaltProcessor : public juce::AudioProcessor, public juce::MidiInputCallback
{
public:
    /** An instance that talks to the system's MIDI ports. */
    BasaltProcessor();

    /** An instance that talks to the given ports (a simulated unit in tests). */
    explicit BasaltProcessor (std::unique_ptr<MidiPorts> portsToUse);

    ~BasaltProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

    //==============================================================================
    // The host's one parameter, "MODE"; its state tree is the root of the saved state.
    juce::AudioProcessorValueTreeState parameters;

    // Whether a restored preset goes to the unit once it is connected. Saved with the
    // project; set by the panel (message thread), read by restores (state thread).
    std::atomic<bool> releaseOnLoad { false };

    // The unit: ports, start-up search, flags, the stored preset, Catch and Release.
    // The processor is the callback registered for the unit's inputs and passes
    // every message on to it.
    DeviceLink link;

private:
    void announcePreset (const juce::String& name);

    // Clipboard and program name are the message thread's business.
    PresetAnnouncer presetAnnouncer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasaltProcessor)
};
