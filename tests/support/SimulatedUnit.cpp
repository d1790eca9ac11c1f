/*
 * Runs a simulated unit as one block of state behind stateLock plus a worker thread. Messages the
 * processor sends go through an Output and are recorded by receive. When the port reaches a
 * plugged-in unit and was opened since the last power cycle, the message is also queued as an
 * incoming job. The worker takes each job once it is due: incoming ones go to UnitProtocol, whose
 * answers come back as outgoing jobs after the reply delay, and outgoing ones go to the callbacks
 * registered for their input. Locks are always taken callbackLock first, then stateLock.
 */
#include "support/SimulatedUnit.h"

//==============================================================================
class SimulatedUnit::Output final : public MidiOutputPort
{
public:
    // The serial ties this object to one successful open, for the close record and the power-cycle
    // check.
    Output (std::shared_ptr<SimulatedUnit> unitToUse, juce::String identifierToUse, int serialToUse)
        : MidiOutputPort (std::move (identifierToUse)), unit (std::move (unitToUse)), serial (serialToUse)
    {
    }

    // Reports the close under the same serial, so openOutputs drops by one and later sends on this
    // object are counted as sends after close.
    ~Output() override { unit->outputClosed (serial, identifier); }

private:
    // As unsafe as the framework's ALSA output: one encoder buffer per port, grown
    // (reallocated) for long messages and written without a lock of its own, so
    // two unguarded senders race on it and ThreadSanitizer says so.
    void send (const juce::MidiMessage& message) override
    {
        // The buffer only grows, and its first growth takes at least 4096 bytes: a 3-byte note
        // then a 5000-byte SysEx resizes it from 0 to 4096 and then to 5000.
        const auto size = (size_t) message.getRawDataSize();

        if (encoder.size() < size)
            encoder.resize (std::max<size_t> (size, 4096));

        std::memcpy (encoder.data(), message.getRawData(), size);
        unit->receive (serial, identifier, juce::MidiMessage (encoder.data(), (int) size, message.getTimeStamp()));
    }

    // Holding the unit keeps it, and its thread, alive while any output is open, even after its
    // Front is gone.
    const std::shared_ptr<SimulatedUnit> unit;
    const int serial;
    std::vector<juce::uint8> encoder;
};

// Forwards each MidiPorts call to the unit's private methods; its shared_ptr keeps the unit alive
// for as long as a processor owns the front.
class SimulatedUnit::Front final : public MidiPorts
{
public:
    explicit Front (std::shared_ptr<SimulatedUnit> unitToUse) : unit (std::move (unitToUse)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return unit->listOutputs(); }
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return unit->listInputs(); }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        return unit->openOutput (identifier);
    }
    bool isInputEnabled (const juce::String& identifier) override { return unit->frontIsInputEnabled (identifier); }
    void setInputEnabled (const juce::String& identifier, bool enabled) override
    {
        unit->frontSetInputEnabled (identifier, enabled);
    }
    void addInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        unit->addCallback (identifier, callback);
    }
    void removeInputCallback (const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        unit->removeCallback (identifier, callback);
    }

private:
    const std::shared_ptr<SimulatedUnit> unit;
};

//==============================================================================
std::shared_ptr<SimulatedUnit> SimulatedUnit::create (Model model)
{
    // Built with new because the constructor is private, which make_shared cannot reach.
    return std::shared_ptr<SimulatedUnit> (new SimulatedUnit (model));
}

std::shared_ptr<SimulatedUnit> SimulatedUnit::createAxeFxIIIHolding (int presetNumber, const juce::String& presetName)
{
    auto unit = create (Model::axeFxIII);
    // The first output added is "sim-out-1". The first input from the unit is "sim-in-1", and as
    // the first such input it becomes the reply input.
    unit->addOutput ("Axe-Fx III MIDI Out");
    unit->addInput ("Axe-Fx III MIDI In");
    unit->loadPreset (presetNumber, presetName);
    return unit;
}

SimulatedUnit::SimulatedUnit (Model modelToUse) : protocol (modelToUse)
{
    // The worker starts at once and sleeps on jobsChanged until a job is queued or the unit stops.
    thread = std::thread ([this] { run(); });
}

SimulatedUnit::~SimulatedUnit()
{
    {
        const std::lock_guard<std::mutex> sl (stateLock);
        // stopping is set under stateLock, and the worker checks it with that lock held, so the
        // notify below cannot fall between its check and its wait.
        stopping = true;
    }

    jobsChanged.notify_all();

    // When the last reference is dropped on the worker thread itself, for instance by a callback
    // it is delivering to, joining would throw, so the thread is detached instead.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

//==============================================================================
juce::String SimulatedUnit::addOutput (const juce::String& name, bool opens, bool reachesUnit)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    Port port;
    port.name = name;
    // Identifiers count from 1 within each list: the third output added is "sim-out-3".
    port.identifier = "sim-out-" + juce::String ((int) outputs.size() + 1);
    port.opens = opens;
    port.reachesUnit = reachesUnit;
    outputs.push_back (port);
    return port.identifier;
}

juce::String SimulatedUnit::addInput (const juce::String& name, bool fromUnit)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    Port port;
    port.name = name;
    port.identifier = "sim-in-" + juce::String ((int) inputs.size() + 1);
    port.fromUnit = fromUnit;
    inputs.push_back (port);

    // Only the first input from the unit claims the reply input; later ones leave it unless
    // setReplyInput is called.
    if (fromUnit && replyInput.isEmpty())
        replyInput = port.identifier;

    return port.identifier;
}

void SimulatedUnit::setReplyInput (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    replyInput = identifier;
}

std::unique_ptr<MidiPorts> SimulatedUnit::makePorts()
{
    // shared_from_this requires the unit to be owned by a shared_ptr, which create ensures.
    return std::make_unique<Front> (shared_from_this());
}

//==============================================================================
juce::uint8 SimulatedUnit::getModelByte() const noexcept
{
    return protocol.getModelByte();
}

int SimulatedUnit::getMessagesPerPreset() const noexcept
{
    return protocol.getMessagesPerPreset();
}

void SimulatedUnit::loadPreset (int number, const juce::String& name)
{
    // The protocol setters and getters take stateLock because the worker calls protocol.hear under
    // the same lock.
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.loadPreset (number, name);
}

void SimulatedUnit::setNameField (const NameField& field)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.setNameField (field);
}

std::vector<juce::MidiMessage> SimulatedUnit::getPresetMessages() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return protocol.getPresetMessages();
}

juce::String SimulatedUnit::getPresetName() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return protocol.getPresetName();
}

std::vector<juce::MidiMessage> SimulatedUnit::makePreset (Model model, int number, const juce::String& name)
{
    return UnitProtocol::makePreset (model, number, name);
}

SimulatedUnit::NameField SimulatedUnit::makeNameField (const juce::String& name)
{
    return UnitProtocol::makeNameField (name);
}

juce::MidiMessage SimulatedUnit::makeNameReply (Model model, int number, const NameField& field)
{
    return UnitProtocol::makeNameReply (model, number, field);
}

//==============================================================================
void SimulatedUnit::setSilent (bool shouldBeSilent)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.setSilent (shouldBeSilent);
}

void SimulatedUnit::setReplyDelay (std::chrono::milliseconds delay)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.setReplyDelay (delay);
}

void SimulatedUnit::setDropLastPresetMessage (bool shouldDrop)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.setDropLastPresetMessage (shouldDrop);
}

void SimulatedUnit::setNameRepliesLeft (int count)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.setNameRepliesLeft (count);
}

void SimulatedUnit::setDumpCut (int messagesSent)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.setDumpCut (messagesSent);
}

void SimulatedUnit::setDumpFault (DumpFault fault, int messageIndex, int dumps)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.setDumpFault (fault, messageIndex, dumps);
}

void SimulatedUnit::setVanishAfterPresetMessages (int count)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.setVanishAfterPresetMessages (count);
}

void SimulatedUnit::setAcknowledgement (std::function<bool (int)> shouldAcknowledge)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.setAcknowledgement (std::move (shouldAcknowledge));
}

void SimulatedUnit::setStrays (bool shouldSendStrays)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    protocol.setStrays (shouldSendStrays);
}

void SimulatedUnit::setPluggedIn (bool isPluggedIn)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    pluggedIn = isPluggedIn;
    // Unplugging changes no ports, opens or registrations; listOutputs, listInputs, openOutput,
    // receive and deliver read pluggedIn each time.
    events.add (isPluggedIn ? "plug-in" : "unplug");
}

void SimulatedUnit::powerCycle()
{
    const std::lock_guard<std::mutex> sl (stateLock);
    // Every output opened so far holds a serial below nextSerial, so none of them reaches the unit
    // any more. With serials 1 and 2 handed out, nextSerial is 3, and only outputs opened from now
    // on count.
    firstLiveSerial = nextSerial;

    // Only inputs from the unit that were enabled go stale; enabling or disabling one through the
    // front clears it.
    for (auto& port : inputs)
        port.stale = port.fromUnit && port.enabled;

    events.add ("power-cycle");
}

void SimulatedUnit::setInputListingDelay (std::chrono::milliseconds delay)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    inputListingDelay = delay;
}

std::vector<juce::MidiMessage> SimulatedUnit::getStrayMessages() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return protocol.getStrayMessages();
}

//==============================================================================
void SimulatedUnit::sendFromUnit (const juce::MidiMessage& message, const juce::String& inputIdentifier)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    // An empty identifier picks the reply input as it stands now. The job is due at once, behind
    // any job already due.
    Job job { Job::Kind::outgoing, message, inputIdentifier.isEmpty() ? replyInput : inputIdentifier };
    enqueueLocked (Clock::now(), std::move (job));
}

//==============================================================================
std::vector<SimulatedUnit::Received> SimulatedUnit::getReceived() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return received;
}

juce::StringArray SimulatedUnit::getEvents() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return events;
}

int SimulatedUnit::getSendsAfterClose() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return sendsAfterClose;
}

int SimulatedUnit::getOpenOutputCount() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return openOutputs;
}

std::vector<std::pair<juce::String, juce::MidiInputCallback*>> SimulatedUnit::getRegistrations() const
{
    // Registrations are guarded by callbackLock, not stateLock.
    const std::lock_guard<std::recursive_mutex> sl (callbackLock);
    return registrations;
}

bool SimulatedUnit::isInputEnabled (const juce::String& identifier) const
{
    const std::lock_guard<std::mutex> sl (stateLock);

    for (const auto& port : inputs)
        if (port.identifier == identifier)
            return port.enabled;

    return false;
}

int SimulatedUnit::getDeliveryCount() const
{
    // Atomic, so it is read without a lock.
    return deliveries.load();
}

std::pair<SimulatedUnit::Clock::time_point, SimulatedUnit::Clock::time_point> SimulatedUnit::getLastAnswerTimes() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return { answerStart, answerEnd };
}

bool SimulatedUnit::waitUntilIdle (std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock (stateLock);
    // Idle needs an empty queue and no job in hand: delivering covers the span in which run has
    // released the lock to handle a job it already took. The result is false when the timeout
    // passes first.
    return idleChanged.wait_for (lock, timeout, [this] { return jobs.empty() && ! delivering; });
}

void SimulatedUnit::clearRecords()
{
    const std::lock_guard<std::mutex> sl (stateLock);
    received.clear();
    events.clear();
}

//==============================================================================
SimulatedUnit::Bytes SimulatedUnit::bytesOf (const juce::MidiMessage& message)
{
    return UnitProtocol::bytesOf (message);
}

std::vector<SimulatedUnit::Bytes> SimulatedUnit::bytesOfAll (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<Bytes> all;

    for (const auto& m : messages)
        all.push_back (bytesOf (m));

    return all;
}

juce::MidiMessage SimulatedUnit::messageOf (const Bytes& bytes)
{
    return UnitProtocol::messageOf (bytes);
}

juce::uint8 SimulatedUnit::checksumOf (const Bytes& bytesBeforeChecksum)
{
    return UnitProtocol::checksumOf (bytesBeforeChecksum);
}

//==============================================================================
SimulatedUnit::Port* SimulatedUnit::findPortLocked (std::vector<Port>& ports, const juce::String& identifier)
{
    // The caller must hold stateLock. The pointer points into the vector, so it is valid only
    // until that vector next grows.
    for (auto& port : ports)
        if (port.identifier == identifier)
            return &port;

    return nullptr;
}

juce::Array<juce::MidiDeviceInfo> SimulatedUnit::listOutputs()
{
    const std::lock_guard<std::mutex> sl (stateLock);
    // The listing is recorded even while unplugged.
    events.add ("list-outputs");

    juce::Array<juce::MidiDeviceInfo> list;

    // Ports that do not reach the unit stay listed while it is unplugged.
    for (const auto& port : outputs)
        if (pluggedIn || ! port.reachesUnit)
            list.add ({ port.name, port.identifier });

    return list;
}

juce::Array<juce::MidiDeviceInfo> SimulatedUnit::listInputs()
{
    std::chrono::milliseconds delay;

    {
        const std::lock_guard<std::mutex> sl (stateLock);
        events.add ("list-inputs");
        // The delay is read under the lock but slept without it, so a slow listing holds up
        // neither the worker nor other calls.
        delay = inputListingDelay;
    }

    std::this_thread::sleep_for (delay);

    // The plug state is read after the sleep, so an unplug made during the delay already shows.
    const std::lock_guard<std::mutex> sl (stateLock);
    juce::Array<juce::MidiDeviceInfo> list;

    for (const auto& port : inputs)
        if (pluggedIn || ! port.fromUnit)
            list.add ({ port.name, port.identifier });

    return list;
}

std::unique_ptr<MidiOutputPort> SimulatedUnit::openOutput (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    auto* port = findPortLocked (outputs, identifier);

    // Opening fails for an unknown port, a port set not to open, or a port that reaches an
    // unplugged unit.
    if (port == nullptr || ! port->opens || (port->reachesUnit && ! pluggedIn))
    {
        events.add ("open-failed " + identifier);
        return nullptr;
    }

    // Only successful opens use a serial.
    const auto serial = nextSerial++;
    outputClosedBySerial[serial] = false;
    ++openOutputs;
    events.add ("open " + identifier);
    return std::make_unique<Output> (shared_from_this(), identifier, serial);
}

void SimulatedUnit::outputClosed (int serial, const juce::String& identifier)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    // The entry stays after the close, so a later send on the same object is still recognised as
    // coming after it.
    outputClosedBySerial[serial] = true;
    --openOutputs;
    events.add ("close " + identifier);
}

void SimulatedUnit::receive (int serial, const juce::String& identifier, const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> sl (stateLock);

    if (outputClosedBySerial[serial])
        ++sendsAfterClose;

    // Every send is recorded, even one that reaches nothing: a port that does not reach the unit,
    // an unplugged unit, or an output opened before the last power cycle.
    received.push_back ({ identifier, message, Clock::now() });
    events.add ("send " + identifier);

    // Due now; the worker passes it to UnitProtocol in queue order.
    if (auto* port = findPortLocked (outputs, identifier);
        port != nullptr && port->reachesUnit && pluggedIn && serial >= firstLiveSerial)
        enqueueLocked (Clock::now(), { Job::Kind::incoming, message, {} });
}

bool SimulatedUnit::frontIsInputEnabled (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    auto* port = findPortLocked (inputs, identifier);
    return port != nullptr && port->enabled;
}

void SimulatedUnit::frontSetInputEnabled (const juce::String& identifier, bool enabled)
{
    const std::lock_guard<std::mutex> sl (stateLock);

    // An unknown identifier is ignored and leaves no event.
    if (auto* port = findPortLocked (inputs, identifier))
    {
        port->enabled = enabled;
        // Setting the state again, either way, clears the staleness left by a power cycle.
        port->stale = false;
        events.add ((enabled ? "enable " : "disable ") + identifier);
    }
}

// As the framework's device manager does: an earlier identical registration is
// replaced, and a callback for an input that is not enabled is not kept.
void SimulatedUnit::addCallback (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    // The lock is recursive because removeCallback takes it again. It is taken before stateLock,
    // the same order deliver uses.
    const std::lock_guard<std::recursive_mutex> cl (callbackLock);
    // Removing first means that adding the same pair twice keeps one registration, and that a
    // refused add still drops an earlier identical one.
    removeCallback (identifier, callback);

    const std::lock_guard<std::mutex> sl (stateLock);
    auto* port = findPortLocked (inputs, identifier);

    if (port == nullptr || ! port->enabled)
    {
        events.add ("add-ignored " + identifier);
        return;
    }

    registrations.emplace_back (identifier, callback);
    events.add ("add " + identifier);
}

void SimulatedUnit::removeCallback (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    const std::lock_guard<std::recursive_mutex> cl (callbackLock);
    const auto sizeBefore = registrations.size();

    // Every matching pair is removed, duplicates included; a pair matches on both identifier and
    // callback pointer.
    registrations.erase (
        std::remove (registrations.begin(), registrations.end(), std::make_pair (identifier, callback)),
        registrations.end());

    // The event is added only when something was removed, so removing an unknown pair leaves no
    // trace.
    if (registrations.size() != sizeBefore)
    {
        const std::lock_guard<std::mutex> sl (stateLock);
        events.add ("remove " + identifier);
    }
}

//==============================================================================
void SimulatedUnit::enqueueLocked (Clock::time_point due, Job job)
{
    // The key is the due time and a running number: the map orders jobs by time, and jobs with the
    // same due time keep their enqueue order.
    jobs.emplace (std::make_pair (due, nextJobNumber++), std::move (job));
    // Wakes the worker so it looks again at the earliest job, which may be this one.
    jobsChanged.notify_all();
}

void SimulatedUnit::run()
{
    std::unique_lock<std::mutex> lock (stateLock);

    while (! stopping)
    {
        if (jobs.empty())
        {
            // Spurious wakeups and stop requests both go back to the loop test.
            jobsChanged.wait (lock);
            continue;
        }

        const auto next = jobs.begin();

        // Only the earliest job is looked at. A job queued later but due sooner sorts ahead of it,
        // and its notify ends this wait.
        if (next->first.first > Clock::now())
        {
            jobsChanged.wait_until (lock, next->first.first);
            continue;
        }

        // The job is taken out before the lock is released, so it runs exactly once. delivering
        // stays true until the job is finished, so waitUntilIdle cannot see idle in between.
        const auto job = std::move (next->second);
        jobs.erase (next);
        delivering = true;
        // The lock is released here because handleRequest and deliver take the locks themselves,
        // deliver in callbackLock-then-stateLock order, and a callback may call back into the
        // unit.
        lock.unlock();

        if (job.kind == Job::Kind::incoming)
            handleRequest (job.message);
        else
            deliver (job);

        lock.lock();
        delivering = false;
        idleChanged.notify_all();
    }
}

void SimulatedUnit::handleRequest (const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    // protocol.hear gives the answer, which may be empty; its messages are queued while the lock
    // is still held.
    answerLocked (protocol.hear (message));
}

void SimulatedUnit::answerLocked (const std::vector<UnitProtocol::Outgoing>& messages)
{
    // The whole answer shares one due time, so its messages go out back to back in order.
    const auto due = Clock::now() + protocol.getReplyDelay();
    int first = -1, last = -1;

    // first and last mark the answer's first and last non-stray messages, so stray traffic does
    // not shift the answer times. For [stray, reply, stray, reply, stray] first is 1 and last is
    // 3; with only strays both stay -1 and no job is marked.
    for (int i = 0; i < (int) messages.size(); ++i)
    {
        if (! messages[(size_t) i].stray)
        {
            first = first < 0 ? i : first;
            last = i;
        }
    }

    for (int i = 0; i < (int) messages.size(); ++i)
    {
        // Every message, strays included, goes to the reply input as it stands when the answer is
        // queued.
        Job job { Job::Kind::outgoing, messages[(size_t) i].message, replyInput };
        job.firstOfAnswer = i == first;
        job.lastOfAnswer = i == last;
        enqueueLocked (due, std::move (job));
    }
}

void SimulatedUnit::deliver (const Job& job)
{
    // callbackLock is held for the whole delivery, so a removeCallback on another thread waits
    // until this delivery ends.
    const std::lock_guard<std::recursive_mutex> cl (callbackLock);

    {
        const std::lock_guard<std::mutex> sl (stateLock);
        auto* port = findPortLocked (inputs, job.inputIdentifier);

        // A missing, disabled, stale or unplugged input drops the job without a retry, and the
        // answer times stay as they were.
        if (port == nullptr || ! port->enabled || port->stale || (port->fromUnit && ! pluggedIn))
            return;

        // The start time is taken before any callback runs.
        if (job.firstOfAnswer)
            answerStart = Clock::now();
    }

    // The framework never passes active sensing on.
    if (! job.message.isActiveSense())
    {
        // A copy, so a callback that adds or removes registrations (allowed by the recursive lock)
        // does not change the list being walked.
        const auto callbacks = registrations;

        for (const auto& [identifier, callback] : callbacks)
        {
            // Only callbacks registered for this input are called, once for each matching
            // registration.
            if (identifier == job.inputIdentifier)
            {
                ++deliveries;
                // The source passed to the callback is null.
                callback->handleIncomingMidiMessage (nullptr, job.message);
            }
        }
    }

    if (job.lastOfAnswer)
    {
        const std::lock_guard<std::mutex> sl (stateLock);
        // The end time is taken after every callback has returned.
        answerEnd = Clock::now();
    }
}
