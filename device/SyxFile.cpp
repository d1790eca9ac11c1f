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
    bool holdsData = false;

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
            return { {}, "Not an Axe-Fx III or FM9 preset" };

        if (! SysEx::isPresetMessage (message) || (messages.empty() && ! SysEx::isPresetHeader (message)))
            return { {}, "Not a preset file" };

        if (! messages.empty() && SysEx::isLastPresetMessage (messages.back()))
            return { {}, "More than one preset" };

        // A header inside an unfinished preset: the one before it was cut short, and
        // the two together are neither.
        if (! messages.empty() && SysEx::isPresetHeader (message))
            return { {}, "A preset cut short, then another" };

        // Release sends the messages to one unit; another model would refuse them.
        if (! messages.empty() && raw[4] != messages.front().getRawData()[4])
            return { {}, "Messages for two unit models" };

        if (raw[length - 2] != SysEx::checksum (raw, (size_t) length - 2))
            return { {}, "A checksum is wrong" };

        if ((int) messages.size() == PresetDump::capacity)
            return { {}, "Too many messages for a preset" };

        holdsData = holdsData || raw[5] == SysEx::presetBody;
        messages.push_back (message);
        start = end + 1;
    }

    if (! SysEx::isLastPresetMessage (messages.back()))
        return { {}, "The preset is incomplete" };

    // The count of data chunks is not checked: it is the firmware's to choose, and
    // a preset a unit wrote must come back in whatever count it had, as a Catch does.
    if (! holdsData)
        return { {}, "The preset holds no data" };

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
