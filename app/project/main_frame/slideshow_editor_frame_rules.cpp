/*
 * Works out values for the slideshow window from arguments and constants alone, with no shared
 * state, so the calls can come in any order. Two functions form a pair around the popup's id
 * range: one limits how many transitions get an id, the other turns a chosen id back into a
 * catalogue index. The preview calculation settles the width first and derives the height from it,
 * so a limit on the width also makes the picture lower.
 */
#include "app/project/main_frame/slideshow_editor_frame_rules.h"

#include <algorithm>
#include <cmath>

#include <wx/defs.h>

namespace med {

std::vector<double> makeSlideshowZoomTable()
{
    // Fifteen even steps of (60 - 2) / 15: the last one stays below 60 on purpose.
    constexpr int steps = 15;
    constexpr double smallest = 2.0;
    constexpr double largest = 60.0;
    std::vector<double> table;
    table.reserve(steps);
    for (int i = 0; i < steps; ++i)
        table.push_back(smallest + i * (largest - smallest) / steps);
    return table;
}

wxString formatSlideshowEditorTitle(const wxString& product, const wxString& description,
                                    const wxString& existingProjectPath, bool modified)
{
    if (!existingProjectPath.empty())
        return wxString::Format(modified ? wxS("%s - %s (%s)*") : wxS("%s - %s (%s)"), product, description,
                                existingProjectPath);
    return wxString::Format(modified ? wxS("%s - %s*") : wxS("%s - %s"), product, description);
}

double slideshowArrowKeyRotation(int keyCode)
{
    constexpr double quarterTurn = 1.5707963267948966;
    switch (keyCode) {
    case WXK_LEFT:
        return quarterTurn;
    case WXK_RIGHT:
        return -quarterTurn;
    default:
        return 0.0;
    }
}

std::size_t slideshowTransitionEntryCount(std::size_t transitionCount)
{
    constexpr std::size_t capacity = kSlideshowTransitionLastId - kSlideshowTransitionFirstId + 1;
    return transitionCount < capacity ? transitionCount : capacity;
}

int slideshowTransitionIndexForId(int id, std::size_t transitionCount)
{
    if (id < kSlideshowTransitionFirstId || id > kSlideshowTransitionLastId)
        return -1;
    const int index = id - kSlideshowTransitionFirstId;
    return static_cast<std::size_t>(index) < transitionCount ? index : -1;
}

wxSize slideshowPreviewPlaceSize(const wxSize& topArea, int fixedWidth, int minimumWidth, double aspect, int frame,
                                 int editorLeastWidth)
{
    // Written as a negation so that a NaN aspect is caught along with zero and negative ones.
    if (!(aspect > 0) || topArea.x <= 0 || topArea.y <= 0)
        return wxSize(minimumWidth, topArea.y);
    const int leftOver = topArea.x - fixedWidth;
    // The clip editor's buttons come before the preview's least width.
    const int least = std::max(std::min(minimumWidth, leftOver - editorLeastWidth), frame + 1);
    // With an area of 1200 x 400, fixedWidth 200, minimumWidth 320, aspect 16:9, frame 10 and
    // editorLeastWidth 300, leftOver is 1000, least 320 and widest 500. The full height asks for
    // 703, which is clamped to 500, and the height becomes 276 + 10 = 286. The outer max keeps
    // widest from falling below least, as std::clamp requires.
    const int widest = std::max(least, std::min(std::max(minimumWidth, leftOver / 2), leftOver - editorLeastWidth));
    const double tallest = std::max(topArea.y - frame, 1);
    const int width = std::clamp(static_cast<int>(std::lround(tallest * aspect)) + frame, least, widest);
    const int pictureHeight = static_cast<int>(std::lround(std::max(width - frame, 1) / aspect));
    return wxSize(width, std::min(pictureHeight + frame, topArea.y));
}

} // namespace med
