#pragma once

#include "VirtualUnit.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

// Helpers of the real-port tests and benchmarks.

/** Cuts SysEx on delivery into pieces of this many bytes (0: as sent); a control of the stand-in. */
inline void setSysExChunk (int bytes)
{
    using Setter = void (*) (int);
    if (auto setter = reinterpret_cast<Setter> (dlsym (RTLD_DEFAULT, "snapwell_seq_set_sysex_chunk")))
        setter (bytes);
}

/** Sequencer clients opened in this process so far, and those open now (-1: no stand-in). */
inline long sequencerClientsOpened()
{
    using Counter = long (*)();
    auto counter = reinterpret_cast<Counter> (dlsym (RTLD_DEFAULT, "snapwell_seq_clients_opened"));
    return counter != nullptr ? counter() : -1;
}

inline int sequencerClientsOpen()
{
    using Counter = int (*)();
    auto counter = reinterpret_cast<Counter> (dlsym (RTLD_DEFAULT, "snapwell_seq_clients_open"));
    return counter != nullptr ? counter() : -1;
}

/** Sets the chunk size for one scope. */
struct ScopedSysExChunk
{
    explicit ScopedSysExChunk (int bytes) { setSysExChunk (bytes); }
    ~ScopedSysExChunk() { setSysExChunk (0); }
};

/** Events the stand-in has put in clients' queues so far. */
inline long eventsDelivered()
{
    using Counter = long (*)();
    auto counter = reinterpret_cast<Counter> (dlsym (RTLD_DEFAULT, "snapwell_seq_events_delivered"));
    return counter != nullptr ? counter() : -1;
}

inline UnitProtocol::Bytes bytesOf (const juce::MidiMessage& m)
{
    return UnitProtocol::bytesOf (m);
}

inline int totalBytes (const std::vector<juce::MidiMessage>& messages)
{
    int total = 0;

    for (const auto& m : messages)
        total += m.getRawDataSize();

    return total;
}

inline void expectSameMessages (const std::vector<juce::MidiMessage>& actual,
                                const std::vector<juce::MidiMessage>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (bytesOf (actual[i]), bytesOf (expected[i])) << "message " << i;
}

/** The identifier of the first listed port with this name, or empty. */
inline juce::String findPort (const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& name)
{
    for (const auto& p : ports)
        if (p.name == name)
            return p.identifier;

    return {};
}

/** Keeps what an input delivers. */
class Collector final : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        received.push_back (m);
    }

    std::vector<juce::MidiMessage> messages() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return received;
    }

    size_t count() const { return messages().size(); }

private:
    mutable std::mutex lock;
    std::vector<juce::MidiMessage> received;
};
