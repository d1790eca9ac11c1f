#include "plugin/BasaltProcessor.h"

#include "plugin/DumpChildren.h"
#include "plugin/Parameters.h"
#include "plugin/StateReading.h"

// The saved state is the parameter tree in the framework's binary XML wrapping,
// with one "PresetMsgN" child per stored message and a "PresetName" child:
//
//   <Parameters><PARAM id="MODE" value="1.0"/>
//     <PresetMsg0 theProperty="[240, 0, 1, ...]"/><PresetName theProperty="..."/>
//     <PresetMsg1 .../>...</Parameters>
//
// Projects written by every earlier build must keep loading the same, so the
// names, the text form and the order of the children are fixed.
//
// A block this build cannot read (damaged, cut short, or written by a later version in
// a form this one does not know) never costs the project its preset: restored into an
// instance that holds none, as a project opens, it is kept and every save writes it back
// as it came, until a Catch, an import or a readable restore gives the instance a preset.

namespace
{
const juce::Identifier releaseOnLoadType { "ReleaseOnLoad" };
const juce::Identifier valueProperty { "theProperty" };

juce::String messageToText (const juce::MidiMessage& message)
{
    juce::Array<juce::var> bytes;

    for (int i = 0; i < message.getRawDataSize(); ++i)
        bytes.add ((int) message.getRawData()[i]);

    return juce::JSON::toString (bytes, true);
}
} // namespace

//==============================================================================
// Host's state thread.
void BasaltProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    {
        const juce::ScopedLock sl (keptStateLock);
        takeInCommits();

        // Every commit is taken in first: a Catch that has committed saves its own preset.
        if (hasKeptState.load() && link.storedMessages.size() == 0)
        {
            destData = keptState;
            return;
        }
    }

    auto state = parameters.copyState();
    const auto [messages, name] = link.getPreset();
    std::vector<juce::String> messageTexts;

    for (const auto& message : messages)
        messageTexts.push_back (messageToText (message));

    // The name is refreshed too, so the saved name always agrees with the program name.
    writeDumpChildren (state, messageTexts, name);

    // Written only while on, so that a project that never used it saves as before;
    // earlier builds carry the child along untouched.
    if (releaseOnLoad.load())
        state.getOrCreateChildWithName (releaseOnLoadType, nullptr).setProperty (valueProperty, 1, nullptr);
    else
        state.removeChild (state.getChildWithName (releaseOnLoadType), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BasaltProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);

    // The root's tag is compared without regard to case, as earlier builds did.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
    {
        // A block that is not one of our states changes nothing the instance holds: an
        // empty one is no project, and a host's stray restore must never wipe a preset.
        // Into an instance with no preset (a project opening) it is kept, byte for byte.
        if (data == nullptr || sizeInBytes <= 0 || link.storedMessages.size() != 0)
            return;

        // Copied before the lock is taken; whether the instance still holds no preset is
        // decided under it, so that a Catch committing meanwhile lets go of the block.
        juce::MemoryBlock block (data, (size_t) sizeInBytes);
        const juce::ScopedLock sl (keptStateLock);

        // A commit not taken in yet would otherwise let go of this newer block.
        takeInCommits();

        if (link.storedMessages.size() == 0)
        {
            keptState.swapWith (block);
            hasKeptState = true;
        }

        return;
    }

    const auto newState = juce::ValueTree::fromXml (*xml);
    const auto children = readDumpChildren (newState, PresetDump::capacity);
    std::vector<juce::MidiMessage> messages;

    // Reads as many messages as a save can write; a gap in the indices ends the reading.
    for (const auto& text : children.messageTexts)
        if (auto message = messageFromText (text))
            messages.push_back (std::move (*message));

    // A project without the child is one that never asked for it.
    const bool shouldRelease = (bool) newState.getChildWithName (releaseOnLoadType).getProperty (valueProperty, false);
    releaseOnLoad = shouldRelease;

    parameters.replaceState (newState);

    // A readable state replaces a kept one, in the same step as the preset it brings.
    const juce::ScopedLock sl (keptStateLock);
    takeInCommits();
    keptState.reset();
    hasKeptState = false;
    keptStateBeforeChange.reset();
    keptBeforeChange = false;
    link.restorePreset (messages, children.name, shouldRelease);
}
