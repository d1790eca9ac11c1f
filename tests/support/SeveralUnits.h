/*
 * Merges several MidiPorts into one. Each listing concatenates the units' ports in unit order,
 * with every identifier rewritten as "u<index>:<own identifier>". Each per-port call parses that
 * prefix back out to pick the unit and hand it its own identifier. An identifier whose index is
 * past the last unit makes openOutput return null and isInputEnabled return false, and the other
 * calls do nothing. The units are owned here and fixed at construction.
 */
#pragma once

#include "device/MidiPorts.h"

#include <memory>
#include <vector>

/** The ports of several simulated units on one system, as one MidiPorts: the
    lists in the order the units were given, each identifier prefixed with its
    unit's number so that no two units share one. */
class SeveralUnits final : public MidiPorts
{
public:
    explicit SeveralUnits (std::vector<std::unique_ptr<MidiPorts>> unitPorts) : units (std::move (unitPorts)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
    {
        return list ([] (MidiPorts& p) { return p.getAvailableOutputs(); });
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override
    {
        return list ([] (MidiPorts& p) { return p.getAvailableInputs(); });
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        /* The unit gets its own identifier back, never the prefixed one. */
        auto [unit, own] = route (identifier);
        return unit != nullptr ? unit->openOutput (own) : nullptr;
    }

    bool isInputEnabled (const juce::String& identifier) override
    {
        auto [unit, own] = route (identifier);
        return unit != nullptr && unit->isInputEnabled (own);
    }

    void setInputEnabled (const juce::String& identifier, bool enabled) override
    {
        if (auto [unit, own] = route (identifier); unit != nullptr)
            unit->setInputEnabled (own, enabled);
    }

    void addInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        if (auto [unit, own] = route (identifier); unit != nullptr)
            unit->addInputCallback (own, callback);
    }

    void removeInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        if (auto [unit, own] = route (identifier); unit != nullptr)
            unit->removeInputCallback (own, callback);
    }

    /** The identifier this front shows for unit n's own identifier. */
    static juce::String identifierOf (size_t n, const juce::String& own)
    {
        /* For n = 2 and own "sim-out-1" this gives "u2:sim-out-1"; the first unit is u0. */
        return "u" + juce::String ((int) n) + ":" + own;
    }

private:
    template <typename Lister> juce::Array<juce::MidiDeviceInfo> list (Lister lister)
    {
        juce::Array<juce::MidiDeviceInfo> all;

        /* n is the position in units, which route later reads back as the index. */
        for (size_t n = 0; n < units.size(); ++n)
            for (const auto& port : lister (*units[n]))
                all.add ({ port.name, identifierOf (n, port.identifier) });

        return all;
    }

    std::pair<MidiPorts*, juce::String> route (const juce::String& identifier)
    {
        /* For "u2:sim-out-1" the text after the first "u" and before the first ":" is "2", so
           index is 2. */
        const auto n = identifier.fromFirstOccurrenceOf ("u", false, false).upToFirstOccurrenceOf (":", false, false);
        const auto index = (size_t) n.getIntValue();

        /* An index past the end routes nowhere, and callers treat the null unit as "no such port". */
        if (index >= units.size())
            return { nullptr, {} };

        /* Everything after the first ":" is passed on, so a unit's own identifier may itself
           contain colons. */
        return { units[index].get(), identifier.fromFirstOccurrenceOf (":", false, false) };
    }

    const std::vector<std::unique_ptr<MidiPorts>> units;
};
