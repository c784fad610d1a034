#pragma once
// A clip row item reads its file on a thread of its own and takes what it read on the window's thread: tests that
// look at what the item read first run the window's events until it has it.
#include <wx/app.h>

#include "app/project/tracklist/track_list_box_items.h"
#include "tests/support/window_checks.h"

namespace clip_item_test {

// Whether the item has read its file within about 30 s (the engine's limit on a probe).
inline bool waitForClipMedia(const med::CTrackListBoxVideoClipItem& clip, int rounds = 3200)
{
    return testsupport::pumpUntil(
        [&clip] {
            wxTheApp->ProcessPendingEvents();
            return clip.hasMedia();
        },
        rounds);
}

// Runs the window's events, those posted to it included, for about `rounds` times 10 ms.
inline void runWindowEvents(int rounds)
{
    testsupport::pumpUntil(
        [] {
            wxTheApp->ProcessPendingEvents();
            return false;
        },
        rounds);
}

} // namespace clip_item_test
