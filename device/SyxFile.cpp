#include "device/SyxFile.h"

#include "device/PresetDump.h"
#include "device/WholeDump.h"

namespace SyxFile
{
juce::MemoryBlock write (const std::vector<juce::MidiMessage>& messages)
{
    juce::MemoryBlock block;

    for (const auto& m : messages)
        block.append (m.getRawData(), (size_t) m.getRawDataSize());

    return block;
}

ReadResult read (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (numBytes == 0)
        return { {}, "The file is empty" };

    if (numBytes > maxBytes)
        return { {}, "Too big for a preset" };

    std::vector<juce::MidiMessage> messages;

    for (size_t start = 0; start < numBytes;)
    {
        if (bytes[start] != 0xF0)
            return { {}, "Not a SysEx file" };

        // A message runs to its F7; any other status byte inside means it was cut short.
        auto end = start + 1;

        while (end < numBytes && bytes[end] < 0x80)
            ++end;

        if (end == numBytes || bytes[end] != 0xF7)
            return { {}, "The file is damaged" };

        if ((int) messages.size() == PresetDump::capacity)
            return { {}, "Too many messages for a preset" };

        messages.emplace_back (bytes + start, (int) (end + 1 - start), 0.0);
        start = end + 1;
    }

    // What Release may send is decided in one place, for a file as for a Catch.
    const auto verdict = WholeDump::check (messages);

    if (! verdict.isWhole())
    {
        const auto problem = WholeDump::describe (verdict);
        return { {}, problem.substring (0, 1).toUpperCase() + problem.substring (1) };
    }

    return { std::move (messages), {} };
}

juce::String fileNameFor (const juce::String& presetName)
{
    juce::String name;

    // Refused somewhere among Windows, macOS and Linux: separators, wildcards, controls.
    for (auto c : presetName.trim())
        name += (c < 0x20 || juce::String ("/\\:*?\"<>|").containsChar (c)) ? juce::juce_wchar ('_') : c;

    // Windows drops trailing dots and spaces.
    name = name.trimCharactersAtEnd (". ");

    return (name.isEmpty() ? juce::String ("Preset") : name) + ".syx";
}
} // namespace SyxFile
