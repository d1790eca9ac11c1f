// How the Windows input joins the bytes its buffers hand over into whole messages
// (the joining itself knows no Windows, so it is tested on every system).

#include "device/WindowsMidiInput.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<juce::uint8>;

// One scenario for the joiner. The buffers are pushed in order into a single joiner, and what it
// hands back must equal expected exactly, in count and order. limit is the size cap passed to the
// joiner; it defaults to the Windows input's own maximum.
struct JoinCase
{
    const char* label;
    std::vector<Bytes> buffers; // as the driver returns them, one after another
    std::vector<Bytes> expected;
    int limit = WindowsMidiInput::maxSysExBytes;
};

// Lets GoogleTest print a case by its label, not by dumping the struct's bytes, both in failure
// messages and in test names.
void PrintTo (const JoinCase& c, std::ostream* os)
{
    *os << c.label;
}

// Builds a SysEx of exactly length bytes: F0, then length minus 2 fill bytes, then F7. For 3082
// that is F0, 3080 fills and F7; a length of 2 gives just F0 F7.
Bytes longSysEx (int length, juce::uint8 fill)
{
    Bytes b (1, 0xF0);
    b.resize ((size_t) length - 1, fill);
    b.push_back (0xF7);
    return b;
}

// Copies bytes from index from up to, but not including, index to, with to clamped to the size. So
// slice (chunk, 2000, 4000) yields the last 1082 of the 3082 bytes.
Bytes slice (const Bytes& b, size_t from, size_t to)
{
    return { b.begin() + (long) from, b.begin() + (long) std::min (to, b.size()) };
}

// A message longer than one driver buffer. The cases that expect it delivered rely on its 3082
// bytes fitting within the default limit.
const Bytes chunk = longSysEx (3082, 0x2A);

class Joining : public testing::TestWithParam<JoinCase>
{
};

// Each delivered message is copied out as raw bytes at once, so the comparison checks content,
// count and order together.
TEST_P (Joining, HandsOverEachWholeMessageOnceAndNothingElse)
{
    const auto& c = GetParam();
    SysExJoiner joiner (c.limit);
    std::vector<Bytes> delivered;

    for (const auto& buffer : c.buffers)
        joiner.push (buffer.data(), (int) buffer.size(), 0.0,
                     [&] (const juce::MidiMessage& m)
                     { delivered.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize()); });

    EXPECT_EQ (delivered, c.expected);
}

// A status byte or a new F0 abandons a SysEx in progress. A real-time byte such as F8 inside one
// is delivered alone, at once, while the SysEx goes on around it. Data bytes and F7 outside any
// message are dropped. A message over the limit is dropped whole while the next still arrives: 40
// bytes against a limit of 16.
INSTANTIATE_TEST_SUITE_P (
    WindowsInput, Joining,
    testing::Values (JoinCase { "WholeInOneBuffer", { chunk }, { chunk } },
                     JoinCase { "CutAcrossThreeBuffers",
                                { slice (chunk, 0, 1000), slice (chunk, 1000, 2000), slice (chunk, 2000, 4000) },
                                { chunk } },
                     JoinCase { "TwoMessagesInOneBuffer",
                                { Bytes { 0xF0, 0x01, 0xF7, 0xF0, 0x02, 0x03, 0xF7 } },
                                { Bytes { 0xF0, 0x01, 0xF7 }, Bytes { 0xF0, 0x02, 0x03, 0xF7 } } },
                     JoinCase { "CutShortByANewStart",
                                { slice (chunk, 0, 500), Bytes { 0xF0, 0x05, 0xF7 } },
                                { Bytes { 0xF0, 0x05, 0xF7 } } },
                     JoinCase { "CutShortByAStatusByte", { Bytes { 0xF0, 0x01, 0x90, 0x02, 0xF7 } }, {} },
                     JoinCase { "RealTimeInsidePassesOnByItself",
                                { Bytes { 0xF0, 0x01, 0xF8, 0x02, 0xF7 } },
                                { Bytes { 0xF8 }, Bytes { 0xF0, 0x01, 0x02, 0xF7 } } },
                     JoinCase { "StrayDataBytesAndLoneEnd", { Bytes { 0x01, 0x02, 0xF7 } }, {} },
                     JoinCase { "EmptyBuffers", { Bytes {}, Bytes {} }, {} },
                     JoinCase { "LongerThanTheLimitIsDroppedWhole",
                                { longSysEx (40, 0x11), Bytes { 0xF0, 0x07, 0xF7 } },
                                { Bytes { 0xF0, 0x07, 0xF7 } },
                                16 }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (WindowsInputJoining, AResetForgetsTheMessageInProgress)
{
    SysExJoiner joiner;
    int delivered = 0;
    auto count = [&] (const juce::MidiMessage&) { ++delivered; };

    // The first 100 bytes open a message. The rest has no F0, so after the reset its data bytes
    // and closing F7 are strays: they deliver nothing and leave the joiner outside any message.
    const auto first = slice (chunk, 0, 100), rest = slice (chunk, 100, chunk.size());
    joiner.push (first.data(), (int) first.size(), 0.0, count);
    EXPECT_TRUE (joiner.isInsideMessage());
    joiner.reset();
    joiner.push (rest.data(), (int) rest.size(), 0.0, count);

    EXPECT_EQ (delivered, 0);
    EXPECT_FALSE (joiner.isInsideMessage());
}
} // namespace
