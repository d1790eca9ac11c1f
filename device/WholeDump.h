#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

/** The one test a preset dump passes before it is kept or sent: a Catch's capture,
    a stored preset before Release, a .syx file before import.

    A transport that loses or damages one message (a USB hiccup, a busy driver, a
    cable pulled and put back) still delivers a run from a header to a footer; such
    a run must never become the project's preset, nor go back to the unit. So a
    dump is whole only by every measure its messages give: the maker's ID and one
    known model byte in each, each message's length and checksum, the order header,
    chunks, footer, and as many messages as that model sends.
*/
namespace WholeDump
{
constexpr int headerLength = 13;
constexpr int chunkLength = 3082;
constexpr int footerLength = 11;

enum class Fault
{
    none,
    empty,
    notAUnitPreset,  // not the maker's SysEx, or a model byte no unit has
    otherModel,      // a message for another model than the unit asked, or than the header's
    outOfOrder,      // not header, chunks, footer
    damaged,         // a message of the wrong length, with stray bytes, or a wrong checksum
    missingMessages, // well formed, but fewer messages than the model sends
    unexpectedCount  // well formed, but more messages than the model sends
};

struct Verdict
{
    Fault fault = Fault::none;
    int received = 0; // messages given
    int expected = 0; // messages a preset of the dump's model has; 0 when the model is unknown
    int at = -1;      // index of the first message at fault, when one is
    bool modelAsked = false;

    bool isWhole() const noexcept { return fault == Fault::none; }
};

/** Tests the messages as one preset. The model is the unit's that was asked (a
    Catch); without it the header's own model byte is the measure (a stored or a
    file's preset). */
Verdict check (const std::vector<juce::MidiMessage>& messages, std::optional<juce::uint8> model = std::nullopt);

/** A few plain words on what is wrong, lower case, no full stop
    ("the preset is incomplete (4 of 18 messages)"); empty for a whole dump. */
juce::String describe (const Verdict& verdict);
} // namespace WholeDump
