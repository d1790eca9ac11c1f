#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

// The unit is found by the names of its USB MIDI ports.
namespace PortNames
{
/** True for a port of an Axe-Fx III or FM9 ("Axe-Fx III", "FM9" or "FM-9", any case). */
bool isUnitPort (const juce::String& portName);

/** True when a port's name marks an FM9 ("FM9", any case; "FM-9" does not count). */
bool isFm9Port (const juce::String& portName);

/** One unit's pair of ports, as the lists show them. */
struct UnitPorts
{
    juce::MidiDeviceInfo output, input;
    juce::uint8 model;
};

/** The units on the lists, in the order of their output names: each unit output
    paired with its own input by the first rule that pairs it (the same identifier,
    else the same name, else the same name once the system's dressing is taken off:
    Wine's "client - " before it, Windows' "MIDIIN2 (...)", "In"/"Out" after it; else
    the first unpaired input of the same model), each rule tried on every output
    before the next. The model comes from the pair's names. An output with no input
    is left out: a unit that cannot be heard cannot be talked to. */
std::vector<UnitPorts> findUnits (const juce::Array<juce::MidiDeviceInfo>& outputs,
                                  const juce::Array<juce::MidiDeviceInfo>& inputs);
} // namespace PortNames
