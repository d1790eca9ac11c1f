// Save and restore of a caught preset, as a host does on every project save and load.

#include "plugin/BasaltProcessor.h"
#include "support/RecordingPorts.h"
#include "support/StateBlock.h"

#include <benchmark/benchmark.h>

namespace
{
// The parameter tree runs a timer, which needs a message manager on this thread.
void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

struct ProcessorWithPorts
{
    std::shared_ptr<RecordingPorts::Calls> calls = std::make_shared<RecordingPorts::Calls>();
    BasaltProcessor processor { std::make_unique<RecordingPorts> (calls) };
};

juce::MidiMessage unitMessage (juce::uint8 function, int payloadSize, juce::Random& random)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    const juce::uint8 header[] { 0xF0, 0x00, 0x01, 0x74, 0x10, function };
    out.write (header, sizeof (header));

    for (int i = 0; i < payloadSize; ++i)
        out.writeByte ((char) random.nextInt (128));

    juce::uint8 sum = 0;

    for (size_t i = 0; i < out.getDataSize(); ++i)
        sum ^= static_cast<const juce::uint8*> (out.getData())[i];

    out.writeByte ((char) (sum & 0x7F));
    out.writeByte ((char) 0xF7);
    return juce::MidiMessage (out.getData(), (int) out.getDataSize());
}

// Sizes as the unit sends them: a 13-byte 0x77 header, 3,082-byte 0x78 chunks, an
// 11-byte 0x79 footer (18 messages: 49,336 bytes, an Axe-Fx III preset).
std::vector<juce::MidiMessage> presetDump (int numMessages)
{
    juce::Random random (numMessages);
    std::vector<juce::MidiMessage> dump { unitMessage (0x77, 5, random) };

    while ((int) dump.size() < numMessages - 1)
        dump.push_back (unitMessage (0x78, 3074, random));

    dump.push_back (unitMessage (0x79, 3, random));
    return dump;
}

void holdDump (BasaltProcessor& processor, int numMessages)
{
    processor.link.storedMessages.replace (presetDump (numMessages));
    processor.link.presetName.set ("Clean  Lead");
}

void BM_SaveState (benchmark::State& state)
{
    initialiseJuce();
    ProcessorWithPorts p;
    holdDump (p.processor, (int) state.range (0));
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        block.reset();
        p.processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
    state.counters["stateBytes"] = (double) block.getSize();
}

void BM_RestoreState (benchmark::State& state)
{
    initialiseJuce();
    const auto numMessages = (int) state.range (0);
    juce::MemoryBlock block;

    {
        ProcessorWithPorts writer;
        holdDump (writer.processor, numMessages);
        writer.processor.getStateInformation (block);
    }

    ProcessorWithPorts p;

    for (auto _ : state)
        p.processor.setStateInformation (block.getData(), (int) block.getSize());

    // A restore that silently dropped the dump would make the figure meaningless.
    if (p.processor.link.storedMessages.size() != numMessages)
        state.SkipWithError ("the restore did not bring the dump back");

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
    state.counters["stateBytes"] = (double) block.getSize();
}

//==============================================================================
// Restores of large blocks of several shapes, to show that the cost of a restore grows
// with the size of the block and no faster: compare the time per byte at 1, 4 and 16 MB.
enum class Shape
{
    longName,           // one preset name of the whole size
    longMessage,        // one stored message of the whole size
    manyChildren,       // many copies of one small child, beyond the dump (a save drops them)
    manyNames,          // many children, each with a name of its own
    manyEntities,       // a name written entirely as character references
    longAttributeValue, // one attribute of an unknown child holding the whole size
    manyComments,       // comments and processing instructions between the children
    longDoctype         // a DOCTYPE of many declarations before the root
};

std::string repeatToSize (const std::string& unit, size_t size)
{
    std::string text;
    text.reserve (size + unit.size());

    while (text.size() < size)
        text += unit;

    return text;
}

std::string stateText (Shape shape, size_t size)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"MODE\" value=\"1.0\"/>"
                             "<PresetMsg0 theProperty=\"[240, 0, 1, 116, 16, 119, 247]\"/>";
    const std::string tail = "</Parameters>";

    switch (shape)
    {
    case Shape::longName:
        return head + "<PresetName theProperty=\"" + repeatToSize ("Lead", size) + "\"/>" + tail;
    case Shape::longMessage:
        return "<Parameters><PresetMsg0 theProperty=\"[240, " + repeatToSize ("127, ", size) + "247]\"/>" + tail;
    case Shape::manyChildren:
        return head + repeatToSize ("<PresetMsg150 theProperty=\"[240, 247]\"/>", size) + tail;
    case Shape::manyNames:
    {
        std::string children;
        children.reserve (size + 64);

        for (int i = 0; children.size() < size; ++i)
            children += "<Child" + std::to_string (i) + "/>";

        return head + children + tail;
    }
    case Shape::manyEntities:
        return head + "<PresetName theProperty=\"" + repeatToSize ("&amp;&#233;&lt;", size) + "\"/>" + tail;
    case Shape::longAttributeValue:
        return head + "<Notes text=\"" + repeatToSize ("abcdefgh", size) + "\"/>" + tail;
    case Shape::manyComments:
        return head + repeatToSize ("<!-- a note --><?app x?>", size) + tail;
    case Shape::longDoctype:
        return head.substr (0, 38) + "<!DOCTYPE Parameters [" + repeatToSize ("<!ENTITY e \"<x>\">", size) + "]>"
               + head.substr (38) + tail;
    }

    return {};
}

void BM_RestoreLargeState (benchmark::State& state)
{
    initialiseJuce();
    const auto block = stateBlockFromText (stateText ((Shape) state.range (0), (size_t) state.range (1)));
    ProcessorWithPorts p;

    for (auto _ : state)
        p.processor.setStateInformation (block.getData(), (int) block.getSize());

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
    state.counters["messages"] = p.processor.link.storedMessages.size();
}

// The save that follows such a restore, as a host saves the project it just opened.
void BM_SaveAfterLargeRestore (benchmark::State& state)
{
    initialiseJuce();
    const auto block = stateBlockFromText (stateText ((Shape) state.range (0), (size_t) state.range (1)));
    ProcessorWithPorts p;
    p.processor.setStateInformation (block.getData(), (int) block.getSize());
    juce::MemoryBlock saved;

    for (auto _ : state)
    {
        saved.reset();
        p.processor.getStateInformation (saved);
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
    state.counters["savedBytes"] = (double) saved.getSize();
}

//==============================================================================
// A project this build cannot read (here: cut short), opened into an instance that holds
// no preset, is kept and saved back as it came: both cost the copy of the block, and
// grow with its size and no faster (compare the time per byte at 1 and 16 MB).
juce::MemoryBlock unreadableBlock (size_t size)
{
    auto block = stateBlockFromText (stateText (Shape::longAttributeValue, size));
    block.setSize (block.getSize() - 32); // the closing tags are gone
    return block;
}

void BM_RestoreKeptUnreadableState (benchmark::State& state)
{
    initialiseJuce();
    const auto block = unreadableBlock ((size_t) state.range (0));
    ProcessorWithPorts p;

    for (auto _ : state)
        p.processor.setStateInformation (block.getData(), (int) block.getSize());

    if (! p.processor.keepsUnreadableState())
        state.SkipWithError ("the block was not kept");

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

void BM_SaveKeptUnreadableState (benchmark::State& state)
{
    initialiseJuce();
    const auto block = unreadableBlock ((size_t) state.range (0));
    ProcessorWithPorts p;
    p.processor.setStateInformation (block.getData(), (int) block.getSize());
    juce::MemoryBlock saved;

    for (auto _ : state)
    {
        saved.reset();
        p.processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }

    if (saved != block)
        state.SkipWithError ("the save is not the kept block");

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

void largeStateArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "shape", "bytes" });

    for (int shape = 0; shape <= (int) Shape::longDoctype; ++shape)
        for (int megabytes : { 1, 4, 16 })
            b->Args ({ shape, megabytes << 20 });
}
} // namespace

BENCHMARK (BM_SaveState)->Arg (18)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RestoreState)->Arg (18)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RestoreLargeState)->Apply (largeStateArguments)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveAfterLargeRestore)->Apply (largeStateArguments)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RestoreKeptUnreadableState)->Arg (1 << 20)->Arg (16 << 20)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveKeptUnreadableState)->Arg (1 << 20)->Arg (16 << 20)->Unit (benchmark::kMillisecond);
