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
    - the link's transfer thread: a committed Catch (link.onPresetCommitted), which
      lets go of a kept unreadable state (see keepsUnreadableState);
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

    /** Tells the host that what a save would write has changed, so that it marks the
        project as modified (JUCE 7.0.5 calls a VST3 host's setDirty and sends LV2's
        state:StateChanged only for nonParameterStateChanged). withNewPresetName also
        reports a program change: the program name is the stored preset's name.
        Called for a committed Catch, an import and the release-on-load switch; call it
        for every other change of the saved state too (an undone Catch, ...).
        Message thread only. */
    void reportStateChanged (bool withNewPresetName = false);

    /** Sets release on load, as the panel's switch and its menu item do, and reports the
        change to the host. Refused (false, nothing changed or reported) while an
        unreadable block is kept: saves write that block back as it came, so the flip
        could not be kept, and rewriting the block would risk the project's own data.
        Message thread only. */
    bool setReleaseOnLoad (bool shouldRelease);

    /** True while a restored block that could not be read is kept: this instance held no
        preset when it came, and every save writes it back byte for byte until a Catch,
        an import or a readable restore replaces it. Any thread. */
    bool keepsUnreadableState() const noexcept { return hasKeptState.load(); }

    /** The program name while the instance holds no name: a host's preset list (and the
        LV2 bundle's, written at build time) never shows a blank entry. */
    static inline const juce::String placeholderProgramName { "Project preset" };

    // Whether a restored preset goes to the unit once it is connected. Saved with the
    // project; set through setReleaseOnLoad (message thread), read by restores and saves
    // (state thread).
    std::atomic<bool> releaseOnLoad { false };

    // The stored preset, Catch and Release, on the process's connection to the unit.
    DeviceLink link;

    /** Message thread: brings back the preset the latest Catch or import replaced,
        and tells the host that the project changed. False when there is none. */
    bool undoLastPresetChange();

private:
    // Called when a Catch (transfer thread) or an import (caller's thread) has committed.
    void presetCommitted (const juce::String& name, DeviceLink::PresetChange change);

    // A refused, non-empty block restored into an instance that held no preset: saved
    // back exactly as it came. Guarded by keptStateLock, which is taken before the link's
    // preset lock, never after it; hasKeptState mirrors whether it holds one.
    juce::CriticalSection keptStateLock;
    juce::MemoryBlock keptState;
    std::atomic<bool> hasKeptState { false };

    // The kept block a Catch or an import let go of, for its undo; guarded by keptStateLock.
    juce::MemoryBlock keptStateBeforeChange;
    bool keptBeforeChange = false;

    // The link's commits whose hand-over of a kept block is done; guarded by keptStateLock.
    juce::uint32 commitsTakenIn = 0;
    void takeInCommits();

    // Clipboard and program name are the message thread's business. Only a caught name
    // goes to the clipboard: an imported file's name is the player's already.
    PresetAnnouncer presetAnnouncer, clipboardAnnouncer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasaltProcessor)
};
