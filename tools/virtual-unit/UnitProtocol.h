#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <chrono>
#include <functional>
#include <vector>

/** What an Axe-Fx III or FM9 says back, and what it keeps, as far as the plug-in
    relies on one: the one copy of the unit's behaviour, shared by the simulated unit
    of the tests and the virtual unit program. It knows no ports and no threads;
    its owner hands it each message heard, under a lock of its own, and sends the
    answer it gets back.

    The unit only answers requests that carry its own model byte and a correct
    checksum:
    - a name query gets a 42-byte reply with the current name field;
    - a preset request gets the current preset in the real units' sizes: a 13-byte
      0x77 header, 3,082-byte 0x78 chunks, an 11-byte 0x79 footer; 18 messages and
      49,336 bytes (Axe-Fx III) or 10 and 24,680 (FM9);
    - every preset message sent to it is acknowledged (F0 00 01 74 mm 64, the
      function answered, a result code, checksum, F7) and kept; a complete
      0x77..0x79 run becomes the current preset.
    With strays on it also sends what a real unit sends unasked (tempo and tuner
    data with its real-time option on, other traffic on a shared bus), between the
    messages of its answers.
*/
class UnitProtocol
{
public:
    enum class Model
    {
        axeFxIII,
        fm9
    };

    using Bytes = std::vector<juce::uint8>;
    using NameField = std::array<juce::uint8, 32>;

    explicit UnitProtocol (Model model);

    //==============================================================================
    struct Outgoing
    {
        juce::MidiMessage message;
        bool stray = false; // sent unasked, not part of the answer
    };

    /** Takes in one message the unit hears; returns what it sends back, in order
        (empty when it says nothing). */
    std::vector<Outgoing> hear (const juce::MidiMessage& message);

    /** True once a vanishing unit has gone (see setVanishAfterPresetMessages). */
    bool hasVanished() const noexcept { return vanished; }

    //==============================================================================
    Model getModel() const noexcept { return model; }
    juce::uint8 getModelByte() const noexcept { return modelByteOf (model); }
    int getMessagesPerPreset() const noexcept { return messagesPerPreset (model); }

    /** Selects a preset: its messages are generated from the number and the name. */
    void loadPreset (int number, const juce::String& name);

    /** Replaces the name field that name replies carry (32 raw bytes). */
    void setNameField (const NameField& field) { nameField = field; }

    const std::vector<juce::MidiMessage>& getPresetMessages() const noexcept { return currentPreset; }

    /** The name the current preset's first chunk carries, trailing spaces trimmed. */
    juce::String getPresetName() const;

    int getPresetNumber() const noexcept { return presetNumber; }

    //==============================================================================
    // Faults.

    /** Answers nothing, acknowledges nothing, keeps nothing. */
    void setSilent (bool shouldBeSilent) { silent = shouldBeSilent; }

    /** Every answer should leave this long after the request arrived; the owner waits. */
    void setReplyDelay (std::chrono::milliseconds delay) { replyDelay = delay; }
    std::chrono::milliseconds getReplyDelay() const noexcept { return replyDelay; }

    /** Preset dumps stop short of their closing 11-byte 0x79. */
    void setDropLastPresetMessage (bool shouldDrop) { dropLast = shouldDrop; }

    /** Only this many more name queries are answered; -1: all. */
    void setNameRepliesLeft (int count) { nameRepliesLeft = count; }

    /** Preset dumps stop after this many messages; -1 sends them whole. */
    void setDumpCut (int messagesSent) { dumpCut = messagesSent; }

    /** What the way from the unit does to one message of a dump: a USB packet lost
        (drop), a byte hit (damage), a piece of the middle lost (shorten). */
    enum class DumpFault
    {
        none,
        drop,
        damage,
        shorten
    };

    /** The next `dumps` dumps (-1: all) suffer the fault at this message (0 = the 0x77). */
    void setDumpFault (DumpFault fault, int messageIndex, int dumps = -1);

    /** After this many more preset messages reach it, the unit is gone: it hears and
        answers nothing more. -1: never. */
    void setVanishAfterPresetMessages (int count) { vanishCountdown = count; }

    /** Decides, by position in the preset being received (0 = the 0x77), whether a
        message is acknowledged. Default: all. */
    void setAcknowledgement (std::function<bool (int indexInPreset)> shouldAcknowledge);

    /** Puts unrelated traffic (real-time tempo and tuner data among it) before,
        between and after real answers. */
    void setStrays (bool shouldSendStrays) { strays = shouldSendStrays; }

    /** The unrelated traffic setStrays sends: other makers' SysEx, short messages,
        channel messages, real-time bytes, 0x0D messages of the wrong length. */
    std::vector<juce::MidiMessage> getStrayMessages() const;

    //==============================================================================
    static juce::uint8 modelByteOf (Model model) noexcept;
    static int messagesPerPreset (Model model) noexcept;

    /** The messages a unit of this model sends for the given preset; the same
        number and name always give the same bytes. */
    static std::vector<juce::MidiMessage> makePreset (Model model, int number, const juce::String& name);

    /** A name field as the unit fills it: the name's 7-bit text, space-padded. */
    static NameField makeNameField (const juce::String& name);

    /** The 42-byte answer to a name query. */
    static juce::MidiMessage makeNameReply (Model model, int number, const NameField& field);

    /** The raw bytes of a message, for byte-for-byte comparisons. */
    static Bytes bytesOf (const juce::MidiMessage& message);

    static juce::MidiMessage messageOf (const Bytes& bytes);

    /** XOR of every byte from F0 up to the checksum, masked to 7 bits. */
    static juce::uint8 checksumOf (const Bytes& bytesBeforeChecksum);

    /** A short description of a message, for people watching the traffic. */
    static juce::String describe (const juce::MidiMessage& message);

private:
    std::vector<Outgoing> answer (const std::vector<juce::MidiMessage>& messages);
    void takePreset (std::vector<juce::MidiMessage> preset);

    const Model model;
    std::vector<juce::MidiMessage> currentPreset, incomingPreset;
    NameField nameField {};
    int presetNumber = 0;
    bool silent = false, dropLast = false, strays = false, vanished = false;
    int dumpCut = -1, vanishCountdown = -1, strayCursor = 0, nameRepliesLeft = -1;
    DumpFault dumpFault = DumpFault::none;
    int dumpFaultIndex = 0, dumpFaultsLeft = 0;

    void applyDumpFault (std::vector<juce::MidiMessage>& preset);
    std::chrono::milliseconds replyDelay { 0 };
    std::function<bool (int)> acknowledge;
};
