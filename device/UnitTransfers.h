#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** One transfer at a time per unit, across every instance in the process.

    Every instance registered for a unit's inputs hears every reply, so two
    instances catching or releasing at once would take each other's preset
    messages and acknowledgements and leave the unit with a mixed preset. A unit
    is known by the identifier of its output port.
*/
class UnitTransfers
{
public:
    /** Holds the unit for the life of the object, once acquired. */
    class Hold
    {
    public:
        Hold() = default;
        Hold (Hold&&) = default;
        Hold& operator= (Hold&&) = delete;
        ~Hold();

        bool isHeld() const noexcept { return unit != nullptr; }

    private:
        friend class UnitTransfers;
        std::shared_ptr<std::mutex> unit;
    };

    /** Waits for the unit in short steps, for at most maxWaitMs, giving up early
        when shouldStop returns true. wasBusy reports whether anyone else held it. */
    static Hold acquire (const juce::String& outputIdentifier, int maxWaitMs, const std::function<bool()>& shouldStop,
                         bool& wasBusy);
};
