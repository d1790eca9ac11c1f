#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** An open MIDI output: all sending to the unit goes through one of these.

    Any thread may send. Each message is sent whole under this output's own lock:
    the framework's ALSA output shares one encoder per port and reallocates it for
    long SysEx, so two unguarded senders could interleave bytes or free the
    encoder under each other.
*/
class MidiOutputPort
{
public:
    explicit MidiOutputPort (juce::String identifierOfPort) : identifier (std::move (identifierOfPort)) {}
    virtual ~MidiOutputPort() = default;

    /** The port's identifier, as the port list gives it. */
    const juce::String identifier;

    void sendMessageNow (const juce::MidiMessage& message)
    {
        const juce::ScopedLock sl (sendLock);
        send (message);
    }

protected:
    /** Called with the send lock held. */
    virtual void send (const juce::MidiMessage& message) = 0;

private:
    juce::CriticalSection sendLock;
};

/** The system's MIDI ports, as the device link uses them.

    The plug-in's default is JuceMidiPorts (the framework's MidiInput, MidiOutput
    and AudioDeviceManager), and on Windows WindowsMidiPorts (inputs of our own);
    tests and tools hand the processor a simulated unit.
    Lists come in the system's order. Inputs deliver through the callbacks
    registered for them, on a thread of the implementation's own.
*/
class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;

    /** Null when the output cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    virtual bool isInputEnabled (const juce::String& identifier) = 0;
    virtual void setInputEnabled (const juce::String& identifier, bool enabled) = 0;

    /** How long, in milliseconds, an input just disabled must be left before it is
        enabled again (0: at once). The caller waits it out where a stop can end the wait. */
    virtual int getInputReenableWaitMs() { return 0; }

    /** Registers a callback; an input that is not enabled delivers nothing. */
    virtual void addInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback) = 0;

    /** Once this returns, the callback is not running and will not be called again for this input. */
    virtual void removeInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback) = 0;
};
