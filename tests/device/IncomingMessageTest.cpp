// The input-thread handler, called directly on the test thread: each step on its
// own. What a capture collects stays the capture's until the transfer thread
// commits it, so these tests read the capture and the name it brought.

#include "device/DeviceLink.h"
#include "support/RecordingPorts.h"
#include "support/SimulatedUnit.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = SimulatedUnit::Bytes;
using Model = SimulatedUnit::Model;

// Mirrors the link's three atomic flags, so a case can set them and compare them as one value.
struct Flags
{
    bool name, ack, capturing;

    bool operator== (const Flags& other) const
    {
        return name == other.name && ack == other.ack && capturing == other.capturing;
    }
};

// gtest prints Flags with this on a failed EXPECT_EQ.
std::ostream& operator<< (std::ostream& os, const Flags& f)
{
    return os << "{name " << f.name << ", ack " << f.ack << ", capturing " << f.capturing << "}";
}

constexpr Flags allRaised { true, true, true };
constexpr Flags noneRaised { false, false, false };
constexpr Flags onlyCapturing { false, false, true };

// F0 00 01 74 10 <function>, filler, checksum, F7: totalLength bytes in all.
Bytes unitSysEx (juce::uint8 function, int totalLength, juce::uint8 maker = 0x01)
{
    // For a maker byte other than 0x01, byte 3 is 0x00 instead of 0x74.
    Bytes bytes { 0xF0, 0x00, maker, maker == 0x01 ? (juce::uint8) 0x74 : (juce::uint8) 0x00, 0x10, function };

    // The filler byte is its own index & 0x7F. For totalLength 42, filler fills indices 6..39, the
    // checksum goes at 40 and F7 at 41.
    while ((int) bytes.size() < totalLength - 2)
        bytes.push_back ((juce::uint8) (bytes.size() & 0x7F));

    // The checksum covers every byte pushed so far, the F0 included.
    bytes.push_back (SimulatedUnit::checksumOf (bytes));
    bytes.push_back (0xF7);
    // For totalLength 8 or more, the length is already right here. Less than that cuts off the
    // checksum and F7, so callers wanting 6 bytes write them out instead.
    bytes.resize ((size_t) totalLength);
    return bytes;
}

// Replaces the first byte so the message no longer starts with F0, with everything else unchanged.
Bytes withFirstByte (Bytes bytes, juce::uint8 first)
{
    bytes[0] = first;
    return bytes;
}

// A name reply from an Axe-Fx III carrying name, built the way the simulated unit answers. The
// cases treat it as 42 bytes.
Bytes nameReply (const juce::String& name)
{
    return SimulatedUnit::bytesOf (
        SimulatedUnit::makeNameReply (Model::axeFxIII, 1, SimulatedUnit::makeNameField (name)));
}

// A 13-byte 0x77 message used as the dump header that opens a capture.
Bytes header()
{
    return unitSysEx (0x77, 13);
}

class IncomingMessage : public testing::Test
{
protected:
    void setFlags (Flags f)
    {
        link.awaitingNameReply = f.name;
        link.awaitingAck = f.ack;
        link.capturing = f.capturing;
    }

    Flags flags() const { return { link.awaitingNameReply.load(), link.awaitingAck.load(), link.capturing.load() }; }

    // Messages are heeded only from the active unit, so each test starts with this fixture's unit
    // active.
    void SetUp() override { link.activeUnit = &unit; }

    void feed (const Bytes& bytes) { feed (SimulatedUnit::messageOf (bytes)); }
    // The handler runs directly on the test thread, so each feed's effect can be checked at once.
    void feed (const juce::MidiMessage& message) { link.handleUnitMessage (unit, message); }

    // The unit of a transfer in progress: only its messages are heeded.
    UnitConnection::Unit unit;
    DeviceLink link { std::make_unique<RecordingPorts> (std::make_shared<RecordingPorts::Calls>()) };
};

// stored says whether the message must be appended to the capture, beyond any header fed first.
struct FlagCase
{
    const char* description;
    Bytes message;
    Flags before, after;
    bool stored;
};

TEST_F (IncomingMessage, EachStepTestsTheMessageOnItsOwn)
{
    // Acks are known by their function byte alone, whatever the length, maker or first byte. Name
    // replies must be exactly 42 bytes starting with F0. 0x77 to 0x79 are kept only while
    // capturing, and 0x79 ends a capture only at 11 bytes starting with F0, from any maker.
    const FlagCase cases[] {
        // Name replies: the name flag when raised.
        { "name reply nobody asked for changes no flag", nameReply ("Lead"), noneRaised, noneRaised, false },
        { "name reply with every flag raised clears the name flag only",
          nameReply ("Lead"),
          allRaised,
          { false, true, true },
          false },
        { "another maker's 42-byte 0x0D nobody asked for changes nothing", unitSysEx (0x0D, 42, 0x43), noneRaised,
          noneRaised, false },
        { "41-byte 0x0D matches nothing", unitSysEx (0x0D, 41), allRaised, allRaised, false },
        { "43-byte 0x0D matches nothing", unitSysEx (0x0D, 43), allRaised, allRaised, false },
        { "42-byte 0x0D not starting with F0 matches nothing", withFirstByte (nameReply ("Lead"), 0xF1), allRaised,
          allRaised, false },

        // Acknowledgements: only the ack flag.
        { "ack clears the ack flag and nothing else", unitSysEx (0x64, 10), allRaised, { true, false, true }, false },
        { "6-byte ack", { 0xF0, 0x00, 0x01, 0x74, 0x10, 0x64 }, { false, true, false }, noneRaised, false },
        { "another maker's ack", unitSysEx (0x64, 8, 0x43), { false, true, false }, noneRaised, false },
        { "ack without F0", withFirstByte (unitSysEx (0x64, 10), 0x00), { false, true, false }, noneRaised, false },

        // Preset messages: stored only while capturing (the capture already holds its header).
        { "0x78 while capturing is stored", unitSysEx (0x78, 300), onlyCapturing, onlyCapturing, true },
        { "0x78 while not capturing is dropped",
          unitSysEx (0x78, 300),
          { true, true, false },
          { true, true, false },
          false },
        { "6-byte 0x77 is stored", { 0xF0, 0x00, 0x01, 0x74, 0x10, 0x77 }, onlyCapturing, onlyCapturing, true },
        { "another maker's 0x78 is stored", unitSysEx (0x78, 64, 0x43), onlyCapturing, onlyCapturing, true },
        { "11-byte 0x79 is stored and ends the capture", unitSysEx (0x79, 11), onlyCapturing, noneRaised, true },
        { "another maker's 11-byte 0x79 ends the capture", unitSysEx (0x79, 11, 0x43), onlyCapturing, noneRaised, true },
        { "12-byte 0x79 is stored and the capture goes on", unitSysEx (0x79, 12), onlyCapturing, onlyCapturing, true },
        { "10-byte 0x79 is stored and the capture goes on", unitSysEx (0x79, 10), onlyCapturing, onlyCapturing, true },
        { "11-byte 0x79 not starting with F0 is stored and the capture goes on",
          withFirstByte (unitSysEx (0x79, 11), 0xF1), onlyCapturing, onlyCapturing, true },
        { "11-byte 0x79 while not capturing changes nothing",
          unitSysEx (0x79, 11),
          { true, true, false },
          { true, true, false },
          false },
        { "0x76 is not a preset message", unitSysEx (0x76, 40), allRaised, allRaised, false },
        { "0x7A is not a preset message", unitSysEx (0x7A, 40), allRaised, allRaised, false },
        { "name reply while capturing is not stored", nameReply ("Lead"), onlyCapturing, onlyCapturing, false },
        { "ack while capturing is not stored", unitSysEx (0x64, 10), { false, true, true }, onlyCapturing, false },

        // Fewer than 6 bytes: no function code, so nothing at all.
        { "5-byte SysEx", { 0xF0, 0x00, 0x01, 0x74, 0xF7 }, allRaised, allRaised, false },
        { "5 bytes ending in a model byte", { 0xF0, 0x00, 0x01, 0x74, 0x10 }, allRaised, allRaised, false },
        { "note-on", SimulatedUnit::bytesOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)), allRaised,
          allRaised, false },
        { "clock byte", { 0xF8 }, allRaised, allRaised, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Clears the previous case's capture. setFlags comes after it, so the message meets
        // exactly the case's flags.
        link.abandonCapture();
        setFlags (c.before);

        // A capture starts only with a dump header, so without one the case's preset message would
        // be dropped.
        if (c.before.capturing)
            feed (header());

        // Counted after the header, so the check below covers the case's message alone.
        const auto capturedBefore = link.getCapturedMessageCount();
        feed (c.message);

        EXPECT_EQ (flags(), c.after);
        ASSERT_EQ (link.getCapturedMessageCount(), capturedBefore + (c.stored ? 1 : 0));

        if (c.stored)
        {
            EXPECT_EQ (SimulatedUnit::bytesOf (link.getCapturedMessages().back()), c.message);
        }

        // Only a name reply that was asked for is taken, and only for the capture:
        // the stored preset's name waits for the whole dump.
        const bool nameWasTaken = c.before.name && ! c.after.name;
        // value_or("none") tells "no name taken" apart from an empty name.
        EXPECT_EQ (link.getCapturedName().value_or ("none"), juce::String (nameWasTaken ? "Lead" : "none"));
        // In every case the handler leaves presetName and storedMessages untouched.
        EXPECT_EQ (link.presetName.toString(), "");
        EXPECT_EQ (link.storedMessages.size(), 0);
    }
}

TEST_F (IncomingMessage, ACaptureStartsOnlyWithADumpHeader)
{
    // The tail of a dump that answered somebody else's request, already under way when
    // ours began, is not part of our preset.
    const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, 5, "Tail");
    // capturing is raised, but no header has come yet.
    link.capturing = true;

    // Starting at index 1 skips the header, so only the body and the footer arrive.
    for (size_t i = 1; i < preset.size(); ++i)
        feed (preset[i]);

    EXPECT_EQ (link.getCapturedMessageCount(), 0);
    EXPECT_TRUE (link.capturing.load()) << "a footer alone does not end a capture that has not begun";

    // Fed again header first, the whole preset is captured, and its footer ends the capture.
    for (const auto& m : preset)
        feed (m);

    EXPECT_EQ (link.getCapturedMessageCount(), (int) preset.size());
    EXPECT_FALSE (link.capturing.load());
}

struct NameCase
{
    const char* description;
    std::string field; // the 32 bytes 8..39 of the reply; shorter strings are padded with spaces
    const char* expected;
};

TEST_F (IncomingMessage, ACapturedMessageKeepsItsBytesAndItsTimeStamp)
{
    link.capturing = true;
    // The two time stamps differ, so each captured message must keep its own.
    const auto header = SimulatedUnit::messageOf (unitSysEx (0x77, 13)).withTimeStamp (1234.5);
    const auto footer = SimulatedUnit::messageOf (unitSysEx (0x79, 11)).withTimeStamp (1240.25);
    feed (header);
    feed (footer);

    const auto captured = link.getCapturedMessages();
    ASSERT_EQ (captured.size(), 2u);
    EXPECT_EQ (SimulatedUnit::bytesOf (captured[0]), unitSysEx (0x77, 13));
    EXPECT_EQ (captured[0].getTimeStamp(), 1234.5);
    EXPECT_EQ (captured[1].getTimeStamp(), 1240.25);
}

TEST_F (IncomingMessage, NameReplyTakesBytes8To38TrimmedAndCutAtZero)
{
    const NameCase cases[] {
        { "inner spaces kept, trailing spaces trimmed", "Clean  Lead", "Clean  Lead" },
        { "leading spaces kept", "  Lead", "  Lead" },
        { "all spaces give an empty name", "", "" },
        { "every C-locale space is trimmed", std::string ("Lead\t\n\v\f\r \t"), "Lead" },
        { "a full 31-byte name", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234" },
        { "byte 39 never reaches the name", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234X", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234" },
        { "byte 39 does not stop the trim", std::string (31, ' ') + "X", "" },
        { "trim starts at byte 38", std::string ("Name") + std::string (27, ' ') + "X", "Name" },
        { "cut at the first zero byte", std::string ("AB\0CD", 5), "AB" },
        { "trim stops at a zero byte", std::string ("AB  \0", 5), "AB  " },
        { "zeros only", std::string (32, '\0'), "" },
        { "a zero byte first", std::string ("\0Name", 5), "" },
        { "bytes above 0x7F are characters of two bytes: 15 fit in 31", std::string (31, '\xff'),
          "\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3\xbf\xc3"
          "\xbf\xc3\xbf" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // The field starts as all spaces, and the case overwrites at most its first 32 bytes. For
        // "  Lead", bytes 0..5 change and the rest stay spaces.
        auto field = SimulatedUnit::makeNameField ({});
        std::copy (c.field.begin(), c.field.begin() + (std::ptrdiff_t) std::min<size_t> (c.field.size(), 32),
                   field.begin());

        // Raised so that the reply is taken, which also clears the flag again.
        link.awaitingNameReply = true;

        feed (SimulatedUnit::makeNameReply (Model::axeFxIII, 1, field));

        EXPECT_FALSE (link.awaitingNameReply.load());
        // fromUTF8 makes the 0xFF case compare as 15 two-byte characters, not as raw bytes.
        EXPECT_EQ (link.getCapturedName().value_or ("none"), juce::String::fromUTF8 (c.expected));
    }
}

TEST_F (IncomingMessage, NameReplyNobodyAskedForChangesNothing)
{
    link.awaitingNameReply = false;
    feed (nameReply ("Other"));
    EXPECT_FALSE (link.getCapturedName().has_value());

    // The same reply, asked for, is taken.
    link.awaitingNameReply = true;
    feed (nameReply ("Other"));
    EXPECT_EQ (link.getCapturedName().value_or ("none"), "Other");
}

TEST_F (IncomingMessage, OnlyTheUnitOfTheRunningTransferIsHeard)
{
    // Two units on one connection: each link hears only the one it is talking to,
    // and nothing at all between transfers.
    UnitConnection::Unit otherUnit;
    const auto preset = SimulatedUnit::makePreset (Model::axeFxIII, 3, "Mine");

    link.capturing = true;
    link.awaitingNameReply = true;
    link.awaitingAck = true;
    // otherUnit is not the active unit, so even a dump header and a requested name are ignored.
    link.handleUnitMessage (otherUnit, preset.front());
    link.handleUnitMessage (otherUnit, SimulatedUnit::messageOf (nameReply ("Theirs")));
    link.handleUnitMessage (otherUnit, SimulatedUnit::messageOf (unitSysEx (0x64, 10)));

    EXPECT_EQ (flags(), allRaised);
    EXPECT_EQ (link.getCapturedMessageCount(), 0);

    // With no active unit, no message is heard at all, even from this fixture's unit.
    link.activeUnit = nullptr;
    feed (preset.front());
    feed (nameReply ("Theirs"));
    EXPECT_EQ (flags(), allRaised);
    EXPECT_EQ (link.getCapturedMessageCount(), 0);

    // Restoring the unit shows the same header is taken once it comes from the active unit.
    link.activeUnit = &unit;
    feed (preset.front());
    EXPECT_EQ (link.getCapturedMessageCount(), 1);
}

// Runs the same dump test once for each model.
class WholeDump : public IncomingMessage, public testing::WithParamInterface<Model>
{
};

TEST_P (WholeDump, IsStoredInOrderAndTheClosingMessageEndsTheCapture)
{
    const auto preset = SimulatedUnit::makePreset (GetParam(), 12, "Dump");
    // With these arguments the simulated unit builds 10 messages for the FM9 and 18 for the Axe-Fx
    // III.
    ASSERT_EQ (preset.size(), GetParam() == Model::fm9 ? 10u : 18u);

    link.capturing = true;

    for (size_t i = 0; i < preset.size(); ++i)
    {
        feed (preset[i]);
        // capturing stays raised until the last message. For 18 messages, it is true after
        // messages 0..16 and false after message 17.
        EXPECT_EQ (link.capturing.load(), i + 1 < preset.size()) << "after message " << i;
    }

    // Once the capture has ended, a late body is not kept.
    feed (preset[1]);

    const auto stored = link.getCapturedMessages();
    ASSERT_EQ (stored.size(), preset.size());

    for (size_t i = 0; i < preset.size(); ++i)
        EXPECT_EQ (SimulatedUnit::bytesOf (stored[i]), SimulatedUnit::bytesOf (preset[i])) << "message " << i;
}

// Names the two runs after their model.
INSTANTIATE_TEST_SUITE_P (Models, WholeDump, testing::Values (Model::axeFxIII, Model::fm9),
                          [] (const auto& p) { return p.param == Model::fm9 ? "FM9" : "AxeFxIII"; });

TEST_F (IncomingMessage, CaptureNeverHoldsMoreThanTheDumpCapacity)
{
    constexpr int capacity = PresetDump::capacity;
    // The loops below are written around a capacity of 200.
    ASSERT_EQ (capacity, 200);

    // Message 0 is a header and the rest are 0x78, 300 bytes each. i goes into bytes 6 and 7 as
    // its low 7 bits and the rest: i = 150 gives 0x16 and 0x01, so each message is distinct.
    auto message = [] (int i)
    {
        auto bytes = unitSysEx (i == 0 ? 0x77 : 0x78, 300);
        bytes[6] = (juce::uint8) (i & 0x7F);
        bytes[7] = (juce::uint8) (i >> 7);
        return bytes;
    };

    link.capturing = true;

    // No preset has 200 messages without its footer: the capture ends, and no Catch commits it.
    for (int i = 0; i < 250; ++i)
    {
        feed (message (i));
        ASSERT_LE (link.getCapturedMessageCount(), capacity) << "after message " << i;
        // Message 199 fills the dump and capturing stays raised. Message 200 finds no room, is not
        // stored, and ends the capture.
        EXPECT_EQ (link.capturing.load(), i < capacity) << "after message " << i;
    }

    const auto captured = link.getCapturedMessages();
    ASSERT_EQ ((int) captured.size(), capacity);

    // The first 200, in order: nothing was overwritten by the ones past the end.
    for (int i = 0; i < capacity; i += 37)
        EXPECT_EQ (SimulatedUnit::bytesOf (captured[(size_t) i]), message (i)) << i;

    EXPECT_EQ (SimulatedUnit::bytesOf (captured.back()), message (capacity - 1));
}

TEST_F (IncomingMessage, ClosingMessageThatFillsTheDumpIsStoredAndEndsTheCapture)
{
    link.capturing = true;
    feed (header());

    // The header plus 198 bodies make 199 messages, so the footer is the 200th and fills the dump
    // exactly.
    for (int i = 1; i < PresetDump::capacity - 1; ++i)
        feed (unitSysEx (0x78, 100));

    ASSERT_TRUE (link.capturing.load());
    feed (unitSysEx (0x79, 11));

    EXPECT_FALSE (link.capturing.load());
    const auto captured = link.getCapturedMessages();
    ASSERT_EQ ((int) captured.size(), PresetDump::capacity);
    // The footer that fills the dump is kept as its last message rather than dropped.
    EXPECT_EQ (SimulatedUnit::bytesOf (captured.back()), unitSysEx (0x79, 11));
}
} // namespace
