#pragma once

#include "device/MidiPorts.h"

#include "UnitProtocol.h"
#include "WaitUntil.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** An Axe-Fx III or FM9 on the end of a USB cable, as far as the plug-in relies
    on one and no further.

    The unit lives in a shared object; makePorts() hands out a thin MidiPorts front
    that a processor can own, so a test can still look at the unit while the
    processor runs and after it is gone.

    Messages reach the unit through an output opened on a port that reaches it;
    the unit answers on its own thread (as the framework's MIDI input thread
    would), through its reply input, to the callbacks registered for that input
    while it is enabled. Delivery holds a lock that removeInputCallback also takes,
    so once a removal returns the callback is neither running nor called again.

    What the unit answers, keeps and gets wrong is UnitProtocol's business (the
    same code the virtual unit program runs); this class is the wiring around it.

    Everything sent to it is recorded, and so is every port event, in order.
*/
class SimulatedUnit : public std::enable_shared_from_this<SimulatedUnit>
{
public:
    using Model = UnitProtocol::Model;
    using Bytes = UnitProtocol::Bytes;
    using Clock = std::chrono::steady_clock;
    using NameField = UnitProtocol::NameField;

    static std::shared_ptr<SimulatedUnit> create (Model model = Model::axeFxIII);

    /** An Axe-Fx III with its usual "MIDI Out" and "MIDI In" ports, holding this preset. */
    static std::shared_ptr<SimulatedUnit> createAxeFxIIIHolding (int presetNumber, const juce::String& presetName);

    ~SimulatedUnit();

    //==============================================================================
    // Ports. Set them up before the processor searches.

    /** An output (plug-in to unit); returns its identifier. One that does not reach
        the unit only records what is sent on it. */
    juce::String addOutput (const juce::String& name, bool opens = true, bool reachesUnit = true);

    /** An input (unit to plug-in); returns its identifier. The first one that
        comes from the unit becomes the one the unit answers on. */
    juce::String addInput (const juce::String& name, bool fromUnit = true);

    /** Makes the unit answer on this input instead. */
    void setReplyInput (const juce::String& identifier);

    /** A MidiPorts front for a processor to own; it keeps the unit alive. */
    std::unique_ptr<MidiPorts> makePorts();

    //==============================================================================
    // What the unit holds.

    Model getModel() const noexcept { return protocol.getModel(); }
    juce::uint8 getModelByte() const noexcept;
    int getMessagesPerPreset() const noexcept;

    /** Selects a preset: its messages are generated from the number and the name. */
    void loadPreset (int number, const juce::String& name);

    /** Replaces the name field that name replies carry (32 raw bytes). */
    void setNameField (const NameField& field);

    std::vector<juce::MidiMessage> getPresetMessages() const;

    /** The name the current preset's header carries, trailing spaces trimmed. */
    juce::String getPresetName() const;

    /** The messages a unit of this model sends for the given preset; the same
        number and name always give the same bytes. */
    static std::vector<juce::MidiMessage> makePreset (Model model, int number, const juce::String& name);

    /** A name field as the unit fills it: the name's 7-bit text, space-padded. */
    static NameField makeNameField (const juce::String& name);

    /** The 42-byte answer to a name query. */
    static juce::MidiMessage makeNameReply (Model model, int number, const NameField& field);

    //==============================================================================
    // Faults.

    /** Answers nothing, acknowledges nothing, keeps nothing. */
    void setSilent (bool shouldBeSilent);

    /** Every answer leaves this long after the request arrived. */
    void setReplyDelay (std::chrono::milliseconds delay);

    /** Preset dumps stop short of their closing 11-byte 0x79. */
    void setDropLastPresetMessage (bool shouldDrop);

    /** Only this many more name queries are answered; -1: all. */
    void setNameRepliesLeft (int count);

    /** Preset dumps stop after this many messages, as if the unit stopped answering
        mid-dump; -1 sends them whole. */
    void setDumpCut (int messagesSent);

    /** The next `dumps` dumps (-1: all) lose or carry damaged the message at this index. */
    using DumpFault = UnitProtocol::DumpFault;
    void setDumpFault (DumpFault fault, int messageIndex, int dumps = -1);

    /** After this many more preset messages reach it, the unit is gone: it hears and
        answers nothing more (the ports stay listed). -1: never. */
    void setVanishAfterPresetMessages (int count);

    /** Decides, by position in the preset being received (0 = the 0x77), whether a
        message is acknowledged. Default: all. */
    void setAcknowledgement (std::function<bool (int indexInPreset)> shouldAcknowledge);

    /** Puts unrelated traffic (real-time tempo and tuner data among it) before,
        between and after real answers. */
    void setStrays (bool shouldSendStrays);

    /** Unplugs the unit (its ports leave the lists, cannot be opened, carry nothing)
        or plugs it back in under the same identifiers. */
    void setPluggedIn (bool isPluggedIn);

    /** Switches the unit off and on again too quickly for a look at the lists to
        see it, as a re-plugged USB device comes back under the same identifiers:
        its ports stay listed, but whatever was opened or enabled on them before
        carries nothing any more. Opening and enabling them again works. */
    void powerCycle();

    /** Makes listing the inputs take this long (a slow system call). */
    void setInputListingDelay (std::chrono::milliseconds delay);

    /** The unrelated traffic setStrays sends: other makers' SysEx, short messages,
        channel messages, real-time bytes, 0x0D messages of the wrong length. */
    std::vector<juce::MidiMessage> getStrayMessages() const;

    //==============================================================================
    /** Sends a message on an input (the reply input when none is given). */
    void sendFromUnit (const juce::MidiMessage& message, const juce::String& inputIdentifier = {});

    //==============================================================================
    // Records.

    struct Received
    {
        juce::String outputIdentifier;
        juce::MidiMessage message;
        Clock::time_point when;
    };

    /** Everything sent on any of the outputs, in order. */
    std::vector<Received> getReceived() const;

    /** Port events in order: "open <id>", "open-failed <id>", "close <id>",
        "send <id>", "enable <id>", "disable <id>", "add <id>", "add-ignored <id>"
        (the input was not enabled), "remove <id>", "list-outputs", "list-inputs". */
    juce::StringArray getEvents() const;

    /** Sends made on an output object whose destructor had already run. */
    int getSendsAfterClose() const;

    int getOpenOutputCount() const;

    std::vector<std::pair<juce::String, juce::MidiInputCallback*>> getRegistrations() const;

    bool isInputEnabled (const juce::String& identifier) const;

    /** How many times a callback has been called. */
    int getDeliveryCount() const;

    /** When the first and the last message of the latest answer were handed to the callbacks. */
    std::pair<Clock::time_point, Clock::time_point> getLastAnswerTimes() const;

    /** Waits until nothing is queued and nothing is being delivered. */
    bool waitUntilIdle (std::chrono::milliseconds timeout = std::chrono::seconds (10));

    void clearRecords();

    //==============================================================================
    /** The raw bytes of a message, for byte-for-byte comparisons. */
    static Bytes bytesOf (const juce::MidiMessage& message);
    static std::vector<Bytes> bytesOfAll (const std::vector<juce::MidiMessage>& messages);

    static juce::MidiMessage messageOf (const Bytes& bytes);

    /** XOR of every byte from F0 up to the checksum, masked to 7 bits. */
    static juce::uint8 checksumOf (const Bytes& bytesBeforeChecksum);

private:
    explicit SimulatedUnit (Model);

    class Front;
    class Output;
    friend class Front;
    friend class Output;

    struct Port
    {
        juce::String name, identifier;
        bool opens = true, reachesUnit = true, fromUnit = true, enabled = false;
        bool stale = false; // enabled before a power cycle: delivers nothing until enabled again
    };

    struct Job
    {
        enum class Kind
        {
            incoming,
            outgoing
        };

        Kind kind;
        juce::MidiMessage message;
        juce::String inputIdentifier; // outgoing only
        bool firstOfAnswer = false, lastOfAnswer = false;
    };

    // Front and Output calls.
    juce::Array<juce::MidiDeviceInfo> listOutputs();
    juce::Array<juce::MidiDeviceInfo> listInputs();
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier);
    void outputClosed (int serial, const juce::String& identifier);
    void receive (int serial, const juce::String& identifier, const juce::MidiMessage& message);
    bool frontIsInputEnabled (const juce::String& identifier);
    void frontSetInputEnabled (const juce::String& identifier, bool enabled);
    void addCallback (const juce::String& identifier, juce::MidiInputCallback* callback);
    void removeCallback (const juce::String& identifier, juce::MidiInputCallback* callback);

    void run();
    void handleRequest (const juce::MidiMessage& message);
    void answerLocked (const std::vector<UnitProtocol::Outgoing>& messages);
    void enqueueLocked (Clock::time_point due, Job job);
    void deliver (const Job& job);

    Port* findPortLocked (std::vector<Port>& ports, const juce::String& identifier);

    mutable std::mutex stateLock;
    std::condition_variable jobsChanged, idleChanged;

    // Everything below is guarded by stateLock.
    std::vector<Port> outputs, inputs;
    juce::String replyInput;
    UnitProtocol protocol;
    std::chrono::milliseconds inputListingDelay { 0 };
    bool pluggedIn = true;
    int nextSerial = 1, openOutputs = 0, sendsAfterClose = 0;
    int firstLiveSerial = 1; // outputs opened before the last power cycle reach nothing
    std::map<int, bool> outputClosedBySerial;
    std::vector<Received> received;
    juce::StringArray events;
    std::map<std::pair<Clock::time_point, juce::uint64>, Job> jobs;
    juce::uint64 nextJobNumber = 0;
    bool delivering = false, stopping = false;
    Clock::time_point answerStart, answerEnd;

    // Delivery runs under callbackLock; so do additions and removals. Lock order:
    // callbackLock, then stateLock.
    mutable std::recursive_mutex callbackLock;
    std::vector<std::pair<juce::String, juce::MidiInputCallback*>> registrations; // guarded by callbackLock
    std::atomic<int> deliveries { 0 };

    std::thread thread;
};
