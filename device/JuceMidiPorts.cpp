#include "device/JuceMidiPorts.h"

namespace
{
class JuceMidiOutputPort final : public MidiOutputPort
{
public:
    explicit JuceMidiOutputPort (std::unique_ptr<juce::MidiOutput> outputToUse)
        : MidiOutputPort (outputToUse->getIdentifier()), output (std::move (outputToUse))
    {
    }

private:
    void send (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

JuceMidiPorts::~JuceMidiPorts()
{
    // JUCE 7.0.5's device manager destroys its callback machinery before it closes
    // the inputs, so a message arriving in between would reach freed objects.
    // Closing our inputs first leaves nothing open by then.
    for (const auto& identifier : enabledInputs)
        deviceManager.setMidiInputDeviceEnabled (identifier, false);
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::getAvailableOutputs()
{
    return sequencerPorts.isOpen() ? sequencerPorts.getOutputs() : juce::MidiOutput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::getAvailableInputs()
{
    return sequencerPorts.isOpen() ? sequencerPorts.getInputs() : juce::MidiInput::getAvailableDevices();
}

std::unique_ptr<MidiOutputPort> JuceMidiPorts::openOutput (const juce::String& identifier)
{
    if (auto output = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceMidiOutputPort> (std::move (output));

    return nullptr;
}

bool JuceMidiPorts::isInputEnabled (const juce::String& identifier)
{
    return deviceManager.isMidiInputDeviceEnabled (identifier);
}

int JuceMidiPorts::getInputReenableWaitMs()
{
    // JUCE 7.0.5's ALSA input thread, told to stop when the last input closes, goes
    // only at the end of its 100 ms poll; an input opened again before then finds it
    // still running, starts no other, and is never read. Give it time to go.
    const auto sinceDisabled = juce::Time::getMillisecondCounter() - lastDisabledMs;

    if (lastDisabledMs != 0 && sinceDisabled < (juce::uint32) inputThreadStopMs)
        return inputThreadStopMs - (int) sinceDisabled;

    return 0;
}

void JuceMidiPorts::setInputEnabled (const juce::String& identifier, bool enabled)
{
    // Normally waited out already by the caller, where a stop can end the wait.
    if (enabled)
        if (const auto wait = getInputReenableWaitMs(); wait > 0)
            juce::Thread::sleep (wait);

    deviceManager.setMidiInputDeviceEnabled (identifier, enabled);

    if (! enabled)
        lastDisabledMs = juce::Time::getMillisecondCounter();

    if (enabled)
        enabledInputs.addIfNotAlreadyThere (identifier);
    else
        enabledInputs.removeString (identifier);
}

void JuceMidiPorts::addInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    deviceManager.addMidiInputDeviceCallback (identifier, callback);
}

void JuceMidiPorts::removeInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    deviceManager.removeMidiInputDeviceCallback (identifier, callback);
}
