/*
 * Checks how picture and transition lengths are worked out, either from a given length of 40 or
 * from stored values, and who holds references to the transition plug-ins. The first test runs a
 * table of cases through makeDurations and computeDurations and compares the three results. The
 * second follows reference counts while transitions are set, replaced, copied and destroyed, so
 * its statements depend on the order they stand in. The last builds an object from given settings
 * and reads them back.
 */
#include <gtest/gtest.h>

#include "app/show/slide_duration.h"

namespace {

using peru::P;

// One row: the settings, the n and m handed to computeDurations, then the three expected results.
// With automatic off, n 3 and m 2 give 3 * 5 + 2 * 2 = 19; with it on, n 4 and m 3 split 40 into
// seven equal parts of 40 / 7.
struct DurationCase
{
    bool automatic;
    bool transitionsOn;
    int loopCount;
    int n;
    int m;
    double pictureDuration;
    double transitionDuration;
    double total;
};

P<med::CSlideDuration> makeDurations(const DurationCase& c)
{
    P<med::CSlideDuration> d = peru::adoptPtr(new med::CSlideDuration(med::CSlideDurationDefaults{}));
    d->setAutoLengthEnabled(c.automatic);
    d->setMusicLoopCount(c.loopCount);
    d->setPictureDuration(5);
    d->setTransitionDuration(c.transitionsOn ? 2 : 0);
    return d;
}

TEST(SlideDuration, ComputeDurations)
{
    // The stored durations are 5 and 2; "without transitions" stores a transition length of 0,
    // as the transitions switch itself keeps its initial value.
    const DurationCase cases[] = {
        {true, true, 1, 4, 3, 40.0 / 7, 40.0 / 7, 40},
        {true, true, 1, 30, 29, 1, 20.0 / 29, 40},
        {true, true, 1, 1, 0, 40, 0, 40},
        {true, true, 3, 1, 0, 120, 0, 120},
        {false, true, 1, 3, 2, 5, 2, 19},
        {false, false, 1, 3, 2, 5, 0, 15},
        {false, true, 1, 1, 0, 5, 2, 5},
        {false, true, 1, 0, 0, 5, 2, 0},
        {true, true, 2, 0, 0, 0, 0, 80},
    };
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "automatic " << c.automatic << ", loops " << c.loopCount << ", n " << c.n
                                        << ", m " << c.m);
        P<med::CSlideDuration> d = makeDurations(c);
        // No row expects a negative result, so a value that computeDurations leaves unwritten
        // shows up as a mismatch.
        double picture = -1, transition = -1, total = -1;
        // The 40 is multiplied by the loop count in automatic mode: three loops with n 1 expect
        // 120 for both the picture and the total.
        d->computeDurations(c.n, c.m, 40, picture, transition, total);
        EXPECT_NEAR(picture, c.pictureDuration, 1e-9);
        EXPECT_NEAR(transition, c.transitionDuration, 1e-9);
        EXPECT_NEAR(total, c.total, 1e-9);
    }
}

// Descriptors as the plug-in manager would hold them, without their files.
class BareItem : public med::CPluginItem
{
public:
    bool load(const wxString&) override { return false; }
};

TEST(SlideDuration, HeldTransitionsAreCounted)
{
    P<med::CPluginItem> crossfade = peru::adoptPtr<med::CPluginItem>(new BareItem);
    P<med::CPluginItem> wipe = peru::adoptPtr<med::CPluginItem>(new BareItem);
    P<med::CPluginItem> spin = peru::adoptPtr<med::CPluginItem>(new BareItem);
    {
        P<med::CSlideDuration> d = peru::adoptPtr(new med::CSlideDuration(med::CSlideDurationDefaults{}));
        d->setRandomTransitions({wipe, spin});
        // One reference is the local variable, the other is held by the object's list.
        EXPECT_EQ(wipe->getRefCount(), 2);
        d->setRandomTransitions({crossfade});
        EXPECT_EQ(crossfade->getRefCount(), 2);
        EXPECT_EQ(wipe->getRefCount(), 1) << "the replaced ones are released";
        EXPECT_EQ(spin->getRefCount(), 1);
        {
            const std::vector<P<med::CPluginItem>> copy = d->getRandomTransitions();
            EXPECT_EQ(crossfade->getRefCount(), 3) << "the copy holds references of its own";
        }
        EXPECT_EQ(crossfade->getRefCount(), 2);

        d->setTransition(wipe);
        EXPECT_EQ(wipe->getRefCount(), 2);
        d->setTransition(wipe);
        EXPECT_EQ(wipe->getRefCount(), 2) << "setting the same one again";
        d->setTransition(spin);
        EXPECT_EQ(wipe->getRefCount(), 1);
        EXPECT_EQ(d->getTransition(), spin);
        d->setTransition(nullptr);
        EXPECT_EQ(spin->getRefCount(), 1);
        EXPECT_EQ(d->getTransition(), nullptr);
        // Set again so that the object holds both a single transition and a list when it goes out
        // of scope; the counts below then check that both are dropped.
        d->setTransition(spin);
    }
    EXPECT_EQ(crossfade->getRefCount(), 1);
    EXPECT_EQ(spin->getRefCount(), 1) << "released with the object";
}

TEST(SlideDuration, StartsFromTheDefaultsItIsGiven)
{
    const P<med::CPluginItem> wipe = peru::adoptPtr<med::CPluginItem>(new BareItem);
    med::CSlideDurationDefaults defaults;
    defaults.pictureDuration = 6.5;
    defaults.transitionDuration = 1.25;
    defaults.globalFadeInOut = false;
    defaults.kenBurnsEffect = true;
    defaults.randomTransitions = {wipe};
    const P<med::CSlideDuration> d = peru::adoptPtr(new med::CSlideDuration(defaults));
    EXPECT_DOUBLE_EQ(d->getPictureDuration(), 6.5);
    EXPECT_DOUBLE_EQ(d->getTransitionDuration(), 1.25);
    EXPECT_FALSE(d->getGlobalFadeInOut());
    EXPECT_TRUE(d->getKenBurnsEffect());
    ASSERT_EQ(d->getRandomTransitions().size(), 1u);
    EXPECT_EQ(d->getRandomTransitions().front(), wipe);
    EXPECT_EQ(d->getTransition(), nullptr);
}

} // namespace
