#pragma once

#include "device/MidiPorts.h"
#include "device/UnitConnection.h"
#include "device/PresetDump.h"
#include "device/PresetName.h"
#include "device/WholeDump.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** One instance's conversation with the unit: its stored preset, its Catch and
    Release, what it hears and what it reports. Any caller drives it: the panel,
    a restore, a test. It knows nothing of hosts or editors.

    The ports are not its own: every link in the process shares one
    UnitConnection, which finds the units, hears them, and carries out the links'
    transfers on its thread, one at a time.

    Threads, and what each does here:
    - the caller's thread (message thread, host's state thread): start(),
      requestCatch(), requestRelease(), restorePreset(), getPreset(), the reads;
    - the connection's thread: every Catch and Release, with their waits, so that
      no caller ever sleeps for the unit, and the settling of release on load;
    - the ports' input thread: handleUnitMessage.

    The stored preset (dump and name together) is replaced only whole, by a
    completed Catch, a restore or an import, under presetLock; a Catch fills a capture of
    its own until the unit has sent the whole preset.
*/
class DeviceLink : private UnitConnection::Client
{
public:
    /** A link on the given connection, shared with other links. */
    explicit DeviceLink (std::shared_ptr<UnitConnection> connectionToUse);

    /** A link with a connection of its own on these ports. */
    explicit DeviceLink (std::unique_ptr<MidiPorts> portsToUse);

    /** Ends its transfer, if one runs, and leaves the connection. */
    ~DeviceLink() override;

    /** Starts the connection's first search, if it has not run. Returns at once. */
    void start();

    /** Ends everything: no message, send or commit reaches this link once this returns. Idempotent. */
    void shutdown();

    /** While at least one watcher is registered anywhere in the process, the
        connection looks at the ports now and then (see UnitConnection). Adding a
        watcher also starts the search, as start() does. Never blocks. */
    void addWatcher();
    void removeWatcher();

    //==============================================================================
    // Transfers. Both return at once; the transfer thread carries them out in order,
    // a Catch before a Release asked for at the same time.

    /** Asks for a Catch; one asked for during a Release runs when the Release ends.
        Only a whole dump (see WholeDump) is kept: one that comes back cut short or
        damaged is asked for once more before the Catch gives up. A Catch that hears
        nothing at all from the unit lets go of it, searches, and tries once more. */
    void requestCatch();

    /** Asks for a Release of the stored preset; false when one is already running or waiting. */
    bool requestRelease();

    /** How the latest Catch ended. */
    enum class CatchOutcome
    {
        none,       // no Catch has ended yet
        committed,  // the whole preset arrived and is now the stored one
        abandoned,  // the unit stopped sending before the last message, twice; the previous preset stays
        incomplete, // what arrived was not a whole preset, twice (see dump); the previous preset stays
        noOutput,   // no unit to ask; nothing changed
        unitGone,   // the unit's ports went away during the Catch; the previous preset stays
        interrupted // a restore or shutdown ended it; the previous (or restored) preset stays
    };

    struct CatchReport
    {
        CatchOutcome outcome = CatchOutcome::none;
        bool waitedForAnotherInstance = false;
        WholeDump::Verdict dump; // what arrived, when abandoned or incomplete
        int serial = 0;          // goes up by one per finished Catch
    };

    struct ReleaseReport
    {
        bool ran = false; // false: nothing could be sent (see below)
        bool waitedForAnotherInstance = false;
        bool unitGone = false; // the unit's ports went away; the release ended there
        int acknowledged = 0, total = 0;

        // Refused: the preset is for another model than the unit's (both model bytes).
        std::optional<std::pair<juce::uint8, juce::uint8>> wrongModel;

        // Refused before sending: the stored preset is not whole (an old project, a hand-edited state).
        std::optional<WholeDump::Verdict> notWhole;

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
        lands on top.

        Release on load: releaseWhenConnected is the restored switch; the connection's
        ReleaseOnLoad decides whether this restore asks (see there). */
    void restorePreset (const std::vector<juce::MidiMessage>& messages, const std::optional<juce::String>& name,
                        bool releaseWhenConnected);

    /** Makes a whole preset from elsewhere (a file) the stored one, in one step, as a
        completed Catch does: a capture in progress is abandoned, and onPresetCommitted
        is told. Sends nothing: Release does; a release on load it asked for is withdrawn. */
    void importPreset (const std::vector<juce::MidiMessage>& messages, const juce::String& name);

    /** What the latest completed Catch or import replaced can be brought back once,
        for as long as the link lives; a restore forgets it. Not saved anywhere. */
    enum class PresetChange
    {
        none,
        caught,
        imported
    };

    PresetChange getUndoableChange() const;

    /** Brings back the preset held before the latest Catch or import (abandoning a
        capture in progress); false when there is nothing to undo, or when a Catch or
        an import has committed since the caller's count of commits (getCommitCount()),
        so that the caller never undoes a change it has not taken in yet. */
    bool undoLastChange (std::optional<juce::uint32> commitsSeen = std::nullopt);

    /** How many Catches and imports have committed, counted in the same step as each
        commit. */
    juce::uint32 getCommitCount() const;

    /** The release-on-load switch changed: a wish of this link's is withdrawn and its
        outcome forgotten. Any thread. */
    void releaseOnLoadSwitched();

    /** What release on load did for this link, kept until its next Catch, Release,
        import or switch change. Any thread. */
    ReleaseOnLoad::Outcome getReleaseOnLoadOutcome() const;

    /** Ends a capture in progress without keeping any of it; the stored preset stays. */
    void abandonCapture();

    /** Called when a Catch (on the transfer thread) or an import (on the caller's
        thread) has committed a new preset, with its name and which of the two it was. */
    std::function<void (const juce::String&, PresetChange)> onPresetCommitted;

    //==============================================================================
    /** True once a unit has answered a name query. */
    bool isConnected() const;

    UnitConnection& getConnection() const noexcept { return *connection; }
    std::shared_ptr<UnitConnection> shareConnection() const { return connection; }

    /** The ports' input thread: a message from the unit. Only the unit of this
        link's running transfer is heeded. */
    void handleUnitMessage (const UnitConnection::Unit& unit, const juce::MidiMessage& message) override;

    //==============================================================================
    // How long a Catch waits for the unit's next preset message before giving up.
    static constexpr int captureSilenceLimitMs = 2000;
    static constexpr int nameGraceMs = 200;

    //==============================================================================
    // Written by the Release (connection's thread); read by the panel's timer.
    std::atomic<float> releaseProgress { 0.0f };

    // The stored preset; replaced only under presetLock (see Preset), read anywhere.
    PresetName presetName;
    PresetDump storedMessages;

    // The model of the unit this link last talked to (connection's thread); read by the panel.
    std::atomic<juce::uint8> modelByte { 0x10 };

    // Flags handed between the asking thread and the input thread, which clears them.
    std::atomic<bool> awaitingNameReply { false };
    std::atomic<bool> awaitingAck { false };
    std::atomic<bool> capturing { false };

    // The unit of the running transfer (connection's thread); the input thread
    // heeds no other unit's messages, and none while it is null.
    std::atomic<const UnitConnection::Unit*> activeUnit { nullptr };

private:
    const std::shared_ptr<UnitConnection> connection;

    // Set by shutdown(): a running transfer ends at its next pause.
    std::atomic<bool> stopping { false };

    // The transfers (connection's thread).
    bool hasPendingWork() override;
    void runPendingWork() override;

    enum class Attempt
    {
        done,
        unheard,   // nothing at all came back: the unit may have gone and come back
        incomplete // the dump came back cut short or damaged: worth asking once more
    };

    void runCatch();
    Attempt catchFrom (const UnitConnection::UnitPtr& unit, bool waited, bool lastTry);
    void runRelease (const std::vector<juce::MidiMessage>& messages);
    bool takeReleaseOnLoad (std::vector<juce::MidiMessage>& messages);
    Attempt releaseTo (const UnitConnection::UnitPtr& unit, const std::vector<juce::MidiMessage>& messages,
                       ReleaseReport& report, bool lastTry);
    void finishCatch (CatchOutcome outcome, bool waited, WholeDump::Verdict dump = {});
    bool restoredSince (juce::uint32 interruptionsAtStart) const;
    void finishRelease (ReleaseReport report);
    bool pause (int milliseconds); // false when the transfer must stop
    std::optional<juce::uint8> storedModel() const;
    static std::optional<juce::uint8> modelOf (const std::vector<juce::MidiMessage>& messages);
    static bool samePreset (const std::vector<juce::MidiMessage>& a, const std::vector<juce::MidiMessage>& b);

    // Requests: raised by any caller, taken by the connection's thread. A request
    // made while another link's transfer ran is reported as having waited.
    std::atomic<bool> catchRequested { false }, releaseRequested { false }, releaseRunning { false };
    std::atomic<bool> catchWaited { false }, releaseWaited { false };

    // The running capture: filled by the input thread while capturing is raised,
    // committed or dropped by the connection's thread.
    PresetDump capture;
    std::atomic<bool> captureComplete { false }, captureOverflowed { false };
    std::atomic<juce::uint32> lastCaptureActivityMs { 0 };
    std::atomic<bool> heardFromUnit { false }; // any answer of the active unit's, since the transfer began
    mutable juce::SpinLock capturedNameLock;
    std::optional<juce::String> capturedName; // guarded by capturedNameLock

    // Taken for every whole replacement and whole read of the stored preset;
    // interruptions tells a finishing Catch that a restore (or an abandon) came in meanwhile.
    mutable juce::CriticalSection presetLock;
    juce::uint32 interruptions = 0; // guarded by presetLock
    juce::uint32 commits = 0;       // guarded by presetLock

    // What the latest Catch or import replaced; guarded by presetLock.
    Preset presetBeforeChange;
    PresetChange undoableChange = PresetChange::none;

    void keepForUndo (PresetChange change); // with presetLock held

    mutable juce::SpinLock reportLock;
    CatchReport lastCatch;     // guarded by reportLock
    ReleaseReport lastRelease; // guarded by reportLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceLink)
};
