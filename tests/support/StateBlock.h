#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** A block in the framework's saved-state wrapping (magic, length, text, terminating
    zero) around any text, however long or broken, built by hand so that the block is
    exactly that text. */
inline juce::MemoryBlock stateBlockFromText (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}
