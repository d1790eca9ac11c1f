#include "device/WindowsMidiInput.h"

#include <windows.h>
#include <mmsystem.h>

#include <array>

namespace
{
/** What the driver's callback hands to our thread: a short message, or a buffer it returned. */
struct Arrival
{
    enum Kind : juce::uint8
    {
        shortMessage,
        buffer,      // MIM_LONGDATA
        brokenBuffer // MIM_LONGERROR: the message in it is not whole
    };

    Kind kind;
    DWORD_PTR param;
};

void logError (const char* what, MMRESULT result)
{
    DBG (what << " failed: " << (int) result);
    juce::ignoreUnused (what, result);
}
} // namespace

//==============================================================================
struct WindowsMidiInput::Impl final : private juce::Thread
{
    explicit Impl (juce::MidiInputCallback& receiverToUse) : juce::Thread ("Snapwell MIDI In"), receiver (receiverToUse)
    {
        wake = CreateEventW (nullptr, FALSE, FALSE, nullptr);
        closed = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    }

    ~Impl() override
    {
        close();
        CloseHandle (wake);
        CloseHandle (closed);
    }

    bool open (unsigned int deviceNumber)
    {
        if (wake == nullptr || closed == nullptr)
            return false;

        const auto result =
            midiInOpen (&handle, deviceNumber, (DWORD_PTR) &Impl::driverCallback, (DWORD_PTR) this, CALLBACK_FUNCTION);

        if (result != MMSYSERR_NOERROR)
        {
            handle = nullptr;
            return false;
        }

        for (auto& b : buffers)
        {
            b.header.lpData = b.data.data();
            b.header.dwBufferLength = (DWORD) b.data.size();

            if (midiInPrepareHeader (handle, &b.header, sizeof (MIDIHDR)) != MMSYSERR_NOERROR
                || midiInAddBuffer (handle, &b.header, sizeof (MIDIHDR)) != MMSYSERR_NOERROR)
            {
                close();
                return false;
            }
        }

        startThread();

        if (midiInStart (handle) != MMSYSERR_NOERROR)
        {
            close();
            return false;
        }

        return true;
    }

    void close()
    {
        if (handle == nullptr)
            return;

        // No buffer goes back into the queue from here on, so that the reset below
        // returns every one of them for good.
        {
            const juce::ScopedLock sl (handBackLock);
            closing = true;
        }

        midiInStop (handle);
        midiInReset (handle);

        for (auto& b : buffers)
            if ((b.header.dwFlags & MHDR_PREPARED) != 0)
                for (int tries = 0;
                     midiInUnprepareHeader (handle, &b.header, sizeof (MIDIHDR)) == MIDIERR_STILLPLAYING && tries < 50;
                     ++tries)
                    Sleep (10);

        for (int tries = 0; tries < 50; ++tries)
        {
            const auto result = midiInClose (handle);

            if (result == MMSYSERR_NOERROR)
                break;

            logError ("midiInClose", result);
            Sleep (10);
        }

        // The driver may still be handing over what it queued before the close (Wine's
        // does so from a thread of its own); MIM_CLOSE comes last, after which it calls
        // nothing of ours.
        WaitForSingleObject (closed, 2000);

        signalThreadShouldExit();
        SetEvent (wake);
        stopThread (-1);
        handle = nullptr;
    }

private:
    struct Buffer
    {
        MIDIHDR header {};
        std::array<char, (size_t) bufferBytes> data {};
    };

    // The driver's thread. WinMM allows a callback only EnterCriticalSection,
    // LeaveCriticalSection, SetEvent and a few others: only queue and wake here.
    static void CALLBACK driverCallback (HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
    {
        auto& self = *reinterpret_cast<Impl*> (instance);

        if (message == MIM_CLOSE)
        {
            SetEvent (self.closed);
            return;
        }

        Arrival::Kind kind;

        if (message == MIM_DATA)
            kind = Arrival::shortMessage;
        else if (message == MIM_LONGDATA)
            kind = Arrival::buffer;
        else if (message == MIM_LONGERROR)
            kind = Arrival::brokenBuffer;
        else
            return;

        {
            const juce::ScopedLock sl (self.arrivalLock);

            // A returned buffer always finds room (there are only numBuffers of them);
            // short messages beyond the rest are dropped rather than a buffer lost.
            const auto free = (int) self.arrivals.size() - self.arrivalCount;

            if (kind == Arrival::shortMessage && free <= numBuffers)
                ++self.droppedShortMessages;
            else if (free > 0)
                self.arrivals[(size_t) ((self.arrivalStart + self.arrivalCount++) % (int) self.arrivals.size())] = {
                    kind, param1
                };
        }

        SetEvent (self.wake);
    }

    // Our thread: takes what arrived, in order, and hands each buffer back once read.
    void run() override
    {
        std::vector<Arrival> taken;
        taken.reserve (arrivals.size());

        while (! threadShouldExit())
        {
            WaitForSingleObject (wake, 100);

            {
                const juce::ScopedLock sl (arrivalLock);

                for (; arrivalCount > 0; --arrivalCount)
                {
                    taken.push_back (arrivals[(size_t) arrivalStart]);
                    arrivalStart = (arrivalStart + 1) % (int) arrivals.size();
                }
            }

            for (const auto& a : taken)
                take (a);

            taken.clear();
        }
    }

    void take (const Arrival& a)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        auto deliver = [this] (const juce::MidiMessage& m) { receiver.handleIncomingMidiMessage (nullptr, m); };

        if (a.kind == Arrival::shortMessage)
        {
            const auto status = (juce::uint8) (a.param & 0xFF);

            if (status < 0x80 || status == 0xF0 || status == 0xF7)
                return;

            const juce::uint8 bytes[] { status, (juce::uint8) ((a.param >> 8) & 0x7F),
                                        (juce::uint8) ((a.param >> 16) & 0x7F) };
            deliver (juce::MidiMessage (bytes, juce::MidiMessage::getMessageLengthFromFirstByte (status), now));
            return;
        }

        auto* header = reinterpret_cast<MIDIHDR*> (a.param);

        if (a.kind == Arrival::brokenBuffer)
            joiner.reset();
        else
            joiner.push (reinterpret_cast<const juce::uint8*> (header->lpData),
                         (int) juce::jmin (header->dwBytesRecorded, header->dwBufferLength), now, deliver);

        const juce::ScopedLock sl (handBackLock);

        if (! closing)
        {
            header->dwBytesRecorded = 0;
            const auto result = midiInAddBuffer (handle, header, sizeof (MIDIHDR));

            if (result != MMSYSERR_NOERROR)
                logError ("midiInAddBuffer", result);
        }
    }

    juce::MidiInputCallback& receiver;
    HMIDIIN handle = nullptr; // set by open(), cleared by close(): the owner's thread
    HANDLE wake = nullptr, closed = nullptr;
    std::array<Buffer, (size_t) numBuffers> buffers;
    SysExJoiner joiner; // our thread only

    // Filled by the driver's callback, emptied by our thread; guarded by arrivalLock
    // (a CRITICAL_SECTION, which a WinMM callback may enter).
    juce::CriticalSection arrivalLock;
    std::array<Arrival, 1024> arrivals {};
    int arrivalStart = 0, arrivalCount = 0;
    int droppedShortMessages = 0;

    // Set by close() (owner's thread), read by our thread before it hands a buffer back.
    juce::CriticalSection handBackLock;
    bool closing = false; // guarded by handBackLock
};

//==============================================================================
WindowsMidiInput::WindowsMidiInput (std::unique_ptr<Impl> implToUse) : impl (std::move (implToUse)) {}

WindowsMidiInput::~WindowsMidiInput() = default;

std::unique_ptr<WindowsMidiInput> WindowsMidiInput::open (unsigned int deviceNumber, juce::MidiInputCallback& receiver)
{
    auto impl = std::make_unique<Impl> (receiver);

    if (! impl->open (deviceNumber))
        return nullptr;

    return std::unique_ptr<WindowsMidiInput> (new WindowsMidiInput (std::move (impl)));
}
