#pragma once

#include "UnitProtocol.h"

#include <dlfcn.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

/** The unit as Linux shows a USB one: a sequencer client of its own with a single
    port, both ways, "<unit> MIDI 1" (a device of the sequencer stand-in), with the
    unit's protocol behind it. */
class UsbDeviceUnit
{
public:
    UsbDeviceUnit (UnitProtocol::Model model, const juce::String& clientName, const juce::String& portName)
        : protocol (model)
    {
        using Add = int (*) (const char*, const char*, void (*) (void*, const unsigned char*, int), void*);
        send = reinterpret_cast<Send> (dlsym (RTLD_DEFAULT, "snapwell_seq_device_send"));
        remove = reinterpret_cast<Remove> (dlsym (RTLD_DEFAULT, "snapwell_seq_remove_device"));

        if (auto add = reinterpret_cast<Add> (dlsym (RTLD_DEFAULT, "snapwell_seq_add_device")))
            client = add (clientName.toRawUTF8(), portName.toRawUTF8(), &UsbDeviceUnit::received, this);

        thread = std::thread ([this] { run(); });
    }

    ~UsbDeviceUnit()
    {
        if (remove != nullptr && client >= 0)
            remove (client);

        {
            const std::lock_guard<std::mutex> sl (lock);
            stopping = true;
        }

        changed.notify_all();
        thread.join();
    }

    bool isPlugged() const { return client >= 0 && send != nullptr; }

    /** Out and back in at once, as a power cycle between two looks at the ports:
        the same client and port numbers, every connection to it gone. */
    void replug()
    {
        using Replug = void (*) (int);

        if (auto replugDevice = reinterpret_cast<Replug> (dlsym (RTLD_DEFAULT, "snapwell_seq_replug_device")))
            replugDevice (client);
    }

    template <typename Function> auto withProtocol (Function&& function)
    {
        const std::lock_guard<std::mutex> sl (lock);
        return function (protocol);
    }

    int getPiecesHeard() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return piecesHeard;
    }

private:
    using Send = int (*) (int, const unsigned char*, int);
    using Remove = void (*) (int);

    // Called by the sequencer with its lock held: only collect here.
    static void received (void* context, const unsigned char* bytes, int size)
    {
        auto& self = *static_cast<UsbDeviceUnit*> (context);
        {
            const std::lock_guard<std::mutex> sl (self.lock);
            ++self.piecesHeard;
            self.incoming.insert (self.incoming.end(), bytes, bytes + size);
        }
        self.changed.notify_all();
    }

    void run()
    {
        std::unique_lock<std::mutex> ul (lock);

        while (! stopping)
        {
            // Whole messages, F0 to F7, out of the pieces heard so far.
            const auto end = std::find (incoming.begin(), incoming.end(), (unsigned char) 0xF7);

            if (end != incoming.end())
            {
                const UnitProtocol::Bytes message (incoming.begin(), end + 1);
                incoming.erase (incoming.begin(), end + 1);

                for (const auto& answer : protocol.hear (UnitProtocol::messageOf (message)))
                    outgoing.push_back (UnitProtocol::bytesOf (answer.message));

                continue;
            }

            if (! outgoing.empty())
            {
                const auto message = outgoing.front();
                outgoing.pop_front();
                ul.unlock();
                send (client, message.data(), (int) message.size());
                ul.lock();
                continue;
            }

            changed.wait (ul);
        }
    }

    mutable std::mutex lock;
    std::condition_variable changed;
    UnitProtocol protocol;                    // guarded by lock
    std::vector<unsigned char> incoming;      // guarded by lock
    std::deque<UnitProtocol::Bytes> outgoing; // guarded by lock
    int piecesHeard = 0;                      // guarded by lock
    bool stopping = false;                    // guarded by lock

    int client = -1;
    Send send = nullptr;
    Remove remove = nullptr;
    std::thread thread;
};
