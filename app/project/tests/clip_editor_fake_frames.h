#pragma once
// A stand-in for the engine's grabber in cut searches: flat frames at 25 fps whose colour is a function of the
// time. A window [start, end) holds the frames from start up to, not including, end, so a change placed on a
// window's edge falls between two windows.
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <wx/colour.h>
#include <wx/image.h>

#include "app/project/clip_editor/video_cut_detector.h"

namespace clipeditortest {

inline wxImage flatCutImage(const wxColour& colour, int width = 8, int height = 4)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return image;
}

class CFakeCutFrames
{
public:
    std::function<wxColour(double)> colourAt = [](double) { return *wxBLACK; };
    double duration = 1000;
    // Called before each window's first frame (on the searching thread), and after each window.
    std::function<void()> beforeWindow;
    std::function<void()> afterWindow;
    bool failOpening = false;

    std::vector<std::pair<double, double>> ranges()
    {
        std::lock_guard lock(m_lock);
        return m_ranges;
    }
    int windowsDone()
    {
        std::lock_guard lock(m_lock);
        return m_done;
    }

    med::VideoCutFrameSourceFactory factory()
    {
        return [this](const wxFileName&) -> peru::P<med::IVideoCutFrameSource> {
            if (failOpening)
                throw std::runtime_error("no graph for this file");
            return peru::adoptPtr(new Source(*this));
        };
    }

private:
    struct Source : public peru::CObject, public med::IVideoCutFrameSource
    {
        explicit Source(CFakeCutFrames& owner) : owner(owner) {}
        std::vector<med::CNVXVideo::Frame> grabRange(double start, double end,
                                                     med::CNVXVideo::IBitmapRangeListener* listener) override
        {
            {
                std::lock_guard lock(owner.m_lock);
                owner.m_ranges.emplace_back(start, end);
            }
            if (owner.beforeWindow)
                owner.beforeWindow();
            std::vector<med::CNVXVideo::Frame> kept;
            for (long n = static_cast<long>(std::ceil((start - 1e-6) * 25)); ; ++n) {
                const double t = n / 25.0;
                if (t < start - 1e-6)
                    continue;
                if (!(t < end - 1e-6) || t >= owner.duration)
                    break;
                med::CNVXVideo::Frame frame{t, flatCutImage(owner.colourAt(t))};
                bool stop = false;
                if (!listener || listener->frame(frame, stop))
                    kept.push_back(frame);
                if (stop)
                    break;
            }
            if (owner.afterWindow)
                owner.afterWindow();
            std::lock_guard lock(owner.m_lock);
            ++owner.m_done;
            return kept;
        }
        CFakeCutFrames& owner;
    };

    std::mutex m_lock;
    std::vector<std::pair<double, double>> m_ranges;
    int m_done = 0;
};

} // namespace clipeditortest
