#include "device/DeviceLink.h"

#include "device/SysEx.h"
#include "device/UnitTransfers.h"

// The transfer thread: every Catch and Release runs here, one at a time, so that
// the caller (the panel's timer, a restore) never sleeps for the unit.

DeviceLink::TransferThread::TransferThread (DeviceLink& linkToServe)
    : juce::Thread ("Snapwell Transfer Thread"), owner (linkToServe)
{
}

void DeviceLink::TransferThread::run()
{
    // The timeout also notices a connection or a restore whose signal came first.
    while (! threadShouldExit())
    {
        workToDo.wait (100);
        owner.runPendingWork();
    }
}

void DeviceLink::requestCatch()
{
    catchRequested = true;
    transferThread.workToDo.signal();
}

bool DeviceLink::requestRelease()
{
    if (releaseRunning.load() || releaseRequested.exchange (true))
        return false;

    // At once, so that a panel reading it next sees this release, not the last one.
    releaseProgress = 0.0f;
    transferThread.workToDo.signal();
    return true;
}

bool DeviceLink::pause (int milliseconds)
{
    // The thread's own event is signalled only to stop it, so new requests never
    // shorten the pacing on the wire.
    transferThread.wait (milliseconds);
    return ! transferThread.threadShouldExit();
}

void DeviceLink::runPendingWork()
{
    // A Catch asked for together with a Release goes first.
    while (! transferThread.threadShouldExit())
    {
        if (catchRequested.exchange (false))
        {
            // A unit switched on since the last search is found before it is asked.
            searchIfNotConnected();
            runCatch();
        }
        else if (releaseRequested.load() || (releaseOnConnect.load() && isConnected()))
        {
            releaseOnConnect = false;
            releaseRunning = true;
            releaseRequested = false;
            searchIfNotConnected();
            runRelease();
            releaseRunning = false;
        }
        else
        {
            return;
        }
    }
}

//==============================================================================
void DeviceLink::runCatch()
{
    const auto output = getMidiOutput();

    if (output == nullptr)
        return finishCatch (CatchOutcome::noOutput, false);

    bool waited = false;
    const auto hold = UnitTransfers::acquire (
        output->identifier, unitBusyLimitMs, [this] { return transferThread.threadShouldExit(); }, waited);

    if (! hold.isHeld())
        return finishCatch (transferThread.threadShouldExit() ? CatchOutcome::interrupted : CatchOutcome::busy, waited);

    juce::uint32 interruptionsAtStart;

    {
        const juce::ScopedLock sl (presetLock);
        interruptionsAtStart = interruptions;
    }

    capture.clear();
    captureComplete = false;
    captureOverflowed = false;

    {
        const juce::SpinLock::ScopedLockType sl (capturedNameLock);
        capturedName.reset();
    }

    const auto model = modelByte.load();

    awaitingNameReply = true;
    send (output, SysEx::makePresetNameQuery (model));

    if (! pause (10))
        return finishCatch (CatchOutcome::interrupted, waited);

    lastCaptureActivityMs = juce::Time::getMillisecondCounter();
    capturing = true;
    send (output, SysEx::makePresetRequest (model));

    // The unit sends a whole preset in well under a second; one that falls silent
    // for this long is not going to finish it.
    while (capturing.load())
    {
        if (! pause (10))
            return finishCatch (CatchOutcome::interrupted, waited);

        if (! isStillTheUnit (output))
            return finishCatch (CatchOutcome::unitGone, waited);

        if (juce::Time::getMillisecondCounter() - lastCaptureActivityMs.load() > (juce::uint32) captureSilenceLimitMs)
            capturing = false;
    }

    if (! captureComplete.load())
    {
        const juce::ScopedLock sl (presetLock);
        const bool restored = interruptions != interruptionsAtStart;
        return finishCatch (restored ? CatchOutcome::interrupted : CatchOutcome::abandoned, waited);
    }

    // The name reply normally comes first; give a late one a moment.
    for (int i = 0; i < nameGraceMs / 10 && awaitingNameReply.load(); ++i)
        if (! pause (10))
            return finishCatch (CatchOutcome::interrupted, waited);

    awaitingNameReply = false;
    std::optional<juce::String> name;

    {
        const juce::SpinLock::ScopedLockType sl (capturedNameLock);
        name = capturedName;
    }

    juce::String committedName;

    {
        const juce::ScopedLock sl (presetLock);

        if (interruptions != interruptionsAtStart || transferThread.threadShouldExit())
            return finishCatch (CatchOutcome::interrupted, waited);

        storedMessages.replace (capture.getMessages());

        if (name.has_value())
            presetName.set (*name);

        committedName = presetName.toString();
    }

    finishCatch (CatchOutcome::committed, waited);

    if (onPresetCommitted != nullptr)
        onPresetCommitted (committedName);
}

void DeviceLink::finishCatch (CatchOutcome outcome, bool waited)
{
    capturing = false;
    awaitingNameReply = false;
    capture.clear();

    const juce::SpinLock::ScopedLockType sl (reportLock);
    lastCatch = { outcome, waited, lastCatch.serial + 1 };
}

//==============================================================================
void DeviceLink::runRelease()
{
    // What goes out is the preset as it stood when the release began, whole.
    const auto messages = storedMessages.getMessages();
    const auto total = (int) messages.size();
    const auto output = getMidiOutput();

    ReleaseReport report;
    report.total = total;

    auto finish = [this, &report]
    {
        const juce::SpinLock::ScopedLockType sl (reportLock);
        report.serial = lastRelease.serial + 1;
        lastRelease = report;
    };

    releaseProgress = 0.0f;

    if (output == nullptr)
        return finish();

    // An empty dump has nothing to send and needs nobody's unit.
    const auto hold = total == 0
                          ? UnitTransfers::Hold()
                          : UnitTransfers::acquire (
                              output->identifier, unitBusyLimitMs, [this] { return transferThread.threadShouldExit(); },
                              report.waitedForAnotherInstance);

    if (total > 0 && ! hold.isHeld())
    {
        report.busy = ! transferThread.threadShouldExit();
        return finish();
    }

    report.ran = true;

    for (int i = 0; i < total; ++i)
    {
        awaitingAck = true;

        if (! send (output, messages[(size_t) i]) || ! pause (10))
            return finish();

        // Up to a second more for the acknowledgement; an unanswered message is not sent again.
        for (int tries = 0; tries < 100 && awaitingAck.load(); ++tries)
        {
            if (! isStillTheUnit (output))
                break;

            if (! pause (10))
                return finish();
        }

        // A unit that has gone takes nothing more: the release ends here, and says so.
        if (! isStillTheUnit (output))
        {
            report.unitGone = true;
            awaitingAck = false;
            return finish();
        }

        if (! awaitingAck.load())
            ++report.acknowledged;

        releaseProgress = (float) i / (float) total;
    }

    awaitingAck = false;
    releaseProgress = 1.0f;
    finish();
}
