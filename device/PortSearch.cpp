#include "device/DeviceLink.h"

#include "device/PortNames.h"
#include "device/SysEx.h"

// Finding the unit by its port names, and letting it go when its ports are gone.

DeviceLink::InitMidiThread::InitMidiThread (DeviceLink& linkToSearchFor)
    : juce::Thread ("Basalt Init MIDI Thread"), owner (linkToSearchFor)
{
}

void DeviceLink::InitMidiThread::run()
{
    if (owner.midiInitStarted.exchange (true))
        return;

    const juce::ScopedLock sl (owner.searchLock);
    owner.search();
}

DeviceLink::PortWatchThread::PortWatchThread (DeviceLink& linkToWatchFor)
    : juce::Thread ("Snapwell Port Watch"), owner (linkToWatchFor)
{
}

void DeviceLink::PortWatchThread::run()
{
    // Nothing is listed while nobody watches: an idle link costs a wake-up now and then.
    while (! threadShouldExit())
    {
        wait (portLookIntervalMs);

        if (! threadShouldExit() && owner.watchers.load() > 0 && owner.midiInitStarted.load())
            owner.lookAtPorts();
    }
}

//==============================================================================
// Called with searchLock held, on any thread but the message and audio threads.
// Every search follows the same rules as the first one.
void DeviceLink::search()
{
    letGoOfUnit();

    // Raised before any output is published, so that an open output never reads
    // as connected before the unit has answered.
    awaitingStartupReply = 1;

    // The last matching output wins, even when it fails to open.
    for (const auto& output : ports->getAvailableOutputs())
        if (PortNames::isUnitPort (output.name))
            setMidiOutput (ports->openOutput (output.identifier));

    // Every matching input delivers to us.
    for (const auto& input : ports->getAvailableInputs())
    {
        if (! PortNames::isUnitPort (input.name))
            continue;

        if (PortNames::isFm9Port (input.name))
            modelByte = SysEx::fm9Model;

        registerForInput (input.identifier);
    }

    const auto output = getMidiOutput();

    if (! send (output, SysEx::makePresetNameQuery (modelByte)))
        return;

    // Wait up to a second for the answer; a later answer still connects the link.
    // The exit check lets a link that is shutting down end this wait early.
    for (int i = 0; i < 100 && awaitingStartupReply.load() != 0 && ! juce::Thread::currentThreadShouldExit(); ++i)
        juce::Thread::sleep (10);
}

void DeviceLink::searchIfNotConnected()
{
    if (isConnected() || ! midiInitStarted.load())
        return;

    const juce::ScopedLock sl (searchLock);

    if (! isConnected())
        search();
}

// portWatchThread, while watched.
void DeviceLink::lookAtPorts()
{
    const juce::ScopedLock sl (searchLock);
    const auto output = getMidiOutput();

    if (! isConnected())
    {
        // A search would replace the output under a transfer that still uses it.
        if (! releaseRunning.load() && ! capturing.load())
            search();

        return;
    }

    for (const auto& listed : ports->getAvailableOutputs())
        if (listed.identifier == output->identifier)
            return;

    letGoOfUnit();
}

void DeviceLink::letGoOfUnit()
{
    removeInputRegistrations (true);
    setMidiOutput (nullptr);
    awaitingStartupReply = 1;
}

bool DeviceLink::isStillTheUnit (const std::shared_ptr<MidiOutputPort>& output) const
{
    return getMidiOutput() == output;
}
