#pragma once
// Counts a window's timer ticks that come while a look-up of a held share waits, and sees whether a progress with its
// Abort came up meanwhile: the window answered while the share held it.
#include <functional>
#include <utility>

#include <wx/timer.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include "tests/support/held_file_system.h"

namespace testsupport {

template <class Progress> struct CHeldShareHeartbeat
{
    // findProgress answers the progress window shown now, or null.
    CHeldShareHeartbeat(const CHeldFileSystem& share, std::function<Progress*()> findProgress)
    {
        timer.Bind(wxEVT_TIMER, [this, &share, find = std::move(findProgress)](wxTimerEvent&) {
            if (share.waitingLookups() == 0)
                return;
            ++whileHeld;
            Progress* progress = find();
            wxWindow* abort = progress ? progress->FindWindow(XRCID("AbortButton")) : nullptr;
            progressWithAbort = progressWithAbort || (abort && progress->IsShown() && abort->IsShownOnScreen());
            if (onProgress && progressWithAbort)
                std::exchange(onProgress, nullptr)(*progress);
        });
        timer.Start(20);
    }
    wxTimer timer;
    int whileHeld = 0;
    bool progressWithAbort = false;
    std::function<void(Progress&)> onProgress;
};

} // namespace testsupport
