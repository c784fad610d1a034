// The picture canvas of the still and pan-and-zoom sources: the picture decoded once, turned, fitted
// ("contain") into the frame over the tinted background template, with the edge shadows, and its [1 2 1]
// pyramid for trilinear sampling. Views into it are computed in double and sampled sub-pixel.
#pragma once

#include "engine/media/bgra_frame.h"
#include "engine/media/kernels.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::render {

// A part of a canvas, in the whole canvas's pixels (its margin included): columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct CanvasCrop
{
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct CanvasSpec
{
    std::string path;    // the picture file; empty or unreadable: background only (logged)
    // Radians, counter-clockwise on screen as in the program's picture reader, whose rotate-left adds pi/2;
    // multiples of pi/2 within 0.001 are exact quarter turns.
    double rotation = 0;
    uint32_t rgb = 0;    // the background colour 0xRRGGBB
    bool shadow = false; // edge shadows beside the picture
    int frameWidth = 0;  // the output picture the canvas stands for
    int frameHeight = 0;
    double scale = 1.0;      // canvas pixels per output pixel (the largest the motion needs)
    bool keepDecoded = true; // the decoded picture stays in the picture cache (else it serves this canvas only)
    // Only this part of the canvas of a moving view is made (empty: all of it), widened to even coordinates: views
    // whose filter taps all fall inside it draw from it as from the whole canvas.
    CanvasCrop crop;
};

struct PictureCanvas
{
    // The canvas with `margin` pixels of background all round, so that views past its edge show the
    // background (rows clamped) instead of smeared picture edges; or the part of it the canvas's crop asks for, at
    // (originX, originY) of the whole canvas of fullWidth x fullHeight.
    media::CBgraFrame image;
    int fullWidth = 0;
    int fullHeight = 0;
    int originX = 0;
    int originY = 0;
    std::vector<media::CBgraFrame> pyramid; // canvases of views that do not move (scale 1) only
    int margin = 0;
    double scale = 1.0;
    int frameWidth = 0;
    int frameHeight = 0;
    // Where the fitted picture lies in the canvas (without the margin), in canvas pixels.
    int pictureX = 0;
    int pictureY = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;

    // The pixels as the view filter takes them: the whole canvas, or its part.
    media::kernels::ImageView view() const;
};

// What views of a canvas need besides its pixels: its size with the margin, the margin and the frame it stands for.
struct CanvasGeometry
{
    int width = 0;
    int height = 0;
    int margin = 0;
    int frameWidth = 0;
    int frameHeight = 0;
};
// The geometry buildCanvas gives the canvas of `spec`, known before it is built.
CanvasGeometry canvasGeometry(const CanvasSpec& spec);

std::shared_ptr<const PictureCanvas> buildCanvas(const CanvasSpec& spec);

// Pictures decoded for canvases, and canvases that took a picture decoded before (process-wide).
struct PictureDecodeCounts
{
    int64_t decoded = 0;
    int64_t fromCache = 0;
    int64_t pixels = 0; // of the pictures decoded
    int64_t streamed = 0; // of them, drawn into an export's canvas while they decoded, never held whole
};
PictureDecodeCounts pictureDecodeCounts();

// The canvas scale of a moving view with this largest zoom: two canvas pixels for each output pixel of the
// narrowest view (so the view's filter never works near the canvas's own pixel grid), at least 2, at most 4, and
// no more than twice what the picture itself resolves (pictureScale: picture pixels per output pixel when fitted).
// A `reducible` picture (a JPEG, which decodes at 1/2, 1/4 or 1/8 scale for the canvas's box) whose narrowest view
// shows clearly less of it than the smallest such reduction still holds gets a canvas of that reduction's size, so
// that it decodes reduced: the decode, the canvas and the view filter's footprint all shrink with it.
double canvasScaleFor(double largestZoom, double pictureScale, bool reducible = false);

// A view of the frame in output coordinates (pixel i covers [i, i + 1)).
struct View
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The pan-and-zoom rectangle of (x, y, z) for a W x H frame: width W - 2 z W / 1.1, the frame's proportions,
// centre (W/2 - x W/2, H/2 + y H).
View kenBurnsView(double x, double y, double z, int width, int height);

// Rows begin .. end - 1 of a width x height picture, row `begin` at `data`: a band of a render.
struct ViewRows
{
    uint8_t* data = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
    int begin = 0;
    int end = 0;
    static ViewRows of(media::CBgraFrame& frame); // all of it
};

// Renders `view` of the canvas into `dst` (the output size): output pixel (i, j) shows the canvas point
// (left + (i + 0.5) width / W, top + (j + 0.5) height / H). A view that is not `moving` is sampled trilinearly
// (an exact copy on a canvas of its own size); a `moving` one is filtered by media::kernels::resampleView,
// whose footprint follows the view's scale continuously, so sharpness neither pulses nor pops as it moves.
void renderView(media::CBgraFrame& dst, const PictureCanvas& canvas, const View& view, bool moving = false);
// The same for a band of rows, byte for byte (as the other renderView forms below).
void renderView(const ViewRows& dst, const PictureCanvas& canvas, const View& view, bool moving);

// The pass across of the view filter that a view keeps for all its frames when its left edge and width stay put
// (it moves only up or down), filtered once: each frame then costs only its pass down, byte for byte as renderView
// draws it.
// It holds all that its frames need of the canvas, so the canvas itself may go once it is kept.
struct KeptViewPass
{
    int width = 0; // the output size it serves
    int height = 0;
    // The canvas it was filtered from: its size with the margin, the margin and the frame it was built for.
    int canvasWidth = 0;
    int canvasHeight = 0;
    int margin = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    media::kernels::AcrossRows rows;
};

// The kept pass of a view whose left edge and width stay the same in all its frames; `view` is any one of them.
// Bands of it are filtered on the render pool.
std::shared_ptr<const KeptViewPass> keepViewPass(const PictureCanvas& canvas, const View& view, int width, int height);
// Whether the kept pass draws `view` at width x height (a view filtered from the halved canvas needs the canvas).
bool keptPassServes(const KeptViewPass& kept, const View& view, int width, int height);
// Renders a moving `view` through its kept pass, as renderView draws it from the canvas; false, drawing nothing,
// where the pass does not serve the view.
bool renderView(media::CBgraFrame& dst, const KeptViewPass& kept, const View& view);
bool renderView(const ViewRows& dst, const KeptViewPass& kept, const View& view);

// The pass down of the view filter that a view keeps for all its frames when its top edge and height stay put (it moves
// only left or right), filtered once: each frame then costs only its pass across. Its frames are filtered down first
// (media::kernels::DownRows), so a byte may differ by one from what renderView draws from the canvas: such a view draws
// every frame of a size through the pass kept for that size. It holds all that its frames need of the canvas.
struct KeptDownPass
{
    int width = 0; // the output size it serves
    int height = 0;
    int canvasWidth = 0; // as KeptViewPass
    int canvasHeight = 0;
    int margin = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    media::kernels::DownRows rows;
};

// The kept pass down of a view whose top edge and height stay the same in all its frames; `view` is any one of them.
// Bands of it are filtered on the render pool.
std::shared_ptr<const KeptDownPass> keepDownPass(const PictureCanvas& canvas, const View& view, int width, int height);
// Whether the kept pass draws `view` at width x height (a view filtered from the halved canvas needs the canvas).
bool keptPassServes(const KeptDownPass& kept, const View& view, int width, int height);
// Renders a moving `view` through its kept pass down; false, drawing nothing, where the pass does not serve the view.
bool renderView(const ViewRows& dst, const KeptDownPass& kept, const View& view);

// The canvas halved on both axes as the view filter halves it, with the canvas's geometry. A view that reduces the
// canvas enough to filter from it halved needs nothing else: its frames read it instead of halving the rows they need
// again each time, and the canvas itself may go while only such views are left to draw.
struct HalvedCanvas
{
    CanvasGeometry geometry;
    media::kernels::ImageView canvasShape; // the canvas (or its part) it halves, by its size only
    media::CBgraFrame image;
};
// Halved in bands on the render pool.
std::shared_ptr<const HalvedCanvas> halveCanvas(const PictureCanvas& canvas);
// Whether `view` at width x height filters from the canvas halved.
bool viewHalves(const CanvasGeometry& geometry, const View& view, int width, int height);
// The part of the canvas that views at width x height read, from the box of `first` and `last` (the views of a motion
// in between lie within it: their edges move steadily) widened by the filter's reach.
CanvasCrop cropForViews(const CanvasGeometry& geometry, const View& first, const View& last, int width, int height);
// Renders a moving `view` from the halved canvas, as renderView draws it from the canvas; false, drawing nothing,
// where the view does not halve.
bool renderView(media::CBgraFrame& dst, const HalvedCanvas& halved, const View& view);
bool renderView(const ViewRows& dst, const HalvedCanvas& halved, const View& view);

// Quarter turns (0..3) when `rotation` (radians) is within 0.001 of a multiple of pi/2; none otherwise.
std::optional<int> snappedQuarterTurns(double rotation);
// The picture turned counter-clockwise by `rotation`: exact quarter turns as above, other angles bilinearly in a
// box grown to hold all of it, with transparent corners.
media::CBgraFrame turnedPicture(const media::CBgraFrame& picture, double rotation);

// #RRGGBB (any case) as 0xRRGGBB; black for anything else.
uint32_t parseHexColour(const std::string& text);

} // namespace kestrel::render
