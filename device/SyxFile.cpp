#include "device/SyxFile.h"

#include "device/PresetDump.h"
#include "device/SysEx.h"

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

        const auto length = (int) (end + 1 - start);
        const juce::MidiMessage message (bytes + start, length, 0.0);
        const auto* raw = message.getRawData();

        if (length < 8 || raw[1] != 0x00 || raw[2] != 0x01 || raw[3] != 0x74)
            return { {}, "Not a Fractal preset" };

        if (! SysEx::isPresetMessage (message) || (messages.empty() && ! SysEx::isPresetHeader (message)))
            return { {}, "Not a preset file" };

        if (! messages.empty() && SysEx::isLastPresetMessage (messages.back()))
            return { {}, "More than one preset" };

        if ((int) messages.size() == PresetDump::capacity)
            return { {}, "Too many messages for a preset" };

        messages.push_back (message);
        start = end + 1;
    }

    if (! SysEx::isLastPresetMessage (messages.back()))
        return { {}, "The preset is incomplete" };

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
