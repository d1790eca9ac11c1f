#include "device/DeviceLink.h"

#include <algorithm>
#include <cstring>

DeviceLink::DeviceLink (std::shared_ptr<UnitConnection> connectionToUse) : connection (std::move (connectionToUse))
{
    // Nothing here touches a port: the unit is searched for on start().
    connection->attach (*this);

    // A new instance keeps a project's opening open.
    connection->getReleaseOnLoad().created (this);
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
    connection->getReleaseOnLoad().destroyed (this);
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

        const bool changed = ! samePreset (storedMessages.getMessages(), messages);
        storedMessages.replace (messages);

        if (name.has_value())
            presetName.set (*name);

        // Told under the preset's lock, so that a release on load taken meanwhile sends
        // either the preset its wish was for or nothing (see takeReleaseOnLoad).
        connection->getReleaseOnLoad().restored (this, releaseWhenConnected, ! messages.empty(), modelOf (messages),
                                                 changed);
    }

    connection->wake();
}

bool DeviceLink::samePreset (const std::vector<juce::MidiMessage>& a, const std::vector<juce::MidiMessage>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const juce::MidiMessage& x, const juce::MidiMessage& y)
                       {
                           return x.getRawDataSize() == y.getRawDataSize()
                                  && std::memcmp (x.getRawData(), y.getRawData(), (size_t) x.getRawDataSize()) == 0;
                       });
}

void DeviceLink::releaseOnLoadSwitched()
{
    connection->getReleaseOnLoad().withdraw (this);
}

ReleaseOnLoad::Outcome DeviceLink::getReleaseOnLoadOutcome() const
{
    return connection->getReleaseOnLoad().getOutcome (this);
}

void DeviceLink::importPreset (const std::vector<juce::MidiMessage>& messages, const juce::String& name)
{
    juce::String committedName;

    connection->getReleaseOnLoad().withdraw (this);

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

//==============================================================================
bool DeviceLink::takeReleaseOnLoad (std::vector<juce::MidiMessage>& messages)
{
    // Taken together with the preset, under its lock: a restore that withdraws the wish
    // (its switch off, another preset) comes either before, and nothing goes, or after.
    const juce::ScopedLock sl (presetLock);

    if (! connection->getReleaseOnLoad().takeRelease (this))
        return false;

    messages = storedMessages.getMessages();
    return true;
}

// The model byte of the preset's own header.
std::optional<juce::uint8> DeviceLink::modelOf (const std::vector<juce::MidiMessage>& messages)
{
    if (! messages.empty() && messages.front().getRawDataSize() > 4)
        return messages.front().getRawData()[4];

    return std::nullopt;
}
