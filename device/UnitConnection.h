#pragma once

#include "device/MidiPorts.h"
#include "device/PortNames.h"
#include "device/ReleaseOnLoad.h"

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <vector>

/** The process's one connection to the units: it alone lists, opens, closes,
    enables and sends on the MIDI ports, and every device link in the process
    shares it.

    One thread, "Snapwell Units" (Linux shows at most 15 characters of a thread's
    name, and JUCE names none that is longer), does all of it, one thing at a time:
    the first search, the looks at the port lists while somebody watches, the
    check that a connected unit still answers, and every link's Catch and Release
    in turn. So no two threads are ever inside the framework's MIDI code together,
    a unit never hears two transfers at once, and a search never pulls ports from
    under a transfer.

    Each unit's input is heard once, by a listener of the connection's, which
    hands every message on to every attached client with the unit it came from.

    Threads:
    - any thread: attach(), detach(), start(), addWatcher(), removeWatcher(),
      wake(), getUnits(), pickUnit(), isConnected();
    - the connection's thread: everything that touches the ports (every open and
      close among it: the ports are owned here, never by a Unit handed out), and the
      clients' runPendingWork(), from which send(), pause(), stillAnswers() and
      refind() are called;
    - the ports' input thread: the clients' handleUnitMessage().
*/
class UnitConnection : private juce::Thread
{
public:
    explicit UnitConnection (std::unique_ptr<MidiPorts> portsToUse);

    /** Stops the thread, then lets go of every port. */
    ~UnitConnection() override;

    /** The connection to the system's ports, shared by every caller in the process:
        made by the first caller, gone when the last holder lets go (see SharedConnection). */
    static std::shared_ptr<UnitConnection> getSystemConnection();

    //==============================================================================
    /** A unit found on the ports: its pair of ports and its model. A unit found
        again (after it went away, or after a re-search) is a new Unit. It holds no
        port: a copy kept anywhere never keeps one open. */
    struct Unit
    {
        juce::String name; // its output's name
        juce::uint8 model = 0;
        juce::String outputIdentifier, inputIdentifier;

        // Raised by the first name reply heard from it; a unit that never answers
        // is never connected.
        std::atomic<bool> answered { false };
        std::atomic<bool> heardName { false }; // lowered by each check of the connection
    };

    using UnitPtr = std::shared_ptr<const Unit>;

    /** What a device link is to the connection. */
    class Client
    {
    public:
        virtual ~Client() = default;

        /** The ports' input thread: a message from one of the units. */
        virtual void handleUnitMessage (const Unit& unit, const juce::MidiMessage& message) = 0;

        /** The connection's thread: whether a transfer waits, and carrying it out. */
        virtual bool hasPendingWork() = 0;
        virtual void runPendingWork() = 0;
    };

    /** Once detach() returns, nothing of the connection's reaches the client. A
        transfer of the client's that is running is stopped at its next wait, whichever
        of the connection's it is in (a check, a search), so detach() returns promptly. */
    void attach (Client& client);
    void detach (Client& client);

    /** The first search, once in the connection's life. Returns at once. */
    void start();

    /** Whether the first search has ended. */
    bool hasSearched() const noexcept { return searched.load(); }

    /** While somebody watches (an open panel), the port lists are looked at every
        portLookIntervalMs: a unit that comes is found, one that goes is let go, and
        a connected unit is asked for its preset name now and then, so that one that
        went away and came back under the same port identifiers is found again. */
    void addWatcher();
    void removeWatcher();

    /** A client has work waiting. */
    void wake();

    //==============================================================================
    /** The units that have answered, in the order of their names. */
    std::vector<UnitPtr> getUnits() const;

    bool isConnected() const;

    /** A unit of this model, else the first unit; null when none has answered. */
    UnitPtr pickUnit (std::optional<juce::uint8> preferredModel) const;

    /** Release on load's rules for every client of this connection (any thread). The
        connection settles them against the units that have answered, and keeps looking
        for units while a wish waits. */
    ReleaseOnLoad& getReleaseOnLoad() noexcept { return releaseOnLoad; }

    /** Whether a client's transfer is being carried out now (another's, for a report). */
    bool isRunningWorkOtherThan (const Client& client) const noexcept;

    //==============================================================================
    // For the clients' transfers, on the connection's thread only.

    /** False when the unit is no longer the one found, or the connection is closing. */
    bool send (const Unit& unit, const juce::MidiMessage& message);

    /** Sleeps; false when the thread must stop, or the running client was detached. */
    bool pause (int milliseconds);

    /** Asks the unit for its name and waits up to startupReplyWaitMs for it. */
    bool stillAnswers (const Unit& unit);

    /** Lets go of a unit that answers nothing (it may have come back under the same
        ports, which then carry nothing) and searches again, every port the lists show
        included; the other units are kept as they are. */
    void refind (const Unit& silentUnit);

    /** Whether the unit is still one the connection holds. */
    bool isCurrent (const Unit& unit) const;

    //==============================================================================
    static constexpr int portLookIntervalMs = 2000;
    static constexpr int aliveCheckIntervalMs = 4000;
    static constexpr int startupReplyWaitMs = 1000;

    // Ports that could not be opened, or whose unit stayed silent, are tried again
    // when the port lists change, at this slow pace while watched, or when a Catch
    // or Release finds no unit: a silent second unit, or one whose ports another
    // program holds, costs the working unit nothing.
    static constexpr int passedOverRetryMs = 30000;

private:
    /** Hears one unit's input and hands what it hears to the connection. */
    class InputListener final : public juce::MidiInputCallback
    {
    public:
        InputListener (UnitConnection& ownerToTell, std::shared_ptr<Unit> unitHeard)
            : owner (ownerToTell), unit (std::move (unitHeard))
        {
        }

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            owner.deliver (*unit, message);
        }

        void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

        UnitConnection& owner;
        const std::shared_ptr<Unit> unit;
    };

    /** A unit with its open ports, as only the connection's thread holds it. */
    struct Held
    {
        std::shared_ptr<Unit> unit;
        std::unique_ptr<MidiOutputPort> output;
        std::unique_ptr<InputListener> listener;
        bool enabledInput = false; // by us, so disabled by us when let go
    };

    void run() override;
    void runClientsWork();
    void search (bool retryPassedOver);
    void lookAtPorts();
    void checkUnitsAnswer();
    void letGoOfUnits();
    void letGoOf (const Unit& unit);
    void publishUnits();
    bool open (const PortNames::UnitPorts& pair, juce::uint8 model);
    Held* findHeld (const Unit& unit);
    void askName (Held& held);
    void tryOtherModel (std::vector<std::shared_ptr<Unit>>& asked);
    void deliver (Unit& unit, const juce::MidiMessage& message);
    bool waitForNames (const std::vector<std::shared_ptr<Unit>>& asked);
    bool shouldStop() const;

    // The connection's thread only (and the destructor, once the thread has stopped).
    const std::unique_ptr<MidiPorts> ports;
    std::vector<Held> held;
    std::set<juce::String> passedOver;   // pairs that failed to open, by pairKey
    std::set<juce::String> listedBefore; // the pairs the last listing showed
    juce::uint32 lastLookMs = 0, lastCheckMs = 0, lastRetryMs = 0;
    size_t nextClient = 0;

    // Written on the connection's thread, read anywhere.
    mutable juce::CriticalSection unitsLock;
    std::vector<std::shared_ptr<Unit>> units; // guarded by unitsLock

    // Attached clients; delivery runs under clientsLock, so a detached client hears nothing more.
    juce::CriticalSection clientsLock;
    juce::Array<Client*> clients; // guarded by clientsLock

    // The client whose work runs (set under clientsLock), so that detach() can wait for it to end.
    std::atomic<const Client*> runningClient { nullptr };

    // Raised by detach() (any thread) for the running client, read by the connection's
    // waits; lowered by the connection's thread as a client's work starts and ends.
    // Both under clientsLock, so a raise never outlives the work it stops.
    std::atomic<bool> runningClientDetached { false };
    juce::WaitableEvent workEnded;

    juce::WaitableEvent workToDo;
    std::atomic<bool> startRequested { false }, searched { false };
    std::atomic<int> watchers { 0 };

    ReleaseOnLoad releaseOnLoad; // locks for itself

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitConnection)
};
