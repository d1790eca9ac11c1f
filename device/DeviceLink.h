#pragma once

#include "device/MidiPorts.h"
#include "device/PresetDump.h"
#include "device/PresetName.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** The conversation with the unit: finding its ports, hearing everything it
    sends, and the two transfers, Catch and Release. Any caller drives it: the
    panel, a restore, a test. It knows nothing of hosts or editors.

    Threads, and what each does here:
    - the caller's thread (message thread, host's state thread): start(),
      requestCatch(), requestRelease(), restorePreset(), getPreset(), the reads;
    - initMidiThread: the one-shot port search and start-up query;
    - transferThread: every Catch and Release, one at a time, with their waits,
      so that no caller ever sleeps for the unit;
    - portWatchThread: while someone watches (an open panel), a look at the port
      lists every couple of seconds, finding a unit that appears and letting go
      of one that is gone;
    - the ports' input thread: handleIncomingMidiMessage.

    The stored preset (dump and name together) is replaced only whole, by a
    completed Catch, a restore or an import, under presetLock; a Catch fills a capture of
    its own until the unit has sent the whole preset.
*/
class DeviceLink : public juce::MidiInputCallback
{
public:
    /** inputCallback is what gets registered for the unit's inputs; it must pass
        every message on to handleIncomingMidiMessage. Null registers the link itself. */
    explicit DeviceLink (std::unique_ptr<MidiPorts> portsToUse, juce::MidiInputCallback* inputCallback = nullptr);

    /** Stops its threads, removes the input registrations, closes the output. */
    ~DeviceLink() override;

    /** Starts the port search; only the first call in the link's life searches. Returns at once. */
    void start();

    /** Ends everything: no callback, send or commit happens once this returns. Idempotent. */
    void shutdown();

    /** While at least one watcher is registered, the ports are looked at every
        portLookIntervalMs: a unit that was not connected is searched for again,
        exactly as at start-up, and a connected unit whose output port is gone is let
        go (not connected, ready to be found again). Adding a watcher also starts the
        link, as start() does. Message thread; never blocks. */
    void addWatcher();
    void removeWatcher();

    //==============================================================================
    // Transfers. Both return at once; the transfer thread carries them out in order,
    // a Catch before a Release asked for at the same time.

    /** Asks for a Catch; one asked for during a Release runs when the Release ends. */
    void requestCatch();

    /** Asks for a Release of the stored preset; false when one is already running or waiting. */
    bool requestRelease();

    /** How the latest Catch ended. */
    enum class CatchOutcome
    {
        none,       // no Catch has ended yet
        committed,  // the whole preset arrived and is now the stored one
        abandoned,  // the unit stopped sending before the last message; the previous preset stays
        noOutput,   // no unit to ask; nothing changed
        unitGone,   // the unit's ports went away during the Catch; the previous preset stays
        busy,       // another instance kept the unit busy; nothing was asked
        interrupted // a restore or shutdown ended it; the previous (or restored) preset stays
    };

    struct CatchReport
    {
        CatchOutcome outcome = CatchOutcome::none;
        bool waitedForAnotherInstance = false;
        int serial = 0; // goes up by one per finished Catch
    };

    struct ReleaseReport
    {
        bool ran = false;  // false: nothing could be sent (no output, unit busy)
        bool busy = false; // refused because another instance kept the unit
        bool waitedForAnotherInstance = false;
        bool unitGone = false; // the unit's ports went away; the release ended there
        int acknowledged = 0, total = 0;
        int serial = 0; // goes up by one per finished Release

        bool isComplete() const noexcept { return ran && acknowledged == total; }
    };

    CatchReport getLastCatch() const;
    ReleaseReport getLastRelease() const;

    bool isReleasing() const noexcept { return releaseRunning.load(); }

    /** Messages of the running capture so far (0 when none runs). */
    int getCapturedMessageCount() const noexcept { return capture.size(); }

    /** A copy of the running capture, and the name its reply brought, if any. */
    std::vector<juce::MidiMessage> getCapturedMessages() const { return capture.getMessages(); }
    std::optional<juce::String> getCapturedName() const;

    //==============================================================================
    // The stored preset.

    struct Preset
    {
        std::vector<juce::MidiMessage> messages;
        juce::String name;
    };

    /** The dump and its name, read together. */
    Preset getPreset() const;

    /** Replaces the stored dump (and the name, when given) in one step, as a restored
        project holds it; a capture in progress is abandoned so that a late preset never
        lands on top. With releaseWhenConnected, a non-empty dump is released once the
        unit is connected (at once when it is); a later restore replaces that wish. */
    void restorePreset (const std::vector<juce::MidiMessage>& messages, const std::optional<juce::String>& name,
                        bool releaseWhenConnected);

    /** Makes a whole preset from elsewhere (a file) the stored one, in one step, as a
        completed Catch does: a capture in progress is abandoned, and onPresetCommitted
        is told. Sends nothing: Release does. */
    void importPreset (const std::vector<juce::MidiMessage>& messages, const juce::String& name);

    /** Ends a capture in progress without keeping any of it; the stored preset stays. */
    void abandonCapture();

    /** Called when a Catch (on the transfer thread) or an import (on the caller's
        thread) has committed a new preset, with its name. */
    std::function<void (const juce::String&)> onPresetCommitted;

    //==============================================================================
    /** True once an output is open and the unit has answered a name query. */
    bool isConnected() const;

    /** The unit's output, or null. The caller shares ownership, so an output is
        never deleted while someone still sends on it. */
    std::shared_ptr<MidiOutputPort> getMidiOutput() const;

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

    //==============================================================================
    /** Searches the ports once, opens the unit and asks it for its preset name. */
    class InitMidiThread : public juce::Thread
    {
    public:
        explicit InitMidiThread (DeviceLink& owner);
        void run() override;

    private:
        DeviceLink& owner;
    };

    /** Looks at the port lists now and then while the link is watched. */
    class PortWatchThread : public juce::Thread
    {
    public:
        explicit PortWatchThread (DeviceLink& owner);
        void run() override;

    private:
        DeviceLink& owner;
    };

    /** Carries out Catch and Release requests, one at a time. */
    class TransferThread : public juce::Thread
    {
    public:
        explicit TransferThread (DeviceLink& owner);
        void run() override;

        /** Wakes the thread for new work; never shortens the pacing of a transfer. */
        juce::WaitableEvent workToDo;

    private:
        DeviceLink& owner;
    };

    //==============================================================================
    // How long a Catch waits for the unit's next preset message before giving up,
    // and how long a transfer waits while another instance uses the unit.
    static constexpr int captureSilenceLimitMs = 2000;
    static constexpr int nameGraceMs = 200;
    static constexpr int unitBusyLimitMs = 10000;
    static constexpr int portLookIntervalMs = 2000;

    //==============================================================================
    // Written by the Release (transfer thread); read by the panel's timer.
    std::atomic<float> releaseProgress { 0.0f };

    // The stored preset; replaced only under presetLock (see Preset), read anywhere.
    PresetName presetName;
    PresetDump storedMessages;

    // Written by initMidiThread; read by every thread that builds a request.
    std::atomic<juce::uint8> modelByte { 0x10 };

    // initMidiThread's run-once guard.
    std::atomic<bool> midiInitStarted { false };

    // The destructor's shutdown() stops all three before any member goes.
    InitMidiThread initMidiThread { *this };
    TransferThread transferThread { *this };
    PortWatchThread portWatchThread { *this };

    // Flags handed between the asking thread and the input thread, which clears them.
    std::atomic<int> awaitingStartupReply { 0 };
    std::atomic<bool> awaitingNameReply { false };
    std::atomic<bool> awaitingAck { false };
    std::atomic<bool> capturing { false };

private:
    friend class InitMidiThread;
    friend class TransferThread;
    friend class PortWatchThread;

    const std::unique_ptr<MidiPorts> ports;
    juce::MidiInputCallback& inputCallback;

    // Finding the unit and letting it go. search() runs first on initMidiThread and
    // later on whichever thread needs the unit; each search or look holds searchLock.
    void search();
    void searchIfNotConnected();
    void lookAtPorts();
    void letGoOfUnit();
    void setMidiOutput (std::unique_ptr<MidiOutputPort> newOutput);
    void registerForInput (const juce::String& identifier);
    void removeInputRegistrations (bool disableInputs);
    bool isStillTheUnit (const std::shared_ptr<MidiOutputPort>& output) const;

    juce::CriticalSection searchLock;
    std::atomic<int> watchers { 0 };

    /** Sends unless teardown has begun; false when nothing was sent. */
    bool send (const std::shared_ptr<MidiOutputPort>& output, const juce::MidiMessage& message);

    // The transfers (transferThread).
    void runPendingWork();
    void runCatch();
    void runRelease();
    void finishCatch (CatchOutcome outcome, bool waited);
    bool pause (int milliseconds); // false when the thread must stop

    // Published with std::atomic_load / std::atomic_store only.
    std::shared_ptr<MidiOutputPort> midiOutput;

    // Inputs registered with (and those we enabled), and the teardown mark. Written
    // by searches and shutdown(), under portsLock, which also keeps sends from
    // starting once teardown has begun.
    juce::CriticalSection portsLock;
    juce::StringArray registeredInputs, enabledInputs;
    juce::String midiInputIdentifier;
    bool tearingDown = false;

    // Requests: raised by any caller, taken by the transfer thread.
    std::atomic<bool> catchRequested { false }, releaseRequested { false }, releaseRunning { false };
    std::atomic<bool> releaseOnConnect { false };

    // The running capture: filled by the input thread while capturing is raised,
    // committed or dropped by the transfer thread.
    PresetDump capture;
    std::atomic<bool> captureComplete { false }, captureOverflowed { false };
    std::atomic<juce::uint32> lastCaptureActivityMs { 0 };
    mutable juce::SpinLock capturedNameLock;
    std::optional<juce::String> capturedName; // guarded by capturedNameLock

    // Taken for every whole replacement and whole read of the stored preset;
    // interruptions tells a finishing Catch that a restore (or an abandon) came in meanwhile.
    mutable juce::CriticalSection presetLock;
    juce::uint32 interruptions = 0; // guarded by presetLock

    mutable juce::SpinLock reportLock;
    CatchReport lastCatch;     // guarded by reportLock
    ReleaseReport lastRelease; // guarded by reportLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceLink)
};
