/*
 * Works out the numbers behind editing a pan-and-zoom motion. An aspect ratio gives the picture
 * box and the editing frame, an (x, y, z) triple becomes a rectangle in that frame, and an edited
 * rectangle goes back to a triple. The conversions are left to computeKenBurnsRect and
 * fitKenBurnsRect, and no state is kept between calls.
 */
#include "app/production/kenburns_dialog_geometry.h"

#include <algorithm>

#include <wx/geometry.h>

#include "framework/core/toolkit/slideshow_helpers.h"

namespace med {

namespace {

// Touching edges count as enclosed, so two equal rectangles enclose each other.
bool kenBurnsGeometryEncloses(const graphics::CDoubleRect& outer, const graphics::CDoubleRect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

} // namespace

wxSize kenBurnsPictureBox(double aspectRatio)
{
    const int height = aspectRatio > 0 ? static_cast<int>(600 / aspectRatio) : 0;
    // Adding 1 and clearing the lowest bit rounds an odd height up: 16:9 gives 337, which becomes
    // 338, while 400 stays 400.
    return wxSize(600, (height + 1) & ~1);
}

graphics::CDoubleSize kenBurnsEditFrameSize(double aspectRatio, int pictureHeight)
{
    double width = 600;
    double height = static_cast<int>(600 / aspectRatio);
    if (pictureHeight > 0 && height < pictureHeight) {
        height = pictureHeight;
        // For a ratio of 2 the height starts at 300; a picture 400 high raises it to 400 and the
        // width to 800.
        width = static_cast<int>(height * aspectRatio);
    }
    return graphics::CDoubleSize(width, height);
}

graphics::CDoubleRect kenBurnsClampedRect(double frameWidth, double frameHeight, double x, double y, double z)
{
    const wxRect2DDouble r = computeKenBurnsRect(frameWidth, frameHeight, x, y, z);
    graphics::CDoubleRect rect(r.m_x, r.m_y, r.m_width, r.m_height);
    rect.x = std::max(rect.x, 0.0);
    rect.y = std::max(rect.y, 0.0);
    if (rect.x + rect.width > frameWidth)
        rect.x = frameWidth - rect.width;
    if (rect.y + rect.height > frameHeight)
        rect.y = frameHeight - rect.height;
    return rect;
}

CKenBurnsValues kenBurnsValuesOfRect(double frameWidth, double frameHeight, const graphics::CDoubleRect& rect)
{
    CKenBurnsValues values;
    fitKenBurnsRect(frameWidth, frameHeight, wxRect2DDouble(rect.x, rect.y, rect.width, rect.height), values.x,
                    values.y, values.z);
    return values;
}

graphics::CDoubleRect kenBurnsSameSizeEnd(double frameWidth, double frameHeight, const CKenBurnsValues& start,
                                          const CKenBurnsValues& end)
{
    return kenBurnsClampedRect(frameWidth, frameHeight, end.x, end.y, start.z);
}

KenBurnsHit kenBurnsNestedHit(const graphics::CDoubleRect& start, const graphics::CDoubleRect& end,
                              const graphics::CDoublePoint& point)
{
    // The end is tested first, so it wins when both rectangles are equal.
    if (kenBurnsGeometryEncloses(start, end) && end.containsPoint(point))
        return KenBurnsHit::end;
    if (kenBurnsGeometryEncloses(end, start) && start.containsPoint(point))
        return KenBurnsHit::start;
    return KenBurnsHit::view;
}

} // namespace med
