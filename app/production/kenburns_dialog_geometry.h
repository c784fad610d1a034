#pragma once
// The Ken Burns editor's arithmetic, free of windows: the frame the picture is edited in, a motion's
// rectangle pulled inside the frame and back to values, and which of two nested rectangles a click
// reaches.
#include <wx/gdicmn.h>

#include "graphics/document/geometry.h"

namespace med {

// The box the picture is read into for the dialog: 600 wide, the aspect ratio's height made even upwards.
wxSize kenBurnsPictureBox(double aspectRatio);

// W x H of the editing frame: 600 wide for the aspect ratio, taller (and as wide as the ratio asks) when
// the picture is; a picture height of 0 or less means there is no picture.
graphics::CDoubleSize kenBurnsEditFrameSize(double aspectRatio, int pictureHeight);

// The rectangle of (x, y, z) in a W x H frame, moved inside the frame where it sticks out on the right or
// the bottom after its left and top were raised to 0; a rectangle larger than the frame ends up
// with a negative left or top.
graphics::CDoubleRect kenBurnsClampedRect(double frameWidth, double frameHeight, double x, double y, double z);

struct CKenBurnsValues
{
    double x = 0;
    double y = 0;
    double z = 0;
};
CKenBurnsValues kenBurnsValuesOfRect(double frameWidth, double frameHeight, const graphics::CDoubleRect& rect);

// "Same size": the end keeps its centre and takes the start's zoom, then is pulled inside the frame.
graphics::CDoubleRect kenBurnsSameSizeEnd(double frameWidth, double frameHeight, const CKenBurnsValues& start,
                                          const CKenBurnsValues& end);

enum class KenBurnsHit { start, end, view };
// A rectangle lying wholly inside the other stays reachable: a point in the inner one hits it, whichever
// lies on top. Anything else is for the view to decide.
KenBurnsHit kenBurnsNestedHit(const graphics::CDoubleRect& start, const graphics::CDoubleRect& end,
                              const graphics::CDoublePoint& point);

} // namespace med
