/*
 * Reads and rewrites the children of the saved tree that hold the preset dump. messageIndexOf
 * turns a child's type into a message index, or marks it as no message. readDumpChildren puts the
 * first child of each canonical index into a slot and reads the texts up to the first empty slot.
 * writeDumpChildren sorts the children into messages, the name child and all others, then rebuilds
 * the tree with the dump where the first message or the name stood, keeping the others in order.
 */
#include "plugin/DumpChildren.h"

namespace
{
const juce::Identifier presetNameType { "PresetName" };
const juce::Identifier valueProperty { "theProperty" };
constexpr std::string_view messagePrefix { "PresetMsg" };

struct MessageIndex
{
    bool isMessage = false;   // "PresetMsg" and digits only
    bool isCanonical = false; // as a save writes it: no leading zero
    juce::int64 value = 0;    // saturates
};

// "PresetMsg" with no digits, or with any non-digit after it, gives the empty result, so such a
// child is no message. "PresetMsg07" is a message with value 7 that is not canonical.
MessageIndex messageIndexOf (const juce::Identifier& type)
{
    const std::string_view name (type.getCharPointer().getAddress());

    if (name.size() <= messagePrefix.size() || name.substr (0, messagePrefix.size()) != messagePrefix)
        return {};

    MessageIndex index;
    const auto digits = name.substr (messagePrefix.size());

    for (auto c : digits)
    {
        if (c < '0' || c > '9')
            return {};

        // Capping at the int maximum keeps value * 10 + 9 well inside int64, however many digits
        // follow.
        index.value = std::min<juce::int64> (index.value * 10 + (c - '0'), std::numeric_limits<int>::max());
    }

    index.isMessage = true;
    // A lone "0" is canonical; "00" or "01" is not.
    index.isCanonical = digits.size() == 1 || digits[0] != '0';
    return index;
}

juce::Identifier messageType (int index)
{
    return juce::String (messagePrefix.data()) + juce::String (index);
}
} // namespace

DumpChildren readDumpChildren (const juce::ValueTree& state, int maxMessages)
{
    // One slot per index below maxMessages; a child whose index is out of range or not canonical
    // never fills one.
    std::vector<juce::ValueTree> messages ((size_t) maxMessages);
    DumpChildren result;

    for (const auto& child : state)
    {
        const auto type = child.getType();

        if (type == presetNameType)
        {
            if (! result.name)
                result.name = child.getProperty (valueProperty).toString();

            continue;
        }

        const auto index = messageIndexOf (type);

        // An earlier child of the same index keeps its slot, as a look-up by name would find it.
        if (index.isCanonical && index.value < maxMessages && ! messages[(size_t) index.value].isValid())
            messages[(size_t) index.value] = child;
    }

    for (const auto& message : messages)
    {
        // Children 0, 1 and 3 give two texts: the empty slot 2 ends the reading.
        if (! message.isValid())
            break;

        result.messageTexts.push_back (message.getProperty (valueProperty).toString());
    }

    return result;
}

void writeDumpChildren (juce::ValueTree& state, const std::vector<juce::String>& messageTexts, const juce::String& name)
{
    const auto count = (int) messageTexts.size();
    std::vector<juce::ValueTree> others, messages ((size_t) count);
    juce::ValueTree nameChild;
    std::optional<size_t> placeOfDump; // among the others: where the first message or the name stood

    for (const auto& child : state)
    {
        const auto type = child.getType();
        const auto index = messageIndexOf (type);

        // Any message form at or above the live count goes, canonical or not; below it, a
        // duplicate or a leading-zero form falls through and stays among the others.
        if (index.isMessage && index.value >= count)
            continue; // stale

        if (index.isCanonical && ! messages[(size_t) index.value].isValid())
        {
            messages[(size_t) index.value] = child;

            // The dump's place is that of PresetMsg0 or the first name child, whichever comes
            // first.
            if (index.value == 0 && ! placeOfDump)
                placeOfDump = others.size();

            continue;
        }

        if (type == presetNameType && ! nameChild.isValid())
        {
            nameChild = child;

            // With no messages the name child stays among the others, in its place, and is only
            // refreshed.
            if (count > 0)
            {
                if (! placeOfDump)
                    placeOfDump = others.size();

                continue;
            }
        }

        others.push_back (child);
    }

    if (nameChild.isValid())
        nameChild.setProperty (valueProperty, name, nullptr);

    state.removeAllChildren (nullptr);

    if (count == 0)
    {
        for (const auto& child : others)
            state.appendChild (child, nullptr);

        return;
    }

    if (! nameChild.isValid())
        nameChild = juce::ValueTree (presetNameType, { { valueProperty, name } });

    // With neither PresetMsg0 nor a name child in the tree, the dump goes after every other child.
    const auto place = placeOfDump.value_or (others.size());

    for (size_t i = 0; i < place; ++i)
        state.appendChild (others[i], nullptr);

    for (int k = 0; k < count; ++k)
    {
        auto& message = messages[(size_t) k];

        // An index the tree lacked gets a new child of its canonical name.
        if (! message.isValid())
            message = juce::ValueTree (messageType (k));

        message.setProperty (valueProperty, messageTexts[(size_t) k], nullptr);
        state.appendChild (message, nullptr);

        if (k == 0)
            state.appendChild (nameChild, nullptr);
    }

    for (size_t i = place; i < others.size(); ++i)
        state.appendChild (others[i], nullptr);
}
