#include "editor/ProgressBarStep.h"

namespace ProgressBarStep
{
void apply (juce::Slider& bar, int& hold, bool finished, float target, bool climb)
{
    // Read afresh at each use: setting the bar changes it.
    auto value = [&bar] { return bar.getValue(); };

    // The slider ignores a value it already holds, so an idle bar never repaints.
    auto set = [&bar] (double newValue) { bar.setValue (newValue, juce::sendNotificationAsync); };

    if (finished && value() > (double) finishThreshold)
    {
        set (1.0);
    }
    else if (climb && (double) target > value())
    {
        set (value() + (double) step);
        hold = holdTicks;
    }
    else
    {
        set ((double) target);
    }

    const bool visible = hold > 0 || (value() > (double) lowThreshold && value() < (double) highThreshold);

    if (bar.isVisible() != visible)
        bar.setVisible (visible);

    if (hold > 0 && value() > (double) highThreshold)
        --hold;
}
} // namespace ProgressBarStep
