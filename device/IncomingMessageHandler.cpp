#include "device/DeviceLink.h"

#include "device/SysEx.h"

// The ports' input thread. Each step tests the message on its own, so one message
// can take part in several. Nothing here waits on another thread's work.
void DeviceLink::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const bool isNameReply = SysEx::isNameReply (message);

    // The unit answers: the link is alive, and a release waiting for it may go.
    if (isNameReply && awaitingStartupReply.exchange (0) != 0)
        transferThread.workToDo.signal();

    if (capturing.load() && SysEx::isPresetMessage (message))
    {
        // A dump starts with its header: the tail of a dump that answered somebody
        // else's request, before ours began, is not part of this preset.
        if (capture.size() > 0 || SysEx::isPresetHeader (message))
        {
            lastCaptureActivityMs = juce::Time::getMillisecondCounter();

            if (! capture.append (message))
            {
                captureOverflowed = true;
                capturing = false;
            }
            else if (SysEx::isLastPresetMessage (message))
            {
                captureComplete = true;
                capturing = false;
            }
        }
    }

    // The name belongs to the preset being caught; it is stored with it.
    if (isNameReply && awaitingNameReply.exchange (false))
    {
        // Kept as the stored name will hold it: 31 bytes of whole characters.
        const auto name = PresetName::fitted (SysEx::readPresetName (message));
        const juce::SpinLock::ScopedLockType sl (capturedNameLock);
        capturedName = name;
    }

    if (SysEx::isAcknowledgement (message))
        awaitingAck = false;
}
