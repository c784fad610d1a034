#pragma once
// The application's conventions for pan-and-zoom views, splitting a show's duration, times over
// cut-out stretches, and small image and window operations on the toolkit's types.
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/geometry.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/window.h>

bool isEqualWithin(double a, double b, double tolerance);
bool areNearlyEqual(double a, double b);
inline bool isNearlyEqual(double a, double b) { return areNearlyEqual(a, b); }
bool isLessThanThree(int value);

// Largest size inside `size` with the image's aspect ratio; an empty image is left as it is.
void fitImageIntoSize(wxImage& image, const wxSize& size);
// The size fitImageIntoSize gives a picture of the size: the aspect kept, the nearest whole pixels, at least 1;
// (0, 0) for an empty picture.
wxSize fittedImageSize(const wxSize& picture, const wxSize& size);
void fitImageIntoSizeHighQuality(wxImage& image, const wxSize& size);
// The mean colour, livened up; black for an image without pixels.
wxColour averageImageColour(const wxImage& image);

namespace med {

enum KenBurnsEffectType {
    kbetNone = 0,
    kbetZoomNoBorder = 1,
    kbetZoomSomeBorder = 2,
    kbetRandom = 3,
    kbetCustom = 4,
};

wxString kenBurnsEffectTypeToString(int type);
int kenBurnsEffectTypeFromString(const wxString& text);
wxString kenBurnsEffectTypeDisplayName(int type);

// A view of a W x H frame as x offset, y offset and zoom, and back.
void kenBurnsRectToParams(double frameWidth, double frameHeight, const wxRect2DDouble& view, double& xOffset,
                          double& yOffset, double& zoom);
inline void fitKenBurnsRect(double frameWidth, double frameHeight, const wxRect2DDouble& view, double& xOffset,
                            double& yOffset, double& zoom)
{
    kenBurnsRectToParams(frameWidth, frameHeight, view, xOffset, yOffset, zoom);
}
wxRect2DDouble computeKenBurnsRect(double frameWidth, double frameHeight, double xOffset, double yOffset,
                                   double zoom);

// Random motions come from the application above; it installs this at start-up. The six outputs
// are zeroed first, so they stay 0 while no hook is installed. A null hook removes it.
using KenBurnsRandomHook = void (*)(double& startX, double& startY, double& startZoom, double& endX,
                                    double& endY, double& endZoom);
void setKenBurnsRandomHook(KenBurnsRandomHook hook) noexcept;
KenBurnsRandomHook getKenBurnsRandomHook() noexcept;

// `shown` is the picture's size as shown in the frame.
void makeKenBurnsRects(const wxSize& frame, const wxSize& shown, int type, double& startX, double& startY,
                       double& startZoom, double& endX, double& endY, double& endZoom);

// The duration split between the pictures and the transitions by the transitions' share, which stops where a
// transition would outlast a picture; a picture is given at least a second.
void splitSlideDuration(double transitionShare, int pictureCount, int transitionCount, double duration,
                        bool transitionsOn, double& pictureDuration, double& transitionDuration);

// Takes the items whose durations are fixed out of the split; when nothing would be left for the
// rest, the split stays as it was. `durationOf(item)` gives an item's duration.
template <class List1, class List2, class List3, class DurationOf>
void subtractFixedDurations(const List1& pictures, const List2& transitions, const List3& others,
                            int& pictureCount, int& transitionCount, double& remaining, DurationOf durationOf)
{
    const int oldPictures = pictureCount;
    const int oldTransitions = transitionCount;
    const double oldRemaining = remaining;
    pictureCount -= static_cast<int>(pictures.size());
    transitionCount -= static_cast<int>(transitions.size());
    for (const auto& item : pictures)
        remaining -= durationOf(item);
    for (const auto& item : transitions)
        remaining -= durationOf(item);
    for (const auto& item : others)
        remaining -= durationOf(item);
    if (remaining <= 0) {
        pictureCount = oldPictures;
        transitionCount = oldTransitions;
        remaining = oldRemaining;
    }
}

// Cut-out stretches (from, to) in seconds, sorted by from, not overlapping.
using CutList = std::vector<std::pair<double, double>>;
// A time in the cut clip as a time in the source clip, and back.
double mapTimeOverCuts(double time, double offset, const CutList& cuts);
double unmapTimeOverCuts(double time, double offset, const CutList& cuts);

// Seconds as total minutes and two-digit seconds ("61:05"), of the milliseconds rounded to the nearest or cut off.
// Any value has a text: a negative one or NaN shows as "00:00", and the minutes stop far beyond any show's length.
wxString formatMinutesSeconds(double seconds, bool roundedMilliseconds);

// Rectangles that only touch intersect.
bool rectsIntersect(const wxRect& a, const wxRect& b);
// The window centred on reference's top-level window by the frames the window manager draws (peru::centreOnOwner).
void centreWindowOn(const wxWindow& reference, wxWindow& window);

wxImage copyImageCappingAlpha(const wxImage& source, unsigned char cap);
inline wxImage loadImageCappingAlpha(const wxImage& source, unsigned char cap)
{
    return copyImageCappingAlpha(source, cap);
}
// A left of the diagonal from the top-left corner, B right of it, with a soft seam; the result
// has A's size and belongs to the caller.
wxBitmap* blendDiagonalSplit(const wxBitmap& a, const wxBitmap& b);

} // namespace med
