#pragma once
// Where new credits go and how long transparent credits may last beside the show, without any window.
#include <cstdint>
#include <vector>

#include "framework/core/object/object.h"

namespace med {

class CCreditsWizardResult;
class CShow;
class CTrackListBox;
class CTrackListBoxCreditsItem;
struct CShowItem;

// The credits items of the main row that stand at a place (0 beginning, 1 end, 2 a time stamp), in row order.
std::vector<peru::P<CTrackListBoxCreditsItem>> collectCreditsAt(CTrackListBox& list, std::int32_t position);

struct CreditsFitting
{
    enum Outcome : int {
        // The credits keep their duration.
        kKept,
        // The duration became the room, whole seconds.
        kShortened,
        // No room: the credits stand on a black background of their own instead.
        kOwnBackground,
        // No room and no duration: nothing can be added.
        kRefused,
    };
    Outcome outcome = kKept;
    double duration = 0;
    // Whole seconds of show the credits may overlay.
    double room = 0;
};

// The first credits item of the show's main track that stands at a place, or null.
const CShowItem* standingShowCredits(const CShow& show, std::int32_t position);

// Transparent credits overlay the show, so they may last as long as the content minus the other transparent
// credits, truncated to whole seconds; other credits keep their duration. begin and end are the credits items
// standing at the beginning and the end (either may be null): their length is the item's, which the show keeps,
// not the one their credits were made with.
CreditsFitting fitCreditsToShow(double contentLength, const CCreditsWizardResult& credits, const CShowItem* begin,
                                const CShowItem* end);
// New credits fitted beside the show's content and the credits standing at its beginning and its end.
CreditsFitting fitCreditsToShow(const CShow& show, const CCreditsWizardResult& credits);

} // namespace med
