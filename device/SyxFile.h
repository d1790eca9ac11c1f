#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The .syx file: the messages of a preset one after another, F0 to F7 each and
    nothing else, as librarians and the unit's own editor write them.

    Reading checks everything before anything is used: a file that passes holds
    exactly one whole preset of the unit maker's, which Release can send as it is.
*/
namespace SyxFile
{
/** Far beyond any real preset (about 49 KB), so a stray big file is refused unread. */
constexpr size_t maxBytes = 1 << 20;

/** The dump as file bytes, in order. */
juce::MemoryBlock write (const std::vector<juce::MidiMessage>& messages);

struct ReadResult
{
    std::vector<juce::MidiMessage> messages;
    juce::String error; // a few words for the panel; empty when the file is good

    bool wasOk() const noexcept { return error.isEmpty(); }
};

/** Whole SysEx messages only, F0 to F7, at most as many as a dump holds, within
    maxBytes, which together make one whole preset of one model (see WholeDump). */
ReadResult read (const void* data, size_t numBytes);

/** A file name for the preset: characters that file systems refuse become '_'. */
juce::String fileNameFor (const juce::String& presetName);
} // namespace SyxFile
