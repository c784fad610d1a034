#pragma once
// A clip row item's file is read by its list's workers and handed to it on the window's thread: tests that look at
// what the item read first run the window's events until it has it.
#include <fstream>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/event.h>

#include "app/project/tracklist/notification_event.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "tests/support/window_checks.h"

namespace clip_item_test {

// Whether the item has read its file (and opened its grabbers) within about 30 s (the engine's limit on a probe).
inline bool waitForClipMedia(const med::CTrackListBoxVideoClipItem& clip, int rounds = 3200)
{
    return testsupport::pumpUntil(
        [&clip] {
            wxTheApp->ProcessPendingEvents();
            return clip.hasMedia() && !clip.isReadingMedia();
        },
        rounds);
}

// Whether the item's read has ended, within about `rounds` times 10 ms, whatever it found.
inline bool waitForClipRead(const med::CTrackListBoxVideoClipItem& clip, int rounds = 300)
{
    return testsupport::pumpUntil(
        [&clip] {
            wxTheApp->ProcessPendingEvents();
            return !clip.isReadingMedia();
        },
        rounds);
}

// Whether an event posted to the window now is handled within about `rounds` times 10 ms: the window answers.
inline bool aPostedEventIsHandled(int rounds = 100)
{
    const auto handled = std::make_shared<bool>(false);
    wxTheApp->CallAfter([handled] { *handled = true; });
    return testsupport::pumpUntil(
        [&handled] {
            wxTheApp->ProcessPendingEvents();
            return *handled;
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

// The threads this process runs now.
inline int processThreads()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return 0;
}

// Whether the process is down to that many threads within about a second: a joined worker's thread ends just after.
inline bool threadsDownTo(int threads)
{
    return testsupport::pumpUntil([threads] { return processThreads() <= threads; }, 100);
}

// A list's workers without the list: what they read reaches the items as the track list hands it over.
class Workers : public wxEvtHandler
{
public:
    Workers() : resolver(peru::adoptPtr(new med::CTrackListBoxVideoItemResolver(this)))
    {
        resolver->setStartDelay(0);
        Bind(med::EVT_MED_NOTIFICATION, [](wxCommandEvent& event) {
            if (auto* resolved = dynamic_cast<med::CTrackListBoxItemResolverCommandEvent*>(&event))
                if (auto* media = dynamic_cast<med::CTrackListBoxVideoItem*>(resolved->getItem()))
                    media->onResolved(*resolved);
        });
    }
    // As the list goes: its workers stop and return first.
    ~Workers() override
    {
        resolver->clear();
        resolver->joinWorker();
    }

    peru::P<med::CTrackListBoxVideoItemResolver> resolver;
};

} // namespace clip_item_test
