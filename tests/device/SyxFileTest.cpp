// The .syx file: what is written, what is let in, and what is turned away.

#include "device/SyxFile.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = SimulatedUnit::Bytes;
using Model = SimulatedUnit::Model;

// Writes the messages through SyxFile::write and copies the block into a byte vector, so it can be
// compared or damaged.
Bytes fileOf (const std::vector<juce::MidiMessage>& messages)
{
    const auto block = SyxFile::write (messages);
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    return { data, data + block.getSize() };
}

// Reads a whole byte vector as one file; callers check both error and messages.
SyxFile::ReadResult readBytes (const Bytes& bytes)
{
    return SyxFile::read (bytes.data(), bytes.size());
}

const auto axePreset = SimulatedUnit::makePreset (Model::axeFxIII, 17, "File Preset");

TEST (SyxFile, AWrittenPresetIsItsMessagesBackToBackAndReadsBackTheSame)
{
    for (const auto model : { Model::axeFxIII, Model::fm9 })
    {
        const auto preset = SimulatedUnit::makePreset (model, 3, "Round Trip");
        const auto bytes = fileOf (preset);
        // The file is the messages' bytes back to back with nothing added, so its size is the dump
        // size. That is 49336 bytes for the Axe-Fx III's 18 messages and 24680 for the FM9's 10.
        EXPECT_EQ (bytes.size(), model == Model::fm9 ? 24680u : 49336u);

        const auto result = readBytes (bytes);
        ASSERT_TRUE (result.wasOk()) << result.error;
        ASSERT_EQ (result.messages.size(), preset.size());

        for (size_t i = 0; i < preset.size(); ++i)
            EXPECT_EQ (SimulatedUnit::bytesOf (result.messages[i]), SimulatedUnit::bytesOf (preset[i])) << i;
    }
}

TEST (SyxFile, DamagedOrForeignFilesAreTurnedAwayWithAReason)
{
    auto good = fileOf (axePreset);

    // Drops bytes from the end of the good file. Dropping 3 lands inside the last message;
    // dropping 2000 reaches past it into an earlier message.
    auto cut = [&] (size_t bytesToDrop) { return Bytes (good.begin(), good.end() - (std::ptrdiff_t) bytesToDrop); };

    auto withStrayByteBetweenMessages = good;
    // Inserted right after the first message, where the next byte would be an F0.
    withStrayByteBetweenMessages.insert (withStrayByteBetweenMessages.begin() + axePreset[0].getRawDataSize(), 0x42);

    auto otherMaker = good;
    // Index 2 lies among the first message's leading bytes, which read checks against the two
    // supported models.
    otherMaker[2] = 0x02;

    // A name query among the preset messages.
    auto nonPreset = fileOf (
        { axePreset[0], SimulatedUnit::messageOf ({ 0xF0, 0x00, 0x01, 0x74, 0x10, 0x0D, 0x7F, 0x7F, 0x18, 0xF7 }),
          axePreset.back() });

    std::vector<juce::MidiMessage> tooMany { axePreset.front() };

    // The header, 199 copies of the second message and the footer make 201 messages, which read
    // refuses by count.
    while (tooMany.size() < 200)
        tooMany.push_back (axePreset[1]);

    tooMany.push_back (axePreset.back());

    auto withoutLast = axePreset;
    withoutLast.pop_back();

    // Built by copying: JUCE 7.0.5's MidiMessage move assignment (which erase uses) leaks.
    const std::vector<juce::MidiMessage> withoutHeader (axePreset.begin() + 1, axePreset.end());

    auto twoPresets = axePreset;
    twoPresets.insert (twoPresets.end(), axePreset.begin(), axePreset.end());

    // 2 << 20 is 2,097,152 bytes. The fixed seed makes the noise the same on every run.
    Bytes noise (2 << 20);
    juce::Random random (7);

    for (auto& b : noise)
        b = (juce::uint8) random.nextInt (256);

    struct Case
    {
        const char* description;
        Bytes bytes;
        const char* error;
    };

    // Each error text is matched exactly, so read's wording is pinned along with which fault it
    // reports. The noise must be refused for its size, whatever its bytes look like.
    const Case cases[] {
        { "empty", {}, "The file is empty" },
        { "truncated inside the last message", cut (3), "The file is damaged" },
        { "truncated inside a chunk", cut (2000), "The file is damaged" },
        { "a stray byte between messages", withStrayByteBetweenMessages, "Not a SysEx file" },
        { "another maker's ID", otherMaker, "Not an Axe-Fx III or FM9 preset" },
        { "a message that is not a preset message", nonPreset, "Not a preset file" },
        { "201 messages", fileOf (tooMany), "Too many messages for a preset" },
        { "no last message", fileOf (withoutLast), "The preset is incomplete" },
        { "no header", fileOf (withoutHeader), "Not a preset file" },
        { "two presets in one file", fileOf (twoPresets), "More than one preset" },
        { "2 MB of noise", noise, "Too big for a preset" },
        { "text", Bytes { 'h', 'e', 'l', 'l', 'o' }, "Not a SysEx file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto result = readBytes (c.bytes);
        EXPECT_EQ (result.error, c.error);
        // On any error no messages are handed back, not even those read before the fault.
        EXPECT_TRUE (result.messages.empty());
    }
}

TEST (SyxFile, FileNamesAreThePresetNameWithRefusedCharactersReplaced)
{
    const std::pair<juce::String, juce::String> cases[] {
        { "Clean  Lead", "Clean  Lead.syx" },
        { "AC/DC: Back?", "AC_DC_ Back_.syx" },
        { "a\\b*c\"d<e>f|g", "a_b_c_d_e_f_g.syx" },
        { "  Padded  ", "Padded.syx" },
        { "Ends with dots...", "Ends with dots.syx" },
        { "", "Preset.syx" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9"), juce::String::fromUTF8 ("Caf\xc3\xa9.syx") },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (SyxFile::fileNameFor (name), expected) << name;
}
} // namespace
