/*
 * Keeps, under one lock, a window of instance creations and restores (the opening) and the release
 * wishes made inside it. created and restored both call noteActivity, which starts the window and
 * pushes back its quiet deadline. settle, called by the connection, closes the window once quietMs
 * have passed and turns each wish into an outcome. A wish whose model has no unit there keeps
 * wishing and is settled again on a later call; a released one waits in releaseDue until
 * takeRelease consumes it. Destroying the last known instance resets the window, so the next
 * creation begins a new opening.
 */
#include "device/ReleaseOnLoad.h"

#include <algorithm>
#include <utility>

ReleaseOnLoad::ReleaseOnLoad (Clock clockToUse) : clock (std::move (clockToUse)) {}

void ReleaseOnLoad::useClock (Clock clockToUse)
{
    const juce::ScopedLock sl (lock);
    clock = std::move (clockToUse);
}

void ReleaseOnLoad::closeIfQuiet (juce::uint32 now)
{
    // Unsigned subtraction keeps this right across the counter's wrap: lastActivityMs 4294967000
    // and now 9704 give 10000, which closes the opening.
    if (began && ! closed && now - lastActivityMs >= quietMs)
        closed = true;
}

void ReleaseOnLoad::noteActivity()
{
    const auto now = clock();
    // Checked before the timestamp moves, so a creation or restore after a long quiet finds the
    // opening already closed instead of extending it.
    closeIfQuiet (now);

    // The first instance created or restored after a time with none begins an opening;
    // each one created or restored inside it keeps it open.
    if (! began)
    {
        // began stays true after closing and only destroyed resets it, so a closed opening never
        // reopens while any instance is still known.
        began = true;
        closed = false;
    }

    if (! closed)
        lastActivityMs = now;
}

//==============================================================================
void ReleaseOnLoad::created (Instance instance)
{
    const juce::ScopedLock sl (lock);
    noteActivity();
    // operator[] adds a default entry for a new instance and leaves an existing one as it is.
    entries[instance];
}

void ReleaseOnLoad::destroyed (Instance instance)
{
    const juce::ScopedLock sl (lock);

    // Only erasing the last known instance clears the opening; an instance never seen changes
    // nothing.
    if (entries.erase (instance) > 0 && entries.empty())
        began = closed = false;
}

void ReleaseOnLoad::restored (Instance instance, bool switchOn, bool holdsPreset, std::optional<juce::uint8> model,
                              bool changedPreset)
{
    const juce::ScopedLock sl (lock);
    noteActivity();

    auto& entry = entries[instance];
    const bool asks = switchOn && holdsPreset;

    if (! entry.restored)
    {
        // Some hosts restore an empty default before the project's own state.
        if (! holdsPreset)
            return;

        // Set only after a restore that brings a preset, so an empty default restore leaves the
        // next restore counted as the first.
        entry.restored = true;

        if (! asks)
            return;

        if (closed)
        {
            // A duplicated track, a preset browser, a host's default preset.
            entry.outcome = { Outcome::Kind::addedAfterOpening, model };
            return;
        }

        entry.wishes = true;
        entry.model = model;
        entry.outcome = { Outcome::Kind::opening, model };
        return;
    }

    // A later restore (a host that restores twice, an undo) keeps a wish only when it
    // still asks for the same preset.
    if ((entry.wishes || entry.releaseDue) && (! asks || changedPreset))
    {
        // A changed preset clears the wish even while the switch is still on, since the wish was
        // for the preset held before.
        entry.wishes = entry.releaseDue = false;
        entry.outcome = {};
    }
}

void ReleaseOnLoad::withdraw (Instance instance)
{
    const juce::ScopedLock sl (lock);

    if (const auto found = entries.find (instance); found != entries.end())
    {
        found->second.wishes = found->second.releaseDue = false;
        found->second.outcome = {};
    }
}

ReleaseOnLoad::Outcome ReleaseOnLoad::getOutcome (Instance instance) const
{
    const juce::ScopedLock sl (lock);
    const auto found = entries.find (instance);
    return found != entries.end() ? found->second.outcome : Outcome {};
}

//==============================================================================
bool ReleaseOnLoad::settle (const std::vector<juce::uint8>& modelsThere)
{
    const juce::ScopedLock sl (lock);
    closeIfQuiet (clock());

    if (! closed)
        return false;

    // A preset whose header names no model goes where a Release would send it.
    const auto modelOf = [&] (const Entry& e) -> std::optional<juce::uint8>
    {
        if (e.model.has_value())
            return e.model;

        // With modelsThere {m1, m2}, a preset with no model counts as m1, and so counts against
        // any wish for m1.
        return modelsThere.empty() ? std::nullopt : std::optional<juce::uint8> (modelsThere.front());
    };

    bool anyDue = false;

    for (auto& item : entries)
    {
        auto& entry = item.second;

        if (! entry.wishes)
            continue;

        const auto model = modelOf (entry);
        const bool unitThere =
            model.has_value() && std::find (modelsThere.begin(), modelsThere.end(), *model) != modelsThere.end();

        if (! unitThere)
        {
            // The wish is kept: continue skips the clearing below, so a later settle tries it
            // again once a unit of its model answers.
            entry.outcome = modelsThere.empty()
                                ? Outcome { Outcome::Kind::waitingForUnit, entry.model }
                                : Outcome { Outcome::Kind::otherModel, entry.model, modelsThere.front() };
            continue;
        }

        // Only wishes for the same model count against each other.
        const auto asked = (int) std::count_if (entries.begin(), entries.end(),
                                                [&] (const auto& other)
                                                { return other.second.wishes && modelOf (other.second) == model; });

        // asked includes this entry, so 1 means it alone wants this model.
        if (asked == 1)
        {
            entry.releaseDue = true;
            entry.outcome = { Outcome::Kind::released, entry.model };
            anyDue = true;
        }
        else
        {
            // Which of them the project meant cannot be known: none goes, and each says why.
            for (auto& together : entries)
            {
                if (auto& other = together.second; other.wishes && modelOf (other) == model)
                {
                    other.outcome = { Outcome::Kind::askedTogether, other.model, 0, asked };
                    // Cleared here so the outer loop skips these entries when it reaches them.
                    other.wishes = false;
                }
            }
        }

        entry.wishes = false;
    }

    return anyDue;
}

bool ReleaseOnLoad::hasRelease (Instance instance) const
{
    const juce::ScopedLock sl (lock);
    const auto found = entries.find (instance);
    return found != entries.end() && found->second.releaseDue;
}

bool ReleaseOnLoad::takeRelease (Instance instance)
{
    const juce::ScopedLock sl (lock);
    const auto found = entries.find (instance);
    // exchange returns the old flag and clears it, so of several callers only one sees true.
    return found != entries.end() && std::exchange (found->second.releaseDue, false);
}

bool ReleaseOnLoad::isWaitingForUnit (const std::vector<juce::uint8>& modelsThere) const
{
    const juce::ScopedLock sl (lock);

    return std::any_of (entries.begin(), entries.end(),
                        [&] (const auto& e)
                        {
                            const auto& model = e.second.model;
                            // Uses the stored model, not settle's fallback: a wish with no model
                            // waits only while no unit is there at all.
                            return e.second.wishes
                                   && (model.has_value() ? std::find (modelsThere.begin(), modelsThere.end(), *model)
                                                               == modelsThere.end()
                                                         : modelsThere.empty());
                        });
}

bool ReleaseOnLoad::isOpening() const
{
    const juce::ScopedLock sl (lock);
    // Reads the flags as last set; the quiet time is checked again only by settle and by a
    // creation or restore.
    return began && ! closed;
}
