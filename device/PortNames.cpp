#include "device/PortNames.h"

#include "device/SysEx.h"

#include <algorithm>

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
// "Axe-Fx III MIDI In" and "Axe-Fx III MIDI Out" name one unit's two ends.
juce::String withoutDirection (const juce::String& portName)
{
    auto name = portName.trim();

    for (const auto* end : { " in", " out" })
        if (name.endsWithIgnoreCase (end))
            return name.dropLastCharacters ((int) std::strlen (end)).trim().toLowerCase();

    return name.toLowerCase();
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

    std::vector<bool> taken (unitInputs.size(), false);
    std::vector<UnitPorts> units;

    const std::function<bool (const juce::MidiDeviceInfo&, const juce::MidiDeviceInfo&)> rules[] {
        [] (const auto& out, const auto& in) { return in.identifier == out.identifier; },
        [] (const auto& out, const auto& in) { return in.name == out.name; },
        [] (const auto& out, const auto& in) { return withoutDirection (in.name) == withoutDirection (out.name); },
        [] (const auto& out, const auto& in) { return modelOf (in.name) == modelOf (out.name); },
    };

    for (const auto& output : unitOutputs)
    {
        for (const auto& rule : rules)
        {
            size_t i = 0;

            while (i < unitInputs.size() && (taken[i] || ! rule (output, unitInputs[i])))
                ++i;

            if (i < unitInputs.size())
            {
                taken[i] = true;
                const auto model =
                    isFm9Port (output.name) || isFm9Port (unitInputs[i].name) ? SysEx::fm9Model : SysEx::axeFxIIIModel;
                units.push_back ({ output, unitInputs[i], model });
                break;
            }
        }
    }

    return units;
}
} // namespace PortNames
