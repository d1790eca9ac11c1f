#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One timer tick of a progress bar, the same rule for the catch bar and the
    release bar: climb towards the share done in steps of 0.09 (the transfer runs
    faster than the ticks), jump to the end once the transfer is over and the bar is
    past 0.9, stay visible for holdTicks ticks after passing 0.99, then hide.

    The thresholds and the step are single-precision values compared with the bar's
    double value, so a bar at exactly 0.90 counts as past 0.9 and one at exactly 0.99
    as below 0.99. The bar snaps each value to its 0.01 interval. Message thread.
*/
namespace ProgressBarStep
{
constexpr float step = 0.09f;
constexpr float finishThreshold = 0.9f;
constexpr float lowThreshold = 0.01f;
constexpr float highThreshold = 0.99f;
constexpr int holdTicks = 10;

/** finished: the transfer is over (whole preset stored, or release at its end);
    target: the share done, 0 to 1; climb: move in steps rather than jump to the
    target; hold: this bar's tick countdown. Sets the bar only when its value or
    visibility changes. */
void apply (juce::Slider& bar, int& hold, bool finished, float target, bool climb);
} // namespace ProgressBarStep
