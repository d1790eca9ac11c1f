/*
 * Checks how BasaltProcessor saves its state to a block and restores it: a header, then XML whose
 * root holds the parameter tree, the stored preset messages as numbered PresetMsg children and the
 * preset name right after the first of them. The tests pin the exact text written and byte-exact
 * round trips. They also cover how odd values, gaps and names are read back, and blocks that are
 * refused and leave the instance as it was. Others cover blocks that cannot be read and are kept
 * and saved back as they came, bound the heap cost of a restore, and compare readStateXml with the
 * framework's own reader. Instance wraps one processor with save, restore and dump helpers, and
 * fill and axeFxDump give it a preset to hold.
 */
#include "plugin/BasaltProcessor.h"
#include "plugin/StateReading.h"
#include "support/CallCounter.h"
#include "support/RecordingPorts.h"
#include "support/StateBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

struct Instance
{
    // Declared before processor because members are initialised in declaration order and the
    // processor's ports are built from calls; calls then records whatever the processor sends,
    // which several tests expect to be nothing.
    std::shared_ptr<RecordingPorts::Calls> calls = std::make_shared<RecordingPorts::Calls>();
    BasaltProcessor processor { std::make_unique<RecordingPorts> (calls) };

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Copies each stored message's raw bytes into a plain vector, so whole dumps compare with
    // EXPECT_EQ and print on failure.
    std::vector<Bytes> dump() const
    {
        std::vector<Bytes> result;

        for (const auto& m : processor.link.storedMessages.getMessages())
            result.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());

        return result;
    }

    // Reads the raw value of the MODE parameter; tests set 0.25, 0.3 or 0.5 to tell a restored
    // tree from the default 1.0 a fresh instance writes.
    float mode() const { return processor.parameters.getRawParameterValue ("MODE")->load(); }
};

juce::MidiMessage messageOf (const Bytes& bytes)
{
    // The bytes are taken as given with timestamp 0, so tests can store sequences that are not
    // valid MIDI, such as {0, 127, 128, 255}.
    return juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0);
}

// A block in the saved-state wrapping around any XML text.
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    // The framework's own writer supplies the header, so these blocks have the layout the plug-in
    // must read; jassert checks the parse only in debug builds.
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    // Skips the 8-byte header (4 magic bytes and a 4-byte length) and drops the final zero byte: a
    // 100-byte block gives the 91 bytes of text from offset 8.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

// A block with the given header and text, built by hand.
juce::MemoryBlock rawBlock (juce::uint32 magic, juce::int32 length, const char* text)
{
    // The length is written as given, independent of the text, so a case can claim a length that
    // disagrees with what follows; MemoryOutputStream writes both ints little-endian, and the text
    // ends with a zero byte like the framework's blocks.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) magic);
    out.writeInt (length);
    out.write (text, std::strlen (text));
    out.writeByte (0);
    return block;
}

std::string repeated (const std::string& unit, size_t size)
{
    std::string text;

    // Whole units are appended until size is reached, so the result can overshoot by less than one
    // unit: repeated ("Lead", 10) gives 12 characters.
    while (text.size() < size)
        text += unit;

    return text;
}

// An Axe-Fx III-like dump: 0x77, sixteen 0x78s, an 11-byte 0x79.
std::vector<Bytes> axeFxDump()
{
    std::vector<Bytes> dump;
    // Every message begins with 0xF0 and ends with 0xF7, the MIDI framing of a system exclusive
    // message; the five bytes after 0xF0 are the same in each, and the function byte follows them.
    auto make = [] (juce::uint8 function, size_t length, int seed)
    {
        Bytes bytes (length);
        bytes[0] = 0xF0;
        bytes[1] = 0x00;
        bytes[2] = 0x01;
        bytes[3] = 0x74;
        bytes[4] = 0x10;
        bytes[5] = function;

        // Payload bytes vary with seed and position and are masked to seven bits, as data bytes
        // inside such a message must be: seed 1 at position 6 gives (31 + 42) & 0x7F = 73.
        for (size_t i = 6; i < length - 1; ++i)
            bytes[i] = (juce::uint8) ((seed * 31 + (int) i * 7) & 0x7F);

        bytes[length - 1] = 0xF7;
        return bytes;
    };

    dump.push_back (make (0x77, 13, 0));

    // Sixteen messages of 201 to 216 bytes, no two alike, so a loss or reordering shows; with the
    // first and last the dump holds 18 messages.
    for (int i = 1; i <= 16; ++i)
        dump.push_back (make (0x78, 200 + (size_t) i, i));

    dump.push_back (make (0x79, 11, 17));
    return dump;
}

void fill (BasaltProcessor& processor, const std::vector<Bytes>& dump)
{
    // Clears first, so fill replaces the dump rather than adding to it.
    processor.link.storedMessages.clear();

    for (const auto& bytes : dump)
        processor.link.storedMessages.append (messageOf (bytes));
}

TEST (SavedState, FreshInstanceWritesTheWrappedParameterTreeOnly)
{
    Instance instance;
    // With no stored messages the name set here is left out, and the text holds only the parameter
    // tree.
    instance.processor.link.presetName.set ("Shown but not saved");
    const auto block = instance.save();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (Bytes (bytes, bytes + 4), (Bytes { 'V', 'C', '2', '!' }));
    // The length field is little-endian and counts the text without its trailing zero: the block
    // size minus 8 header bytes minus 1.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    EXPECT_EQ (
        xmlTextOf (block),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"MODE\" value=\"1.0\"/></Parameters>");
}

TEST (SavedState, DumpIsWrittenAsNumberedChildrenWithTheNameAfterTheFirst)
{
    Instance instance;
    // The third message is not valid MIDI and is still written as its decimal bytes; the name,
    // double space kept, comes right after PresetMsg0.
    fill (instance.processor, { { 240, 5, 247 }, { 240, 0, 1, 116, 16, 121, 0, 0, 0, 0, 247 }, { 0, 127, 128, 255 } });
    instance.processor.link.presetName.set ("Clean  Lead");

    EXPECT_EQ (xmlTextOf (instance.save()),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"MODE\" value=\"1.0\"/>"
               "<PresetMsg0 theProperty=\"[240, 5, 247]\"/>"
               "<PresetName theProperty=\"Clean  Lead\"/>"
               "<PresetMsg1 theProperty=\"[240, 0, 1, 116, 16, 121, 0, 0, 0, 0, 247]\"/>"
               "<PresetMsg2 theProperty=\"[0, 127, 128, 255]\"/>"
               "</Parameters>");
}

TEST (SavedState, RoundTripIntoAFreshInstanceByteForByteAndSendsNothing)
{
    Instance source;
    const auto dump = axeFxDump();
    fill (source.processor, dump);
    source.processor.link.presetName.set (juce::String::fromUTF8 ("Caf\xc3\xa9 Crunch"));
    *source.processor.parameters.getRawParameterValue ("MODE") = 0.25f;
    source.processor.parameters.getParameter ("MODE")->setValueNotifyingHost (0.25f);

    const auto block = source.save();

    Instance target;
    target.restore (block);

    EXPECT_EQ (target.dump(), dump);
    EXPECT_EQ (target.processor.getProgramName (0), juce::String::fromUTF8 ("Caf\xc3\xa9 Crunch"));
    EXPECT_FLOAT_EQ (target.mode(), 0.25f);
    // Saving the restored instance reproduces the source's block exactly, so a restore neither
    // loses nor adds anything a save writes.
    EXPECT_EQ (target.save(), block);

    // The restore sends nothing through the ports and leaves the three link flags below off, so no
    // exchange with a unit was started.
    EXPECT_EQ (target.calls->total(), 0);
    EXPECT_FALSE (target.processor.link.capturing.load());
    EXPECT_FALSE (target.processor.link.awaitingAck.load());
    EXPECT_FALSE (target.processor.link.awaitingNameReply.load());
}

TEST (SavedState, RestoreRules)
{
    struct Case
    {
        const char* description;
        juce::String children;
        std::vector<Bytes> dump;
        juce::String name;
    };

    // Elements keep their low 8 bits once any fraction is dropped: 300 − 256 = 44, −1 gives 255,
    // 1.9 gives 1; 4294967551 is 2^32 + 255, so it gives 255, while ±1e300 give 0. In the
    // minus-sign case PresetMsg0 yields no message at all and "- 5" reads as −5, that is 251. Code
    // point 1114112 is one past the Unicode maximum and 55296 a surrogate, so both are dropped,
    // while 233 is é.
    const Case cases[] {
        { "a gap ends the reading",
          "<PresetMsg0 theProperty='[1]'/><PresetMsg1 theProperty='[2]'/><PresetMsg3 theProperty='[4]'/>",
          { { 1 }, { 2 } },
          "kept" },
        { "[], abc and {} give nothing, reading goes on",
          "<PresetMsg0 theProperty='[]'/><PresetMsg1 theProperty='abc'/><PresetMsg2 theProperty='{}'/>"
          "<PresetMsg3 theProperty='[9, 8]'/>",
          { { 9, 8 } },
          "kept" },
        { "a missing property gives nothing", "<PresetMsg0/><PresetMsg1 theProperty='[3]'/>", { { 3 } }, "kept" },
        { "elements keep their low 8 bits",
          "<PresetMsg0 theProperty='[256, -1, 511, 300, 1.9]'/>",
          { { 0, 255, 255, 44, 1 } },
          "kept" },
        { "a minus sign that no digit follows gives nothing, one before spaces and a digit a number",
          "<PresetMsg0 theProperty='[240, -c, 247]'/><PresetMsg1 theProperty='[- 5, \"-\"]'/>",
          { { 251, 0 } },
          "kept" },
        { "numbers too large for the conversion give 0",
          "<PresetMsg0 theProperty='[1e300, -1e300, 4294967551]'/>",
          { { 0, 0, 255 } },
          "kept" },
        { "a name of 40 characters keeps its first 31 bytes",
          "<PresetMsg0 theProperty='[1]'/><PresetName theProperty='0123456789012345678901234567890123456789'/>",
          { { 1 } },
          "0123456789012345678901234567890" },
        { "a name comes back even with no messages", "<PresetName theProperty='Solo'/>", {}, "Solo" },
        { "a name child without its property gives the empty name", "<PresetName/>", {}, "" },
        { "references to no character are dropped from the name",
          "<PresetName theProperty='A&#1114112;B&#55296;C&#233;'/>",
          {},
          juce::String::fromUTF8 ("ABC\xc3\xa9") },
        { "no children: an empty dump, the name kept", "", {}, "kept" },
    };

    for (const auto& c : cases)
    {
        Instance instance;
        // Each case starts from a full 18-message dump named "kept", so an expected name "kept"
        // means the restore left the name alone, and each expected dump shows the old messages
        // were all replaced.
        fill (instance.processor, axeFxDump());
        instance.processor.link.presetName.set ("kept");

        // Every case also carries MODE 0.5, which is restored whatever the children do.
        instance.restore (blockFromXml ("<Parameters><PARAM id='MODE' value='0.5'/>" + c.children + "</Parameters>"));

        EXPECT_EQ (instance.dump(), c.dump) << c.description;
        EXPECT_EQ (instance.processor.link.presetName.toString(), c.name) << c.description;
        EXPECT_FLOAT_EQ (instance.mode(), 0.5f) << c.description;
    }
}

TEST (SavedState, ARestoredNameIsAlwaysWholeUtf8)
{
    // The framework's reader turns a malformed reference into a number beyond Unicode.
    Instance instance;
    // The first reference lacks its semicolon; whatever the reader makes of it, the held name must
    // be valid UTF-8 and keep the well-formed é and x that follow.
    instance.restore (blockFromXml ("<Parameters><PresetName theProperty='&#233#233;&#233;x'/></Parameters>"));

    const auto bytes = instance.processor.link.presetName.getBytes();
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()));
    EXPECT_TRUE (instance.processor.getProgramName (0).endsWith (juce::String::fromUTF8 ("\xc3\xa9x")))
        << instance.processor.getProgramName (0);
}

TEST (SavedState, RestoresAsManyMessagesAsTheDumpHolds)
{
    // Counts on both sides of PresetDump::capacity: the restore keeps min (written, capacity)
    // messages from the start and in order, which the last one's middle byte shows; when 150 are
    // kept the last is [240, 21, 247], as 149 & 0x7F = 21.
    for (int written : { 150, 200, 250 })
    {
        juce::String children;

        for (int k = 0; k < written; ++k)
            children << "<PresetMsg" << k << " theProperty='[240, " << (k & 0x7F) << ", 247]'/>";

        Instance instance;
        instance.restore (blockFromXml ("<Parameters><PARAM id='MODE' value='1'/>" + children + "</Parameters>"));

        const auto dump = instance.dump();
        ASSERT_EQ ((int) dump.size(), std::min (written, PresetDump::capacity)) << written;
        EXPECT_EQ (dump.back(), (Bytes { 240, (juce::uint8) ((dump.size() - 1) & 0x7F), 247 })) << written;
    }
}

TEST (SavedState, BlocksThatAreNotOurStateChangeNothing)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"
    const char* otherwiseValid =
        "<Parameters><PARAM id='MODE' value='0.9'/><PresetMsg0 theProperty='[1]'/></Parameters>";
    // The length matches the text exactly, so the control block below differs from each case only
    // in that case's one fault.
    const auto validLength = (juce::int32) std::strlen (otherwiseValid);
    // 0xC3 starts a two-byte UTF-8 sequence and '(' cannot continue it.
    const char* badUtf8 = "<Parameters><PresetName theProperty='\xc3('/></Parameters>";

    struct Case
    {
        const char* description;
        juce::MemoryBlock block;
    };

    // "8 bytes" keeps only the header; "text that is not XML" claims 12 bytes of a 14-byte text;
    // the other-root block is wrapped by the framework and parses, but its root is neither
    // Parameters nor parameters.
    const Case cases[] {
        { "empty", {} },
        { "8 bytes", juce::MemoryBlock (rawBlock (magic, validLength, otherwiseValid).getData(), 8) },
        { "reversed magic", rawBlock (0x56433221, validLength, otherwiseValid) },
        { "zero length", rawBlock (magic, 0, otherwiseValid) },
        { "negative length", rawBlock (magic, -5, otherwiseValid) },
        { "text that is not XML", rawBlock (magic, 12, "not xml at all") },
        { "another root tag", blockFromXml ("<Preset><PresetMsg0 theProperty='[1]'/></Preset>") },
        { "malformed UTF-8", rawBlock (magic, (juce::int32) std::strlen (badUtf8), badUtf8) },
    };

    // The same text under a good header is taken, so each case above is refused for its own fault.
    {
        Instance instance;
        instance.restore (rawBlock (magic, validLength, otherwiseValid));
        EXPECT_EQ (instance.dump(), (std::vector<Bytes> { { 1 } }));
    }

    for (const auto& c : cases)
    {
        Instance instance;
        // A non-default dump, name and MODE, snapshotted as a save, so any change a refused block
        // made would show in one of the checks below.
        fill (instance.processor, axeFxDump());
        instance.processor.link.presetName.set ("Keep me");
        instance.processor.parameters.getParameter ("MODE")->setValueNotifyingHost (0.3f);
        const auto before = instance.save();

        instance.processor.setStateInformation (c.block.getData(), (int) c.block.getSize());

        EXPECT_EQ (instance.dump(), axeFxDump()) << c.description;
        EXPECT_EQ (instance.processor.getProgramName (0), "Keep me") << c.description;
        EXPECT_FLOAT_EQ (instance.mode(), 0.3f) << c.description;
        EXPECT_EQ (instance.save(), before) << c.description;
        // This instance holds a preset, and an instance with a preset keeps no unreadable block,
        // as the kept-block tests below show.
        EXPECT_FALSE (instance.processor.keepsUnreadableState()) << c.description;
    }

    Instance instance;
    // A null pointer with size 0 changes nothing on a fresh instance.
    instance.processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (instance.dump().size(), 0u);
}

TEST (SavedState, ASaveWritesExactlyTheLiveDump)
{
    // A project with 18 messages, re-caught from a unit that sends 10.
    Instance instance;
    // Restoring its own save makes this an instance opened from an 18-message project before the
    // shorter catch.
    fill (instance.processor, axeFxDump());
    instance.processor.link.presetName.set ("Old");
    instance.restore (instance.save());

    auto shorter = axeFxDump();
    // resize keeps the first ten messages.
    shorter.resize (10);
    fill (instance.processor, shorter);
    instance.processor.link.presetName.set ("New");

    const auto block = instance.save();
    const auto text = xmlTextOf (block);
    // PresetMsg9 is the last of ten; none of the restored project's children 10 to 17 is carried
    // into the save.
    EXPECT_TRUE (text.contains ("<PresetMsg9 "));
    EXPECT_FALSE (text.contains ("<PresetMsg10 "));
    EXPECT_FALSE (text.contains ("<PresetMsg17 "));

    Instance reopened;
    reopened.restore (block);
    EXPECT_EQ (reopened.dump(), shorter);
    EXPECT_EQ (reopened.processor.getProgramName (0), "New");

    // Emptied since the restore: the saved name still follows the live one.
    instance.processor.link.storedMessages.clear();
    instance.processor.link.presetName.set ("Newer");
    Instance emptied;
    emptied.restore (instance.save());
    EXPECT_TRUE (emptied.dump().empty());
    EXPECT_EQ (emptied.processor.getProgramName (0), "Newer");
}

TEST (SavedState, NameSurvivesRepeatedSaveAndRestoreUnchanged)
{
    // The last name is 15 two-byte characters, 30 bytes, within the 31-byte limit RestoreRules
    // shows, so it must come back whole.
    const juce::String names[] {
        "Clean  Lead",
        juce::String::fromUTF8 ("Caf\xc3\xa9"),
        juce::String::fromUTF8 ("\xe2\x99\xab Ballad \xe2\x99\xab"),
        juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 15),
    };

    for (const auto& name : names)
    {
        Instance instance;
        fill (instance.processor, { { 240, 1, 247 } });
        instance.processor.link.presetName.set (name);
        const auto first = instance.save();

        // Five round trips through a second instance each; any change that built up over passes
        // would show in the final comparison.
        for (int cycle = 0; cycle < 5; ++cycle)
        {
            Instance next;
            next.restore (instance.save());
            instance.restore (next.save());
        }

        EXPECT_EQ (instance.save(), first) << name;
        EXPECT_EQ (instance.processor.getProgramName (0), name) << name;
        // Read by a plain XML parser, the attribute is the name itself, not escaped or doubly
        // encoded text.
        EXPECT_EQ (
            juce::parseXML (xmlTextOf (first))->getChildByName ("PresetName")->getStringAttribute ("theProperty"),
            name);
    }
}

TEST (SavedState, UnitNamesOfEarlierProjectsLoadTheSame)
{
    // Text as earlier builds wrote it: seven-bit names, and one byte 0xE9 written as C3 A9.
    Instance instance;
    instance.restore (blockFromXml (
        juce::String::fromUTF8 ("<Parameters><PARAM id='MODE' value='1'/><PresetMsg0 theProperty='[240, 247]'/>"
                                "<PresetName theProperty='Caf\xc3\xa9 ~ 100%'/></Parameters>")));

    const auto bytes = instance.processor.link.presetName.getBytes();
    // The held bytes are C3 A9 for é, not a re-encoding of each byte on its own.
    EXPECT_STREQ (bytes.data(), "Caf\xc3\xa9 ~ 100%");
    // The framework's writer escapes characters outside ASCII as numeric references.
    EXPECT_TRUE (xmlTextOf (instance.save()).contains ("<PresetName theProperty=\"Caf&#233; ~ 100%\"/>"));
}
} // namespace

namespace
{
TEST (SavedState, ALowerCaseRootTagRestores)
{
    Instance instance;
    // A lower-case root is read like Parameters, and the re-save reopens to the same dump and
    // name.
    instance.restore (
        blockFromXml ("<parameters><PARAM id='MODE' value='0.5'/><PresetMsg0 theProperty='[240, 1, 247]'/>"
                      "<PresetName theProperty='Quiet'/></parameters>"));

    EXPECT_EQ (instance.dump(), (std::vector<Bytes> { { 240, 1, 247 } }));
    EXPECT_EQ (instance.processor.getProgramName (0), "Quiet");
    EXPECT_FLOAT_EQ (instance.mode(), 0.5f);

    Instance reopened;
    reopened.restore (instance.save());
    EXPECT_EQ (reopened.dump(), instance.dump());
    EXPECT_EQ (reopened.processor.getProgramName (0), "Quiet");
}

TEST (SavedState, TheNameAlwaysFollowsTheFirstMessage)
{
    // A project saved with an empty dump keeps only its name: reopened and caught
    // into, it must still save in the order every build writes.
    Instance emptied;
    // Restoring its own save and then clearing the dump gives a project that holds only the name.
    fill (emptied.processor, axeFxDump());
    emptied.processor.link.presetName.set ("Old");
    emptied.restore (emptied.save());
    emptied.processor.link.storedMessages.clear();
    const auto savedEmpty = emptied.save();
    ASSERT_EQ (xmlTextOf (savedEmpty), "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"MODE\" "
                                       "value=\"1.0\"/><PresetName theProperty=\"Old\"/></Parameters>");

    struct Case
    {
        const char* description;
        juce::MemoryBlock reopened;
    };

    const Case cases[] {
        { "a save with an empty dump", savedEmpty },
        { "the name before the first message",
          blockFromXml ("<Parameters><PARAM id='MODE' value='1.0'/><PresetName "
                        "theProperty='x'/><PresetMsg0 theProperty='[1]'/></Parameters>") },
        { "the name after the second message",
          blockFromXml ("<Parameters><PARAM id='MODE' value='1.0'/><PresetMsg0 theProperty='[1]'/><PresetMsg1 "
                        "theProperty='[2]'/><PresetName theProperty='x'/></Parameters>") },
    };

    for (const auto& c : cases)
    {
        Instance instance;
        // Whatever order the reopened project had, after a new three-message catch the save writes
        // the name straight after PresetMsg0.
        instance.restore (c.reopened);
        fill (instance.processor, { { 240, 5, 247 }, { 240, 6, 247 }, { 240, 7, 247 } });
        instance.processor.link.presetName.set ("New");

        EXPECT_EQ (xmlTextOf (instance.save()),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"MODE\" value=\"1.0\"/>"
                   "<PresetMsg0 theProperty=\"[240, 5, 247]\"/><PresetName theProperty=\"New\"/>"
                   "<PresetMsg1 theProperty=\"[240, 6, 247]\"/><PresetMsg2 theProperty=\"[240, 7, 247]\"/>"
                   "</Parameters>")
            << c.description;
    }
}

// Texts of a state, each mostly made of one thing that a damaged or hostile project could
// hold a great deal of.
std::string largeStateText (int shape, size_t size)
{
    // Each shape is about size bytes of one repeated piece; every shape keeps a PresetMsg0, so the
    // restore yields a non-empty dump, shape 1 leaves out the parameter, and any other shape gives
    // an empty text.
    const std::string head = "<Parameters><PARAM id='MODE' value='1.0'/><PresetMsg0 theProperty='[240, 247]'/>";

    switch (shape)
    {
    case 0:
        return head + "<PresetName theProperty='" + repeated ("Lead", size) + "'/></Parameters>";
    case 1:
        // One message of about size / 5 elements, each "127, ".
        return "<Parameters><PresetMsg0 theProperty='[240, " + repeated ("127, ", size) + "247]'/></Parameters>";
    case 2:
        return head + repeated ("<PresetMsg1 theProperty='[240, 247]'/>", size) + "</Parameters>";
    case 3:
        // Named and numeric references, each decoded while the name is read.
        return head + "<PresetName theProperty='" + repeated ("&amp;&#233;&lt;", size) + "'/></Parameters>";
    case 4:
        return head + "<Notes text='" + repeated ("abcdefgh", size) + "'/></Parameters>";
    default:
        return {};
    }
}

TEST (SavedState, ARestoreWorksInProportionToTheBlock)
{
    // Without a heap count the bounds below cannot be checked.
    if (! CallCounter::countsHeap)
        GTEST_SKIP() << "heap calls are counted over glibc only, without a sanitizer (whose runtime owns the heap functions)";

    // The heap a restore uses stands for the work it does: with a cost that grows
    // faster than the block, it would not stay within a fixed multiple of its size.
    const char* shapes[] { "long name", "long message", "many children", "many references", "long attribute value" };

    for (int shape = 0; shape < 5; ++shape)
    {
        const auto block = stateBlockFromText (largeStateText (shape, 64 * 1024));

        Instance instance;
        CallCounter counter;
        instance.restore (block);
        const auto counts = counter.stop();

        EXPECT_FALSE (instance.dump().empty()) << shapes[shape];
        // For a block of B bytes the restore must allocate under 32·B bytes in under B heap calls:
        // for a block of about 64 KiB, about 2 MiB and 65,536 calls.
        EXPECT_LT (counts.bytesAllocated, 32 * (long long) block.getSize()) << shapes[shape];
        EXPECT_LT (counts.heapCalls(), (long) block.getSize()) << shapes[shape];
    }
}

TEST (SavedState, AStateWithManyNamesOfItsOwnIsRefused)
{
    // Every distinct name enters the framework's global name pool, whose cost grows
    // with the square of their number. A state of ours uses a few hundred at most.
    const auto withUnknownNames = [] (int count)
    {
        std::string children;

        for (int i = 0; i < count; ++i)
            children += "<Child" + std::to_string (i) + " note" + std::to_string (i) + "='x'/>";

        return stateBlockFromText ("<Parameters><PARAM id='MODE' value='0.5'/><PresetMsg0 theProperty='[1]'/>"
                                   + children + "</Parameters>");
    };

    {
        Instance instance;
        instance.restore (withUnknownNames (20));
        EXPECT_EQ (instance.dump(), (std::vector<Bytes> { { 1 } }));
        // A few unknown children are read without harm and are kept and written back on save.
        EXPECT_TRUE (xmlTextOf (instance.save()).contains ("<Child19 note19=\"x\"/>"));
    }

    Instance instance;
    fill (instance.processor, axeFxDump());
    // The 5000-child state is refused as a whole: the dump and MODE stay as they were, 1.0 being
    // the default.
    instance.restore (withUnknownNames (5000));
    EXPECT_EQ (instance.dump(), axeFxDump());
    EXPECT_FLOAT_EQ (instance.mode(), 1.0f);
}
} // namespace

namespace
{
juce::String textOfRestoredName (const char* references)
{
    // The references go into the attribute raw, so the reader has to decode them.
    return juce::String ("<PresetMsg0 theProperty='[1]'/><PresetName theProperty='") + references + "'/>";
}

TEST (SavedState, CommentsInstructionsADoctypeAndLongReferencesAreReadAsTheFrameworkReadsThem)
{
    const auto body = "<PARAM id='MODE' value='0.5'/>" + textOfRestoredName ("Lead");

    struct Case
    {
        const char* description;
        juce::String text;
        juce::String name;
    };

    // 4294967362 is 2^32 + 66, and 66 is B; 12 digits is the longest decimal reference read here,
    // as a 13-digit one is refused in the next test.
    const Case cases[] {
        { "a comment before the root", "<!-- written by hand --><Parameters>" + body + "</Parameters>", "Lead" },
        { "comments between children, inside a start tag and empty",
          "<?xml version='1.0'?>\n<!-- a -->\n<Parameters><!-- b --><PARAM <!-- c --> id='MODE' value='0.5'/><!---->"
          "<PresetMsg0 theProperty <!-- d --> = <!-- e --> '[1]'/><PresetName theProperty='Lead'/>"
          "<!-- a -- b --></Parameters><!-- after -->",
          "Lead" },
        { "processing instructions anywhere the framework skips them",
          "<?xml version='1.0' encoding='UTF-8'?><?app data?><Parameters <?x?>><?y 1 > 2?>" + body + "</Parameters>",
          "Lead" },
        { "a DOCTYPE line", "<?xml version='1.0'?>\n<!DOCTYPE Parameters>\n<Parameters>" + body + "</Parameters>",
          "Lead" },
        { "a DOCTYPE with declarations, after a comment",
          "<!-- c --><!DOCTYPE Parameters [ <!ELEMENT Parameters ANY> <!ENTITY e \"x\"> ]><!-- d --><Parameters>" + body
              + "</Parameters>",
          "Lead" },
        { "decimal references of 9 to 12 digits",
          "<Parameters><PARAM id='MODE' value='0.5'/>"
              + textOfRestoredName ("&#000000065;&#0000000066;&#00000000067;&#000000000068;") + "</Parameters>",
          "ABCD" },
        { "a 12-digit reference beyond 32 bits keeps its low 32 bits",
          "<Parameters><PARAM id='MODE' value='0.5'/>" + textOfRestoredName ("A&#004294967362;") + "</Parameters>",
          "AB" },
        { "named references in any case and an upper-case hexadecimal one",
          "<Parameters><PARAM id='MODE' value='0.5'/>" + textOfRestoredName ("&AMP;&Lt;&#X41;") + "</Parameters>",
          "&<A" },
    };

    for (const auto& c : cases)
    {
        const auto block = stateBlockFromText (c.text.toStdString());
        // The same block goes through the framework's reader and readStateXml; the trees must
        // match in names, attributes and attribute order (the false argument), so these forms are
        // read exactly as the framework reads them.
        const auto framework = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (framework, nullptr) << c.description;
        const auto ours = readStateXml (block.getData(), (int) block.getSize());
        ASSERT_NE (ours, nullptr) << c.description;
        EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false))
            << c.description << ": " << ours->toString() << " vs " << framework->toString();

        Instance instance;
        fill (instance.processor, axeFxDump());
        // A full dump is replaced by the block's single message, with its name and MODE 0.5, and
        // nothing is kept as unreadable.
        instance.restore (block);

        EXPECT_EQ (instance.dump(), (std::vector<Bytes> { { 1 } })) << c.description;
        EXPECT_EQ (instance.processor.link.presetName.toString(), c.name) << c.description;
        EXPECT_FLOAT_EQ (instance.mode(), 0.5f) << c.description;
        EXPECT_FALSE (instance.processor.keepsUnreadableState()) << c.description;
    }
}

TEST (SavedState, WhatTheFrameworkWouldExpandOrGuessIsRefused)
{
    const auto head = juce::String ("<Parameters><PARAM id='MODE' value='0.5'/>");

    // Each text gives nullptr as a whole rather than a tree that differs from the framework's:
    // entity expansion, over-long references, unterminated constructs and misplaced DOCTYPEs are
    // all refused.
    const std::pair<const char*, juce::String> cases[] {
        { "an entity that a DOCTYPE declares is never expanded",
          "<!DOCTYPE Parameters [<!ENTITY e \"Lead\">]>" + head + textOfRestoredName ("&e;") + "</Parameters>" },
        { "a second DOCTYPE", "<!DOCTYPE a><!DOCTYPE b>" + head + "</Parameters>" },
        { "a DOCTYPE after the root", head + "<!DOCTYPE a></Parameters>" },
        { "a comment that never ends", head + "<!-- </Parameters>" },
        { "an instruction that never ends", "<?xml version='1.0'" + head + "</Parameters>" },
        { "a DOCTYPE that never ends", "<!DOCTYPE Parameters [<!ENTITY e 'x'>" + head + "</Parameters>" },
        { "a decimal reference of 13 digits", head + textOfRestoredName ("&#0000000000065;") + "</Parameters>" },
        { "a hexadecimal reference of 9 digits", head + textOfRestoredName ("&#x000000041;") + "</Parameters>" },
        { "a comment inside a closing tag", head + "</Parameters <!-- c -->>" },
    };

    for (const auto& [description, text] : cases)
    {
        const auto block = stateBlockFromText (text.toStdString());
        EXPECT_EQ (readStateXml (block.getData(), (int) block.getSize()), nullptr) << description;
    }
}

// What a project holds that this build cannot read, restored as the project opens.
std::vector<std::pair<const char*, juce::MemoryBlock>> unreadableBlocks()
{
    // A full 18-message save is the source of the damaged kinds: the cut keeps 3/5 of the block,
    // so the XML stops mid-document, and the damaged copy has its middle byte, inside the XML
    // text, set to 0xFF, a byte UTF-8 never uses.
    Instance writer;
    fill (writer.processor, axeFxDump());
    writer.processor.link.presetName.set ("Saved Lead");
    const auto whole = writer.save();

    auto damaged = whole;
    static_cast<char*> (damaged.getData())[damaged.getSize() / 2] = (char) 0xFF;

    return {
        { "cut short", juce::MemoryBlock (whole.getData(), whole.getSize() * 3 / 5) },
        { "a damaged byte", damaged },
        { "a root of a later version",
          stateBlockFromText ("<SnapwellState version='2'><Preset name='Later'>AAECAw==</Preset></SnapwellState>") },
        { "an entity a DOCTYPE declares",
          stateBlockFromText ("<!DOCTYPE Parameters [<!ENTITY e 'Lead'>]><Parameters><PARAM id='MODE' value='0.5'/>"
                              "<PresetMsg0 theProperty='[1]'/><PresetName theProperty='&e;'/></Parameters>") },
        { "not our wrapping at all", juce::MemoryBlock ("some other plug-in's bytes", 26) },
        { "a single byte", juce::MemoryBlock ("\x01", 1) },
    };
}

TEST (SavedState, AnUnreadableBlockRestoredIntoAnInstanceWithNoPresetIsSavedBackAsItCame)
{
    for (const auto& [description, block] : unreadableBlocks())
    {
        SCOPED_TRACE (description);
        // Each block must first be unreadable to readStateXml before its keeping is tested.
        ASSERT_EQ (readStateXml (block.getData(), (int) block.getSize()), nullptr);

        Instance opened;
        opened.restore (block);
        // A fresh instance with no preset keeps the block: empty dump, default MODE, and every
        // save returns the exact bytes it got.
        EXPECT_TRUE (opened.processor.keepsUnreadableState());
        EXPECT_TRUE (opened.dump().empty());
        EXPECT_FLOAT_EQ (opened.mode(), 1.0f);
        EXPECT_EQ (opened.save(), block);
        EXPECT_EQ (opened.save(), block) << "every save, not only the first";

        // Saved, closed and opened again: still the project's own bytes.
        Instance reopened;
        // A project saved from the kept block reopens to the same bytes and sends nothing to the
        // unit.
        reopened.restore (opened.save());
        EXPECT_EQ (reopened.save(), block);
        EXPECT_EQ (reopened.calls->total(), 0) << "nothing goes to the unit";

        // Release on load set meanwhile changes nothing a save writes.
        opened.processor.releaseOnLoad = true;
        EXPECT_EQ (opened.save(), block);
    }
}

TEST (SavedState, AKeptBlockGivesWayToAReadableRestoreOrANewPresetAndNothingElse)
{
    const auto blocks = unreadableBlocks();
    // blocks[0] is the cut-short block and blocks[2] the later-version root, two different
    // unreadable blocks.
    const auto& unreadable = blocks[0].second;
    const auto& otherUnreadable = blocks[2].second;

    Instance source;
    fill (source.processor, { { 240, 9, 247 } });
    source.processor.link.presetName.set ("Readable");
    const auto readable = source.save();

    // A later unreadable restore replaces the kept block: the instance still holds no preset.
    {
        Instance instance;
        instance.restore (unreadable);
        instance.restore (otherUnreadable);
        // The later unreadable block replaces the first, and a save returns it.
        EXPECT_EQ (instance.save(), otherUnreadable);

        // An empty block is no project: nothing changes.
        instance.processor.setStateInformation (nullptr, 0);
        // An empty MemoryBlock, like the null pointer before it, is ignored.
        instance.restore ({});
        EXPECT_EQ (instance.save(), otherUnreadable);
    }

    // A readable restore replaces it with what it brings.
    {
        Instance instance;
        instance.restore (unreadable);
        // A readable restore ends the keeping, and the save then returns exactly the readable
        // block.
        instance.restore (readable);
        EXPECT_FALSE (instance.processor.keepsUnreadableState());
        EXPECT_EQ (instance.save(), readable);
    }

    // An import (as a Catch does) gives the instance a preset of its own.
    {
        Instance instance;
        instance.restore (unreadable);
        // A one-message import with its own name replaces the kept block.
        instance.processor.link.importPreset ({ messageOf ({ 240, 3, 247 }) }, "Imported");
        EXPECT_FALSE (instance.processor.keepsUnreadableState());

        Instance reopened;
        reopened.restore (instance.save());
        EXPECT_EQ (reopened.dump(), (std::vector<Bytes> { { 240, 3, 247 } }));
        EXPECT_EQ (reopened.processor.getProgramName (0), "Imported");

        // It now holds a preset: an unreadable restore changes nothing.
        const auto before = instance.save();
        // Holding the imported preset, the instance refuses the unreadable block and saves as
        // before.
        instance.restore (unreadable);
        EXPECT_FALSE (instance.processor.keepsUnreadableState());
        EXPECT_EQ (instance.save(), before);
    }

    // Undoing the import brings the kept block back, byte for byte.
    {
        Instance instance;
        instance.restore (unreadable);
        instance.processor.link.importPreset ({ messageOf ({ 240, 3, 247 }) }, "Imported");
        ASSERT_FALSE (instance.processor.keepsUnreadableState());
        // undoLastPresetChange reports success and brings back the state before the import, kept
        // block included.
        ASSERT_TRUE (instance.processor.undoLastPresetChange());
        EXPECT_TRUE (instance.processor.keepsUnreadableState());
        EXPECT_EQ (instance.save(), unreadable);
    }

    // An empty block into a fresh instance keeps nothing.
    {
        Instance fresh, instance;
        // An empty block never becomes a kept block: this instance saves exactly as a fresh one
        // that was never restored.
        instance.restore ({});
        EXPECT_FALSE (instance.processor.keepsUnreadableState());
        EXPECT_EQ (instance.save(), fresh.save());
    }
}

TEST (SavedState, ProgramNameIsNeverBlank)
{
    // A host lists the one program by this name, and JUCE writes the LV2 bundle's preset
    // list from a fresh instance at build time.
    Instance instance;
    // A fresh instance with no name reports placeholderProgramName, whose trimmed text must not be
    // empty.
    EXPECT_EQ (instance.processor.getProgramName (0), BasaltProcessor::placeholderProgramName);
    EXPECT_TRUE (BasaltProcessor::placeholderProgramName.trim().isNotEmpty());

    // The name is saved as it is held: the placeholder never enters a project.
    fill (instance.processor, { { 240, 1, 247 } });
    // With messages but no name it still reports the placeholder, yet saves an empty PresetName.
    EXPECT_EQ (instance.processor.getProgramName (0), BasaltProcessor::placeholderProgramName);
    EXPECT_TRUE (xmlTextOf (instance.save()).contains ("<PresetName theProperty=\"\"/>"));

    instance.processor.link.presetName.set ("Caught");
    // Once a name is held, that name is reported instead of the placeholder.
    EXPECT_EQ (instance.processor.getProgramName (0), "Caught");
}
} // namespace
