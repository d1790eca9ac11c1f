#pragma once

#include "device/DeviceLink.h"

/** What the name display says, for a few seconds, when a Catch or a Release did not
    go as asked: short, plain and true. Empty when there is nothing to say. */
namespace TransferNotices
{
juce::String describe (const DeviceLink::CatchReport& report);
juce::String describe (const DeviceLink::ReleaseReport& report);

/** How long a notice stays before the name comes back, in panel ticks. */
constexpr int ticksShown = 40;
} // namespace TransferNotices
