#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

/** Release on load: which instance's stored preset goes to the unit when a project
    opens, and what each instance can say about it afterwards.

    - The opening begins when the first instance of the process is created or
      restored (after a time with none), and closes once no instance has been
      created or restored for quietMs, whether or not anything asked or a unit is there.
    - Only an instance's first restore inside the opening asks, and only with its
      switch on and a preset to send (a restore that brings no preset, as some hosts
      make before the project's own, is not its first). Its own Catch, Release, import or switch change,
      a later restore that changes its preset or turns the switch off, and its end,
      withdraw the wish.
    - Once the opening has closed, wishes settle per model: one wish for a model whose
      unit has answered is released; two or more for the same model all stay unsent.
      A wish waits for a unit of its own model for as long as its instance lives.
    - Each instance keeps its outcome until its next Catch, Release, import or switch change.

    The connection holds one of these and consults it; its links report what happens
    to them. Every call takes one lock and calls nothing outside, so any thread may call
    anything here, with or without its own locks held.
*/
class ReleaseOnLoad
{
public:
    /** Milliseconds, as juce::Time::getMillisecondCounter counts them (wrapping). */
    using Clock = std::function<juce::uint32()>;

    /** The quiet time that closes the opening. Hosts restore the plug-ins of a project
        one after another, and between two Snapwells may load samplers, amp simulations
        or licence-checked plug-ins that take seconds each; ten seconds covers several
        such loads in a row while keeping the wait after a project opens short. The
        preset goes to the unit this long after the last Snapwell opened. */
    static constexpr juce::uint32 quietMs = 10000;

    explicit ReleaseOnLoad (Clock clockToUse = [] { return juce::Time::getMillisecondCounter(); });

    /** Tests: replaces the clock. Set it before any instance is created. */
    void useClock (Clock clockToUse);

    using Instance = const void*;

    struct Outcome
    {
        enum class Kind
        {
            none,              // nothing asked, or the latest Catch/Release/import/switch change cleared it
            opening,           // asked; the project is still opening
            waitingForUnit,    // asked; no unit of its model has answered yet
            otherModel,        // asked; only a unit of another model is there, so it waits
            released,          // its preset went to the unit
            askedTogether,     // several asked for the same model: none was sent
            addedAfterOpening, // its first restore came after the project had opened: never sends
        };

        Kind kind = Kind::none;
        std::optional<juce::uint8> model; // of the preset, when its header says
        juce::uint8 unitModel = 0;        // otherModel: the model that is there
        int asked = 0;                    // askedTogether: how many

        bool operator== (const Outcome& other) const noexcept
        {
            return kind == other.kind && model == other.model && unitModel == other.unitModel && asked == other.asked;
        }

        bool operator!= (const Outcome& other) const noexcept { return ! operator== (other); }
    };

    //==============================================================================
    // What happens to an instance; any thread.

    void created (Instance instance);
    void destroyed (Instance instance);

    /** A restore: its switch, whether it holds a preset now (and the preset's model),
        and whether the restore replaced what it held. */
    void restored (Instance instance, bool switchOn, bool holdsPreset, std::optional<juce::uint8> model,
                   bool changedPreset);

    /** Its own Catch, Release, import or switch change: no wish, no outcome. */
    void withdraw (Instance instance);

    Outcome getOutcome (Instance instance) const;

    //==============================================================================
    // The connection's side.

    /** Closes the opening once it has been quiet long enough, then settles the wishes
        against the models of the units that have answered (in the order the connection
        picks them). True when some instance now has a release to take. */
    bool settle (const std::vector<juce::uint8>& modelsThere);

    /** Whether a settled release waits for this instance; takeRelease consumes it. */
    bool hasRelease (Instance instance) const;
    bool takeRelease (Instance instance);

    /** Whether some wish waits for a unit of a model not among these: the connection
        keeps looking for units meanwhile. */
    bool isWaitingForUnit (const std::vector<juce::uint8>& modelsThere) const;

    bool isOpening() const;

private:
    struct Entry
    {
        bool restored = false; // its first restore has come
        bool wishes = false;   // asked, not yet settled
        bool releaseDue = false;
        std::optional<juce::uint8> model;
        Outcome outcome;
    };

    void closeIfQuiet (juce::uint32 now); // with lock held
    void noteActivity();                  // with lock held: a creation or a restore

    mutable juce::CriticalSection lock;
    Clock clock;                        // guarded by lock
    std::map<Instance, Entry> entries;  // guarded by lock
    bool began = false, closed = false; // guarded by lock: the opening's state
    juce::uint32 lastActivityMs = 0;    // guarded by lock: the latest creation or restore inside it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReleaseOnLoad)
};
