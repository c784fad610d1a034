/*
 * Does the arithmetic of a picture show: fitting and tinting images, turning pan-and-zoom views
 * into offsets and back, dividing the running time and carrying times over cuts. makeKenBurnsRects
 * chooses a start and an end view and sends both through kenBurnsRectToParams, which
 * computeKenBurnsRect undoes for views of the frame's aspect. The functions work on their
 * arguments alone, apart from the random hook, an atomic pointer that has to be set before random
 * motions give anything but zeros.
 */
#include "framework/core/toolkit/slideshow_helpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include <wx/dcmemory.h>

#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/hsv.h"
#include "framework/core/toolkit/screen_fit.h"

// The comparison is strict: with a tolerance of 0 even equal values fail, and so does NaN.
bool isEqualWithin(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }
bool areNearlyEqual(double a, double b) { return std::fabs(a - b) < 0.0001; }
bool isLessThanThree(int value) { return value < 3; }

namespace {

void fitInto(wxImage& image, const wxSize& size, wxImageResizeQuality quality)
{
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return;
    const wxSize fitted = fittedImageSize(image.GetSize(), size);
    image.Rescale(fitted.x, fitted.y, quality);
}

std::atomic<med::KenBurnsRandomHook> randomHook{nullptr};

} // namespace

wxSize fittedImageSize(const wxSize& picture, const wxSize& size)
{
    if (picture.x <= 0 || picture.y <= 0)
        return wxSize(0, 0);
    const double aspect = double(picture.x) / picture.y;
    const double tw = size.GetWidth();
    const double th = size.GetHeight();
    double w, h;
    // The side that runs out first decides. A 400 x 300 picture in 200 x 200 would need a height
    // of 150, which fits, so it becomes 200 x 150; a 300 x 400 one would need 267, so the height
    // is held at 200 and the width becomes 150.
    if (th < tw / aspect)
        w = aspect * th, h = th;
    else
        w = tw, h = tw / aspect;
    // The toolkit cannot scale to nothing.
    return wxSize(std::max(1, static_cast<int>(w + 0.5)), std::max(1, static_cast<int>(h + 0.5)));
}

void fitImageIntoSize(wxImage& image, const wxSize& size) { fitInto(image, size, wxIMAGE_QUALITY_NORMAL); }
void fitImageIntoSizeHighQuality(wxImage& image, const wxSize& size) { fitInto(image, size, wxIMAGE_QUALITY_HIGH); }

wxColour averageImageColour(const wxImage& image)
{
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return wxColour(0, 0, 0, 255);
    const std::uint64_t count = std::uint64_t(image.GetWidth()) * std::uint64_t(image.GetHeight());
    const unsigned char* data = image.GetData();
    std::uint64_t sums[3] = {0, 0, 0};
    for (std::uint64_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sums[c] += data[i * 3 + c];
    const auto red = static_cast<std::uint8_t>(sums[0] / count);
    const auto green = static_cast<std::uint8_t>(sums[1] / count);
    const auto blue = static_cast<std::uint8_t>(sums[2] / count);
    double h, s, v;
    // Without a conversion to HSV the plain mean is returned, not livened up.
    if (!graphics::RgbToHsv(red, green, blue, h, s, v))
        return wxColour(red, green, blue, 255);
    // Both are capped at 1: a saturation of 0.7 ends at 1.0, not 1.1.
    s = std::min(s + 0.4, 1.0);
    v = std::min(v + 0.1, 1.0);
    std::uint8_t r, g, b;
    graphics::HsvToRgb(h, s, v, r, g, b);
    return wxColour(r, g, b, 255);
}

namespace med {

namespace {

struct EffectTypeName {
    const char* key;
    const char* displayKey;
    const char* displayDefault;
};

// Indexed by the value of KenBurnsEffectType, so the rows must keep the order of the enum. The
// last row has no display texts, and kenBurnsEffectTypeDisplayName therefore stops at 3.
const EffectTypeName effectTypeNames[] = {
    {"kbet_none", "med.KenBurnsEffectType.none", "No default KenBurns effect"},
    {"kbet_zoomnoborder", "med.KenBurnsEffectType.zoomnoborder", "Zoom with no border"},
    {"kbet_zoomsomeborder", "med.KenBurnsEffectType.someborder", "Zoom with some border"},
    {"kbet_random", "med.KenBurnsEffectType.randomeffect", "Random KenBurns effect"},
    {"kbet_custom", nullptr, nullptr},
};

} // namespace

wxString kenBurnsEffectTypeToString(int type)
{
    // Unknown numbers are written as the key of type 0, which is also what an unknown key is read
    // back as.
    if (type < 1 || type > 4)
        type = 0;
    return wxString::FromUTF8(effectTypeNames[type].key);
}

int kenBurnsEffectTypeFromString(const wxString& text)
{
    for (int type = 0; type <= 4; ++type)
        if (text == wxString::FromUTF8(effectTypeNames[type].key))
            return type;
    return 0;
}

wxString kenBurnsEffectTypeDisplayName(int type)
{
    if (type < 0 || type > 3)
        return wxString();
    return peru::localizeWx(peru::String(effectTypeNames[type].displayKey),
                            peru::String(effectTypeNames[type].displayDefault));
}

// The x offset counts half frame widths with its sign turned, the y offset whole frame heights. In
// an 800 x 600 frame the view (0, 0, 400, 300) has its centre at (200, 150), which gives x 0.5, y
// -0.25 and zoom 0.275. The view's height counts only towards its centre, and neither frame side
// may be 0.
void kenBurnsRectToParams(double frameWidth, double frameHeight, const wxRect2DDouble& view, double& xOffset,
                          double& yOffset, double& zoom)
{
    const double centreX = view.m_x + view.m_width / 2;
    const double centreY = view.m_y + view.m_height / 2;
    xOffset = -2 * (centreX - frameWidth / 2) / frameWidth;
    yOffset = (centreY - frameHeight / 2) / frameHeight;
    zoom = (frameWidth - view.m_width) / frameWidth * 0.5 * 1.1;
}

wxRect2DDouble computeKenBurnsRect(double frameWidth, double frameHeight, double xOffset, double yOffset,
                                   double zoom)
{
    // Solves the zoom formula of kenBurnsRectToParams for the width: 800 - 2 * 0.275 * 800 / 1.1 =
    // 400. The factor 1.1 must stay the same in both. The height follows from the frame's aspect,
    // not from the view first given.
    const double width = frameWidth - 2 * zoom * frameWidth / 1.1;
    const double height = width * frameHeight / frameWidth;
    const double centreX = frameWidth / 2 - xOffset * frameWidth / 2;
    const double centreY = frameHeight / 2 + yOffset * frameHeight;
    return wxRect2DDouble(centreX - width / 2, centreY - height / 2, width, height);
}

void setKenBurnsRandomHook(KenBurnsRandomHook hook) noexcept { randomHook.store(hook); }
KenBurnsRandomHook getKenBurnsRandomHook() noexcept { return randomHook.load(); }

void makeKenBurnsRects(const wxSize& frame, const wxSize& shown, int type, double& startX, double& startY,
                       double& startZoom, double& endX, double& endY, double& endZoom)
{
    startX = startY = startZoom = endX = endY = endZoom = 0;
    const int W = frame.GetWidth();
    const int H = frame.GetHeight();
    const int fw = shown.GetWidth();
    const int fh = shown.GetHeight();
    if (type == kbetRandom) {
        // Loaded once into a local, so a hook removed by another thread between the test and the
        // call cannot turn into a null call.
        if (KenBurnsRandomHook hook = randomHook.load())
            hook(startX, startY, startZoom, endX, endY, endZoom);
        return;
    }
    if (type != kbetZoomNoBorder && type != kbetZoomSomeBorder)
        return;
    if (W <= 0 || H <= 0)
        return;
    const double aspect = double(W) / H;
    wxRect2DDouble start, end;
    // The picture fills the frame's height, so the view slides from top to bottom. For 400 x 600
    // shown in 800 x 600 without border the view is 400 x 300 at x 200, going from y 0 to 300.
    // With some border half of the empty width is kept: 600 x 450 at x 100, going from y 0 to 150.
    if (H == fh) {
        const double width = type == kbetZoomNoBorder ? fw : fw + (W - fw) / 2;
        const double x = type == kbetZoomNoBorder ? (W - fw) / 2 : (W - fw) / 4;
        const double height = width / aspect;
        start = wxRect2DDouble(x, 0, width, height);
        end = wxRect2DDouble(x, H - height, width, height);
    } else {
        // Otherwise the view slides from left to right. For 800 x 400 shown in 800 x 600 without
        // border it is about 533 x 400 at y 100, going from x 0 to about 267.
        const double height = type == kbetZoomNoBorder ? fh : fh + (H - fh) / 2;
        const double y = type == kbetZoomNoBorder ? (H - fh) / 2 : (H - fh) / 4;
        const double width = aspect * height;
        start = wxRect2DDouble(0, y, width, height);
        end = wxRect2DDouble(W - width, y, width, height);
    }
    kenBurnsRectToParams(W, H, start, startX, startY, startZoom);
    kenBurnsRectToParams(W, H, end, endX, endY, endZoom);
}

void splitSlideDuration(double transitionShare, int pictureCount, int transitionCount, double duration,
                        bool transitionsOn, double& pictureDuration, double& transitionDuration)
{
    if (pictureCount <= 0) {
        pictureDuration = transitionDuration = 0;
        return;
    }
    // Without any transition there is no transition time to divide.
    if (transitionsOn && pictureCount != 1 && transitionCount > 0) {
        const double g = pictureCount + transitionCount;
        const double a = transitionShare;
        // The share goes to all transitions together, the rest to all pictures. With 100 seconds,
        // 5 pictures, 4 transitions and a share of 0.2, a picture gets 80 / 5 = 16 and a
        // transition 20 / 4 = 5.
        pictureDuration = g * (1 - a) * duration / g / pictureCount;
        transitionDuration = duration * (g - g * (1 - a)) / g / transitionCount;
        // Raising a picture to one second can make the parts add up to more than the duration.
        if (pictureDuration < 1)
            pictureDuration = 1;
        // A transition lasts no longer than the pictures it joins: a share that would make it outlast them stops
        // where both are equal.
        if (transitionDuration > pictureDuration) {
            // With a share of 0.8 the same show would give 4 and 20 seconds, so all 9 parts get
            // 100 / 9, about 11.1.
            pictureDuration = transitionDuration = duration / g;
            pictureDuration = std::max(pictureDuration, 1.0);
        }
        return;
    }
    // A single picture comes here even if transitions are counted, and gets the whole duration.
    pictureDuration = duration / pictureCount;
    transitionDuration = 0;
}

wxString formatMinutesSeconds(double seconds, bool roundedMilliseconds)
{
    // A thousand years: well within what the milliseconds' 64 bits hold.
    constexpr double kMostSeconds = 1000.0 * 365 * 24 * 3600;
    if (!(seconds > 0))
        return wxS("00:00");
    // Capped before the cast, since converting a double too large for the integer type is
    // undefined.
    const double milliseconds = std::min(seconds, kMostSeconds) * 1000.0;
    // Made whole milliseconds first, then divided as integers: 59.9996 seconds give "01:00"
    // rounded and "00:59" cut off.
    const auto whole = static_cast<std::int64_t>(roundedMilliseconds ? std::round(milliseconds) : milliseconds) / 1000;
    return wxString::Format("%02lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}

double mapTimeOverCuts(double time, double offset, const CutList& cuts)
{
    double r = time + offset;
    // Compares the time already moved, so one jump can carry it into the next cut. With cuts (10,
    // 15) and (20, 30), 12 becomes 17, while 16 becomes 21 and then 31. The early break needs the
    // cuts sorted.
    for (const auto& [from, to] : cuts) {
        if (!(r > from))
            break;
        r += to - from;
    }
    return r;
}

double unmapTimeOverCuts(double time, double offset, const CutList& cuts)
{
    double e = time;
    for (const auto& [from, to] : cuts)
        if (!(to > time))
            e -= to - from;
    return e - offset;
}

bool rectsIntersect(const wxRect& a, const wxRect& b)
{
    if (b.x + b.width < a.x || a.x + a.width < b.x)
        return false;
    if (b.y + b.height < a.y || a.y + a.height < b.y)
        return false;
    return true;
}

void centreWindowOn(const wxWindow& reference, wxWindow& window)
{
    peru::centreOnOwner(window, &reference);
}

wxImage copyImageCappingAlpha(const wxImage& source, unsigned char cap)
{
    // Images share their pixels when assigned; a real copy keeps the source's alpha untouched.
    wxImage copy = source.Copy();
    if (!copy.IsOk())
        return copy;
    if (!copy.HasAlpha())
        copy.InitAlpha();
    unsigned char* alpha = copy.GetAlpha();
    const long count = long(copy.GetWidth()) * copy.GetHeight();
    // Only lowers: with a cap of 128 an opaque pixel gets 128 and one of 40 keeps 40.
    for (long i = 0; i < count; ++i)
        alpha[i] = std::min(alpha[i], cap);
    return copy;
}

wxBitmap* blendDiagonalSplit(const wxBitmap& a, const wxBitmap& b)
{
    wxImage image = a.ConvertToImage();
    const wxImage other = b.ConvertToImage();
    const int W = image.GetWidth();
    const int H = image.GetHeight();
    if (!image.HasAlpha())
        image.InitAlpha();
    // Any transparency of A is dropped, so only the seam bands below let the background through.
    std::fill_n(image.GetAlpha(), std::size_t(W) * std::size_t(H), static_cast<unsigned char>(255));
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const unsigned char* otherRgb = other.IsOk() ? other.GetData() : nullptr;
    // Pictures of different sizes: B is copied only where both have the pixel.
    const int copyWidth = otherRgb ? std::min(W, other.GetWidth()) : 0;
    const int copyHeight = otherRgb ? std::min(H, other.GetHeight()) : 0;
    const auto band = [&](int row, int from, int to, unsigned char value) {
        for (int x = std::max(from, 0); x < std::min(to, W); ++x)
            alpha[std::size_t(row) * W + x] = value;
    };
    for (int i = 0; i < H; ++i) {
        // The column where B begins in this row: for 400 x 200, row 50 gives 100.
        const int split = static_cast<int>(W * (double(i) / H));
        if (i < copyHeight)
            for (int x = std::max(split, 0); x < copyWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(std::size_t(i) * W + x) * 3 + c] = otherRgb[(std::size_t(i) * other.GetWidth() + x) * 3 + c];
        // Widest band first, as each narrower one overwrites its middle. With the split at 100,
        // columns 94 and 105 keep 180, 95 to 96 and 103 to 104 get 90, and 97 to 102 get 0. Near
        // the corners the band is clipped to the row.
        band(i, split - 6, split + 6, 180);
        band(i, split - 5, split + 5, 90);
        band(i, split - 3, split + 3, 0);
    }
    auto* result = new wxBitmap(W, H, 24);
    {
        // The inner scope ends the drawing context, which lets go of the bitmap before it is
        // handed out.
        wxMemoryDC dc(*result);
        // A fresh bitmap holds whatever memory it got; the seam shows black instead.
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.DrawBitmap(wxBitmap(image), 0, 0, true);
    }
    return result;
}

} // namespace med
