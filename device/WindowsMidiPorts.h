#pragma once

#include "device/JuceMidiPorts.h"
#include "device/WindowsMidiInput.h"

#include <map>
#include <mutex>

/** The real ports on Windows: the unit's input through WindowsMidiInput, which hands
    over every SysEx byte under any driver timing; the lists and the outputs through
    the framework (JuceMidiPorts), whose identifiers the inputs share, so that a
    port found in the list opens here by the same identifier.

    One caller at a time, as JuceMidiPorts: the owner's thread lists and opens.
    The callbacks registered for an input are called on that input's own thread.
*/
class WindowsMidiPorts final : public MidiPorts
{
public:
    ~WindowsMidiPorts() override;

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    bool isInputEnabled (const juce::String& identifier) override;
    void setInputEnabled (const juce::String& identifier, bool enabled) override;
    void addInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback) override;
    void removeInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback) override;

private:
    /** Hands an input's messages to the callbacks registered for its identifier. */
    class Callbacks final : public juce::MidiInputCallback
    {
    public:
        void add (juce::MidiInputCallback*);
        void remove (juce::MidiInputCallback*); // waits for a delivery in progress
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;

    private:
        juce::CriticalSection lock;                       // held while delivering
        juce::Array<juce::MidiInputCallback*> registered; // guarded by lock
    };

    Callbacks& callbacksFor (const juce::String& identifier); // with mapLock held

    JuceMidiPorts framework;

    // Kept for the life of this object, so that an input's thread never outlives its
    // Callbacks; both maps guarded by mapLock (callers' threads).
    std::mutex mapLock;
    std::map<juce::String, std::unique_ptr<Callbacks>> callbacks;
    std::map<juce::String, std::unique_ptr<WindowsMidiInput>> inputs; // declared last: closed first
};
