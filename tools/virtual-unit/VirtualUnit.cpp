/*
 * Wires a UnitProtocol to two virtual MIDI ports and a sending thread of its own. The framework's
 * input callback records each message, asks the protocol for its answers under the lock and queues
 * them in outgoing by the time they are due. run, on the unit's thread, waits for the earliest due
 * entry and sends it outside the lock through sendNow. All shared state sits under one mutex with
 * one condition variable, changed, which wakes both run and waitUntilIdle. Unplugging moves the
 * ports out under the lock and destroys them after releasing it.
 */
#include "VirtualUnit.h"

namespace
{
// Also the prefix of both default port names.
juce::String unitName (UnitProtocol::Model model)
{
    return model == UnitProtocol::Model::fm9 ? "FM9" : "Axe-Fx III";
}
} // namespace

VirtualUnit::VirtualUnit (Options optionsToUse) : options (std::move (optionsToUse)), protocol (options.model)
{
    protocol.loadPreset (options.presetNumber, options.presetName);
    protocol.setSilent (options.silent);
    protocol.setDropLastPresetMessage (options.dropLastPresetMessage);
    protocol.setReplyDelay (options.replyDelay);
    protocol.setVanishAfterPresetMessages (options.vanishAfterPresetMessages);

    if (options.noAcknowledgements)
        protocol.setAcknowledgement ([] (int) { return false; });

    const auto base = unitName (options.model);

    // The override wins over naming; otherwise an FM9 with usbDevice gets "FM9 MIDI 1" both ways,
    // and with inAndOut hears on "FM9 MIDI In" and sends on "FM9 MIDI Out".
    if (options.portNameOverride.isNotEmpty())
        listeningName = sendingName = options.portNameOverride;
    else if (options.naming == PortNaming::usbDevice)
        listeningName = sendingName = base + " MIDI 1";
    else
        listeningName = base + " MIDI In", sendingName = base + " MIDI Out";

    {
        // Both ports are assigned under the lock because the callback reads input under it; the
        // input is started only afterwards, so no message is handled before input is set.
        const std::lock_guard<std::mutex> sl (lock);
        output = std::shared_ptr<juce::MidiOutput> (juce::MidiOutput::createNewDevice (sendingName).release());
        input = juce::MidiInput::createNewDevice (listeningName, this);
    }

    // With no MIDI system both pointers stay null and isPlugged reports false; the thread still
    // starts, so the destructor can always join it.
    if (input != nullptr)
        input->start();

    thread = std::thread ([this] { run(); });
}

VirtualUnit::~VirtualUnit()
{
    // Unplugging first stops further callbacks before the thread is told to stop and is joined.
    unplug();

    {
        const std::lock_guard<std::mutex> sl (lock);
        stopping = true;
    }

    changed.notify_all();
    thread.join();
}

bool VirtualUnit::isPlugged() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return input != nullptr && output != nullptr;
}

void VirtualUnit::unplug()
{
    std::unique_ptr<juce::MidiInput> oldInput;
    std::shared_ptr<juce::MidiOutput> oldOutput;

    {
        const std::lock_guard<std::mutex> sl (lock);
        oldInput = std::move (input);
        oldOutput = std::move (output);
        // Queued answers are dropped too, so nothing leaves once the ports are gone.
        outgoing.clear();
    }

    // Outside our lock: closing the input waits for a callback in flight, which may want it.
    if (oldInput != nullptr || oldOutput != nullptr)
        log ("unplugged");

    oldInput.reset();
    oldOutput.reset();
}

void VirtualUnit::sendNow (const juce::MidiMessage& message)
{
    std::shared_ptr<juce::MidiOutput> out;

    {
        const std::lock_guard<std::mutex> sl (lock);
        // This copy of the shared_ptr keeps the output alive through the send even if unplug runs
        // meanwhile.
        out = output;
        sent += out != nullptr ? 1 : 0;
    }

    if (out != nullptr)
    {
        log ("sent  " + UnitProtocol::describe (message));
        out->sendMessageNow (message);
    }
}

std::vector<juce::MidiMessage> VirtualUnit::getHeard() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return heard;
}

int VirtualUnit::getSentCount() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return sent;
}

bool VirtualUnit::waitUntilIdle (std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> ul (lock);
    return changed.wait_for (ul, timeout, [this] { return outgoing.empty() && ! sending; });
}

//==============================================================================
// The framework's MIDI input thread.
void VirtualUnit::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    log ("heard " + UnitProtocol::describe (message));

    {
        const std::lock_guard<std::mutex> sl (lock);

        // A message that arrives after unplug has taken the input is ignored.
        if (input == nullptr)
            return;

        heard.push_back (message);
        // Every answer to one message gets the same due time; a multimap keeps equal keys in
        // insertion order, so they leave in the order the protocol gave them.
        const auto due = Clock::now() + protocol.getReplyDelay();

        for (const auto& answer : protocol.hear (message))
            outgoing.emplace (due, answer.message);

        // The callback cannot unplug by itself, since closing the input would wait for this very
        // callback; run does it instead.
        unplugRequested = unplugRequested || protocol.hasVanished();
    }

    changed.notify_all();
}

void VirtualUnit::run()
{
    std::unique_lock<std::mutex> ul (lock);

    while (! stopping)
    {
        if (unplugRequested)
        {
            unplugRequested = false;
            ul.unlock();
            unplug();
            ul.lock();
            continue;
        }

        if (outgoing.empty())
        {
            // Wakes waitUntilIdle once the queue has drained.
            changed.notify_all();
            changed.wait (ul);
            continue;
        }

        const auto next = outgoing.begin();

        if (next->first > Clock::now())
        {
            // Any notify, such as a new answer due sooner, ends the wait early, and the loop then
            // checks the front again.
            changed.wait_until (ul, next->first);
            continue;
        }

        const auto message = next->second;
        outgoing.erase (next);
        // sending covers the gap between erasing the entry and the actual send, so waitUntilIdle
        // does not report idle while a message is still going out.
        sending = true;
        ul.unlock();

        sendNow (message);

        ul.lock();
        sending = false;
    }
}

void VirtualUnit::log (const juce::String& line) const
{
    if (options.log)
        options.log (line);
}
