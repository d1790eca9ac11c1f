#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

// The children of the saved tree that hold the caught preset: "PresetMsg0",
// "PresetMsg1", ... with the message texts and "PresetName" with the name, each in its
// attribute "theProperty". Both operations make one pass over the children, however
// many a restored state brought.

struct DumpChildren
{
    std::vector<juce::String> messageTexts; // from PresetMsg0 up to the first missing index
    std::optional<juce::String> name;       // empty text when the child has no attribute
};

/** What the tree holds; the first child of each name counts, as in a look-up by name. */
DumpChildren readDumpChildren (const juce::ValueTree& state, int maxMessages);

/** Puts the dump into the tree in the order every build writes: PresetMsg0, PresetName,
    PresetMsg1, ... Drops message children at or above the live count, so that a save
    never carries the tail of an older, longer dump. With no messages the name is only
    refreshed, when the tree already holds it. Other children keep their order. */
void writeDumpChildren (juce::ValueTree& state, const std::vector<juce::String>& messageTexts,
                        const juce::String& name);
