#pragma once

#include "UnitProtocol.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

/** An Axe-Fx III or FM9 on the system's own MIDI: two virtual ports made by the
    framework (ALSA sequencer on Linux, CoreMIDI on macOS), named as the unit names
    its ports, with UnitProtocol answering behind them.

    Answers leave on a thread of the unit's own, after the protocol's reply delay,
    never from inside the framework's input callback. A vanishing unit takes its
    ports away, as pulling the cable does.
*/
class VirtualUnit : private juce::MidiInputCallback
{
public:
    enum class PortNaming
    {
        usbDevice, // one name both ways, "<unit> MIDI 1", as Linux names a USB device's port
        inAndOut   // "<unit> MIDI In" (the unit hears) and "<unit> MIDI Out" (the unit sends)
    };

    struct Options
    {
        UnitProtocol::Model model = UnitProtocol::Model::axeFxIII;
        int presetNumber = 1;
        juce::String presetName = "Snapwell Test";
        PortNaming naming = PortNaming::usbDevice;
        juce::String portNameOverride; // used as given when not empty

        // Faults, as UnitProtocol knows them.
        bool silent = false, dropLastPresetMessage = false, noAcknowledgements = false;
        std::chrono::milliseconds replyDelay { 0 };
        int vanishAfterPresetMessages = -1;

        /** One line per message heard or sent; called on the framework's input
            thread and on the unit's own thread. */
        std::function<void (const juce::String&)> log;
    };

    explicit VirtualUnit (Options options);
    ~VirtualUnit() override;

    /** False when the system has no MIDI to make ports on. */
    bool isPlugged() const;

    /** The name of the port the unit hears on (an output to everyone else) and of the one it sends on. */
    juce::String getListeningPortName() const { return listeningName; }
    juce::String getSendingPortName() const { return sendingName; }

    /** Takes the ports away at once; nothing is heard or sent afterwards. */
    void unplug();

    /** Sends a message on the unit's port now, whatever the protocol thinks. */
    void sendNow (const juce::MidiMessage& message);

    /** Runs a function on the protocol under the unit's lock (presets, faults, reads). */
    template <typename Function> auto withProtocol (Function&& function)
    {
        const std::lock_guard<std::mutex> sl (lock);
        return function (protocol);
    }

    /** Every message heard, in order. */
    std::vector<juce::MidiMessage> getHeard() const;

    int getSentCount() const;

    /** Waits until no answer is waiting to leave. */
    bool waitUntilIdle (std::chrono::milliseconds timeout = std::chrono::seconds (10));

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;
    void run();
    void log (const juce::String& line) const;

    using Clock = std::chrono::steady_clock;

    const Options options;
    juce::String listeningName, sendingName;

    mutable std::mutex lock;
    std::condition_variable changed;
    UnitProtocol protocol;                                           // guarded by lock
    std::multimap<Clock::time_point, juce::MidiMessage> outgoing;    // guarded by lock
    std::vector<juce::MidiMessage> heard;                            // guarded by lock
    int sent = 0;                                                    // guarded by lock
    bool sending = false, stopping = false, unplugRequested = false; // guarded by lock
    std::shared_ptr<juce::MidiOutput> output;                        // guarded by lock
    std::unique_ptr<juce::MidiInput> input;                          // guarded by lock

    std::thread thread;
};
