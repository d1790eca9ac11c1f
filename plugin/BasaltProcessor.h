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
    - the device link's connection thread and the ports' input thread (see
      DeviceLink and UnitConnection).
*/
class BasaltProcessor : public juce::AudioProcessor
{
public:
    /** An instance on the process's one connection to the system's MIDI ports. */
    BasaltProcessor();

    /** An instance with a connection of its own to the given ports (a simulated unit in tests). */
    explicit BasaltProcessor (std::unique_ptr<MidiPorts> portsToUse);

    /** An instance on a connection shared with others (several instances in tests). */
    explicit BasaltProcessor (std::shared_ptr<UnitConnection> connection);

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
    // The host's one parameter, "MODE"; its state tree is the root of the saved state.
    juce::AudioProcessorValueTreeState parameters;

    // Whether a restored preset goes to the unit once it is connected. Saved with the
    // project; set by the panel (message thread), read by restores (state thread).
    std::atomic<bool> releaseOnLoad { false };

    // The stored preset, Catch and Release, on the process's connection to the unit.
    DeviceLink link;

    /** Message thread: brings back the preset the latest Catch or import replaced,
        and tells the host that the project changed. False when there is none. */
    bool undoLastPresetChange();

private:
    void announcePreset (const juce::String& name);

    // Clipboard and program name are the message thread's business.
    PresetAnnouncer presetAnnouncer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasaltProcessor)
};
