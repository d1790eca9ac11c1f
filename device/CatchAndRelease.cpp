#include "device/DeviceLink.h"

#include "device/SysEx.h"

// Catch and Release. Both run on the connection's thread, in turn with every
// other link's, so that the caller (the panel's timer, a restore) never sleeps for
// the unit and a unit never hears two transfers at once.

void DeviceLink::requestCatch()
{
    connection->getReleaseOnLoad().withdraw (this);
    catchWaited = connection->isRunningWorkOtherThan (*this);
    catchRequested = true;
    connection->wake();
}

bool DeviceLink::requestRelease()
{
    // Asked for by hand, the preset goes once: a release on load of it no longer does.
    connection->getReleaseOnLoad().withdraw (this);

    if (releaseRunning.load() || releaseRequested.exchange (true))
        return false;

    // At once, so that a panel reading it next sees this release, not the last one.
    releaseProgress = 0.0f;
    releaseWaited = connection->isRunningWorkOtherThan (*this);
    connection->wake();
    return true;
}

bool DeviceLink::pause (int milliseconds)
{
    return connection->pause (milliseconds) && ! stopping.load();
}

bool DeviceLink::hasPendingWork()
{
    return ! stopping.load()
           && (catchRequested.load() || releaseRequested.load() || connection->getReleaseOnLoad().hasRelease (this));
}

void DeviceLink::runPendingWork()
{
    // A Catch asked for together with a Release goes first.
    while (! stopping.load())
    {
        if (catchRequested.exchange (false))
        {
            runCatch();
        }
        else if (std::vector<juce::MidiMessage> messages; takeReleaseOnLoad (messages) || releaseRequested.load())
        {
            releaseRunning = true;

            if (releaseRequested.exchange (false))
                messages = getPreset().messages;

            runRelease (messages);
            releaseRunning = false;
        }
        else
        {
            return;
        }
    }
}

std::optional<juce::uint8> DeviceLink::storedModel() const
{
    const auto header = storedMessages.getMessage (0);
    return header.has_value() ? modelOf ({ *header }) : std::nullopt;
}

//==============================================================================
void DeviceLink::runCatch()
{
    const bool waited = catchWaited.exchange (false);
    const auto unit = connection->pickUnit (storedModel());

    if (unit == nullptr)
        return finishCatch (CatchOutcome::noOutput, false);

    switch (catchFrom (unit, waited, false))
    {
    case Attempt::done:
        return;

    case Attempt::incomplete:
        // Something was lost or damaged on the way: ask once more before telling.
        catchFrom (unit, waited, true);
        return;

    case Attempt::unheard:
        break;
    }

    // Not a word came back: the unit may have gone and come back under the same
    // ports, which then carry nothing. Find it afresh and ask once more.
    connection->refind (*unit);

    if (const auto found = connection->pickUnit (storedModel()))
        catchFrom (found, waited, true);
    else
        finishCatch (CatchOutcome::unitGone, waited);
}

DeviceLink::Attempt DeviceLink::catchFrom (const UnitConnection::UnitPtr& unit, bool waited, bool lastTry)
{
    juce::uint32 interruptionsAtStart;

    {
        const juce::ScopedLock sl (presetLock);
        interruptionsAtStart = interruptions;
    }

    capture.clear();
    captureComplete = false;
    captureOverflowed = false;
    heardFromUnit = false;

    {
        const juce::SpinLock::ScopedLockType sl (capturedNameLock);
        capturedName.reset();
    }

    modelByte = unit->model;
    activeUnit = unit.get();
    const juce::ScopeGuard stopListening { [this] { activeUnit = nullptr; } };

    awaitingNameReply = true;
    connection->send (*unit, SysEx::makePresetNameQuery (unit->model));

    if (! pause (10))
        return finishCatch (CatchOutcome::interrupted, waited), Attempt::done;

    lastCaptureActivityMs = juce::Time::getMillisecondCounter();
    capturing = true;
    connection->send (*unit, SysEx::makePresetRequest (unit->model));

    // The unit sends a whole preset in well under a second; one that falls silent
    // for this long is not going to finish it.
    while (capturing.load())
    {
        if (! pause (10))
            return finishCatch (CatchOutcome::interrupted, waited), Attempt::done;

        if (! connection->isCurrent (*unit))
            return finishCatch (CatchOutcome::unitGone, waited), Attempt::done;

        if (juce::Time::getMillisecondCounter() - lastCaptureActivityMs.load() > (juce::uint32) captureSilenceLimitMs)
            capturing = false;
    }

    if (! captureComplete.load())
    {
        if (restoredSince (interruptionsAtStart))
            return finishCatch (CatchOutcome::interrupted, waited), Attempt::done;

        awaitingNameReply = false;
        const bool heardBefore = heardFromUnit.load();

        if (connection->stillAnswers (*unit))
        {
            if (! lastTry)
                return Attempt::incomplete;

            // It answers, but no footer ended the dump: say how far it got, or what
            // arrived damaged on the way.
            auto verdict = WholeDump::check (capture.getMessages(), unit->model);
            const bool cutShort = verdict.fault == WholeDump::Fault::missingMessages
                                  || verdict.fault == WholeDump::Fault::empty;

            if (cutShort)
            {
                verdict.fault = WholeDump::Fault::missingMessages;
                verdict.at = -1;
            }

            return finishCatch (cutShort ? CatchOutcome::abandoned : CatchOutcome::incomplete, waited, verdict),
                   Attempt::done;
        }

        if (! heardBefore && ! lastTry)
        {
            capture.clear();
            return Attempt::unheard;
        }

        // It answered, then fell silent and answers nothing: it has gone.
        connection->refind (*unit);
        return finishCatch (CatchOutcome::unitGone, waited), Attempt::done;
    }

    // Only a whole preset is kept: a run from header to footer may still have lost
    // or damaged a message on the way.
    auto caught = capture.getMessages();

    if (const auto verdict = WholeDump::check (caught, unit->model); ! verdict.isWhole())
    {
        awaitingNameReply = false;

        if (! lastTry)
            return Attempt::incomplete;

        return finishCatch (CatchOutcome::incomplete, waited, verdict), Attempt::done;
    }

    // The name reply normally comes first; give a late one a moment.
    for (int i = 0; i < nameGraceMs / 10 && awaitingNameReply.load(); ++i)
        if (! pause (10))
            return finishCatch (CatchOutcome::interrupted, waited), Attempt::done;

    awaitingNameReply = false;
    std::optional<juce::String> name;

    {
        const juce::SpinLock::ScopedLockType sl (capturedNameLock);
        name = capturedName;
    }

    juce::String committedName;

    {
        const juce::ScopedLock sl (presetLock);

        if (interruptions != interruptionsAtStart || stopping.load())
            return finishCatch (CatchOutcome::interrupted, waited), Attempt::done;

        keepForUndo (PresetChange::caught);
        storedMessages.replace (caught);

        // A preset whose name never came has no name: the previous preset's would be wrong.
        committedName = presetName.set (name.value_or (juce::String()));
        ++commits;
    }

    finishCatch (CatchOutcome::committed, waited);

    if (onPresetCommitted != nullptr)
        onPresetCommitted (committedName, PresetChange::caught);

    return Attempt::done;
}

bool DeviceLink::restoredSince (juce::uint32 interruptionsAtStart) const
{
    const juce::ScopedLock sl (presetLock);
    return interruptions != interruptionsAtStart;
}

void DeviceLink::finishCatch (CatchOutcome outcome, bool waited, WholeDump::Verdict dump)
{
    capturing = false;
    awaitingNameReply = false;
    capture.clear();

    const juce::SpinLock::ScopedLockType sl (reportLock);
    lastCatch = { outcome, waited, dump, lastCatch.serial + 1 };
}

//==============================================================================
void DeviceLink::runRelease (const std::vector<juce::MidiMessage>& messages)
{
    // What goes out is the preset as it stood when the release began, whole.
    const auto model = modelOf (messages);

    ReleaseReport report;
    report.total = (int) messages.size();
    report.waitedForAnotherInstance = releaseWaited.exchange (false);
    releaseProgress = 0.0f;

    // A stored preset that is not whole (an old project's, a hand-edited state's)
    // would leave the unit holding a broken preset: nothing of it goes.
    if (! messages.empty())
    {
        if (const auto verdict = WholeDump::check (messages); ! verdict.isWhole())
        {
            report.notWhole = verdict;
            return finishRelease (report);
        }
    }

    auto unit = connection->pickUnit (model);

    for (bool lastTry = false;; lastTry = true)
    {
        if (unit == nullptr)
        {
            report.unitGone = lastTry;
            return finishRelease (report);
        }

        // A preset goes only to a unit of its own model.
        if (model.has_value() && *model != unit->model)
        {
            report.wrongModel = std::make_pair (*model, unit->model);
            return finishRelease (report);
        }

        if (releaseTo (unit, messages, report, lastTry) != Attempt::unheard)
            return finishRelease (report);

        // The unit heard nothing and answers nothing: find it afresh and start again.
        connection->refind (*unit);
        unit = connection->pickUnit (model);
    }
}

DeviceLink::Attempt DeviceLink::releaseTo (const UnitConnection::UnitPtr& unit,
                                           const std::vector<juce::MidiMessage>& messages, ReleaseReport& report,
                                           bool lastTry)
{
    const auto total = (int) messages.size();
    modelByte = unit->model;
    heardFromUnit = false;
    activeUnit = unit.get();
    const juce::ScopeGuard stopListening { [this]
                                           {
                                               activeUnit = nullptr;
                                               awaitingAck = false;
                                           } };

    report.ran = true;
    report.acknowledged = 0;
    releaseProgress = 0.0f;

    for (int i = 0; i < total; ++i)
    {
        awaitingAck = true;

        if (! connection->send (*unit, messages[(size_t) i]) || ! pause (10))
            return Attempt::done;

        // Up to a second more for the acknowledgement; an unanswered message is not sent again.
        for (int tries = 0; tries < 100 && awaitingAck.load() && connection->isCurrent (*unit); ++tries)
            if (! pause (10))
                return Attempt::done;

        // A unit that has gone takes nothing more: the release ends here, and says so.
        if (! connection->isCurrent (*unit))
        {
            report.unitGone = true;
            return Attempt::done;
        }

        if (! awaitingAck.load())
        {
            ++report.acknowledged;
        }
        else
        {
            // No acknowledgement: a unit that still answers its name simply did not
            // acknowledge this one; one that answers nothing has gone (or came back
            // under the same ports, which then carry nothing).
            awaitingAck = false;
            const bool heardBefore = heardFromUnit.load();

            if (! connection->stillAnswers (*unit))
            {
                if (! heardBefore && ! lastTry)
                    return Attempt::unheard;

                report.unitGone = true;
                connection->refind (*unit);
                return Attempt::done;
            }
        }

        releaseProgress = (float) i / (float) total;
    }

    releaseProgress = 1.0f;
    return Attempt::done;
}

void DeviceLink::finishRelease (ReleaseReport report)
{
    const juce::SpinLock::ScopedLockType sl (reportLock);
    report.serial = lastRelease.serial + 1;
    lastRelease = report;
}
