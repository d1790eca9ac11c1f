/*
 * Checks a preset dump one message at a time and puts the result into a short phrase. check goes
 * through the messages in order and stops at the first fault. Each message must be the maker's
 * SysEx with a known model byte, and all must share one model: the one asked, or else the first
 * message's. Each must carry the function its position calls for, then pass that function's
 * length, data-byte and checksum tests. Message counts are compared only after every message
 * passes, and describe turns the verdict's fault, index and counts into words.
 */
#include "device/WholeDump.h"

#include "device/SysEx.h"

namespace WholeDump
{
namespace
{
bool isKnownModel (juce::uint8 model) noexcept
{
    return model == SysEx::axeFxIIIModel || model == SysEx::fm9Model;
}

// At least 8 bytes, so that the model byte raw[4] and the function byte raw[5] can be read; after
// the F0 framing come the maker's three ID bytes.
bool isUnitSysEx (const juce::uint8* raw, int length) noexcept
{
    return length >= 8 && raw[0] == 0xF0 && raw[length - 1] == 0xF7 && raw[1] == 0x00 && raw[2] == 0x01
           && raw[3] == 0x74;
}

// Where a message stands in the dump decides what it must be.
juce::uint8 functionAt (int index, int count) noexcept
{
    // Example: with count 18, index 0 must be a header, index 17 a footer and indexes 1 to 16
    // bodies; a dump of one message must be a header.
    if (index == 0)
        return SysEx::presetHeader;

    return index == count - 1 ? SysEx::presetFooter : SysEx::presetBody;
}

int lengthOf (juce::uint8 function) noexcept
{
    switch (function)
    {
    case SysEx::presetHeader:
        return headerLength;
    case SysEx::presetFooter:
        return footerLength;
    default:
        return chunkLength;
    }
}

bool isDamaged (const juce::uint8* raw, int length, juce::uint8 function) noexcept
{
    if (length != lengthOf (function))
        return true;

    // Between F0 and F7 only data bytes: anything else is another message's remains.
    for (int i = 1; i < length - 1; ++i)
        if (raw[i] >= 0x80)
            return true;

    // The checksum sits in the byte before F7 and covers every byte before it.
    return raw[length - 2] != SysEx::checksum (raw, (size_t) length - 2);
}
} // namespace

Verdict check (const std::vector<juce::MidiMessage>& messages, std::optional<juce::uint8> model)
{
    Verdict verdict;
    verdict.modelAsked = model.has_value();
    verdict.received = (int) messages.size();

    const auto fail = [&verdict] (Fault fault, int index)
    {
        verdict.fault = fault;
        verdict.at = index;
        return verdict;
    };

    if (messages.empty())
    {
        // With no messages, expected is set only from a known asked model; otherwise it stays 0.
        if (model.has_value() && isKnownModel (*model))
            verdict.expected = SysEx::expectedPresetMessages (*model);

        return fail (Fault::empty, -1);
    }

    const auto count = verdict.received;

    for (int i = 0; i < count; ++i)
    {
        const auto& message = messages[(size_t) i];
        const auto* raw = message.getRawData();
        const auto length = message.getRawDataSize();

        if (! isUnitSysEx (raw, length) || ! isKnownModel (raw[4]))
            return fail (Fault::notAUnitPreset, i);

        if (i == 0)
        {
            // Without an asked model, the first message's model byte becomes the measure for every
            // later message; expected is set here so that the order check below can use it.
            if (! model.has_value())
                model = raw[4];

            verdict.expected = SysEx::expectedPresetMessages (*model);
        }

        if (raw[4] != *model)
            return fail (Fault::otherModel, i);

        const auto function = raw[5];

        if (function != functionAt (i, count))
        {
            if (! SysEx::isPresetMessage (message))
                return fail (Fault::notAUnitPreset, i);

            // A run that lost its header, or that stops before its footer, is short of
            // messages; anything else is in the wrong place.
            const bool headerLost = i == 0 && function == SysEx::presetBody;
            // Example: expected 18, count 17, last message a body: the footer never came, so the
            // fault is missingMessages at that index rather than outOfOrder.
            const bool footerLost = i == count - 1 && function == SysEx::presetBody;
            return fail ((headerLost || footerLost) && count < verdict.expected ? Fault::missingMessages
                                                                               : Fault::outOfOrder,
                         i);
        }

        // Tested after the function check, so that the length compared is the one this position
        // needs.
        if (isDamaged (raw, length, function))
            return fail (Fault::damaged, i);
    }

    // Reached only when every message is well formed; at stays -1 because no single message is at
    // fault.
    if (count < verdict.expected)
        return fail (Fault::missingMessages, -1);

    if (count > verdict.expected)
        return fail (Fault::unexpectedCount, -1);

    return verdict;
}

juce::String describe (const Verdict& verdict)
{
    const auto ofAll = [&verdict] (int n)
    {
        // Counts against expected when it is known, and otherwise against the number received.
        return juce::String (n) + " of " + juce::String (verdict.expected > 0 ? verdict.expected : verdict.received);
    };

    switch (verdict.fault)
    {
    case Fault::none:
        return {};
    case Fault::empty:
        return "the preset holds no messages";
    case Fault::notAUnitPreset:
        return "not an Axe-Fx III or FM9 preset";
    case Fault::otherModel:
        return verdict.modelAsked ? "messages for another unit model" : "messages for two unit models";
    case Fault::outOfOrder:
        return "the messages are out of order";
    case Fault::damaged:
        // at is zero-based, so index 2 reads as message 3.
        return "message " + ofAll (verdict.at + 1) + " is damaged";
    case Fault::missingMessages:
        return "the preset is incomplete (" + ofAll (verdict.received) + " messages)";
    case Fault::unexpectedCount:
        return "the preset has " + juce::String (verdict.received) + " messages, where this version knows "
               + juce::String (verdict.expected);
    }

    return {};
}
} // namespace WholeDump
