#include "device/DeviceLink.h"

#include "device/PortNames.h"
#include "device/SysEx.h"

DeviceLink::InitMidiThread::InitMidiThread (DeviceLink& linkToSearchFor)
    : juce::Thread ("Basalt Init MIDI Thread"), owner (linkToSearchFor)
{
}

void DeviceLink::InitMidiThread::run()
{
    if (! owner.midiInitStarted.exchange (true))
        owner.search();
}

// initMidiThread, once in the link's life.
void DeviceLink::search()
{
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
    for (int i = 0; i < 100 && awaitingStartupReply.load() != 0 && ! initMidiThread.threadShouldExit(); ++i)
        juce::Thread::sleep (10);
}
