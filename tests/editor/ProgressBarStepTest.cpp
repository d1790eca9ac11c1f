// The one rule both progress bars follow, driven tick by tick on a bar set up as
// the panel sets its bars up.

#include "controls/RBSlider.h"
#include "editor/ProgressBarStep.h"

#include <gtest/gtest.h>

namespace
{
// The bar snaps to multiples of its single-precision interval (1.0 itself becomes
// 100 x 0.0099999997...), so values are compared to a millionth.
struct Tick
{
    bool finished;
    float target;
    double value; // after the tick
    bool visible;
    int hold;
};

struct BarCase
{
    const char* description;
    double startValue;
    int startHold;
    bool climb;
    std::vector<Tick> ticks;
};

void setUpAsThePanelDoes (RBSlider& bar, double value)
{
    bar.setSliderStyle (juce::Slider::LinearBar);
    bar.setRange (0.0, 1.0, (double) 0.01f);
    bar.setValue (value, juce::sendNotificationAsync);
    bar.setVisible (false);
}

TEST (ProgressBarStep, TicksFollowTheRule)
{
    const BarCase cases[] {
        { "a capture halfway: 9 of 18 stored moves a bar at 0.18 to 0.27",
          0.18,
          0,
          true,
          { { false, 0.5f, 0.27, true, 10 }, { false, 0.5f, 0.36, true, 10 } } },
        { "a restored whole preset on a new panel: straight to 1.0, hidden",
          0.0,
          0,
          false,
          { { true, 1.0f, 1.0, false, 0 }, { true, 1.0f, 1.0, false, 0 } } },
        { "a new panel after a finished release: stays at 1.0, hidden",
          1.0,
          0,
          true,
          { { true, 1.0f, 1.0, false, 0 } } },
        { "before any release: set to 0 and hidden",
          1.0,
          0,
          true,
          { { false, 0.0f, 0.0, false, 0 }, { false, 0.0f, 0.0, false, 0 } } },
        { "a bar at exactly 0.90 counts as past 0.9 once finished", 0.9, 10, true, { { true, 1.0f, 1.0, true, 9 } } },
        { "a bar at 0.89 still climbs", 0.89, 10, true, { { true, 1.0f, 0.98, true, 10 } } },
        { "a bar at exactly 0.99 counts as below 0.99", 0.99, 0, false, { { false, 0.99f, 0.99, true, 0 } } },
        { "a bar at 0.01 is not above 0.01", 0.0, 0, false, { { false, 0.01f, 0.01, false, 0 } } },
        { "a target the bar has passed is set at once", 0.5, 0, true, { { false, 0.2f, 0.2, true, 0 } } },
        { "a failed catch drops back to what is stored", 0.45, 10, true, { { true, 0.0f, 0.0, true, 10 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        RBSlider bar;
        setUpAsThePanelDoes (bar, c.startValue);
        int hold = c.startHold;

        for (size_t t = 0; t < c.ticks.size(); ++t)
        {
            const auto& tick = c.ticks[t];
            ProgressBarStep::apply (bar, hold, tick.finished, tick.target, c.climb);
            EXPECT_NEAR (bar.getValue(), tick.value, 1e-6) << "tick " << t;
            EXPECT_EQ (bar.isVisible(), tick.visible) << "tick " << t;
            EXPECT_EQ (hold, tick.hold) << "tick " << t;
        }
    }
}

// A whole FM9 capture: the bar climbs in steps, reaches its end, shows for ten more
// ticks after passing 0.99, then hides.
TEST (ProgressBarStep, AWholeCaptureClimbsHoldsAndHides)
{
    RBSlider bar;
    setUpAsThePanelDoes (bar, 0.0);
    int hold = 0;
    std::vector<double> values;
    std::vector<bool> shown;

    for (int tick = 0; tick < 30; ++tick)
    {
        ProgressBarStep::apply (bar, hold, true, 1.0f, true);
        values.push_back (bar.getValue());
        shown.push_back (bar.isVisible());
    }

    const std::vector<double> climb { 0.09, 0.18, 0.27, 0.36, 0.45, 0.54, 0.63, 0.72, 0.81, 0.9 };

    for (size_t t = 0; t < climb.size(); ++t)
        EXPECT_NEAR (values[t], climb[t], 1e-6) << "tick " << t;

    EXPECT_NEAR (values[10], 1.0, 1e-6) << "past 0.9 and finished: the end at once";

    // Visible while climbing and for the ten ticks of the hold (the first of them the
    // tick that reached 1.0), hidden from then on.
    const auto firstHidden = (size_t) (std::find (shown.begin(), shown.end(), false) - shown.begin());
    EXPECT_EQ (firstHidden, 20u);
    EXPECT_TRUE (std::none_of (shown.begin() + (std::ptrdiff_t) firstHidden, shown.end(), [] (bool b) { return b; }));
    EXPECT_EQ (hold, 0);
}
} // namespace
