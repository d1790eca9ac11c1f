#include "device/DeviceLink.h"

DeviceLink::DeviceLink (std::unique_ptr<MidiPorts> portsToUse, juce::MidiInputCallback* callbackToRegister)
    : ports (std::move (portsToUse)), inputCallback (callbackToRegister != nullptr ? *callbackToRegister : *this)
{
    // Nothing here touches a port: the unit is searched for on start().
}

DeviceLink::~DeviceLink()
{
    shutdown();
}

void DeviceLink::start()
{
    // Returns at once; a start while the search still runs is ignored by the thread,
    // and later runs end at once (midiInitStarted).
    initMidiThread.startThread (juce::Thread::Priority::normal);

    if (! transferThread.isThreadRunning())
        transferThread.startThread (juce::Thread::Priority::normal);

    if (! portWatchThread.isThreadRunning())
        portWatchThread.startThread (juce::Thread::Priority::low);
}

void DeviceLink::addWatcher()
{
    // A watcher wants the unit: a host that never prepares (a Standalone app with no
    // audio device) still gets its search.
    ++watchers;
    start();
}

void DeviceLink::removeWatcher()
{
    --watchers;
}

void DeviceLink::shutdown()
{
    // From here on nothing is registered, sent or committed.
    {
        const juce::ScopedLock sl (portsLock);
        tearingDown = true;
    }

    initMidiThread.signalThreadShouldExit();
    transferThread.signalThreadShouldExit();
    portWatchThread.signalThreadShouldExit();
    transferThread.workToDo.signal();
    portWatchThread.notify();

    // No input callback may reach a half-destroyed owner.
    removeInputRegistrations (false);

    // The threads check for the exit request between their 10 ms waits.
    initMidiThread.stopThread (-1);
    transferThread.stopThread (-1);
    portWatchThread.stopThread (-1);

    capturing = false;
    setMidiOutput (nullptr);
}

//==============================================================================
std::shared_ptr<MidiOutputPort> DeviceLink::getMidiOutput() const
{
    return std::atomic_load (&midiOutput);
}

void DeviceLink::setMidiOutput (std::unique_ptr<MidiOutputPort> newOutput)
{
    // The old output closes when its last sender lets go of it.
    std::atomic_store (&midiOutput, std::shared_ptr<MidiOutputPort> (std::move (newOutput)));
}

bool DeviceLink::isConnected() const
{
    return getMidiOutput() != nullptr && awaitingStartupReply.load() == 0;
}

bool DeviceLink::send (const std::shared_ptr<MidiOutputPort>& output, const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (portsLock);

    if (tearingDown || output == nullptr)
        return false;

    output->sendMessageNow (message);
    return true;
}

void DeviceLink::registerForInput (const juce::String& identifier)
{
    const juce::ScopedLock sl (portsLock);

    if (tearingDown)
        return;

    ports->removeInputCallback (identifier, &inputCallback);

    if (! ports->isInputEnabled (identifier))
    {
        ports->setInputEnabled (identifier, true);
        enabledInputs.addIfNotAlreadyThere (identifier);
    }

    ports->addInputCallback (identifier, &inputCallback);
    registeredInputs.addIfNotAlreadyThere (identifier);
    midiInputIdentifier = identifier;
}

void DeviceLink::removeInputRegistrations (bool disableInputs)
{
    const juce::ScopedLock sl (portsLock);

    for (const auto& identifier : registeredInputs)
        ports->removeInputCallback (identifier, &inputCallback);

    // An input left enabled on a port that has gone would read as enabled, and
    // never deliver, when the unit comes back under the same identifier.
    if (disableInputs)
        for (const auto& identifier : enabledInputs)
            ports->setInputEnabled (identifier, false);

    registeredInputs.clear();

    if (disableInputs)
        enabledInputs.clear();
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

        storedMessages.replace (messages);

        if (name.has_value())
            presetName.set (*name);
    }

    releaseOnConnect = releaseWhenConnected && ! messages.empty();
    transferThread.workToDo.signal();
}

void DeviceLink::importPreset (const std::vector<juce::MidiMessage>& messages, const juce::String& name)
{
    juce::String committedName;

    {
        const juce::ScopedLock sl (presetLock);
        abandonCapture();
        storedMessages.replace (messages);
        committedName = presetName.set (name);
    }

    if (onPresetCommitted != nullptr)
        onPresetCommitted (committedName);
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
