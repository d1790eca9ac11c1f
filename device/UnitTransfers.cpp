#include "device/UnitTransfers.h"

#include <map>

namespace
{
std::shared_ptr<std::mutex> lockForUnit (const juce::String& outputIdentifier)
{
    // Entries live as long as someone uses them, so the map never grows with
    // ports that have come and gone.
    static std::mutex registryLock;
    static std::map<juce::String, std::weak_ptr<std::mutex>> registry;

    const std::lock_guard<std::mutex> sl (registryLock);

    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase (it) : std::next (it);

    auto& entry = registry[outputIdentifier];
    auto unit = entry.lock();

    if (unit == nullptr)
    {
        unit = std::make_shared<std::mutex>();
        entry = unit;
    }

    return unit;
}
} // namespace

UnitTransfers::Hold::~Hold()
{
    if (unit != nullptr)
        unit->unlock();
}

UnitTransfers::Hold UnitTransfers::acquire (const juce::String& outputIdentifier, int maxWaitMs,
                                            const std::function<bool()>& shouldStop, bool& wasBusy)
{
    auto unit = lockForUnit (outputIdentifier);
    wasBusy = false;

    // Polled rather than a timed lock: the timed wait of the C++ library is a call
    // that ThreadSanitizer does not follow, and 20 ms steps are fine for a transfer.
    for (int waited = 0;; waited += 20)
    {
        if (unit->try_lock())
        {
            Hold hold;
            hold.unit = std::move (unit);
            return hold;
        }

        wasBusy = true;

        if (waited >= maxWaitMs || shouldStop())
            return {};

        juce::Thread::sleep (20);
    }
}
