/*
 * Serves the port lists and the outputs straight from the framework, but opens each enabled input
 * itself with WindowsMidiInput, at that input's position in the framework's own input list. Every
 * identifier gets one Callbacks object, which passes each incoming message to every callback
 * registered for it, under its own lock. The two maps are touched only under mapLock. Callbacks
 * entries are created on first use and never erased here, so an input can be enabled, disabled and
 * enabled again while keeping its registered callbacks.
 */
#include "device/WindowsMidiPorts.h"

WindowsMidiPorts::~WindowsMidiPorts()
{
    const std::lock_guard<std::mutex> sl (mapLock);
    inputs.clear(); // each waits for its thread: no callback runs after this
}

juce::Array<juce::MidiDeviceInfo> WindowsMidiPorts::getAvailableOutputs()
{
    return framework.getAvailableOutputs();
}

juce::Array<juce::MidiDeviceInfo> WindowsMidiPorts::getAvailableInputs()
{
    return framework.getAvailableInputs();
}

std::unique_ptr<MidiOutputPort> WindowsMidiPorts::openOutput (const juce::String& identifier)
{
    return framework.openOutput (identifier);
}

bool WindowsMidiPorts::isInputEnabled (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> sl (mapLock);
    // An input that failed to open is never stored, so it reads as not enabled.
    return inputs.count (identifier) != 0;
}

void WindowsMidiPorts::setInputEnabled (const juce::String& identifier, bool enabled)
{
    const std::lock_guard<std::mutex> sl (mapLock);

    if (! enabled)
    {
        // Destroying the input here leaves its Callbacks entry, and the callbacks registered
        // there, for a later enable; an identifier that is not open is ignored.
        inputs.erase (identifier);
        return;
    }

    // Enabling an input that is already open keeps the existing one.
    if (inputs.count (identifier) != 0)
        return;

    // The framework opens an input by its place in this same list; so do we.
    const auto listed = framework.getAvailableInputs();

    for (int number = 0; number < listed.size(); ++number)
    {
        if (listed.getReference (number).identifier == identifier)
        {
            // For example, an identifier listed third opens as number 2; a failed open stores
            // nothing, and an identifier missing from the list opens nothing.
            if (auto input = WindowsMidiInput::open ((unsigned int) number, callbacksFor (identifier)))
                inputs[identifier] = std::move (input);

            return;
        }
    }
}

void WindowsMidiPorts::addInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    const std::lock_guard<std::mutex> sl (mapLock);
    callbacksFor (identifier).add (callback);
}

void WindowsMidiPorts::removeInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    const std::lock_guard<std::mutex> sl (mapLock);
    callbacksFor (identifier).remove (callback);
}

WindowsMidiPorts::Callbacks& WindowsMidiPorts::callbacksFor (const juce::String& identifier)
{
    // A new identifier first gets an empty pointer from operator[], which is filled below.
    auto& c = callbacks[identifier];

    if (c == nullptr)
        c = std::make_unique<Callbacks>();

    return *c;
}

//==============================================================================
void WindowsMidiPorts::Callbacks::add (juce::MidiInputCallback* callback)
{
    const juce::ScopedLock sl (lock);
    // A callback added twice is kept once, so one remove takes it out.
    registered.addIfNotAlreadyThere (callback);
}

void WindowsMidiPorts::Callbacks::remove (juce::MidiInputCallback* callback)
{
    const juce::ScopedLock sl (lock);
    registered.removeFirstMatchingValue (callback);
}

void WindowsMidiPorts::Callbacks::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // Taking the same lock as add and remove makes a remove wait until a delivery in progress has
    // finished.
    const juce::ScopedLock sl (lock);

    for (auto* c : registered)
        c->handleIncomingMidiMessage (source, message);
}
