/*
 * Runs the fitting of credits into a show over a table of cases and checks the outcome, duration
 * and room it reports. The helpers make credits of a given position, background and length, and
 * wrap them as items already standing in the show. Each case passes the content length, the new
 * credits and the standing items, null where there are none, to fitCreditsToShow. For transparent
 * credits at one end, the expected room is the content less the transparent credits at the other
 * end, in whole seconds and not below zero.
 */
#include <gtest/gtest.h>

#include "app/project/main_frame/credits_fit.h"
#include "app/show/show.h"
#include "render/model/credits_wizard_result.h"

namespace {

using med::CCreditsWizardResult;
using med::CreditsFitting;
using med::CShowItem;
using peru::P;

P<CCreditsWizardResult> creditsOf(std::int32_t position, bool transparent, double duration)
{
    P<CCreditsWizardResult> credits = CCreditsWizardResult::create();
    credits->setPosition(position);
    if (transparent)
        credits->setBackgroundTransparent();
    else
        credits->setBackgroundColour(wxColour(0, 0, 255));
    credits->setDuration(duration);
    return credits;
}

// Standing credits as the show holds them: the item's length is theirs, not the one their credits were made with.
CShowItem standing(std::int32_t position, bool transparent, double length)
{
    CShowItem item;
    item.kind = med::ShowItemKind::credits;
    item.length = length;
    // The 1 s given here differs from the item's length, so a fit that reads the wrong one shows
    // up: with 15 s of end credits in a 40 s show the room is 40 - 15 = 25, not 39.
    item.credits = creditsOf(position, transparent, 1);
    return item;
}

TEST(CreditsFit, TransparentCreditsFitTheRoomTheShowLeaves)
{
    const CShowItem transparentEnd15 = standing(CCreditsWizardResult::cp_end, true, 15);
    const CShowItem solidEnd15 = standing(CCreditsWizardResult::cp_end, false, 15);
    const CShowItem transparentBegin50 = standing(CCreditsWizardResult::cp_begin, true, 50);
    const struct
    {
        const char* name;
        double content;
        P<CCreditsWizardResult> credits;
        const CShowItem* begin;
        const CShowItem* end;
        // With no whole second left the duration decides: credits of 10 s move to their own
        // background and stay 10 s long, while credits of 0 s are refused.
        CreditsFitting::Outcome outcome;
        double duration;
        // Non-transparent credits expect 0 here although they are kept, so a zero room says
        // nothing without the outcome.
        double room;
    } cases[] = {
        {"end credits longer than the show end on its last whole second", 20.7,
         creditsOf(CCreditsWizardResult::cp_end, true, 30), nullptr, nullptr, CreditsFitting::kShortened, 20, 20},
        {"transparent end credits share the show with the beginning", 40,
         creditsOf(CCreditsWizardResult::cp_begin, true, 30), nullptr, &transparentEnd15, CreditsFitting::kShortened,
         25, 25},
        {"credits that fit keep their length", 40, creditsOf(CCreditsWizardResult::cp_begin, true, 20), nullptr,
         &transparentEnd15, CreditsFitting::kKept, 20, 25},
        {"credits on their own background take no room", 40, creditsOf(CCreditsWizardResult::cp_begin, true, 30),
         nullptr, &solidEnd15, CreditsFitting::kKept, 30, 40},
        {"credits at a time stamp see the whole show", 40, creditsOf(CCreditsWizardResult::cp_timestamp, true, 30),
         &transparentBegin50, &transparentEnd15, CreditsFitting::kKept, 30, 40},
        {"non-transparent credits keep their length", 10, creditsOf(CCreditsWizardResult::cp_end, false, 30), nullptr,
         nullptr, CreditsFitting::kKept, 30, 0},
        {"no whole second left puts the credits on their own background", 0.9,
         creditsOf(CCreditsWizardResult::cp_end, true, 10), nullptr, nullptr, CreditsFitting::kOwnBackground, 10, 0},
        {"other credits longer than the show leave no room, not a negative one", 40,
         creditsOf(CCreditsWizardResult::cp_end, true, 10), &transparentBegin50, nullptr,
         CreditsFitting::kOwnBackground, 10, 0},
        {"no room and no duration cannot be added", 15, creditsOf(CCreditsWizardResult::cp_begin, true, 0), nullptr,
         &transparentEnd15, CreditsFitting::kRefused, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CreditsFitting fitting = med::fitCreditsToShow(c.content, *c.credits, c.begin, c.end);
        EXPECT_EQ(fitting.outcome, c.outcome);
        EXPECT_DOUBLE_EQ(fitting.duration, c.duration);
        EXPECT_DOUBLE_EQ(fitting.room, c.room);
    }
}

} // namespace
