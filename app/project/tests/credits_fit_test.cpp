#include <gtest/gtest.h>

#include "app/project/main_frame/credits_fit.h"
#include "render/model/credits_wizard_result.h"

namespace {

using med::CCreditsWizardResult;
using med::CreditsFitting;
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

TEST(CreditsFit, TransparentCreditsFitTheRoomTheShowLeaves)
{
    const P<CCreditsWizardResult> transparentEnd15 = creditsOf(CCreditsWizardResult::cp_end, true, 15);
    const P<CCreditsWizardResult> solidEnd15 = creditsOf(CCreditsWizardResult::cp_end, false, 15);
    const P<CCreditsWizardResult> transparentBegin50 = creditsOf(CCreditsWizardResult::cp_begin, true, 50);
    const struct
    {
        const char* name;
        double content;
        P<CCreditsWizardResult> credits;
        const CCreditsWizardResult* begin;
        const CCreditsWizardResult* end;
        CreditsFitting::Outcome outcome;
        double duration;
        double room;
    } cases[] = {
        {"end credits longer than the show end on its last whole second", 20.7,
         creditsOf(CCreditsWizardResult::cp_end, true, 30), nullptr, nullptr, CreditsFitting::kShortened, 20, 20},
        {"transparent end credits share the show with the beginning", 40,
         creditsOf(CCreditsWizardResult::cp_begin, true, 30), nullptr, transparentEnd15.get(),
         CreditsFitting::kShortened, 25, 25},
        {"credits that fit keep their length", 40, creditsOf(CCreditsWizardResult::cp_begin, true, 20), nullptr,
         transparentEnd15.get(), CreditsFitting::kKept, 20, 25},
        {"credits on their own background take no room", 40, creditsOf(CCreditsWizardResult::cp_begin, true, 30),
         nullptr, solidEnd15.get(), CreditsFitting::kKept, 30, 40},
        {"credits at a time stamp see the whole show", 40, creditsOf(CCreditsWizardResult::cp_timestamp, true, 30),
         transparentBegin50.get(), transparentEnd15.get(), CreditsFitting::kKept, 30, 40},
        {"non-transparent credits keep their length", 10, creditsOf(CCreditsWizardResult::cp_end, false, 30), nullptr,
         nullptr, CreditsFitting::kKept, 30, 0},
        {"no whole second left puts the credits on their own background", 0.9,
         creditsOf(CCreditsWizardResult::cp_end, true, 10), nullptr, nullptr, CreditsFitting::kOwnBackground, 10, 0},
        {"other credits longer than the show leave no room, not a negative one", 40,
         creditsOf(CCreditsWizardResult::cp_end, true, 10), transparentBegin50.get(), nullptr,
         CreditsFitting::kOwnBackground, 10, 0},
        {"no room and no duration cannot be added", 15, creditsOf(CCreditsWizardResult::cp_begin, true, 0), nullptr,
         transparentEnd15.get(), CreditsFitting::kRefused, 0, 0},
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
