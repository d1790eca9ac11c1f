/*
 * Simulates a unit's side of the SysEx protocol. hear checks each incoming message's frame, model
 * byte and checksum, then returns what the unit sends back; answer wraps every reply, adding stray
 * traffic when strays are on. Presets are built deterministically by makePreset and held in
 * currentPreset. Incoming dumps collect in incomingPreset until a footer closes one that began
 * with a header, and takePreset then adopts it. The fault settings (silent, nameRepliesLeft,
 * dropLast, dumpCut, the dump fault, vanishCountdown and the acknowledgement callback) are read on
 * each call to hear, so they affect only messages heard after they are set.
 */
#include "UnitProtocol.h"

namespace
{
constexpr juce::uint8 sysExStart = 0xF0, sysExEnd = 0xF7;
constexpr juce::uint8 nameQuery = 0x0D, presetRequest = 0x03, acknowledgement = 0x64;
constexpr juce::uint8 presetHeader = 0x77, presetBody = 0x78, presetFooter = 0x79;
// Total message sizes including F0 and F7; every message is the six-byte start, its fields, a
// checksum and F7.
constexpr size_t headerLength = 13, chunkLength = 3082, footerLength = 11;
// Chunk bytes 0-5 are the start and byte 6 the chunk index, so the 32-byte name occupies bytes 7
// to 38.
constexpr int nameFieldStart = 7, nameFieldEnd = nameFieldStart + 32; // in the first chunk

UnitProtocol::Bytes unitStart (juce::uint8 modelByte, juce::uint8 function)
{
    return { sysExStart, 0x00, 0x01, 0x74, modelByte, function };
}

juce::MidiMessage finish (UnitProtocol::Bytes bytes)
{
    bytes.push_back (UnitProtocol::checksumOf (bytes));
    bytes.push_back (sysExEnd);
    return UnitProtocol::messageOf (bytes);
}

bool isPresetFunction (juce::uint8 function) noexcept
{
    return function == presetHeader || function == presetBody || function == presetFooter;
}
} // namespace

//==============================================================================
UnitProtocol::UnitProtocol (Model modelToUse) : model (modelToUse)
{
    // By default every preset message is acknowledged, and a preset is loaded at once so
    // currentPreset is never empty.
    acknowledge = [] (int) { return true; };
    loadPreset (1, "Snapwell Test");
}

juce::uint8 UnitProtocol::modelByteOf (Model m) noexcept
{
    return m == Model::fm9 ? 0x12 : 0x10;
}

int UnitProtocol::messagesPerPreset (Model m) noexcept
{
    return m == Model::fm9 ? 10 : 18;
}

void UnitProtocol::loadPreset (int number, const juce::String& name)
{
    takePreset (makePreset (model, number, name));
}

juce::String UnitProtocol::getPresetName() const
{
    // Returns empty when the dump has no first chunk long enough to hold the name; trimEnd drops
    // the space padding.
    if (currentPreset.size() < 2 || currentPreset[1].getRawDataSize() < nameFieldEnd)
        return {};

    const auto* chunk = currentPreset[1].getRawData();
    return juce::String (reinterpret_cast<const char*> (chunk + nameFieldStart), 32).trimEnd();
}

void UnitProtocol::setAcknowledgement (std::function<bool (int)> shouldAcknowledge)
{
    acknowledge = std::move (shouldAcknowledge);
}

//==============================================================================
std::vector<UnitProtocol::Outgoing> UnitProtocol::hear (const juce::MidiMessage& message)
{
    const auto bytes = bytesOf (message);

    if (silent)
        return {};

    // Only well-formed messages for this model, with a correct checksum, are understood.
    if (bytes.size() < 8 || bytes[0] != sysExStart || bytes[1] != 0x00 || bytes[2] != 0x01 || bytes[3] != 0x74
        || bytes[4] != getModelByte() || bytes.back() != sysExEnd
        || bytes[bytes.size() - 2] != checksumOf ({ bytes.begin(), bytes.end() - 2 }))
        return {};

    const auto function = bytes[5];

    if (function == nameQuery && bytes.size() == 10)
    {
        // A negative count is never decremented and never reaches zero, so it answers without
        // limit; at 2, two replies are sent and later queries go unanswered.
        if (nameRepliesLeft == 0)
            return {};

        nameRepliesLeft -= nameRepliesLeft > 0 ? 1 : 0;
        return answer ({ makeNameReply (model, presetNumber, nameField) });
    }

    if (function == presetRequest && bytes.size() == 10)
    {
        // A copy, so the faults below shape this one reply and leave the held preset whole.
        auto preset = currentPreset;

        if (dropLast)
            preset.pop_back();

        // dumpCut 0 sends no preset messages at all; a value at or past the dump's length leaves
        // it whole.
        if (dumpCut >= 0 && dumpCut < (int) preset.size())
            preset.resize ((size_t) dumpCut);

        applyDumpFault (preset);
        return answer (preset);
    }

    if (! isPresetFunction (function))
        return {};

    // Gone from the bus in the middle of it: this message and everything after go unheard.
    if (vanishCountdown >= 0 && vanishCountdown-- == 0)
    {
        silent = vanished = true;
        incomingPreset.clear();
        return {};
    }

    // A header always restarts collection, so a dump interrupted by a new one is discarded.
    if (function == presetHeader)
        incomingPreset.clear();

    // The position within the dump is taken before the push; the acknowledgement callback receives
    // it, header being 0.
    const auto index = (int) incomingPreset.size();
    incomingPreset.push_back (message);

    const auto& first = incomingPreset.front();
    const bool startsWithHeader = first.getRawDataSize() >= 8 && first.getRawData()[5] == presetHeader;

    // A footer commits only a dump that began with a header; index was already taken, so the
    // callback still sees the footer's position after the clear.
    if (function == presetFooter && bytes.size() == footerLength && startsWithHeader)
    {
        takePreset (incomingPreset);
        incomingPreset.clear();
    }

    if (! acknowledge (index))
        return {};

    // The acknowledgement echoes the acknowledged function: six start bytes, function, status,
    // checksum and F7, ten bytes in all.
    auto ack = unitStart (getModelByte(), acknowledgement);
    ack.push_back (function);
    ack.push_back (0x00); // no error
    return answer ({ finish (ack) });
}

void UnitProtocol::setDumpFault (DumpFault fault, int messageIndex, int dumps)
{
    dumpFault = fault;
    dumpFaultIndex = messageIndex;
    dumpFaultsLeft = dumps;
}

void UnitProtocol::applyDumpFault (std::vector<juce::MidiMessage>& preset)
{
    // A negative dumpFaultsLeft applies the fault to every dump; an index past the dump's end
    // leaves it untouched without using up a count.
    if (dumpFault == DumpFault::none || dumpFaultsLeft == 0 || dumpFaultIndex >= (int) preset.size())
        return;

    dumpFaultsLeft -= dumpFaultsLeft > 0 ? 1 : 0;
    const auto index = (size_t) dumpFaultIndex;

    // Copied, never erased or move-assigned: JUCE 7.0.5's MidiMessage move
    // assignment leaks the target's buffer.
    std::vector<juce::MidiMessage> sent;

    for (size_t i = 0; i < preset.size(); ++i)
    {
        if (i != index)
        {
            sent.push_back (preset[i]);
            continue;
        }

        if (dumpFault == DumpFault::drop)
            continue;

        // Only the payload suffers, so the message still reads as what it was.
        auto bytes = bytesOf (preset[i]);
        // Payload is everything between the six start bytes and the checksum and F7.
        const auto payload = (std::ptrdiff_t) bytes.size() - 8;

        if (dumpFault == DumpFault::damage)
            bytes[bytes.size() - 3] ^= 0x01; // the checksum no longer matches
        else
            bytes.erase (bytes.begin() + 6 + payload / 4, bytes.begin() + 6 + payload / 2 + 1);

        sent.push_back (messageOf (bytes));
    }

    preset = sent;
}

std::vector<UnitProtocol::Outgoing> UnitProtocol::answer (const std::vector<juce::MidiMessage>& messages)
{
    const auto strayMessages = strays ? getStrayMessages() : std::vector<juce::MidiMessage>();
    std::vector<Outgoing> out;

    auto addStray = [&]
    {
        if (! strayMessages.empty())
            out.push_back ({ strayMessages[(size_t) (strayCursor++ % (int) strayMessages.size())], true });
    };

    for (const auto& message : messages)
    {
        addStray();
        out.push_back ({ message, false });
    }

    // A stray surrounds each real message: two messages go out as stray, message, stray, message,
    // stray.
    addStray();
    return out;
}

void UnitProtocol::takePreset (std::vector<juce::MidiMessage> preset)
{
    currentPreset = std::move (preset);
    // Needs a non-empty preset; the number is two 7-bit bytes, low first, so 44 and 2 give 44 + 2
    // * 128 = 300.
    const auto* header = currentPreset.front().getRawData();
    presetNumber = header[6] | (header[7] << 7);

    // A dump whose first chunk is too short keeps the previous name field.
    if (currentPreset.size() >= 2 && currentPreset[1].getRawDataSize() >= nameFieldEnd)
    {
        const auto* chunk = currentPreset[1].getRawData();
        std::copy (chunk + nameFieldStart, chunk + nameFieldEnd, nameField.begin());
    }
}

//==============================================================================
// As the real units lay a dump out: a 13-byte 0x77 header with the preset number,
// 3,082-byte 0x78 chunks (the first carries the name field), an 11-byte 0x79 footer.
std::vector<juce::MidiMessage> UnitProtocol::makePreset (Model m, int number, const juce::String& name)
{
    const auto modelByte = modelByteOf (m);
    const int numMessages = messagesPerPreset (m);
    // The seed depends only on number, model and name, so the same preset always yields the same
    // bytes.
    juce::Random random (number * 7919 + (m == Model::fm9 ? 1 : 0) + name.hashCode64());

    auto randomData = [&random] (Bytes& bytes, size_t totalLengthBeforeChecksum)
    {
        while (bytes.size() < totalLengthBeforeChecksum)
            bytes.push_back ((juce::uint8) random.nextInt (0x80));
    };

    std::vector<juce::MidiMessage> preset;

    auto header = unitStart (modelByte, presetHeader);
    header.push_back ((juce::uint8) (number & 0x7F));
    header.push_back ((juce::uint8) ((number >> 7) & 0x7F));
    randomData (header, headerLength - 2);
    preset.push_back (finish (header));

    // The header and footer take two of the model's messages; the rest are chunks, numbered from
    // 0.
    for (int i = 0; i < numMessages - 2; ++i)
    {
        auto chunk = unitStart (modelByte, presetBody);
        chunk.push_back ((juce::uint8) i);

        if (i == 0)
            for (auto byte : makeNameField (name))
                chunk.push_back (byte);

        randomData (chunk, chunkLength - 2);
        preset.push_back (finish (chunk));
    }

    auto footer = unitStart (modelByte, presetFooter);
    randomData (footer, footerLength - 2);
    preset.push_back (finish (footer));

    return preset;
}

// The unit's text is 7-bit; anything else shows as '?'.
UnitProtocol::NameField UnitProtocol::makeNameField (const juce::String& name)
{
    NameField field;
    field.fill (' ');

    const char* utf8 = name.toRawUTF8();

    for (size_t i = 0; i < field.size() && utf8[i] != 0; ++i)
        field[i] = (static_cast<unsigned char> (utf8[i]) < 0x80) ? (juce::uint8) utf8[i] : (juce::uint8) '?';

    return field;
}

juce::MidiMessage UnitProtocol::makeNameReply (Model m, int number, const NameField& field)
{
    auto reply = unitStart (modelByteOf (m), nameQuery);
    reply.push_back ((juce::uint8) (number & 0x7F));
    reply.push_back ((juce::uint8) ((number >> 7) & 0x7F));
    reply.insert (reply.end(), field.begin(), field.end());
    return finish (reply);
}

std::vector<juce::MidiMessage> UnitProtocol::getStrayMessages() const
{
    const auto modelByte = getModelByte();

    // Lengths 41 and 43 sit one either side of a 42-byte name reply, so only a reader that checks
    // the length tells them apart.
    auto nameLike = [modelByte] (int totalLength)
    {
        auto bytes = unitStart (modelByte, nameQuery);

        while ((int) bytes.size() < totalLength - 2)
            bytes.push_back (' ');

        return finish (bytes);
    };

    // With its real-time option on, a unit sends tempo and tuner data at any moment.
    auto tempo = unitStart (modelByte, 0x10);
    tempo.push_back (0x01);
    auto tuner = unitStart (modelByte, 0x11);
    tuner.insert (tuner.end(), { 0x04, 0x02, 0x3F });

    return {
        messageOf ({ 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 }), // another maker's SysEx
        messageOf ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 }),                   // universal identity request
        messageOf ({ 0xF0, 0x00, 0x01, 0x74, 0xF7 }),                         // ours, but too short for a function
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
        juce::MidiMessage::controllerEvent (1, 7, 100),
        juce::MidiMessage::midiClock(),
        nameLike (41),
        nameLike (43),
        finish (tempo),
        finish (tuner),
    };
}

//==============================================================================
UnitProtocol::Bytes UnitProtocol::bytesOf (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return { data, data + message.getRawDataSize() };
}

juce::MidiMessage UnitProtocol::messageOf (const Bytes& bytes)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0);
}

juce::uint8 UnitProtocol::checksumOf (const Bytes& bytesBeforeChecksum)
{
    juce::uint8 sum = 0;

    for (auto byte : bytesBeforeChecksum)
        sum ^= byte;

    // The XOR of every byte from F0 up to the checksum, cut to 7 bits so it stays a data byte.
    return (juce::uint8) (sum & 0x7F);
}

juce::String UnitProtocol::describe (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    // Anything not in this unit's SysEx framing falls back to JUCE's own description.
    if (size < 6 || data[0] != sysExStart || data[1] != 0x00 || data[2] != 0x01 || data[3] != 0x74)
        return message.getDescription() + " (" + juce::String (size) + " bytes)";

    juce::String what;

    switch (data[5])
    {
    case nameQuery:
        // Ten bytes is a query and 42 a reply; any other length is shown by its function number.
        what = size == 10 ? "name query" : size == 42 ? "name reply" : "0x0D";
        break;
    case presetRequest:
        what = "preset request";
        break;
    case acknowledgement:
        what = "acknowledgement";
        break;
    case presetHeader:
        what = "preset header";
        break;
    case presetBody:
        what = "preset chunk";
        break;
    case presetFooter:
        what = "preset footer";
        break;
    default:
        what = "function 0x" + juce::String::toHexString (data[5]);
        break;
    }

    return what + " (" + juce::String (size) + " bytes)";
}
