#include "device/UnitConnection.h"

#include "device/PortNames.h"
#include "device/SysEx.h"

#include <algorithm>

// Finding the units by their port names, letting them go, and checking that a
// connected unit still answers. All of it on the connection's thread, which alone
// opens and closes the ports.

namespace
{
juce::String pairKey (const juce::String& outputIdentifier, const juce::String& inputIdentifier)
{
    return outputIdentifier + "\n" + inputIdentifier;
}

juce::String pairKey (const PortNames::UnitPorts& pair)
{
    return pairKey (pair.output.identifier, pair.input.identifier);
}

// "FM-9" ports are asked as an Axe-Fx III first; an FM9 that names its ports so
// answers only to its own model byte.
bool mayBeAnFm9 (const UnitConnection::Unit& unit)
{
    return unit.model != SysEx::fm9Model && unit.name.containsIgnoreCase ("FM-9");
}
} // namespace

bool UnitConnection::shouldStop() const
{
    return threadShouldExit() || runningClientDetached.load();
}

// Units that answer and whose ports are still listed as they were are kept as they
// are: nothing another unit does lets them go or opens them again. A held unit that
// has stayed silent, and a pair whose output could not be opened, are tried again
// only when retryPassedOver says so (see passedOverRetryMs).
void UnitConnection::search (bool retryPassedOver)
{
    const auto listed = PortNames::findUnits (ports->getAvailableOutputs(), ports->getAvailableInputs());

    std::set<juce::String> listedNow;

    for (const auto& pair : listed)
        listedNow.insert (pairKey (pair));

    const auto now = juce::Time::getMillisecondCounter();

    if (retryPassedOver || listedNow != listedBefore || now - lastRetryMs >= (juce::uint32) passedOverRetryMs)
    {
        passedOver.clear();
        lastRetryMs = now;

        // Opened afresh below: a unit power-cycled under the same ports carries
        // nothing on the ports opened before.
        std::vector<std::shared_ptr<Unit>> silent;

        for (const auto& h : held)
            if (! h.unit->answered.load())
                silent.push_back (h.unit);

        for (const auto& unit : silent)
            letGoOf (*unit);
    }

    listedBefore = listedNow;

    // Units whose ports have left the lists are gone.
    std::vector<std::shared_ptr<Unit>> gone;

    for (const auto& h : held)
        if (listedNow.count (pairKey (h.unit->outputIdentifier, h.unit->inputIdentifier)) == 0)
            gone.push_back (h.unit);

    for (const auto& unit : gone)
        letGoOf (*unit);

    std::vector<std::shared_ptr<Unit>> asked;

    // A connection that is closing opens nothing more.
    for (const auto& pair : listed)
    {
        if (shouldStop())
            break;

        const auto key = pairKey (pair);
        bool isHeld = false;

        for (const auto& h : held)
            isHeld = isHeld || pairKey (h.unit->outputIdentifier, h.unit->inputIdentifier) == key;

        if (isHeld || passedOver.count (key) != 0)
            continue;

        if (open (pair, pair.model))
            asked.push_back (held.back().unit);
        else if (! shouldStop())
            passedOver.insert (key);
    }

    // Published before the queries go out, so that an answer is never missed; a
    // unit reads as connected only once it has answered.
    publishUnits();

    for (const auto& unit : asked)
        if (auto* h = findHeld (*unit))
            askName (*h);

    // A later answer still connects the unit.
    if (! waitForNames (asked))
        tryOtherModel (asked);

    // Units just asked need no check for a while; a look that asked none leaves the
    // checks' pace alone.
    lastLookMs = juce::Time::getMillisecondCounter();

    if (! asked.empty())
        lastCheckMs = lastLookMs;
}

// For units that stayed silent and may be of the other model by their names: the
// same ports, asked with the other model's byte; the one that answers is kept.
void UnitConnection::tryOtherModel (std::vector<std::shared_ptr<Unit>>& asked)
{
    std::vector<std::shared_ptr<Unit>> retried;

    for (auto& unit : asked)
    {
        if (shouldStop() || unit->answered.load() || ! mayBeAnFm9 (*unit))
            continue;

        auto* h = findHeld (*unit);

        if (h == nullptr)
            continue;

        // A new Unit on the same open ports: a model read elsewhere never changes.
        auto other = std::make_shared<Unit>();
        other->name = unit->name;
        other->model = SysEx::fm9Model;
        other->outputIdentifier = unit->outputIdentifier;
        other->inputIdentifier = unit->inputIdentifier;

        ports->removeInputCallback (unit->inputIdentifier, h->listener.get());
        h->listener = std::make_unique<InputListener> (*this, other);
        h->unit = other;
        ports->addInputCallback (other->inputIdentifier, h->listener.get());
        retried.push_back (other);
    }

    if (retried.empty())
        return;

    publishUnits();

    for (const auto& unit : retried)
        if (auto* h = findHeld (*unit))
            askName (*h);

    waitForNames (retried);
}

bool UnitConnection::open (const PortNames::UnitPorts& pair, juce::uint8 model)
{
    auto output = ports->openOutput (pair.output.identifier);

    if (output == nullptr)
        return false;

    Held h;
    h.unit = std::make_shared<Unit>();
    h.unit->name = pair.output.name;
    h.unit->model = model;
    h.unit->outputIdentifier = pair.output.identifier;
    h.unit->inputIdentifier = pair.input.identifier;
    h.output = std::move (output);

    const auto& input = pair.input.identifier;

    if (! ports->isInputEnabled (input))
    {
        // Waited out here, so that an instance closing meanwhile is not held up by it.
        if (const auto wait = ports->getInputReenableWaitMs(); wait > 0 && ! pause (wait))
            return false;

        ports->setInputEnabled (input, true);
        h.enabledInput = true;
    }

    h.listener = std::make_unique<InputListener> (*this, h.unit);
    ports->addInputCallback (input, h.listener.get());
    held.push_back (std::move (h));
    return true;
}

UnitConnection::Held* UnitConnection::findHeld (const Unit& unit)
{
    for (auto& h : held)
        if (h.unit.get() == &unit)
            return &h;

    return nullptr;
}

void UnitConnection::askName (Held& h)
{
    h.unit->heardName = false;
    h.output->sendMessageNow (SysEx::makePresetNameQuery (h.unit->model));
}

void UnitConnection::publishUnits()
{
    std::vector<std::shared_ptr<Unit>> now;

    for (const auto& h : held)
        now.push_back (h.unit);

    // In the order of their names, as the lists were paired.
    std::stable_sort (now.begin(), now.end(),
                      [] (const auto& a, const auto& b) { return a->name.compareNatural (b->name) < 0; });

    const juce::ScopedLock sl (unitsLock);
    units = std::move (now);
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

void UnitConnection::letGoOf (const Unit& unit)
{
    const auto it = std::find_if (held.begin(), held.end(), [&] (const Held& h) { return h.unit.get() == &unit; });

    if (it == held.end())
        return;

    // Once removed, a listener is not running and is never called again.
    ports->removeInputCallback (it->unit->inputIdentifier, it->listener.get());

    // An input left enabled on a port that has gone would read as enabled, and
    // never deliver, when the unit comes back under the same identifier.
    if (it->enabledInput)
        ports->setInputEnabled (it->unit->inputIdentifier, false);

    // Unpublished before its output closes, here, so that a unit reads as connected
    // until its ports are let go and no transfer sends on a closed one.
    auto output = std::move (it->output);
    held.erase (it);
    publishUnits();
    output.reset();
}

void UnitConnection::letGoOfUnits()
{
    while (! held.empty())
        letGoOf (*held.back().unit);
}

// While watched, every portLookIntervalMs.
void UnitConnection::lookAtPorts()
{
    search (false);

    bool anyAnswered = false;

    for (const auto& h : held)
        anyAnswered = anyAnswered || h.unit->answered.load();

    if (anyAnswered && juce::Time::getMillisecondCounter() - lastCheckMs >= (juce::uint32) aliveCheckIntervalMs)
        checkUnitsAnswer();
}

// A unit that went away and came back under the same identifiers is listed as
// before, but the ports opened on it carry nothing: only asking shows it. Only the
// units that have answered are asked; one that no longer does is opened afresh,
// and the others are left as they are.
void UnitConnection::checkUnitsAnswer()
{
    std::vector<std::shared_ptr<Unit>> asked;

    for (auto& h : held)
    {
        if (h.unit->answered.load())
        {
            askName (h);
            asked.push_back (h.unit);
        }
    }

    waitForNames (asked);
    lastCheckMs = juce::Time::getMillisecondCounter();

    if (threadShouldExit())
        return;

    bool anySilent = false;

    for (const auto& unit : asked)
    {
        if (! unit->heardName.load())
        {
            letGoOf (*unit);
            anySilent = true;
        }
    }

    if (anySilent)
        search (false);
}
