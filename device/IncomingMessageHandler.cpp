#include "device/DeviceLink.h"

#include "device/SysEx.h"

// The ports' input thread. Each step tests the message on its own, so one message
// can take part in several. Nothing here waits on another thread's work.
void DeviceLink::handleUnitMessage (const UnitConnection::Unit& unit, const juce::MidiMessage& message)
{
    // Another unit's traffic, or anything while no transfer of ours runs, is not ours.
    if (&unit != activeUnit.load())
        return;

    const bool isNameReply = SysEx::isNameReply (message);

    if (isNameReply || SysEx::isPresetMessage (message) || SysEx::isAcknowledgement (message))
        heardFromUnit = true;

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
