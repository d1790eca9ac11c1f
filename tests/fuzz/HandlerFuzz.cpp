// Feeds the input-thread handler any run of messages, in any flag state, and checks
// after each one that the capture never passes its capacity, that a taken name
// stays short valid UTF-8, that the stored preset is never touched (only a Catch
// commits), and that each step only does what it may.
//
// Input layout, repeated: a control byte, a length byte, then message bytes.
//   control bit 7: set the four flags from bits 0..3 (capturing, name, ack, start-up)
//   control bit 6: build a message of this maker from bits 4..5
//                  (0: 42-byte 0x0D, 1: 0x78, or 0x77 when bit 0 is set and bit 7 clear,
//                  2: 0x79, 3: 0x64), the data filling it
//   otherwise the message is the next (length + 1) bytes as they are.

#include "device/DeviceLink.h"
#include "support/FailOnJuceAssertion.h"
#include "support/RecordingPorts.h"

#include <cstdio>
#include <cstring>

namespace
{
struct Harness
{
    DeviceLink link { std::make_unique<RecordingPorts> (std::make_shared<RecordingPorts::Calls>()) };

    // The unit of the transfer the link is in, and another unit on the same connection.
    UnitConnection::Unit unit, otherUnit;
};

// A function-local static, so that it goes at exit before JUCE's leak detector looks.
Harness& harness()
{
    static Harness h;
    return h;
}

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "HandlerFuzz: %s\n", what);
        __builtin_trap();
    }
}

struct State
{
    bool name, ack, capturing;
    int captured;
    std::optional<juce::String> capturedName;
    int stored;
    PresetName::Bytes storedName;

    bool sameFlags (const State& o) const { return name == o.name && ack == o.ack && capturing == o.capturing; }
};

State stateOf (const DeviceLink& l)
{
    return { l.awaitingNameReply.load(), l.awaitingAck.load(),    l.capturing.load(),     l.getCapturedMessageCount(),
             l.getCapturedName(),        l.storedMessages.size(), l.presetName.getBytes() };
}

class Reader
{
public:
    Reader (const uint8_t* d, size_t s) : data (d), size (s) {}

    bool empty() const { return pos >= size; }
    uint8_t next() { return pos < size ? data[pos++] : 0x20; }
    size_t remaining() const { return size - pos; }

private:
    const uint8_t* data;
    size_t size, pos = 0;
};

std::vector<juce::uint8> buildMessage (Reader& in, juce::uint8 control)
{
    const int length = in.next();
    std::vector<juce::uint8> bytes;

    if ((control & 0x40) == 0)
    {
        const auto total = std::min<size_t> ((size_t) length + 1, std::max<size_t> (in.remaining(), 1));

        for (size_t i = 0; i < total; ++i)
            bytes.push_back (in.next());

        return bytes;
    }

    static constexpr juce::uint8 functions[] { 0x0D, 0x78, 0x79, 0x64 };
    auto function = functions[(control >> 4) & 3];

    if (function == 0x78 && (control & 0x81) == 0x01)
        function = 0x77;
    bytes = { 0xF0, 0x00, 0x01, 0x74, 0x10, function };

    size_t total = 6 + (size_t) length;

    if (function == 0x0D)
        total = 42;
    else if (function == 0x79)
        total = (length & 1) != 0 ? 11 : 6 + (size_t) (length >> 1);

    while (bytes.size() < total)
        bytes.push_back (in.next());

    return bytes;
}

bool isNameReply (const std::vector<juce::uint8>& m)
{
    return m.size() == 42 && m[0] == 0xF0 && m[5] == 0x0D;
}

bool isPresetMessage (const std::vector<juce::uint8>& m)
{
    return m.size() >= 6 && m[5] >= 0x77 && m[5] <= 0x79;
}

void checkName (const std::optional<juce::String>& name)
{
    if (! name.has_value())
        return;

    const auto* utf8 = name->toRawUTF8();
    const auto length = std::strlen (utf8);
    check (length <= PresetName::maxBytes, "name longer than 31 bytes");
    check (juce::CharPointer_UTF8::isValidString (utf8, (int) length), "name is not valid UTF-8");
}

// Any bytes, kept as they are. The framework asserts when a message of three bytes or
// fewer disagrees in length with its first byte (its MIDI input never delivers one), so
// such a message is made with a first byte that never asserts, which is then put back.
juce::MidiMessage messageOf (const std::vector<juce::uint8>& bytes)
{
    auto copy = bytes;
    copy[0] = 0xF0;
    juce::MidiMessage message (copy.data(), (int) copy.size(), 0.0);
    const_cast<juce::uint8*> (message.getRawData())[0] = bytes[0];
    return message;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FailOnJuceAssertion::install (FailOnJuceAssertion::abortWithReport);

    // Kept for the whole run: one link serves every input.
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = harness();
    auto& p = h.link;
    p.abandonCapture();
    p.activeUnit = &h.unit;
    bool fromOtherUnit = false;
    p.awaitingNameReply = false;
    p.awaitingAck = false;
    p.capturing = false;

    Reader in (data, size);
    const auto storedAtStart = stateOf (p);

    while (! in.empty())
    {
        const auto control = in.next();

        if ((control & 0x80) != 0)
        {
            p.capturing = (control & 1) != 0;
            p.awaitingNameReply = (control & 2) != 0;
            p.awaitingAck = (control & 4) != 0;
            fromOtherUnit = (control & 8) != 0;
        }

        if (in.empty())
            break;

        const auto bytes = buildMessage (in, control);
        const auto before = stateOf (p);

        p.handleUnitMessage (fromOtherUnit ? h.otherUnit : h.unit, messageOf (bytes));

        const auto after = stateOf (p);

        check (after.captured <= PresetDump::capacity, "capture holds more than its capacity");
        check (after.captured == before.captured || after.captured == before.captured + 1,
               "more than one message captured");
        check (after.stored == storedAtStart.stored && after.storedName == storedAtStart.storedName,
               "the stored preset changed without a Catch committing it");
        checkName (after.capturedName);

        if (bytes.size() < 6)
        {
            check (before.sameFlags (after) && after.captured == before.captured
                       && after.capturedName == before.capturedName,
                   "a message shorter than 6 bytes changed something");
        }

        if (after.captured > before.captured)
            check (before.capturing && isPresetMessage (bytes), "captured something that is not a preset message");

        if (before.captured == 0 && after.captured == 1)
            check (bytes[5] == 0x77, "a capture began with something other than a dump header");

        if (after.capturedName != before.capturedName || (before.name && ! after.name))
            check (before.name && isNameReply (bytes), "name taken without a name reply that was asked for");

        if (fromOtherUnit)
            check (before.sameFlags (after) && after.captured == before.captured
                       && after.capturedName == before.capturedName,
                   "a message from another unit changed something");

        if (before.capturing && ! after.capturing)
            check (isPresetMessage (bytes), "capture ended by something other than a preset message");

        check (after.capturing == before.capturing || ! after.capturing, "capture started by a message");
        check (after.ack == before.ack || ! after.ack, "ack flag raised by a message");
    }

    return 0;
}
