// A simulated Axe-Fx III or FM9 on the sequencer stand-in, for programs that cannot
// reach the stand-in's controls themselves: a Windows program under Wine talks to it
// only through Wine's ALSA MIDI driver. Preloaded after the stand-in
// (LD_PRELOAD="<stand-in> <this>"), it plugs the unit in as the process starts, as
// the environment describes it; no JUCE, so that it loads into any process.
//
//   SNAPWELL_SEQ_UNIT         axe-fx-iii | fm9 (unset: no unit)
//   SNAPWELL_SEQ_UNIT_PACE    bytes per millisecond it sends, in 256-byte events as a
//                             USB device's bridge hands them on; 0 or unset: at full
//                             speed, each message one event
//   SNAPWELL_SEQ_UNIT_DROP    the message (0 = the 0x77) left out of every dump after
//                             the first; unset: none
//   SNAPWELL_SEQ_UNIT_RECORD  a folder: it writes there the preset it sends (sent.syx)
//                             and each whole preset it is sent (received.syx)
//
// What it says is the real units' protocol as the tests speak it (see
// tools/virtual-unit/UnitProtocol): a 42-byte reply to a name query, a dump of a
// 13-byte 0x77 header, 3,082-byte 0x78 chunks and an 11-byte 0x79 footer (18
// messages from an Axe-Fx III, 10 from an FM9) to a preset request, and an
// acknowledgement of every preset message it is sent. Checksums are the XOR of every
// byte from F0 to the last payload byte, masked to 7 bits.

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

constexpr uint8_t nameQuery = 0x0D, presetRequest = 0x03, acknowledgement = 0x64;
constexpr uint8_t presetHeader = 0x77, presetBody = 0x78, presetFooter = 0x79;
constexpr size_t headerLength = 13, chunkLength = 3082, footerLength = 11;
constexpr int eventBytes = 256;
const char* const presetName = "Wine Preset";

uint8_t checksumOf (const Bytes& bytes)
{
    uint8_t sum = 0;

    for (auto b : bytes)
        sum ^= b;

    return sum & 0x7F;
}

Bytes start (uint8_t model, uint8_t function)
{
    return { 0xF0, 0x00, 0x01, 0x74, model, function };
}

Bytes finish (Bytes bytes)
{
    bytes.push_back (checksumOf (bytes));
    bytes.push_back (0xF7);
    return bytes;
}

void writeFile (const std::string& path, const std::vector<Bytes>& messages)
{
    const auto temporary = path + ".part";

    if (auto* f = std::fopen (temporary.c_str(), "wb"))
    {
        for (const auto& m : messages)
            std::fwrite (m.data(), 1, m.size(), f);

        std::fclose (f);
        std::rename (temporary.c_str(), path.c_str()); // whole or not at all, for a reader on the other side
    }
}

class Unit
{
public:
    using Receiver = void (*) (void*, const unsigned char*, int);
    using Add = int (*) (const char*, const char*, Receiver, void*);
    using Send = int (*) (int, const unsigned char*, int);

    Unit (bool fm9, int bytesPerMs, int dropIndex, std::string recordFolder)
        : model (fm9 ? 0x12 : 0x10), pace (bytesPerMs), drop (dropIndex), record (std::move (recordFolder))
    {
        makePreset (fm9 ? 10 : 18);

        if (! record.empty())
            writeFile (record + "/sent.syx", preset);

        const std::string name = fm9 ? "FM9" : "Axe-Fx III";
        send = reinterpret_cast<Send> (dlsym (RTLD_DEFAULT, "snapwell_seq_device_send"));

        if (auto add = reinterpret_cast<Add> (dlsym (RTLD_DEFAULT, "snapwell_seq_add_device")))
            client = add (name.c_str(), (name + " MIDI 1").c_str(), &Unit::received, this);

        if (client < 0 || send == nullptr)
        {
            std::fprintf (stderr, "SequencerUnit: the sequencer stand-in is not loaded before it\n");
            return;
        }

        // Never joined: the unit lives as long as the process.
        std::thread ([this] { run(); }).detach();
    }

private:
    void makePreset (int messages)
    {
        uint32_t seed = 12345u + model;
        auto next = [&seed] { return (uint8_t) (((seed = seed * 1103515245u + 12345u) >> 16) & 0x7F); };

        auto header = start (model, presetHeader);
        header.insert (header.end(), { 5, 0 }); // preset number 5
        while (header.size() < headerLength - 2)
            header.push_back (next());
        preset.push_back (finish (header));

        for (int i = 0; i < messages - 2; ++i)
        {
            auto chunk = start (model, presetBody);
            chunk.push_back ((uint8_t) i);

            if (i == 0)
                for (size_t c = 0; c < 32; ++c)
                    chunk.push_back (c < std::strlen (presetName) ? (uint8_t) presetName[c] : (uint8_t) ' ');

            while (chunk.size() < chunkLength - 2)
                chunk.push_back (next());

            preset.push_back (finish (chunk));
        }

        auto footer = start (model, presetFooter);
        while (footer.size() < footerLength - 2)
            footer.push_back (next());
        preset.push_back (finish (footer));
    }

    // Called by the sequencer with its lock held: only collect here.
    static void received (void* context, const unsigned char* bytes, int size)
    {
        auto& self = *static_cast<Unit*> (context);
        {
            const std::lock_guard<std::mutex> sl (self.lock);
            self.incoming.insert (self.incoming.end(), bytes, bytes + size);
        }
        self.changed.notify_all();
    }

    void run()
    {
        std::unique_lock<std::mutex> ul (lock);

        for (;;)
        {
            const auto end = std::find (incoming.begin(), incoming.end(), (uint8_t) 0xF7);

            if (end != incoming.end())
            {
                const Bytes message (incoming.begin(), end + 1);
                incoming.erase (incoming.begin(), end + 1);
                hear (message);
                continue;
            }

            if (! outgoing.empty())
            {
                const auto message = std::move (outgoing.front());
                outgoing.pop_front();
                ul.unlock();
                transmit (message);
                ul.lock();
                continue;
            }

            changed.wait (ul);
        }
    }

    void transmit (const Bytes& message) const
    {
        if (pace <= 0)
        {
            send (client, message.data(), (int) message.size());
            return;
        }

        for (size_t offset = 0; offset < message.size(); offset += eventBytes)
        {
            const auto size = std::min (message.size() - offset, (size_t) eventBytes);
            send (client, message.data() + offset, (int) size);
            std::this_thread::sleep_for (std::chrono::microseconds ((int64_t) size * 1000 / pace));
        }
    }

    // With lock held.
    void hear (const Bytes& m)
    {
        const auto first = std::find (m.begin(), m.end(), (uint8_t) 0xF0);

        if (first == m.end())
            return;

        const Bytes bytes (first, m.end());

        if (bytes.size() < 8 || bytes[1] != 0x00 || bytes[2] != 0x01 || bytes[3] != 0x74 || bytes[4] != model
            || bytes[bytes.size() - 2] != checksumOf ({ bytes.begin(), bytes.end() - 2 }))
            return;

        const auto function = bytes[5];

        if (function == nameQuery)
        {
            auto reply = start (model, nameQuery);
            reply.insert (reply.end(), { 5, 0 });

            for (size_t c = 0; c < 32; ++c)
                reply.push_back (c < std::strlen (presetName) ? (uint8_t) presetName[c] : (uint8_t) ' ');

            outgoing.push_back (finish (reply));
        }
        else if (function == presetRequest)
        {
            for (int i = 0; i < (int) preset.size(); ++i)
                if (! (dumpsSent > 0 && i == drop))
                    outgoing.push_back (preset[(size_t) i]);

            ++dumpsSent;
        }
        else if (function == presetHeader || function == presetBody || function == presetFooter)
        {
            if (function == presetHeader)
                incomingPreset.clear();

            incomingPreset.push_back (bytes);

            if (function == presetFooter && incomingPreset.front()[5] == presetHeader)
            {
                preset = incomingPreset;

                if (! record.empty())
                    writeFile (record + "/received.syx", incomingPreset);

                incomingPreset.clear();
            }

            auto ack = start (model, acknowledgement);
            ack.push_back (function);
            ack.push_back (0x00);
            outgoing.push_back (finish (ack));
        }

        changed.notify_all();
    }

    const uint8_t model;
    const int pace, drop;
    const std::string record;
    int client = -1;
    Send send = nullptr;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Bytes> preset, incomingPreset; // guarded by lock
    Bytes incoming;                            // guarded by lock
    std::deque<Bytes> outgoing;                // guarded by lock
    int dumpsSent = 0;                         // guarded by lock
};

int numberFromEnvironment (const char* name, int fallback)
{
    const char* value = std::getenv (name);
    return value != nullptr && *value != 0 ? std::atoi (value) : fallback;
}

__attribute__ ((constructor)) void plugInTheUnit()
{
    const char* model = std::getenv ("SNAPWELL_SEQ_UNIT");

    if (model == nullptr || *model == 0)
        return;

    const char* record = std::getenv ("SNAPWELL_SEQ_UNIT_RECORD");
    new Unit (std::strcmp (model, "fm9") == 0, numberFromEnvironment ("SNAPWELL_SEQ_UNIT_PACE", 0),
              numberFromEnvironment ("SNAPWELL_SEQ_UNIT_DROP", -1), record != nullptr ? record : "");
}
} // namespace
