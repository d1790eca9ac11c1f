/*
 * Checks PresetName, which keeps a name as a zero-terminated UTF-8 byte buffer: set cuts the text
 * to at most 31 bytes without splitting a character, returns what it kept, and zero-fills the
 * rest. The tests cover cuts at character boundaries, show with CallCounter that the heap set uses
 * does not grow with the input, and check that a shorter name leaves none of a longer one's tail.
 */
#include "device/PresetName.h"

#include "support/CallCounter.h"

#include <gtest/gtest.h>

namespace
{
TEST (PresetName, StartsEmptyAndKeepsAtMost31BytesOfWholeCharacters)
{
    struct Case
    {
        const char* description;
        juce::String text;
        juce::String stored;
    };

    const auto e = juce::String::fromUTF8 ("\xc3\xa9");        // two bytes
    const auto note = juce::String::fromUTF8 ("\xe2\x99\xab"); // three bytes

    // Worked cuts at 31 bytes: 30 'a' plus é would be 32 bytes, so é is dropped and 30 bytes stay;
    // 29 'a' plus é is exactly 31, so only the 'b' goes; twenty é are 40 bytes and fifteen are 30,
    // since a sixteenth would make 32.
    const Case cases[] {
        { "empty", "", "" },
        { "short", "Clean  Lead", "Clean  Lead" },
        { "exactly 31 bytes", juce::String::repeatedString ("a", 31), juce::String::repeatedString ("a", 31) },
        { "40 characters", "0123456789012345678901234567890123456789", "0123456789012345678901234567890" },
        { "two-byte character across the cut", juce::String::repeatedString ("a", 30) + e,
          juce::String::repeatedString ("a", 30) },
        { "two-byte character ending at the cut", juce::String::repeatedString ("a", 29) + e + "b",
          juce::String::repeatedString ("a", 29) + e },
        { "three-byte character across the cut", juce::String::repeatedString ("a", 29) + note,
          juce::String::repeatedString ("a", 29) },
        { "all multi-byte", juce::String::repeatedString (e, 20), juce::String::repeatedString (e, 15) },
    };

    for (const auto& c : cases)
    {
        PresetName name;
        EXPECT_EQ (name.toString(), "");

        EXPECT_EQ (name.set (c.text), c.stored) << c.description;
        EXPECT_EQ (name.toString(), c.stored) << c.description;

        const auto bytes = name.getBytes();
        EXPECT_EQ (bytes[31], 0) << c.description;
        // All 32 bytes must form valid UTF-8, which rules out half a character at the cut.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (bytes.data(), 32)) << c.description;

        // Zero-filled after the text.
        const auto length = std::strlen (bytes.data());
        // Byte 31 is zero, so strlen stops inside the buffer, and every byte after the text must
        // be zero.
        for (size_t i = length; i < bytes.size(); ++i)
            EXPECT_EQ (bytes[i], 0) << c.description << " at " << i;
    }
}

TEST (PresetName, ReadsNoMoreOfALongTextThanItKeeps)
{
    if (! CallCounter::countsHeap)
        GTEST_SKIP() << "heap calls are counted over glibc only, without a sanitizer (whose runtime owns the heap functions)";

    // The work done is seen in the heap it uses, which must not grow with the text.
    const juce::String texts[] {
        // Sixteen thousand "Lead" is 65536 characters and twenty thousand notes are 60000 bytes;
        // the third text is 30 'a' followed by two-byte é, so its cut falls mid-character and é is
        // dropped.
        juce::String::repeatedString ("Lead", 16384),
        juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x99\xab"), 20000),
        juce::String::repeatedString ("a", 30)
            + juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 30000),
    };

    for (const auto& text : texts)
    {
        PresetName name;
        CallCounter counter;
        const auto stored = name.set (text);
        const auto counts = counter.stop();

        // What is kept must be a prefix of the text, and at least 29 bytes, because a cut at 31
        // can lose at most two bytes of a three-byte character; ten notes, for example, keep 30
        // bytes.
        EXPECT_EQ (stored, text.substring (0, stored.length())) << text.length();
        EXPECT_GE (stored.getNumBytesAsUTF8(), 29u) << text.length();
        EXPECT_LT (counts.bytesAllocated, 4096) << text.length();
        EXPECT_LT (counts.allocations, 8) << text.length();
    }
}

TEST (PresetName, ReplacingALongNameWithAShortOneLeavesNoTail)
{
    PresetName name;
    name.set ("A very long preset name indeed!");
    name.set ("Hi");
    EXPECT_EQ (name.toString(), "Hi");
    // Bytes 2 and 3 held 'v' and 'e' of the long name and must be zero now.
    EXPECT_EQ (name.getBytes()[2], 0);
    EXPECT_EQ (name.getBytes()[3], 0);
}
} // namespace
