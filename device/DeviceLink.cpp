#include "device/DeviceLink.h"

DeviceLink::DeviceLink (std::shared_ptr<UnitConnection> connectionToUse) : connection (std::move (connectionToUse))
{
    // Nothing here touches a port: the unit is searched for on start().
    connection->attach (*this);
}

DeviceLink::DeviceLink (std::unique_ptr<MidiPorts> portsToUse)
    : DeviceLink (std::make_shared<UnitConnection> (std::move (portsToUse)))
{
}

DeviceLink::~DeviceLink()
{
    shutdown();
}

void DeviceLink::start()
{
    connection->start();
}

void DeviceLink::addWatcher()
{
    connection->addWatcher();
}

void DeviceLink::removeWatcher()
{
    connection->removeWatcher();
}

void DeviceLink::shutdown()
{
    // From here on nothing is sent or committed; detach() waits for a running
    // transfer of ours to see it, and after it no message reaches us.
    stopping = true;
    connection->detach (*this);
    capturing = false;
}

bool DeviceLink::isConnected() const
{
    return connection->isConnected();
}

//==============================================================================
DeviceLink::Preset DeviceLink::getPreset() const
{
    const juce::ScopedLock sl (presetLock);
    return { storedMessages.getMessages(), presetName.toString() };
}

void DeviceLink::restorePreset (const std::vector<juce::MidiMessage>& messages, const std::optional<juce::String>& name,
                                bool releaseWhenConnected)
{
    {
        const juce::ScopedLock sl (presetLock);

        // A capture still open would otherwise commit a late preset over this one.
        abandonCapture();

        // Undo would otherwise put back a preset from before the project was restored.
        undoableChange = PresetChange::none;
        presetBeforeChange = {};

        storedMessages.replace (messages);

        if (name.has_value())
            presetName.set (*name);
    }

    // Only the restores that open the project speak for release on load: the first,
    // and those that follow it closely (hosts that restore twice while opening).
    const auto now = juce::Time::getMillisecondCounter();
    const bool opening = ! restoredBefore.exchange (true)
                         || now - lastRestoreMs.load() < (juce::uint32) UnitConnection::releaseOnLoadQuietMs;
    lastRestoreMs = now;

    if (opening && connection->takesReleaseOnLoadWishes())
    {
        releaseOnLoadAskedAtMs = now;
        releaseOnLoadAsked = releaseWhenConnected && ! messages.empty();
        connection->wake();
    }
}

void DeviceLink::importPreset (const std::vector<juce::MidiMessage>& messages, const juce::String& name)
{
    juce::String committedName;

    {
        const juce::ScopedLock sl (presetLock);
        abandonCapture();
        keepForUndo (PresetChange::imported);
        storedMessages.replace (messages);
        committedName = presetName.set (name);
        ++commits;
    }

    if (onPresetCommitted != nullptr)
        onPresetCommitted (committedName, PresetChange::imported);
}

void DeviceLink::keepForUndo (PresetChange change)
{
    presetBeforeChange = { storedMessages.getMessages(), presetName.toString() };
    undoableChange = change;
}

DeviceLink::PresetChange DeviceLink::getUndoableChange() const
{
    const juce::ScopedLock sl (presetLock);
    return undoableChange;
}

juce::uint32 DeviceLink::getCommitCount() const
{
    const juce::ScopedLock sl (presetLock);
    return commits;
}

bool DeviceLink::undoLastChange (std::optional<juce::uint32> commitsSeen)
{
    const juce::ScopedLock sl (presetLock);

    if (undoableChange == PresetChange::none || (commitsSeen.has_value() && *commitsSeen != commits))
        return false;

    abandonCapture();
    storedMessages.replace (presetBeforeChange.messages);
    presetName.set (presetBeforeChange.name);
    presetBeforeChange = {};
    undoableChange = PresetChange::none;
    return true;
}

void DeviceLink::abandonCapture()
{
    const juce::ScopedLock sl (presetLock);
    ++interruptions;
    capturing = false;
    capture.clear();

    const juce::SpinLock::ScopedLockType nl (capturedNameLock);
    capturedName.reset();
}

std::optional<juce::String> DeviceLink::getCapturedName() const
{
    const juce::SpinLock::ScopedLockType sl (capturedNameLock);
    return capturedName;
}

//==============================================================================
DeviceLink::CatchReport DeviceLink::getLastCatch() const
{
    const juce::SpinLock::ScopedLockType sl (reportLock);
    return lastCatch;
}

DeviceLink::ReleaseReport DeviceLink::getLastRelease() const
{
    const juce::SpinLock::ScopedLockType sl (reportLock);
    return lastRelease;
}
