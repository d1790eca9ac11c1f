// Release on load's rules alone: the opening, the wishes, the settlement per model
// and the outcomes, on a clock the test moves.

#include "device/ReleaseOnLoad.h"
#include "device/SysEx.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace
{
using Kind = ReleaseOnLoad::Outcome::Kind;
// Model bytes used as the wishes and as the units present.
constexpr juce::uint8 axe = SysEx::axeFxIIIModel, fm9 = SysEx::fm9Model;

// Drives ReleaseOnLoad on a clock owned by the test: now starts at 5000 and moves only when a test
// adds to it.
struct Rules
{
    Rules()
    {
        rules.useClock ([this] { return now; });
    }

    // The address of slot i serves as instance i, so each index gives a distinct pointer that
    // stays stable for the fixture's life.
    ReleaseOnLoad::Instance instance (int i) const { return &slots[(size_t) i]; }

    void create (int i) { rules.created (instance (i)); }
    // The third argument of restored is passed as true, which the no-preset case sets to false;
    // changed says whether the restored state differs from the one before.
    void restore (int i, bool armed, juce::uint8 model = axe, bool changed = true)
    {
        rules.restored (instance (i), armed, true, model, changed);
    }

    Kind kind (int i) const { return rules.getOutcome (instance (i)).kind; }

    ReleaseOnLoad rules;
    juce::uint32 now = 5000;
    std::array<char, 8> slots {};
};

TEST (ReleaseOnLoadRules, TheOpeningClosesAfterTheQuietTimeWhetherOrNotAnythingAsked)
{
    Rules r;
    r.create (0);
    r.restore (0, false);
    EXPECT_TRUE (r.rules.isOpening());

    // Each creation or restore inside it keeps it open.
    r.now += ReleaseOnLoad::quietMs - 1;
    // Each step is one ms short of quietMs, so the quiet time never runs out between events, and
    // settle neither releases nor closes the opening.
    r.create (1);
    r.now += ReleaseOnLoad::quietMs - 1;
    EXPECT_FALSE (r.rules.settle ({ axe }));
    EXPECT_TRUE (r.rules.isOpening());

    // The last event was create (1), quietMs - 1 ago; one more ms completes the quiet time, and
    // the opening closes even though settle is given no units.
    r.now += 1;
    EXPECT_FALSE (r.rules.settle ({}));
    EXPECT_FALSE (r.rules.isOpening());

    // The instance created inside it, restored armed after it, never asks.
    r.restore (1, true);
    // Restored armed only after the opening closed, instance 1 gets no wish, nothing waits for a
    // unit, and settle hands out nothing.
    EXPECT_EQ (r.kind (1), Kind::addedAfterOpening);
    EXPECT_FALSE (r.rules.isWaitingForUnit ({}));
    EXPECT_FALSE (r.rules.settle ({ axe }));

    // A time with no instance, and the next project opens afresh.
    r.rules.destroyed (r.instance (0));
    r.rules.destroyed (r.instance (1));
    // A long gap with no instance left, so the next creation starts a new opening.
    r.now += 100000;
    r.create (2);
    r.restore (2, true);
    EXPECT_EQ (r.kind (2), Kind::opening);
    r.now += ReleaseOnLoad::quietMs;
    // settle returns true once it hands out a release, and takeRelease gives that release only
    // once.
    EXPECT_TRUE (r.rules.settle ({ axe }));
    EXPECT_EQ (r.kind (2), Kind::released);
    EXPECT_TRUE (r.rules.takeRelease (r.instance (2)));
    EXPECT_FALSE (r.rules.takeRelease (r.instance (2))) << "once";
}

TEST (ReleaseOnLoadRules, WishesSettlePerModel)
{
    struct Case
    {
        const char* description;
        std::vector<juce::uint8> wishes; // one armed instance per entry, of this model
        std::vector<juce::uint8> unitsThere;
        std::vector<Kind> outcomes;
    };

    // Two wishes for the one model present are not released but asked about together, and asked
    // reports 2; in the last case the FM9 wish is released alone while both III wishes are asked
    // together.
    const Case cases[] {
        { "one wish, its unit there", { axe }, { axe }, { Kind::released } },
        { "one wish, no unit", { axe }, {}, { Kind::waitingForUnit } },
        { "one wish, only the other model there", { axe }, { fm9 }, { Kind::otherModel } },
        { "two wishes, one model", { axe, axe }, { axe }, { Kind::askedTogether, Kind::askedTogether } },
        { "one per model, both there", { axe, fm9 }, { axe, fm9 }, { Kind::released, Kind::released } },
        { "one per model, the FM9 there", { axe, fm9 }, { fm9 }, { Kind::otherModel, Kind::released } },
        { "two III and an FM9, both there",
          { axe, fm9, axe },
          { fm9, axe },
          { Kind::askedTogether, Kind::released, Kind::askedTogether } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        Rules r;

        for (int i = 0; i < (int) c.wishes.size(); ++i)
        {
            r.create (i);
            r.restore (i, true, c.wishes[(size_t) i]);
        }

        // All wishes are made at the same instant, so quietMs later the opening has closed and
        // settle reads them.
        r.now += ReleaseOnLoad::quietMs;
        r.rules.settle (c.unitsThere);

        for (int i = 0; i < (int) c.wishes.size(); ++i)
        {
            EXPECT_EQ (r.kind (i), c.outcomes[(size_t) i]) << "instance " << i;
            // An instance has a release exactly when its outcome is released.
            EXPECT_EQ (r.rules.hasRelease (r.instance (i)), c.outcomes[(size_t) i] == Kind::released);
        }

        if (c.outcomes[0] == Kind::askedTogether)
        {
            EXPECT_EQ (r.rules.getOutcome (r.instance (0)).asked, 2);
        }
    }
}

TEST (ReleaseOnLoadRules, AWaitingWishIsReleasedWhenItsUnitComes)
{
    Rules r;
    r.create (0);
    r.restore (0, true, axe);
    r.now += ReleaseOnLoad::quietMs;
    r.rules.settle ({ fm9 });
    // The wish waits and records the unit model that was there, the FM9.
    EXPECT_EQ (r.rules.getOutcome (r.instance (0)).unitModel, fm9);
    EXPECT_TRUE (r.rules.isWaitingForUnit ({ fm9 }));
    EXPECT_FALSE (r.rules.isWaitingForUnit ({ fm9, axe })) << "its unit is there: no need to look";

    // Long after the opening closed, the wish still stands, and the arrival of its own model
    // releases it.
    r.now += 600000;
    EXPECT_TRUE (r.rules.settle ({ fm9, axe }));
    EXPECT_EQ (r.kind (0), Kind::released);
    EXPECT_FALSE (r.rules.isWaitingForUnit ({ fm9 }));
}

TEST (ReleaseOnLoadRules, WhatWithdrawsAWishEvenOnceItIsSettled)
{
    struct Case
    {
        const char* description;
        std::function<void (Rules&)> withdraw;
    };

    const Case cases[] {
        { "its own Catch, Release, import or switch change", [] (Rules& r) { r.rules.withdraw (r.instance (0)); } },
        { "a later restore with the switch off", [] (Rules& r) { r.restore (0, false, axe, false); } },
        { "a later restore of another preset", [] (Rules& r) { r.restore (0, true, axe, true); } },
        { "a later restore with no preset",
          [] (Rules& r) { r.rules.restored (r.instance (0), true, false, {}, true); } },
    };

    for (const auto& c : cases)
    {
        // Each withdrawal is tried both before and after settle has handed the release out; either
        // way it must leave no release and outcome none.
        for (const bool settledFirst : { false, true })
        {
            SCOPED_TRACE (c.description + juce::String (settledFirst ? ", after the settlement" : ", before it"));
            Rules r;
            r.create (0);
            r.restore (0, true);
            r.now += ReleaseOnLoad::quietMs;

            // The settlement has read the wish and handed out its release, not yet taken.
            if (settledFirst)
            {
                ASSERT_TRUE (r.rules.settle ({ axe }));
            }

            c.withdraw (r);
            r.rules.settle ({ axe });
            EXPECT_FALSE (r.rules.hasRelease (r.instance (0)));
            EXPECT_FALSE (r.rules.takeRelease (r.instance (0)));
            EXPECT_EQ (r.kind (0), Kind::none);
        }
    }

    // The same state restored again keeps it.
    Rules r;
    r.create (0);
    r.restore (0, true);
    // A second restore with changed false brings the same state back, so the wish is kept.
    r.restore (0, true, axe, false);
    r.now += ReleaseOnLoad::quietMs;
    EXPECT_TRUE (r.rules.settle ({ axe }));

    // And a withdrawn instance no longer counts against another.
    Rules two;
    two.create (0);
    two.create (1);
    two.restore (0, true);
    two.restore (1, true);
    // Once instance 1 is withdrawn, only one wish for the model remains, so instance 0 is released
    // instead of being asked together.
    two.rules.withdraw (two.instance (1));
    two.now += ReleaseOnLoad::quietMs;
    EXPECT_TRUE (two.rules.settle ({ axe }));
    EXPECT_EQ (two.kind (0), Kind::released);
}

TEST (ReleaseOnLoadRules, OnlyTheFirstRestoreThatBringsAPresetAsks)
{
    Rules r;
    r.create (0);
    // A restore without a preset does not count as the first restore, so the next restore, which
    // does bring one, asks.
    r.rules.restored (r.instance (0), true, false, {}, false); // a host's empty default
    r.restore (0, true);
    EXPECT_EQ (r.kind (0), Kind::opening);

    // A first restore with the switch off; the switch's later restore does not ask.
    r.create (1);
    r.restore (1, false);
    // Instance 1's first preset restore had the switch off, so its later armed restore with
    // changed false brings no wish.
    r.restore (1, true, axe, false);
    EXPECT_EQ (r.kind (1), Kind::none);

    // A destroyed instance's wish is gone with it.
    r.create (2);
    r.restore (2, true);
    // Instance 2 is destroyed, so instance 0 is left as the only III wish and is released alone.
    r.rules.destroyed (r.instance (2));
    r.now += ReleaseOnLoad::quietMs;
    EXPECT_TRUE (r.rules.settle ({ axe }));
    EXPECT_EQ (r.kind (0), Kind::released);
}
} // namespace
