// Feeds arbitrary blocks to the state restore, as a damaged or hostile project would.
// After each block the processor must still hold a sane preset and save it in a form
// that a new instance restores to the same preset and the same bytes, and a good state
// must still restore exactly. The reader of our subset of XML must agree with the
// framework's reader on every text it accepts (comments, processing instructions and a
// DOCTYPE among them). A block the restore refuses changes nothing in an instance that
// holds a preset, and comes back byte for byte from the next save of one that holds none.

#include "plugin/BasaltProcessor.h"
#include "plugin/StateReading.h"
#include "support/FailOnJuceAssertion.h"
#include "support/RecordingPorts.h"
#include "support/StateBlock.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
// One processor for the whole run, as a host keeps one instance across many restores.
struct FuzzHost
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::shared_ptr<RecordingPorts::Calls> calls = std::make_shared<RecordingPorts::Calls>();
    BasaltProcessor processor { std::make_unique<RecordingPorts> (calls) };
    juce::MemoryBlock knownGood; // written by the processor itself
    int knownGoodMessages = 0;
    juce::uint64 runs = 0;
};

FuzzHost& host()
{
    static FuzzHost h;
    return h;
}

[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "StateFuzz: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

juce::MemoryBlock save (BasaltProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

float modeOf (BasaltProcessor& processor)
{
    return processor.parameters.getRawParameterValue ("MODE")->load();
}

std::unique_ptr<BasaltProcessor> newInstance()
{
    return std::make_unique<BasaltProcessor> (
        std::make_unique<RecordingPorts> (std::make_shared<RecordingPorts::Calls>()));
}

// The framework's reader recurses and can be slow on texts outside our subset; it sees
// only texts that ours accepted, and only small ones.
constexpr size_t maxSizeToCompareReaders = 64 * 1024;

void checkReadersAgree (const uint8_t* data, size_t size, const juce::XmlElement* ours)
{
    if (size > maxSizeToCompareReaders || ours == nullptr)
        return;

    const auto framework = juce::AudioProcessor::getXmlFromBinary (data, (int) size);

    if (framework == nullptr)
        fail ("our reader accepts a text the framework refuses:", ours->toString());

    if (! ours->isEquivalentTo (framework.get(), false))
        fail ("the readers disagree:", ours->toString() + " vs " + framework->toString());
}

// The same text with what the framework's reader skips put in: a comment, an instruction
// and a DOCTYPE before it, and comments and instructions inside every empty element's
// tag. Both readers see the same text, so wherever ours takes it they must agree.
void checkReadersAgreeWithSkippedPartsPutIn (const uint8_t* data, size_t size)
{
    if (size <= 8 || size > maxSizeToCompareReaders || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return;

    const auto declared = (int) juce::ByteOrder::littleEndianInt (data + 4);
    const auto textLength = juce::jmin (declared, (int) size - 8);

    if (textLength <= 0)
        return;

    std::string text ("<!-- put in --><?put in?><!DOCTYPE Parameters [<!ENTITY e \"x\">]>");
    const std::string_view original (reinterpret_cast<const char*> (data) + 8, (size_t) textLength);

    for (size_t i = 0; i < original.size(); ++i)
    {
        if (original.compare (i, 2, "/>") == 0)
            text += " <!-- c --> <?p?>";

        text += original[i];
    }

    const auto variant = stateBlockFromText (text);
    const auto* bytes = static_cast<const uint8_t*> (variant.getData());
    checkReadersAgree (bytes, variant.getSize(), readStateXml (bytes, (int) variant.getSize()).get());
}

// What the restore refuses: no state of ours (the root's tag compared without regard to case).
bool isRefused (const juce::XmlElement* xml)
{
    return xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Parameters");
}

bool sameBytes (const juce::MemoryBlock& block, const uint8_t* data, size_t size)
{
    return block.getSize() == size && (size == 0 || std::memcmp (block.getData(), data, size) == 0);
}

// A project this build cannot read, opened into a fresh instance: every save writes it back.
void checkARefusedBlockIsKept (const uint8_t* data, size_t size)
{
    const auto opened = newInstance();
    const auto fresh = save (*opened);
    opened->setStateInformation (data, (int) size);

    if (size == 0)
    {
        if (opened->keepsUnreadableState() || save (*opened) != fresh)
            fail ("an empty block changed a fresh instance");

        return;
    }

    if (! opened->keepsUnreadableState() || ! sameBytes (save (*opened), data, size))
        fail ("a refused block does not come back from a fresh instance's save");

    const auto reopened = newInstance();
    const auto saved = save (*opened);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());

    if (! sameBytes (save (*reopened), data, size) || ! sameBytes (save (*opened), data, size))
        fail ("a kept block changes across saves and reopenings");
}

std::vector<std::vector<juce::uint8>> dumpBytes (const BasaltProcessor& processor)
{
    std::vector<std::vector<juce::uint8>> result;

    for (const auto& m : processor.link.storedMessages.getMessages())
        result.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());

    return result;
}

juce::MidiMessage sysEx (std::initializer_list<int> bytes)
{
    juce::MemoryBlock data;

    for (auto b : bytes)
        data.append (&b, 1);

    return juce::MidiMessage (data.getData(), (int) data.getSize());
}

void checkInvariants (BasaltProcessor& processor)
{
    const auto count = processor.link.storedMessages.size();

    if (count < 0 || count > PresetDump::capacity)
        fail ("dump size out of range:", juce::String (count));

    if ((int) processor.link.storedMessages.getMessages().size() != count)
        fail ("dump copy disagrees with its count");

    const auto bytes = processor.link.presetName.getBytes();
    const auto length = std::strlen (bytes.data());

    if (length > PresetName::maxBytes)
        fail ("name longer than 31 bytes");

    if (! juce::CharPointer_UTF8::isValidString (bytes.data(), (int) length))
        fail ("name is not valid UTF-8");
}
} // namespace

namespace
{
void restoreKnownGoodNowAndThen (FuzzHost& h);
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FailOnJuceAssertion::install (FailOnJuceAssertion::abortWithReport);
    auto& h = host();

    // A known state: a short dump, a name and a non-default parameter.
    h.processor.link.storedMessages.replace (
        { sysEx ({ 0xF0, 0x00, 0x01, 0x74, 0x10, 0x77, 0x01, 0x02, 0x03, 0x62, 0xF7 }),
          sysEx ({ 0xF0, 0x00, 0x01, 0x74, 0x10, 0x78, 0x7F, 0x00, 0x40, 0x3D, 0xF7 }),
          sysEx ({ 0xF0, 0x00, 0x01, 0x74, 0x10, 0x79, 0x11, 0x22, 0x5E, 0xF7 }) });
    h.processor.link.presetName.set ("Known Good");

    if (auto* mode = h.processor.parameters.getParameter ("MODE"))
        mode->setValueNotifyingHost (0.25f);

    h.knownGood = save (h.processor);
    h.knownGoodMessages = h.processor.link.storedMessages.size();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& h = host();
    auto& processor = h.processor;

    const bool refused = [&]
    {
        const auto ours = readStateXml (data, (int) size);
        checkReadersAgree (data, size, ours.get());
        return isRefused (ours.get());
    }();

    checkReadersAgreeWithSkippedPartsPutIn (data, size);

    // A refused block must leave this save as it is (a readable one's save is checked below).
    const bool heldPreset = processor.link.storedMessages.size() > 0;
    const auto savedBefore = refused && (heldPreset || size == 0) ? save (processor) : juce::MemoryBlock();

    processor.setStateInformation (data, (int) size);
    checkInvariants (processor);

    if (refused)
    {
        checkARefusedBlockIsKept (data, size);

        // A host's stray restore never wipes a preset; one that is no project changes nothing.
        if (heldPreset || size == 0)
        {
            if (save (processor) != savedBefore)
                fail ("a refused block changed an instance's save");
        }
        else if (! processor.keepsUnreadableState() || ! sameBytes (save (processor), data, size))
        {
            fail ("a refused block restored into an instance with no preset is not kept");
        }
    }
    else if (processor.keepsUnreadableState())
    {
        fail ("a readable restore left a kept block in place");
    }

    // What a kept block saves is the block itself, which is refused again: the checks of a
    // readable save below do not apply until something readable comes.
    if (processor.keepsUnreadableState())
    {
        restoreKnownGoodNowAndThen (h);
        return 0;
    }

    // Whatever a restore leaves must save in a form that a new instance takes whole: a
    // save that a new instance refused would leave it with nothing, which re-restoring
    // into this same instance would hide.
    const auto saved = save (processor);
    const auto savedXml = readStateXml (saved.getData(), (int) saved.getSize());

    if (savedXml == nullptr)
        fail ("a save is refused by the restore");

    const auto reopened = newInstance();
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    checkInvariants (*reopened);

    // The name travels with a dump, or in a tree that already held it; otherwise a new
    // instance keeps its own empty name.
    const bool saveCarriesName = savedXml->getChildByName ("PresetName") != nullptr;

    if (dumpBytes (*reopened) != dumpBytes (processor)
        || (saveCarriesName && reopened->link.presetName.getBytes() != processor.link.presetName.getBytes())
        || modeOf (*reopened) != modeOf (processor))
        fail ("a new instance restores another preset from the save");

    // The framework rewrites a parameter's text in the tree only when the parameter's
    // value changes, which depends on the value before: a text out of range ("7.5") is
    // saved as it was by one instance and as the value it gave (1.0) by another. So the
    // bytes are compared from the new instance's save on, which every further new
    // instance must restore to exactly.
    const auto resaved = save (*reopened);
    const auto reopenedAgain = newInstance();
    reopenedAgain->setStateInformation (resaved.getData(), (int) resaved.getSize());

    if (save (*reopenedAgain) != resaved)
        fail ("a new instance saves other bytes than it restored:",
              textOf (resaved) + "\n  vs " + textOf (save (*reopenedAgain)));

    restoreKnownGoodNowAndThen (h);
    return 0;
}

namespace
{
// Every few inputs (and on the first, so a single saved input reproduces): a good state
// still restores exactly, whatever came before it.
void restoreKnownGoodNowAndThen (FuzzHost& h)
{
    auto& processor = h.processor;

    if (h.runs++ % 8 == 0)
    {
        processor.setStateInformation (h.knownGood.getData(), (int) h.knownGood.getSize());

        if (processor.link.storedMessages.size() != h.knownGoodMessages)
            fail ("known state restored the wrong number of messages");

        if (processor.link.presetName.toString() != "Known Good")
            fail ("known state restored the wrong name:", processor.link.presetName.toString());

        if (save (processor) != h.knownGood)
            fail ("known state does not save back byte for byte");

        if (processor.keepsUnreadableState())
            fail ("a known state left a kept block in place");
    }
}
} // namespace
