// An in-process ALSA sequencer for tests on machines with no /dev/snd.
//
// Preloaded (LD_PRELOAD) into a test process, it answers the snd_seq_* calls that
// the framework's Linux MIDI code makes, so every copy of the framework in the
// process (the test's own and a loaded plug-in's) lists, opens, connects and sends
// through one sequencer, as they would through the kernel's. The MIDI byte encoder
// and decoder (snd_midi_event_*) stay the real library's.
//
// What it keeps of the real sequencer:
// - clients numbered from 128, ports from 0; a "Midi Through" client 14 whose port
//   passes on whatever it is sent, as the kernel's does;
// - subscriptions: an event sent to SND_SEQ_ADDRESS_SUBSCRIBERS reaches every port
//   connected from the sender's port, with dest set to the receiving port;
// - variable-length events (SysEx) arrive as the sender's encoder cut them, unless a
//   chunk size is set (snapwell_seq_set_sysex_chunk): then in pieces of that size, as
//   SysEx from a USB device arrives through the kernel's MIDI bridge;
// - a USB device as the kernel shows one (snapwell_seq_add_device): a client of its
//   own with one port that is both input and output, "<unit> MIDI 1";
// - one poll descriptor per client, an eventfd that is readable while events wait;
// - deleting a port or closing a client drops its subscriptions at once;
// - a device unplugged and plugged back in (snapwell_seq_replug_device) comes back
//   under the same client and port numbers, as the kernel gives a re-plugged USB
//   card, with every subscription to it gone;
// - a count of the clients programs open (snapwell_seq_clients_opened), each of
//   which the kernel would announce to every program that watches;
// - the calls Wine's ALSA MIDI driver makes besides the framework's (client types,
//   port addresses and types, disconnecting), so that a Windows program under Wine
//   reaches the same sequencer.

#include <alsa/asoundlib.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct _snd_seq
{
    int client;
};

struct _snd_seq_system_info
{
    int clients;
};

struct _snd_seq_client_info
{
    int client;
    int numPorts;
    snd_seq_client_type_t type;
    char name[64];
};

struct _snd_seq_port_info
{
    int client, port;
    unsigned int capability, type;
    char name[64];
    snd_seq_addr_t addr; // what snd_seq_port_info_get_addr points into
};

namespace
{
constexpr int firstUserClient = 128, throughClient = 14;

struct Event
{
    snd_seq_event_t header;
    std::vector<unsigned char> data; // variable-length part, if any
};

struct Port
{
    std::string name;
    unsigned int capability = 0, type = 0;
};

using DeviceReceiver = void (*) (void* context, const unsigned char* bytes, int size);

struct Client
{
    int id = 0;
    DeviceReceiver deviceReceiver = nullptr; // set for a device: what its port is sent goes here
    void* deviceContext = nullptr;
    std::string name;
    std::map<int, Port> ports;
    int eventFd = -1;
    bool nonBlocking = false;
    std::deque<Event> queue;
    Event current; // what the last snd_seq_event_input handed out stays valid until the next
    std::unique_ptr<_snd_seq> handle;
};

struct Address
{
    int client, port;
    bool operator== (const Address& other) const { return client == other.client && port == other.port; }
};

struct Subscription
{
    Address sender, receiver;
};

struct Sequencer
{
    std::mutex lock;
    std::condition_variable eventsArrived;
    std::map<int, Client> clients;
    std::vector<Subscription> subscriptions;
    int nextClient = firstUserClient;
    size_t sysExChunk = 0; // 0: as the sender's encoder made them
    long eventsDelivered = 0;
    long clientsOpened = 0;

    Sequencer()
    {
        auto& through = clients[throughClient];
        through.id = throughClient;
        through.name = "Midi Through";
        through.ports[0] = { "Midi Through Port-0",
                             SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE
                                 | SND_SEQ_PORT_CAP_SUBS_WRITE,
                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SOFTWARE };
    }

    Client* find (int id)
    {
        const auto it = clients.find (id);
        return it != clients.end() ? &it->second : nullptr;
    }

    bool portExists (Address a)
    {
        auto* c = find (a.client);
        return c != nullptr && c->ports.count (a.port) != 0;
    }

    void dropSubscriptionsOf (Address a)
    {
        subscriptions.erase (std::remove_if (subscriptions.begin(), subscriptions.end(),
                                             [a] (const Subscription& s) { return s.sender == a || s.receiver == a; }),
                             subscriptions.end());
    }

    void enqueue (Client& client, Event event)
    {
        const bool wasEmpty = client.queue.empty();
        client.queue.push_back (std::move (event));
        ++eventsDelivered;

        if (wasEmpty)
        {
            const uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write (client.eventFd, &one, sizeof (one));
        }

        eventsArrived.notify_all();
    }

    // The kernel rewrites source and dest on the way; the through port sends everything on.
    void deliver (const Event& event, Address receiver, int depth = 0)
    {
        if (receiver.client == throughClient)
        {
            if (depth < 4)
                for (const auto& s : std::vector<Subscription> (subscriptions))
                    if (s.sender == receiver)
                        deliver (event, s.receiver, depth + 1);

            return;
        }

        auto* client = find (receiver.client);

        if (client == nullptr || client->ports.count (receiver.port) == 0)
            return;

        // A device hands the bytes of each event to its owner; called with the lock
        // held, so the owner must not call back in from there.
        if (client->deviceReceiver != nullptr)
        {
            if (event.header.type == SND_SEQ_EVENT_SYSEX)
                client->deviceReceiver (client->deviceContext, event.data.data(), (int) event.data.size());

            return;
        }

        Event copy = event;
        copy.header.dest.client = (unsigned char) receiver.client;
        copy.header.dest.port = (unsigned char) receiver.port;

        if (copy.header.type == SND_SEQ_EVENT_SYSEX && sysExChunk > 0 && copy.data.size() > sysExChunk)
        {
            for (size_t offset = 0; offset < copy.data.size(); offset += sysExChunk)
            {
                Event piece = copy;
                piece.data.assign (copy.data.begin() + (long) offset,
                                   copy.data.begin() + (long) std::min (copy.data.size(), offset + sysExChunk));
                enqueue (*client, std::move (piece));
            }

            return;
        }

        enqueue (*client, std::move (copy));
    }
};

Sequencer& sequencer()
{
    static Sequencer instance;
    return instance;
}

int subscribe (Address sender, Address receiver)
{
    auto& seq = sequencer();
    const std::lock_guard<std::mutex> sl (seq.lock);

    if (! seq.portExists (sender) || ! seq.portExists (receiver))
        return -ENOENT;

    for (const auto& s : seq.subscriptions)
        if (s.sender == sender && s.receiver == receiver)
            return -EBUSY;

    seq.subscriptions.push_back ({ sender, receiver });
    return 0;
}

bool isVariable (const snd_seq_event_t& e)
{
    return (e.flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE;
}
} // namespace

extern "C"
{
    //==============================================================================
    // Controls for the tests, found with dlsym; their presence says the stand-in is loaded.

    __attribute__ ((visibility ("default"))) void snapwell_seq_set_sysex_chunk (int bytes)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        seq.sysExChunk = bytes > 0 ? (size_t) bytes : 0;
    }

    /** Adds a device with one duplex port; returns its client number. */
    __attribute__ ((visibility ("default"))) int snapwell_seq_add_device (const char* clientName, const char* portName,
                                                                          DeviceReceiver receiver, void* context)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        const auto id = seq.nextClient++;
        auto& client = seq.clients[id];
        client.id = id;
        client.name = clientName;
        client.deviceReceiver = receiver;
        client.deviceContext = context;
        client.ports[0] = { portName,
                            SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE
                                | SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_DUPLEX,
                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT };
        return id;
    }

    /** The device sends one SysEx message to its port's subscribers, in events of at
        most the chunk size (whole when none is set). */
    __attribute__ ((visibility ("default"))) int snapwell_seq_device_send (int clientId, const unsigned char* bytes,
                                                                           int size)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);

        if (seq.find (clientId) == nullptr)
            return -ENOENT;

        Event event;
        snd_seq_ev_clear (&event.header);
        event.header.type = SND_SEQ_EVENT_SYSEX;
        event.header.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
        event.header.source.client = (unsigned char) clientId;
        event.header.source.port = 0;
        event.data.assign (bytes, bytes + size);

        for (const auto& s : std::vector<Subscription> (seq.subscriptions))
            if (s.sender == Address { clientId, 0 })
                seq.deliver (event, s.receiver);

        return 0;
    }

    /** Unplugs a device and plugs it back in at once: the client and port keep their
        numbers, every subscription to or from it is gone. */
    __attribute__ ((visibility ("default"))) void snapwell_seq_replug_device (int clientId)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        seq.dropSubscriptionsOf ({ clientId, 0 });
    }

    /** Clients opened with snd_seq_open so far, and those still open. */
    __attribute__ ((visibility ("default"))) long snapwell_seq_clients_opened()
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        return seq.clientsOpened;
    }

    __attribute__ ((visibility ("default"))) int snapwell_seq_clients_open()
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        int open = 0;

        for (const auto& [id, client] : seq.clients)
            open += client.handle != nullptr ? 1 : 0;

        return open;
    }

    /** Unplugs a device: its client and subscriptions go at once. */
    __attribute__ ((visibility ("default"))) void snapwell_seq_remove_device (int clientId)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        seq.dropSubscriptionsOf ({ clientId, 0 });
        seq.clients.erase (clientId);
    }

    __attribute__ ((visibility ("default"))) long snapwell_seq_events_delivered()
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        return seq.eventsDelivered;
    }

    //==============================================================================
    int snd_seq_open (snd_seq_t** handle, const char*, int, int mode)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);

        const auto fd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

        if (fd < 0)
            return -errno;

        const auto id = seq.nextClient++;
        ++seq.clientsOpened;
        auto& client = seq.clients[id];
        client.id = id;
        client.name = "Client-" + std::to_string (id);
        client.eventFd = fd;
        client.nonBlocking = (mode & SND_SEQ_NONBLOCK) != 0;
        client.handle = std::make_unique<_snd_seq>();
        client.handle->client = id;
        *handle = client.handle.get();
        return 0;
    }

    int snd_seq_close (snd_seq_t* handle)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        auto* client = seq.find (handle->client);

        if (client == nullptr)
            return -EBADFD;

        for (const auto& port : client->ports)
            seq.dropSubscriptionsOf ({ client->id, port.first });

        ::close (client->eventFd);
        seq.clients.erase (handle->client);
        return 0;
    }

    int snd_seq_nonblock (snd_seq_t* handle, int nonblock)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);

        if (auto* client = seq.find (handle->client))
        {
            client->nonBlocking = nonblock != 0;
            return 0;
        }

        return -EBADFD;
    }

    int snd_seq_set_client_name (snd_seq_t* handle, const char* name)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);

        if (auto* client = seq.find (handle->client))
        {
            client->name = name != nullptr ? name : "";
            return 0;
        }

        return -EBADFD;
    }

    int snd_seq_client_id (snd_seq_t* handle)
    {
        return handle->client;
    }

    //==============================================================================
    int snd_seq_create_simple_port (snd_seq_t* handle, const char* name, unsigned int caps, unsigned int type)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        auto* client = seq.find (handle->client);

        if (client == nullptr)
            return -EBADFD;

        // As the kernel does: the lowest free number, so that a client opening and closing
        // ports for a long time stays within the 8-bit port field of an address.
        int id = 0;

        while (client->ports.count (id) != 0)
            ++id;

        if (id > 253)
            return -ENOMEM;

        client->ports[id] = { name != nullptr ? name : "", caps, type };
        return id;
    }

    int snd_seq_delete_simple_port (snd_seq_t* handle, int port)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        auto* client = seq.find (handle->client);

        if (client == nullptr || client->ports.erase (port) == 0)
            return -ENOENT;

        seq.dropSubscriptionsOf ({ handle->client, port });
        return 0;
    }

    int snd_seq_connect_from (snd_seq_t* handle, int myPort, int srcClient, int srcPort)
    {
        return subscribe ({ srcClient, srcPort }, { handle->client, myPort });
    }

    int snd_seq_connect_to (snd_seq_t* handle, int myPort, int destClient, int destPort)
    {
        return subscribe ({ handle->client, myPort }, { destClient, destPort });
    }

    int snd_seq_disconnect_from (snd_seq_t* handle, int myPort, int srcClient, int srcPort)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        const Address sender { srcClient, srcPort }, receiver { handle->client, myPort };
        const auto before = seq.subscriptions.size();
        seq.subscriptions.erase (std::remove_if (seq.subscriptions.begin(), seq.subscriptions.end(),
                                                 [&] (const Subscription& s)
                                                 { return s.sender == sender && s.receiver == receiver; }),
                                 seq.subscriptions.end());
        return seq.subscriptions.size() != before ? 0 : -ENOENT;
    }

    //==============================================================================
    int snd_seq_event_output_direct (snd_seq_t* handle, snd_seq_event_t* ev)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);

        const Address sender { handle->client, ev->source.port };

        if (! seq.portExists (sender))
            return -EINVAL;

        Event event;
        event.header = *ev;
        event.header.source.client = (unsigned char) handle->client;

        if (isVariable (*ev))
        {
            const auto* bytes = static_cast<const unsigned char*> (ev->data.ext.ptr);
            event.data.assign (bytes, bytes + ev->data.ext.len);
        }

        if (ev->dest.client == SND_SEQ_ADDRESS_SUBSCRIBERS)
        {
            for (const auto& s : std::vector<Subscription> (seq.subscriptions))
                if (s.sender == sender)
                    seq.deliver (event, s.receiver);
        }
        else
        {
            seq.deliver (event, { ev->dest.client, ev->dest.port });
        }

        return (int) (sizeof (snd_seq_event_t) + event.data.size());
    }

    int snd_seq_event_input (snd_seq_t* handle, snd_seq_event_t** ev)
    {
        auto& seq = sequencer();
        std::unique_lock<std::mutex> lock (seq.lock);
        auto* client = seq.find (handle->client);

        if (client == nullptr)
            return -EBADFD;

        if (client->queue.empty())
        {
            if (client->nonBlocking)
                return -EAGAIN;

            const auto id = handle->client;
            seq.eventsArrived.wait (lock, [&] { return seq.find (id) == nullptr || ! seq.find (id)->queue.empty(); });

            if ((client = seq.find (id)) == nullptr)
                return -EBADFD;
        }

        client->current = std::move (client->queue.front());
        client->queue.pop_front();

        if (client->queue.empty())
        {
            uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read (client->eventFd, &count, sizeof (count));
        }

        if (isVariable (client->current.header))
        {
            client->current.header.data.ext.len = (unsigned int) client->current.data.size();
            client->current.header.data.ext.ptr = client->current.data.data();
        }

        *ev = &client->current.header;
        return (int) client->queue.size();
    }

    int snd_seq_event_input_pending (snd_seq_t* handle, int)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        auto* client = seq.find (handle->client);
        return client != nullptr ? (int) client->queue.size() : 0;
    }

    int snd_seq_free_event (snd_seq_event_t*)
    {
        return 0;
    }

    int snd_seq_poll_descriptors_count (snd_seq_t*, short events)
    {
        return (events & POLLIN) != 0 ? 1 : 0;
    }

    int snd_seq_poll_descriptors (snd_seq_t* handle, struct pollfd* pfds, unsigned int space, short events)
    {
        if (space < 1 || (events & POLLIN) == 0)
            return 0;

        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        auto* client = seq.find (handle->client);

        if (client == nullptr)
            return 0;

        pfds[0].fd = client->eventFd;
        pfds[0].events = POLLIN;
        pfds[0].revents = 0;
        return 1;
    }

    //==============================================================================
    // Listing: the framework walks clients and ports with the query_next calls.

    size_t snd_seq_system_info_sizeof()
    {
        return sizeof (_snd_seq_system_info);
    }

    int snd_seq_system_info (snd_seq_t*, snd_seq_system_info_t* info)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        info->clients = (int) seq.clients.size();
        return 0;
    }

    int snd_seq_system_info_get_cur_clients (const snd_seq_system_info_t* info)
    {
        return info->clients;
    }

    size_t snd_seq_client_info_sizeof()
    {
        return sizeof (_snd_seq_client_info);
    }

    int snd_seq_query_next_client (snd_seq_t*, snd_seq_client_info_t* info)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        const auto next = seq.clients.upper_bound (info->client);

        if (next == seq.clients.end())
            return -ENOENT;

        info->client = next->first;
        info->numPorts = (int) next->second.ports.size();
        info->type = next->second.handle != nullptr ? SND_SEQ_USER_CLIENT : SND_SEQ_KERNEL_CLIENT;
        std::snprintf (info->name, sizeof (info->name), "%s", next->second.name.c_str());
        return 0;
    }

    void snd_seq_client_info_set_client (snd_seq_client_info_t* info, int client)
    {
        info->client = client;
    }

    int snd_seq_client_info_get_client (const snd_seq_client_info_t* info)
    {
        return info->client;
    }

    snd_seq_client_type_t snd_seq_client_info_get_type (const snd_seq_client_info_t* info)
    {
        return info->type;
    }

    int snd_seq_client_info_get_num_ports (const snd_seq_client_info_t* info)
    {
        return info->numPorts;
    }

    const char* snd_seq_client_info_get_name (snd_seq_client_info_t* info)
    {
        return info->name;
    }

    size_t snd_seq_port_info_sizeof()
    {
        return sizeof (_snd_seq_port_info);
    }

    void snd_seq_port_info_set_client (snd_seq_port_info_t* info, int client)
    {
        info->client = client;
    }

    void snd_seq_port_info_set_port (snd_seq_port_info_t* info, int port)
    {
        info->port = port;
    }

    int snd_seq_query_next_port (snd_seq_t*, snd_seq_port_info_t* info)
    {
        auto& seq = sequencer();
        const std::lock_guard<std::mutex> sl (seq.lock);
        auto* client = seq.find (info->client);

        if (client == nullptr)
            return -ENOENT;

        const auto next = client->ports.upper_bound (info->port);

        if (next == client->ports.end())
            return -ENOENT;

        info->port = next->first;
        info->addr.client = (unsigned char) info->client;
        info->addr.port = (unsigned char) info->port;
        info->capability = next->second.capability;
        info->type = next->second.type;
        std::snprintf (info->name, sizeof (info->name), "%s", next->second.name.c_str());
        return 0;
    }

    unsigned int snd_seq_port_info_get_capability (const snd_seq_port_info_t* info)
    {
        return info->capability;
    }

    unsigned int snd_seq_port_info_get_type (const snd_seq_port_info_t* info)
    {
        return info->type;
    }

    const snd_seq_addr_t* snd_seq_port_info_get_addr (const snd_seq_port_info_t* info)
    {
        return &info->addr;
    }

    const char* snd_seq_port_info_get_name (const snd_seq_port_info_t* info)
    {
        return info->name;
    }

    int snd_seq_port_info_get_port (const snd_seq_port_info_t* info)
    {
        return info->port;
    }

    int snd_seq_port_info_get_client (const snd_seq_port_info_t* info)
    {
        return info->client;
    }
}
