/*
 * Finds the credits standing at a place, in the track list or in the show, and works out how long
 * new credits may last beside them. The show overload of fitCreditsToShow gathers the content
 * length and the standing credits, then hands them to the other overload, which does the
 * arithmetic and reports the outcome without changing the show.
 */
#include "app/project/main_frame/credits_fit.h"

#include <algorithm>
#include <cmath>

#include "app/project/tracklist/track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/show/show.h"
#include "app/show/show_layout.h"
#include "render/model/credits_wizard_result.h"

namespace med {

namespace {

constexpr double kCreditsFitTolerance = 0.0001;

bool creditsFitIsTransparent(const CCreditsWizardResult* credits)
{
    return credits && credits->getBackgroundType() == CCreditsWizardResult::bt_transparent;
}

// A null item or one without credits counts as not transparent, so it takes nothing from the room.
bool creditsFitIsTransparent(const CShowItem* item)
{
    return item && creditsFitIsTransparent(item->credits.get());
}

} // namespace

std::vector<peru::P<CTrackListBoxCreditsItem>> collectCreditsAt(CTrackListBox& list, std::int32_t position)
{
    std::vector<peru::P<CTrackListBoxCreditsItem>> found;
    CDynamicRowListBoxRowImpl& row = list.getMainRow();
    for (int i = 0; i < row.getItemCount(); ++i)
        if (auto* credits = dynamic_cast<CTrackListBoxCreditsItem*>(row.getItem(i).get()))
            if (credits->getCredits() && credits->getCredits()->getPosition() == position)
                found.emplace_back(credits);
    return found;
}

// The result points at the show's own item, so use it before the show's items change.
const CShowItem* standingShowCredits(const CShow& show, std::int32_t position)
{
    for (const CShowItem& item : show.getItems(ShowTrack::main))
        if (item.kind == ShowItemKind::credits && item.credits && item.credits->getPosition() == position)
            return &item;
    return nullptr;
}

CreditsFitting fitCreditsToShow(const CShow& show, const CCreditsWizardResult& credits)
{
    return fitCreditsToShow(getContentLength(show), credits, standingShowCredits(show, CCreditsWizardResult::cp_begin),
                            standingShowCredits(show, CCreditsWizardResult::cp_end));
}

CreditsFitting fitCreditsToShow(double contentLength, const CCreditsWizardResult& credits, const CShowItem* begin,
                                const CShowItem* end)
{
    CreditsFitting fitting;
    fitting.duration = credits.getDuration();
    if (!creditsFitIsTransparent(&credits))
        return fitting;
    double room = contentLength;
    // Only the credits at the opposite end take room; credits at a time stamp lose none to either.
    // With 20.7 seconds of content and transparent end credits of 5, beginning credits get 15.7,
    // cut to 15, so a duration of 18 is shortened to 15.
    if (credits.getPosition() == CCreditsWizardResult::cp_begin && creditsFitIsTransparent(end))
        room -= end->length;
    if (credits.getPosition() == CCreditsWizardResult::cp_end && creditsFitIsTransparent(begin))
        room -= begin->length;
    // Other credits longer than the show leave no room, never a negative length.
    room = std::max(0.0, std::trunc(room));
    fitting.room = room;
    // The room is already a whole number here, so this only tells 0 from 1 or more.
    if (std::fabs(room) >= kCreditsFitTolerance) {
        if (fitting.duration > room) {
            fitting.duration = room;
            fitting.outcome = CreditsFitting::kShortened;
        }
        return fitting;
    }
    // Without room the duration is left unchanged, and a duration of practically 0 is refused.
    fitting.outcome =
        std::fabs(fitting.duration) < kCreditsFitTolerance ? CreditsFitting::kRefused : CreditsFitting::kOwnBackground;
    return fitting;
}

} // namespace med
