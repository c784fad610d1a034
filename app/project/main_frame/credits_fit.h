#pragma once
// Where new credits go and how long transparent credits may last beside the show, without any window.
#include <cstdint>
#include <vector>

#include "framework/core/object/object.h"

namespace med {

class CCreditsWizardResult;
class CTrackListBox;
class CTrackListBoxCreditsItem;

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

// Transparent credits overlay the show, so they may last as long as the content minus the other transparent
// credits, truncated to whole seconds; other credits keep their duration. begin and end are the credits
// standing at the beginning and the end (either may be null).
CreditsFitting fitCreditsToShow(double contentLength, const CCreditsWizardResult& credits,
                                const CCreditsWizardResult* begin, const CCreditsWizardResult* end);

} // namespace med
