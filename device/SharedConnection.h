#pragma once

#include "device/UnitConnection.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

/** One connection at a time, shared by every caller: made by the first, gone with
    the last holder. A caller that comes while the last connection is still closing
    its ports waits for it to have closed them, so that two connections are never in
    the framework's MIDI code at once (its ALSA client has no lock).

    Only a weak reference is kept, so nothing of the connection is left to a static
    destructor. Any thread.
*/
class SharedConnection
{
public:
    explicit SharedConnection (std::function<std::unique_ptr<MidiPorts>()> makePortsToUse);

    std::shared_ptr<UnitConnection> get();

private:
    const std::function<std::unique_ptr<MidiPorts>()> makePorts;

    std::mutex lock;
    std::condition_variable gone;
    std::weak_ptr<UnitConnection> current; // guarded by lock
    bool exists = false;                   // guarded by lock: until its destructor has returned
};
