// The one test a dump passes before it is kept (a Catch, an import) or sent (a
// Release): what a whole preset is, and what is said of one that is not.

#include "device/WholeDump.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = SimulatedUnit::Bytes;
using Fault = WholeDump::Fault;
using Messages = std::vector<juce::MidiMessage>;
using Model = SimulatedUnit::Model;

// Both presets share slot 21 and the name "Whole"; each failing case below starts from one of
// them, so it differs from a whole dump only in the way its description names.
const auto axe = SimulatedUnit::makePreset (Model::axeFxIII, 21, "Whole");
const auto fm9 = SimulatedUnit::makePreset (Model::fm9, 21, "Whole");

// Built by copying: JUCE 7.0.5's MidiMessage move assignment (which erase uses) leaks.
Messages without (const Messages& messages, size_t index)
{
    // Copies every message except the one at index, so the result is one shorter; an index past
    // the end gives a full copy.
    Messages kept;

    for (size_t i = 0; i < messages.size(); ++i)
        if (i != index)
            kept.push_back (messages[i]);

    return kept;
}

// Puts the message built from bytes at index and keeps every other message, so the count stays the
// same and only that one message's content changes.
Messages replaced (const Messages& messages, size_t index, const Bytes& bytes)
{
    Messages result;

    for (size_t i = 0; i < messages.size(); ++i)
        result.push_back (i == index ? SimulatedUnit::messageOf (bytes) : messages[i]);

    return result;
}

// Concatenates the parts in order, so a case can build a dump with an extra chunk or two presets
// back to back.
Messages joined (std::initializer_list<Messages> parts)
{
    Messages result;

    for (const auto& part : parts)
        result.insert (result.end(), part.begin(), part.end());

    return result;
}

Bytes bytesOf (const juce::MidiMessage& m)
{
    return SimulatedUnit::bytesOf (m);
}

// A message's bytes with one changed, the checksum put right again when asked.
Bytes withByte (const juce::MidiMessage& m, size_t index, juce::uint8 value, bool fixChecksum)
{
    auto bytes = bytesOf (m);
    // Without fixChecksum the message keeps its old checksum; that is how "a wrong checksum" flips
    // one bit of byte 700 yet leaves the checksum unchanged.
    bytes[index] = value;

    if (fixChecksum)
        bytes[bytes.size() - 2] = UnitProtocol::checksumOf ({ bytes.begin(), bytes.end() - 2 });

    return bytes;
}

// A chunk one byte short, its checksum right: only its length gives it away.
Bytes shortChunk()
{
    auto bytes = bytesOf (axe[4]);
    // Dropping byte 100 of axe[4] and then recomputing the checksum means the checksum still
    // passes, and the check must catch the damage from the length alone.
    bytes.erase (bytes.begin() + 100);
    bytes[bytes.size() - 2] = UnitProtocol::checksumOf ({ bytes.begin(), bytes.end() - 2 });
    return bytes;
}

TEST (WholeDump, RealPresetsOfBothModelsAreWhole)
{
    // Each preset is paired with the model byte it is checked against, 0x10 for the Axe-Fx III and
    // 0x12 for the FM9, and checked both with and without that byte.
    for (const auto& [preset, model] : { std::pair (axe, (juce::uint8) 0x10), std::pair (fm9, (juce::uint8) 0x12) })
    {
        EXPECT_TRUE (WholeDump::check (preset).isWhole());
        EXPECT_TRUE (WholeDump::check (preset, model).isWhole());
        // A whole verdict describes as the empty string.
        EXPECT_EQ (WholeDump::describe (WholeDump::check (preset)), "");
    }
}

TEST (WholeDump, EveryMeasureOfTheMessagesCounts)
{
    const juce::uint8 axeModel = 0x10, fm9Model = 0x12;

    struct Case
    {
        const char* description;
        Messages messages;
        // std::nullopt asks for no model, so the check must judge the messages on their own.
        std::optional<juce::uint8> asked;
        Fault fault;
        // at is a zero-based message index, or -1 when the fault concerns only the count; describe
        // shows it one-based, so at 5 of 18 reads "message 6 of 18".
        int at, received, expected;
        const char* said;
    };

    // For notAUnitPreset, expected is 0, because no known model supplies a count. When the header
    // is lost from the FM9 dump, 9 of 10 messages remain and the fault is still pinned at index 0.
    const Case cases[] {
        { "nothing", {}, axeModel, Fault::empty, -1, 0, 18, "the preset holds no messages" },
        { "a chunk lost", without (axe, 9), axeModel, Fault::missingMessages, -1, 17, 18,
          "the preset is incomplete (17 of 18 messages)" },
        { "only header and footer", { axe.front(), axe.back() }, std::nullopt, Fault::missingMessages, -1, 2, 18,
          "the preset is incomplete (2 of 18 messages)" },
        { "the header lost", without (fm9, 0), std::nullopt, Fault::missingMessages, 0, 9, 10,
          "the preset is incomplete (9 of 10 messages)" },
        { "the footer lost", without (fm9, 9), fm9Model, Fault::missingMessages, 8, 9, 10,
          "the preset is incomplete (9 of 10 messages)" },
        { "a wrong checksum", replaced (axe, 5, withByte (axe[5], 700, (juce::uint8) (bytesOf (axe[5])[700] ^ 0x01), false)), axeModel, Fault::damaged, 5, 18,
          18, "message 6 of 18 is damaged" },
        { "a chunk one byte short", replaced (axe, 4, shortChunk()), axeModel, Fault::damaged, 4, 18, 18,
          "message 5 of 18 is damaged" },
        { "a status byte inside a chunk", replaced (fm9, 3, withByte (fm9[3], 40, 0x90, true)), fm9Model,
          Fault::damaged, 3, 10, 10, "message 4 of 10 is damaged" },
        { "a 12-byte footer", replaced (fm9, 9, [] { auto b = bytesOf (fm9[9]); b.insert (b.begin() + 7, 0x00); return b; }()),
          fm9Model, Fault::damaged, 9, 10, 10, "message 10 of 10 is damaged" },
        { "a chunk more", joined ({ Messages (axe.begin(), axe.end() - 1), { axe[1], axe.back() } }), axeModel,
          Fault::unexpectedCount, -1, 19, 18, "the preset has 19 messages, where this version knows 18" },
        { "an FM9 preset from an Axe-Fx III", fm9, axeModel, Fault::otherModel, 0, 10, 18,
          "messages for another unit model" },
        { "a chunk of the other model", replaced (axe, 7, withByte (axe[7], 4, fm9Model, true)), std::nullopt,
          Fault::otherModel, 7, 18, 18, "messages for two unit models" },
        { "another maker's ID", replaced (axe, 0, withByte (axe[0], 3, 0x75, true)), axeModel, Fault::notAUnitPreset,
          0, 18, 0, "not an Axe-Fx III or FM9 preset" },
        { "a model byte no unit has", replaced (axe, 0, withByte (axe[0], 4, 0x11, true)), std::nullopt,
          Fault::notAUnitPreset, 0, 18, 0, "not an Axe-Fx III or FM9 preset" },
        { "a name reply among the chunks",
          replaced (fm9, 2, bytesOf (SimulatedUnit::makeNameReply (Model::fm9, 1, SimulatedUnit::makeNameField ("x")))),
          fm9Model, Fault::notAUnitPreset, 2, 10, 10, "not an Axe-Fx III or FM9 preset" },
        { "two presets", joined ({ fm9, fm9 }), fm9Model, Fault::outOfOrder, 9, 20, 10, "the messages are out of order" },
        { "a header among the chunks", replaced (axe, 3, bytesOf (axe[0])), axeModel, Fault::outOfOrder, 3, 18, 18,
          "the messages are out of order" },
    };

    for (const auto& c : cases)
    {
        // Labels any failing expectation with its case's description, so a failure names the case
        // it came from.
        SCOPED_TRACE (c.description);
        const auto verdict = WholeDump::check (c.messages, c.asked);
        // Every case is expected to fail. Each field of the verdict is then compared separately,
        // so one wrong field does not hide another.
        EXPECT_FALSE (verdict.isWhole());
        EXPECT_EQ (verdict.fault, c.fault);
        EXPECT_EQ (verdict.at, c.at);
        EXPECT_EQ (verdict.received, c.received);
        EXPECT_EQ (verdict.expected, c.expected);
        EXPECT_EQ (WholeDump::describe (verdict), c.said);
    }
}
} // namespace
