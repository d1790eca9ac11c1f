/*
 * Lists the ALSA sequencer's MIDI ports through one sequencer client, opened by the constructor
 * and closed by the destructor, so repeated listings add no new clients. getInputs and getOutputs
 * both go through list(), which walks every client and each of its ports and keeps those whose
 * capability allows subscription in the asked direction. Off Linux, the object never opens
 * anything and every listing is empty.
 */
#include "device/SequencerPortList.h"

#if JUCE_LINUX
#include <alsa/asoundlib.h>

struct SequencerPortList::Handle
{
    snd_seq_t* seq = nullptr;
};

SequencerPortList::SequencerPortList() : handle (std::make_unique<Handle>())
{
    // The open is non-blocking; on any failure the handle is reset to null, which isOpen() and
    // list() both read as closed.
    if (snd_seq_open (&handle->seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) == 0)
        snd_seq_set_client_name (handle->seq, "Snapwell port list");
    else
        handle->seq = nullptr;
}

SequencerPortList::~SequencerPortList()
{
    if (handle->seq != nullptr)
        snd_seq_close (handle->seq);
}

bool SequencerPortList::isOpen() const noexcept
{
    return handle->seq != nullptr;
}

// As juce_linux_Midi.cpp walks the clients: every port that may be subscribed to in
// the direction asked for, named by its port name, known as "client-port".
juce::Array<juce::MidiDeviceInfo> SequencerPortList::list (bool inputs)
{
    juce::Array<juce::MidiDeviceInfo> devices;

    if (handle->seq == nullptr)
        return devices;

    snd_seq_system_info_t* systemInfo = nullptr;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_system_info_alloca (&systemInfo);
    snd_seq_client_info_alloca (&clientInfo);
    snd_seq_port_info_alloca (&portInfo);

    if (snd_seq_system_info (handle->seq, systemInfo) != 0)
        return devices;

    // An input is a port others may read from (SUBS_READ); an output is one they may write to
    // (SUBS_WRITE).
    const auto wanted = inputs ? SND_SEQ_PORT_CAP_SUBS_READ : SND_SEQ_PORT_CAP_SUBS_WRITE;

    // The system's current client count bounds the walk; a failed query skips one turn rather than
    // ending the loop.
    for (auto numClients = snd_seq_system_info_get_cur_clients (systemInfo); --numClients >= 0;)
    {
        if (snd_seq_query_next_client (handle->seq, clientInfo) != 0)
            continue;

        const auto client = snd_seq_client_info_get_client (clientInfo);
        snd_seq_port_info_set_client (portInfo, client);
        // Port -1 makes the first snd_seq_query_next_port return the client's lowest port.
        snd_seq_port_info_set_port (portInfo, -1);

        for (auto numPorts = snd_seq_client_info_get_num_ports (clientInfo); --numPorts >= 0;)
        {
            if (snd_seq_query_next_port (handle->seq, portInfo) == 0
                && (snd_seq_port_info_get_capability (portInfo) & wanted) != 0)
            {
                // The identifier joins client and port numbers, e.g. client 24, port 0 gives
                // "24-0".
                devices.add ({ juce::String (snd_seq_port_info_get_name (portInfo)),
                               juce::String (client) + "-" + juce::String (snd_seq_port_info_get_port (portInfo)) });
            }
        }
    }

    return devices;
}

#else
struct SequencerPortList::Handle
{
};

SequencerPortList::SequencerPortList() = default;
SequencerPortList::~SequencerPortList() = default;

bool SequencerPortList::isOpen() const noexcept
{
    return false;
}

juce::Array<juce::MidiDeviceInfo> SequencerPortList::list (bool)
{
    return {};
}
#endif

juce::Array<juce::MidiDeviceInfo> SequencerPortList::getInputs()
{
    return list (true);
}

juce::Array<juce::MidiDeviceInfo> SequencerPortList::getOutputs()
{
    return list (false);
}
