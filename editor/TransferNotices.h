#pragma once

#include "device/DeviceLink.h"

/** What the name display says, for a few seconds, when a Catch or a Release did not
    go as asked: short, plain and true. Empty when there is nothing to say. */
namespace TransferNotices
{
juce::String describe (const DeviceLink::CatchReport& report);
juce::String describe (const DeviceLink::ReleaseReport& report);

/** What release on load did for this instance; shown when a panel opens and when it changes. */
juce::String describe (const ReleaseOnLoad::Outcome& outcome);

/** Shown for as long as the instance keeps a restored block it could not read (see
    BasaltProcessor::keepsUnreadableState), unless a transfer's notice is up. */
inline const juce::String keptUnreadableState {
    "This project's Snapwell data could not be read. It is kept unchanged."
};

/** Said when release on load is flipped while such a block is kept: the block is saved
    back as it came, so a flip could not be kept. */
inline const juce::String releaseOnLoadWhileKept { "Release on load cannot change while the unreadable data is kept." };

/** How long a notice stays before the name comes back, in panel ticks. */
constexpr int ticksShown = 40;
} // namespace TransferNotices
