#include "device/UnitConnection.h"

#include "device/PortNames.h"
#include "device/SysEx.h"

// Finding the units by their port names, letting them go, and checking that a
// connected unit still answers. All of it on the connection's thread.

void UnitConnection::search()
{
    letGoOfUnits();

    std::vector<std::shared_ptr<Unit>> found;
    const auto listed = PortNames::findUnits (ports->getAvailableOutputs(), ports->getAvailableInputs());

    // A connection that is closing opens nothing more.
    for (const auto& pair : listed)
    {
        if (threadShouldExit())
            break;

        auto output = ports->openOutput (pair.output.identifier);

        if (output == nullptr)
            continue;

        auto unit = std::make_shared<Unit>();
        unit->name = pair.output.name;
        unit->model = pair.model;
        unit->outputIdentifier = pair.output.identifier;
        unit->inputIdentifier = pair.input.identifier;
        unit->output = std::move (output);

        const auto& input = pair.input.identifier;

        if (! ports->isInputEnabled (input))
        {
            ports->setInputEnabled (input, true);
            enabledInputs.addIfNotAlreadyThere (input);
        }

        listeners.push_back (std::make_unique<InputListener> (*this, unit));
        ports->addInputCallback (input, listeners.back().get());
        found.push_back (unit);
    }

    {
        const juce::ScopedLock sl (unitsLock);
        units = found;
    }

    // Published before the query goes out, so that an answer is never missed; a
    // unit reads as connected only once it has answered.
    for (const auto& unit : found)
        unit->output->sendMessageNow (SysEx::makePresetNameQuery (unit->model));

    // A later answer still connects the unit.
    waitForNames (found);
    lastLookMs = lastCheckMs = juce::Time::getMillisecondCounter();
}

bool UnitConnection::waitForNames (const std::vector<std::shared_ptr<Unit>>& asked)
{
    auto allHeard = [&]
    {
        for (const auto& unit : asked)
            if (! unit->heardName.load())
                return false;

        return true;
    };

    for (int waited = 0; waited < startupReplyWaitMs && ! allHeard(); waited += 10)
        if (! pause (10))
            return false;

    return allHeard();
}

void UnitConnection::letGoOfUnits()
{
    // Once removed, a listener is not running and is never called again.
    for (const auto& listener : listeners)
        ports->removeInputCallback (listener->unit->inputIdentifier, listener.get());

    listeners.clear();

    // An input left enabled on a port that has gone would read as enabled, and
    // never deliver, when the unit comes back under the same identifier.
    for (const auto& input : enabledInputs)
        ports->setInputEnabled (input, false);

    enabledInputs.clear();

    // Last, so that a unit reads as connected until its ports are let go; its output
    // closes here, unless a transfer still holds it.
    const juce::ScopedLock sl (unitsLock);
    units.clear();
}

// While watched, every portLookIntervalMs.
void UnitConnection::lookAtPorts()
{
    const auto listed = PortNames::findUnits (ports->getAvailableOutputs(), ports->getAvailableInputs());
    std::vector<std::shared_ptr<Unit>> held;

    {
        const juce::ScopedLock sl (unitsLock);
        held = units;
    }

    bool same = listed.size() == held.size();

    for (size_t i = 0; same && i < listed.size(); ++i)
        same = listed[i].output.identifier == held[i]->outputIdentifier
               && listed[i].input.identifier == held[i]->inputIdentifier;

    bool allAnswered = true;

    for (const auto& unit : held)
        allAnswered = allAnswered && unit->answered.load();

    // A unit came or went, or one is still silent: everything is found afresh. Our
    // hold on the units goes first, so that their ports close as they are let go.
    if (! same || ! allAnswered)
    {
        held.clear();
        return search();
    }

    if (! held.empty() && juce::Time::getMillisecondCounter() - lastCheckMs >= (juce::uint32) aliveCheckIntervalMs)
        checkUnitsAnswer();
}

// A unit that went away and came back under the same identifiers is listed as
// before, but the ports opened on it carry nothing: only asking shows it.
void UnitConnection::checkUnitsAnswer()
{
    std::vector<std::shared_ptr<Unit>> held;

    {
        const juce::ScopedLock sl (unitsLock);
        held = units;
    }

    for (const auto& unit : held)
    {
        unit->heardName = false;
        unit->output->sendMessageNow (SysEx::makePresetNameQuery (unit->model));
    }

    const bool answered = waitForNames (held);
    lastCheckMs = juce::Time::getMillisecondCounter();

    held.clear();

    if (! answered && ! threadShouldExit())
        search();
}
