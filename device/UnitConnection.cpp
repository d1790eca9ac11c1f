#include "device/UnitConnection.h"

#include "device/JuceMidiPorts.h"
#include "device/SharedConnection.h"
#if JUCE_WINDOWS
#include "device/WindowsMidiPorts.h"
#endif
#include "device/SysEx.h"

//==============================================================================
UnitConnection::UnitConnection (std::unique_ptr<MidiPorts> portsToUse)
    : juce::Thread ("Snapwell Units"), ports (std::move (portsToUse))
{
    // Nothing here touches a port: the first search waits for start().
}

UnitConnection::~UnitConnection()
{
    signalThreadShouldExit();
    workToDo.signal();
    stopThread (-1);

    // The thread has stopped: this is now the one place that touches the ports.
    letGoOfUnits();
}

std::shared_ptr<UnitConnection> UnitConnection::getSystemConnection()
{
    // Never destroyed, so no static destructor runs at module unload; the
    // connection itself goes with its last holder.
    static auto* shared = new SharedConnection (
        []() -> std::unique_ptr<MidiPorts>
        {
#if JUCE_WINDOWS
            return std::make_unique<WindowsMidiPorts>();
#else
            return std::make_unique<JuceMidiPorts>();
#endif
        });
    return shared->get();
}

//==============================================================================
void UnitConnection::attach (Client& client)
{
    const juce::ScopedLock sl (clientsLock);
    clients.addIfNotAlreadyThere (&client);
}

void UnitConnection::detach (Client& client)
{
    {
        const juce::ScopedLock sl (clientsLock);
        clients.removeFirstMatchingValue (&client);

        // Its transfer's waits end now, the connection's own among them (a check
        // that its unit still answers, a search).
        if (runningClient.load() == &client)
        {
            runningClientDetached = true;
            notify();
        }
    }

    // A transfer of the client's that is running ends at its next pause (the client
    // has told it to stop). Another client's transfer is not waited for.
    while (runningClient.load() == &client)
        workEnded.wait (10);
}

void UnitConnection::start()
{
    startRequested = true;

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::normal);

    workToDo.signal();
}

void UnitConnection::addWatcher()
{
    // A watcher wants the unit: a host that never prepares (a Standalone app with no
    // audio device) still gets its search.
    ++watchers;
    start();
}

void UnitConnection::removeWatcher()
{
    --watchers;
}

void UnitConnection::wake()
{
    workToDo.signal();
}

//==============================================================================
std::vector<UnitConnection::UnitPtr> UnitConnection::getUnits() const
{
    const juce::ScopedLock sl (unitsLock);
    std::vector<UnitPtr> answered;

    for (const auto& unit : units)
        if (unit->answered.load())
            answered.push_back (unit);

    return answered;
}

bool UnitConnection::isConnected() const
{
    return ! getUnits().empty();
}

UnitConnection::UnitPtr UnitConnection::pickUnit (std::optional<juce::uint8> preferredModel) const
{
    const auto answered = getUnits();

    if (preferredModel.has_value())
        for (const auto& unit : answered)
            if (unit->model == *preferredModel)
                return unit;

    return answered.empty() ? nullptr : answered.front();
}

bool UnitConnection::isCurrent (const Unit& unit) const
{
    const juce::ScopedLock sl (unitsLock);

    for (const auto& held : units)
        if (held.get() == &unit)
            return true;

    return false;
}

bool UnitConnection::isRunningWorkOtherThan (const Client& client) const noexcept
{
    const auto* running = runningClient.load();
    return running != nullptr && running != &client;
}

//==============================================================================
void UnitConnection::run()
{
    while (! threadShouldExit())
    {
        if (startRequested.load() && ! searched.load())
        {
            search (true);
            searched = true;
        }

        // A settled release on load is taken by its client's work below.
        std::vector<juce::uint8> modelsThere;

        for (const auto& unit : getUnits())
            modelsThere.push_back (unit->model);

        releaseOnLoad.settle (modelsThere);

        runClientsWork();

        const auto now = juce::Time::getMillisecondCounter();

        // A release on load that waits for its unit looks for it as an open panel does.
        if (searched.load() && (watchers.load() > 0 || releaseOnLoad.isWaitingForUnit (modelsThere))
            && now - lastLookMs >= (juce::uint32) portLookIntervalMs)
        {
            lastLookMs = now;
            lookAtPorts();
        }

        // The timeout also serves the looks and a release on load's quiet time.
        workToDo.wait (100);
    }
}

void UnitConnection::runClientsWork()
{
    // Clients take turns, one transfer at a time, so that a unit never hears two.
    while (! threadShouldExit())
    {
        Client* next = nullptr;

        {
            // Marked as running while still attached: detach() then waits for it.
            const juce::ScopedLock sl (clientsLock);

            for (int i = 0; i < clients.size() && next == nullptr; ++i)
            {
                auto* candidate = clients.getUnchecked ((int) ((nextClient + (size_t) i) % (size_t) clients.size()));

                if (candidate->hasPendingWork())
                {
                    next = candidate;
                    nextClient = (nextClient + (size_t) i + 1) % (size_t) clients.size();
                }
            }

            runningClient = next;
            runningClientDetached = false;
        }

        if (next == nullptr)
            return;

        // A unit switched on since the last search is found before it is asked.
        if (searched.load() && ! isConnected())
            search (true);

        next->runPendingWork();

        {
            const juce::ScopedLock sl (clientsLock);
            runningClient = nullptr;
            runningClientDetached = false;
        }

        workEnded.signal();
    }
}

//==============================================================================
bool UnitConnection::send (const Unit& unit, const juce::MidiMessage& message)
{
    auto* h = shouldStop() ? nullptr : findHeld (unit);

    if (h == nullptr)
        return false;

    h->output->sendMessageNow (message);
    return true;
}

bool UnitConnection::pause (int milliseconds)
{
    // The thread's own event is signalled only to stop it or the running client's
    // transfer, so new requests never shorten the pacing on the wire.
    if (! shouldStop())
        wait (milliseconds);

    return ! shouldStop();
}

bool UnitConnection::stillAnswers (const Unit& unit)
{
    auto* h = shouldStop() ? nullptr : findHeld (unit);

    if (h == nullptr)
        return false;

    const auto asked = h->unit;
    askName (*h);
    return waitForNames ({ asked });
}

void UnitConnection::refind (const Unit& silentUnit)
{
    // A transfer that was stopped lets nothing go on its way out.
    if (shouldStop())
        return;

    letGoOf (silentUnit);
    search (true);
}

//==============================================================================
void UnitConnection::deliver (Unit& unit, const juce::MidiMessage& message)
{
    if (SysEx::isNameReply (message))
    {
        unit.heardName = true;

        if (! unit.answered.exchange (true))
            workToDo.signal();
    }

    const juce::ScopedLock sl (clientsLock);

    for (auto* client : clients)
        client->handleUnitMessage (unit, message);
}
