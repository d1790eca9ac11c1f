#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** One Windows MIDI input, opened through WinMM and read without losing a byte
    (Windows only).

    The framework's own Windows input puts every finished buffer back into the
    driver's queue whenever any buffer comes back, including buffers the driver has
    marked done but not yet handed over; it then empties them, and SysEx that arrives
    while no buffer is queued is dropped. Here a buffer goes back to the driver only
    after the driver has returned it to us and its bytes have been taken.

    Threads:
    - the driver's callback only queues what the driver handed over and wakes our
      thread: WinMM lets a callback call only a few system functions (no midiIn*
      call), so nothing is read, delivered or handed back there;
    - our own thread ("Snapwell MIDI In") joins SysEx split across buffers, hands
      each whole message and every short one to the receiver, and puts each
      returned buffer back into the queue.

    There are enough buffers, each big enough for a whole 3,082-byte preset chunk,
    for a unit's whole dump to arrive while our thread is not scheduled at all.
*/
class WindowsMidiInput
{
public:
    /** Opens the device with this WinMM number and starts it; null when it cannot be
        opened (held by another program, gone). The receiver must outlive the input. */
    static std::unique_ptr<WindowsMidiInput> open (unsigned int deviceNumber, juce::MidiInputCallback& receiver);

    /** Stops and closes the device: once this returns, the receiver is not running
        and will not be called again. */
    ~WindowsMidiInput();

    static constexpr int numBuffers = 32;
    static constexpr int bufferBytes = 4096;

    // Bigger SysEx than this is dropped whole rather than kept growing.
    static constexpr int maxSysExBytes = 65536;

    struct Impl;

private:
    explicit WindowsMidiInput (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (WindowsMidiInput)
};

/** Joins the bytes that a Windows input's buffers hand over into whole SysEx
    messages: a message may be cut across buffers; a message cut short by a new F0
    or a status byte is dropped; real-time bytes inside one pass on by themselves.
    Used by one thread at a time. Platform-neutral, so that it is tested everywhere. */
class SysExJoiner
{
public:
    explicit SysExJoiner (int maxBytes = WindowsMidiInput::maxSysExBytes) : limit (maxBytes) {}

    template <typename Deliver> void push (const juce::uint8* bytes, int size, double time, Deliver&& deliver)
    {
        for (int i = 0; i < size; ++i)
        {
            const auto b = bytes[i];

            if (b >= 0xF8)
            {
                deliver (juce::MidiMessage (b, time));
                continue;
            }

            if (b == 0xF0)
            {
                pending.clearQuick();
                pending.add (b);
                overflowed = false;
                continue;
            }

            if (pending.isEmpty())
                continue; // not inside a message: stray bytes

            if (b == 0xF7)
            {
                pending.add (b);

                if (! overflowed)
                    deliver (juce::MidiMessage (pending.getRawDataPointer(), pending.size(), time));

                pending.clearQuick();
                continue;
            }

            if (b >= 0x80)
            {
                pending.clearQuick(); // cut short by another status byte
                continue;
            }

            if (pending.size() >= limit)
                overflowed = true;
            else
                pending.add (b);
        }
    }

    /** Forgets a message in progress (the driver reported it broken, or the input restarted). */
    void reset() noexcept { pending.clearQuick(); }

    bool isInsideMessage() const noexcept { return ! pending.isEmpty(); }

private:
    const int limit;
    juce::Array<juce::uint8> pending;
    bool overflowed = false;
};
