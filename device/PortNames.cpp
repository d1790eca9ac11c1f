#include "device/PortNames.h"

#include "device/SysEx.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace PortNames
{
bool isUnitPort (const juce::String& portName)
{
    return portName.containsIgnoreCase ("Axe-Fx III") || portName.containsIgnoreCase ("FM9")
           || portName.containsIgnoreCase ("FM-9");
}

bool isFm9Port (const juce::String& portName)
{
    return portName.containsIgnoreCase ("FM9");
}

namespace
{
// The name a unit's two ends share, however the system dresses it: Wine's "client -
// port" ("Axe-Fx III - Axe-Fx III MIDI In", joined only while under 32 characters, so
// the output may read "Axe-Fx III MIDI Out"), Windows' names for a device's further
// ports ("MIDIIN2 (FM9)", "MIDIOUT2 (FM9)"), and a direction at the end ("... In",
// "... Out").
juce::String sharedName (const juce::String& portName)
{
    auto name = portName.trim().toLowerCase();

    if (const auto dash = name.indexOf (" - "); dash >= 0 && isUnitPort (name.substring (dash + 3)))
        name = name.substring (dash + 3).trim();

    for (const auto* prefix : { "midiin", "midiout" })
    {
        if (name.startsWith (prefix) && name.endsWithChar (')') && name.containsChar ('('))
        {
            const auto number = name.substring ((int) std::strlen (prefix)).upToFirstOccurrenceOf ("(", false, false);
            name = name.fromFirstOccurrenceOf ("(", false, false).dropLastCharacters (1).trim() + " #" + number.trim();
            break;
        }
    }

    for (const auto* end : { " in", " out" })
        if (name.endsWith (end))
            return name.dropLastCharacters ((int) std::strlen (end)).trim();

    return name;
}

juce::uint8 modelOf (const juce::String& portName)
{
    return isFm9Port (portName) ? SysEx::fm9Model : SysEx::axeFxIIIModel;
}
} // namespace

std::vector<UnitPorts> findUnits (const juce::Array<juce::MidiDeviceInfo>& outputs,
                                  const juce::Array<juce::MidiDeviceInfo>& inputs)
{
    std::vector<juce::MidiDeviceInfo> unitOutputs, unitInputs;

    for (const auto& output : outputs)
        if (isUnitPort (output.name))
            unitOutputs.push_back (output);

    for (const auto& input : inputs)
        if (isUnitPort (input.name))
            unitInputs.push_back (input);

    std::stable_sort (unitOutputs.begin(), unitOutputs.end(),
                      [] (const auto& a, const auto& b) { return a.name.compareNatural (b.name) < 0; });

    const std::function<bool (const juce::MidiDeviceInfo&, const juce::MidiDeviceInfo&)> rules[] {
        [] (const auto& out, const auto& in) { return in.identifier == out.identifier; },
        [] (const auto& out, const auto& in) { return in.name == out.name; },
        [] (const auto& out, const auto& in) { return sharedName (in.name) == sharedName (out.name); },
        [] (const auto& out, const auto& in) { return modelOf (in.name) == modelOf (out.name); },
    };

    // Each rule goes over every output before a looser one is tried, so a unit-named
    // port of no unit's (an editor's, say) never takes a real output's input.
    std::vector<bool> taken (unitInputs.size(), false);
    std::vector<std::optional<size_t>> inputOf (unitOutputs.size());

    for (const auto& rule : rules)
    {
        for (size_t o = 0; o < unitOutputs.size(); ++o)
        {
            if (inputOf[o].has_value())
                continue;

            for (size_t i = 0; i < unitInputs.size(); ++i)
            {
                if (! taken[i] && rule (unitOutputs[o], unitInputs[i]))
                {
                    taken[i] = true;
                    inputOf[o] = i;
                    break;
                }
            }
        }
    }

    std::vector<UnitPorts> units;

    for (size_t o = 0; o < unitOutputs.size(); ++o)
    {
        if (! inputOf[o].has_value())
            continue;

        const auto& output = unitOutputs[o];
        const auto& input = unitInputs[*inputOf[o]];
        const auto model = isFm9Port (output.name) || isFm9Port (input.name) ? SysEx::fm9Model : SysEx::axeFxIIIModel;
        units.push_back ({ output, input, model });
    }

    return units;
}
} // namespace PortNames
