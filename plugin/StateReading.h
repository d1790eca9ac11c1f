#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Reading a saved state that may be damaged or hostile, in time proportional to its
// size. The framework's XML and JSON readers recurse without limit, trust their input
// and slow down quadratically on some texts, so the XML is read here and a message's
// text reaches the JSON reader only when it has the shape that our own saves give it.

/** The XML of a state block, as the framework's reader would give it, or null when the
    block is not a state we could have written. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** The message stored as "[240, 0, 1, ...]"; nothing for text that is not a non-empty
    flat array of numbers. Each number keeps its low 8 bits. */
std::optional<juce::MidiMessage> messageFromText (const juce::String& text);
