#include "engine/media/picture_loader.h"
#include "engine/render/effects/picture_canvas.h"
#include "engine/render/renderer.h"
#include "engine/render/tests/picture_helpers.h"

#include <numbers>
#include <numeric>
#include <random>

namespace kestrel::render {
namespace {

using namespace test;

double psnr(const media::CBgraFrame& a, const media::CBgraFrame& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x) {
            if (x % 4 == 3)
                continue;
            const double d = a.row(y)[x] - b.row(y)[x];
            sum += d * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A flat grey picture with a Gaussian dot centred at (cx, cy) (picture coordinates, pixel i covering [i, i + 1)).
media::CBgraFrame markerPicture(int width, int height, double cx, double cy, double sigma)
{
    media::CBgraFrame picture = media::CBgraFrame::allocate(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = x + 0.5 - cx;
            const double dy = y + 0.5 - cy;
            const auto value =
                static_cast<uint32_t>(std::lround(60.0 + 180.0 * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma))));
            reinterpret_cast<uint32_t*>(picture.row(y))[x] = 0xFF000000u | value << 16 | value << 8 | value;
        }
    return picture;
}

// The dot's centroid in a frame (output coordinates), measured within `radius` of `near`.
std::pair<double, double> centroid(const media::CBgraFrame& frame, double nearX, double nearY, int radius)
{
    double sum = 0;
    double sx = 0;
    double sy = 0;
    const int x0 = static_cast<int>(nearX);
    const int y0 = static_cast<int>(nearY);
    for (int y = std::max(0, y0 - radius); y <= std::min(frame.height() - 1, y0 + radius); ++y)
        for (int x = std::max(0, x0 - radius); x <= std::min(frame.width() - 1, x0 + radius); ++x) {
            const double weight = static_cast<double>(frame.pixel(x, y) & 0xFF) - 60.0;
            sum += weight;
            sx += weight * (x + 0.5);
            sy += weight * (y + 0.5);
        }
    return {sx / sum, sy / sum};
}

struct Motion
{
    double start[3];
    double end[3];
};

TEST(KenBurns, TheViewFollowsTheFormulas)
{
    const View centred = kenBurnsView(0, 0, 0, 1280, 720);
    EXPECT_EQ(centred.left, 0);
    EXPECT_EQ(centred.width, 1280);
    const View left = kenBurnsView(0.1, 0, 0, 1280, 720);
    EXPECT_DOUBLE_EQ(left.left + left.width / 2, 640 - 0.05 * 1280) << "x = 0.1 moves the centre 0.05 W left";
    const View down = kenBurnsView(0, 0.1, 0.275, 1280, 720);
    EXPECT_DOUBLE_EQ(down.width, 640);
    EXPECT_DOUBLE_EQ(down.height, 360);
    EXPECT_DOUBLE_EQ(down.top + down.height / 2, 360 + 72) << "y = 0.1 moves it 0.1 H down";
}

TEST(KenBurns, ZoomEndsAtTheCropOfTheOriginal)
{
    testgen::PictureSpec spec;
    spec.width = 1280;
    spec.height = 720;
    Shot shot;
    shot.file = folder() + "/zoom.png";
    const media::CBgraFrame picture = testgen::makePicture(spec);
    savePng(picture, shot.file);
    shot.moving = true;
    shot.end[2] = 0.275;
    const auto frames = renderer(shot, 320, 180);
    ASSERT_EQ(frames->frameCount(), 100);
    const auto last = frames->renderFrame(99);

    // The reference crops the picture itself at the last frame's view (u = 99 / 100) and scales it to the frame
    // in one step, in double, with the view filter's definition: no canvas, margin or fixed point in between.
    const View view = kenBurnsView(0, 0, 0.275 * 0.99, 320, 180);
    const double s = 1280.0 / 320;
    EXPECT_NEAR(view.width * s, 0.505 * 1280, 0.5) << "about the centre half";
    media::CBgraFrame reference = media::CBgraFrame::allocate(320, 180);
    kernels::resampleViewRef(reference.data(), reference.stride(), 320, 180, kernels::ImageView(picture),
                             s * (view.left + 0.5 * view.width / 320), s * (view.top + 0.5 * view.height / 180),
                             s * view.width / 320, s * view.height / 180);
    EXPECT_GT(psnr(last, reference), 40.0);
}

TEST(KenBurns, OutsideTheCanvasIsItsBackground)
{
    testgen::PictureSpec spec;
    spec.width = 640;
    spec.height = 360;
    Shot shot;
    shot.file = folder() + "/outside.png";
    savePng(testgen::makePicture(spec), shot.file);
    shot.moving = true;
    shot.start[0] = shot.end[0] = 1.0; // the view's centre on the canvas's left edge
    const auto frame = renderer(shot, 320, 180)->renderFrame(0);
    for (int y : {0, 45, 90, 179}) {
        EXPECT_EQ(frame.pixel(0, y), tint(0x8090A0, y, 180)) << y;
        EXPECT_EQ(frame.pixel(150, y), tint(0x8090A0, y, 180)) << y;
        EXPECT_GT(channelDistance(frame.pixel(170, y), tint(0x8090A0, y, 180)), 4) << y;
    }
}

TEST(KenBurns, EqualStartAndEndIsAStill)
{
    testgen::PictureSpec spec;
    spec.width = 500;
    spec.height = 400;
    Shot shot;
    shot.file = folder() + "/still.png";
    shot.shadow = true;
    savePng(testgen::makePicture(spec), shot.file);
    const auto still = renderer(shot, 320, 180)->renderFrame(10);
    shot.moving = true;
    EXPECT_TRUE(sameBytes(renderer(shot, 320, 180)->renderFrame(10), still));
    shot.start[0] = shot.end[0] = 0.1;
    shot.start[2] = shot.end[2] = 0.2;
    const auto held = renderer(shot, 320, 180);
    EXPECT_TRUE(sameBytes(held->renderFrame(0), held->renderFrame(60))) << "a motion that does not move";
}

TEST(KenBurns, SlowPanMovesTheEdgeEvenly)
{
    media::CBgraFrame white = media::CBgraFrame::allocate(180, 320);
    white.fill(0xFFFFFFFFu);
    Shot shot;
    shot.file = folder() + "/white.png";
    savePng(white, shot.file);
    shot.moving = true;
    shot.duration = 2;
    // 0.1 output pixel per frame: the view moves 5 px (in view units) over 50 frames.
    const double z = 0.1;
    const double viewWidth = 320 - 2 * z * 320 / 1.1;
    const double shift = 5.0 * viewWidth / 320; // in frame units
    shot.start[2] = shot.end[2] = z;
    shot.end[0] = 2 * shift / 320;
    const auto frames = renderer(shot, 320, 180);
    ASSERT_EQ(frames->frameCount(), 50);
    std::vector<double> edges;
    const int y = 90;
    for (int64_t n = 0; n < 50; ++n) {
        const auto f = frames->renderFrame(n);
        // The picture's left edge: the window's right end less the picture's coverage in the window.
        double covered = 0;
        for (int x = 60; x < 120; ++x) {
            const double bg = tint(0x8090A0, y, 180) & 0xFF; // blue channel of the background
            covered += ((f.pixel(x, y) & 0xFF) - bg) / (255.0 - bg);
        }
        edges.push_back(120 - covered);
    }
    for (size_t i = 1; i < edges.size(); ++i)
        EXPECT_NEAR(edges[i] - edges[i - 1], 0.1, 0.02) << i;
}

// Tracks a Gaussian dot through a motion: the largest distance between its centroid and where the formulas put
// it. `round` renders every view moved to whole canvas pixels.
double markerError(const Motion& motion, bool round)
{
    const int W = 320;
    const int H = 180;
    const double dotX = 700.3;
    const double dotY = 380.7;
    Shot shot;
    shot.file = folder() + "/marker.png";
    if (!std::filesystem::exists(shot.file))
        savePng(markerPicture(1280, 720, dotX, dotY, 8.0), shot.file);
    shot.moving = true;
    std::copy(motion.start, motion.start + 3, shot.start);
    std::copy(motion.end, motion.end + 3, shot.end);
    const auto frames = renderer(shot, W, H);

    CanvasSpec canvasSpec;
    canvasSpec.path = shot.file;
    canvasSpec.frameWidth = W;
    canvasSpec.frameHeight = H;
    canvasSpec.scale = canvasScaleFor(std::max(motion.start[2], motion.end[2]), 4.0);
    const auto canvas = buildCanvas(canvasSpec);
    const double sx = static_cast<double>(canvas->image.width() - 2 * canvas->margin) / W;
    const double sy = static_cast<double>(canvas->image.height() - 2 * canvas->margin) / H;

    double worst = 0;
    for (int64_t n = 0; n < frames->frameCount(); ++n) {
        const double u = n / 100.0;
        const auto at = [&](int i) { return motion.start[i] + (motion.end[i] - motion.start[i]) * u; };
        View view = kenBurnsView(at(0), at(1), at(2), W, H);
        const double expectedX = (dotX / 4 - view.left) * W / view.width;
        const double expectedY = (dotY / 4 - view.top) * H / view.height;
        media::CBgraFrame frame;
        if (round) {
            view.left = std::round(view.left * sx) / sx;
            view.top = std::round(view.top * sy) / sy;
            frame = media::CBgraFrame::allocate(W, H);
            renderView(frame, *canvas, view, true);
        } else {
            frame = frames->renderFrame(n);
        }
        const auto [x, y] = centroid(frame, expectedX, expectedY, 14);
        worst = std::max({worst, std::fabs(x - expectedX), std::fabs(y - expectedY)});
    }
    return worst;
}

TEST(KenBurns, AMarkerFollowsItsAnalyticPathWithinAHundredthOfAPixel)
{
    const Motion pan{{0, 0, 0.2}, {0.05, 0.02, 0.2}};
    const Motion zoom{{0, 0, 0}, {0, 0, 0.1}};
    EXPECT_LT(markerError(pan, false), 0.05);
    EXPECT_LT(markerError(zoom, false), 0.05);
    // Views on whole canvas pixels jitter: the same measure catches them.
    EXPECT_GT(markerError(pan, true), 0.05);
}

// A fine grid with no detail beyond its own frequency (lines of cosine profile, `pitch` pixels apart both ways),
// so that every change in a rendering's detail comes from the resampling.
media::CBgraFrame gridPicture(int width, int height, double pitch)
{
    media::CBgraFrame picture = media::CBgraFrame::allocate(width, height);
    const double k = 2 * std::numbers::pi / pitch;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto value =
                static_cast<uint32_t>(std::lround(128 + 60 * (std::cos(k * (x + 0.5)) + std::cos(k * (y + 0.5)))));
            reinterpret_cast<uint32_t*>(picture.row(y))[x] = 0xFF000000u | value << 16 | value << 8 | value;
        }
    return picture;
}

// The frame's high-frequency energy: the mean square of the luma Laplacian, weighted by a Hann window over the
// frame (without it, the grid periods cut at the frame's borders make the sum jump as they enter and leave).
double highFrequencyEnergy(const media::CBgraFrame& frame)
{
    const int w = frame.width();
    const int h = frame.height();
    std::vector<double> l(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            l[static_cast<size_t>(y) * w + x] = luma(frame.pixel(x, y));
    double sum = 0;
    double weights = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const double* c = &l[static_cast<size_t>(y) * w + x];
            const double laplacian = 4 * c[0] - c[-1] - c[1] - c[-w] - c[w];
            const double window = std::pow(std::sin(std::numbers::pi * (x + 0.5) / w), 2) *
                                  std::pow(std::sin(std::numbers::pi * (y + 0.5) / h), 2);
            sum += window * laplacian * laplacian;
            weights += window;
        }
    return sum / weights;
}

TEST(KenBurns, ZoomChangesDetailSteadily)
{
    // The grid's period runs from 6 to 7.3 output pixels during the zoom: its detail fades steadily as it grows.
    // A sampler that switches pyramid levels, or whose sharpness depends on where output pixels fall between
    // canvas pixels, makes the energy step or wobble from frame to frame.
    Shot shot;
    shot.file = folder() + "/grid.png";
    savePng(gridPicture(1280, 720, 12), shot.file);
    shot.moving = true;
    shot.duration = 10;
    shot.end[2] = 0.1;
    const auto frames = renderer(shot, 640, 360);
    ASSERT_EQ(frames->frameCount(), 250);
    std::vector<double> energy;
    for (int64_t n = 0; n < frames->frameCount(); ++n)
        energy.push_back(highFrequencyEnergy(frames->renderFrame(n)));
    std::vector<double> steps;
    for (size_t i = 1; i < energy.size(); ++i) {
        EXPECT_LT(energy[i], energy[i - 1]) << "frame " << i;
        steps.push_back(std::fabs(energy[i] - energy[i - 1]));
    }
    std::vector<double> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double largest = *std::max_element(steps.begin(), steps.end());
    EXPECT_LE(largest, 2 * median) << "largest step " << largest << ", median " << median;
    EXPECT_LT(energy.back(), 0.8 * energy.front());
}

// A view that moves only up or down keeps the filter's pass across for all its frames, and draws every frame byte
// for byte as the direct filter does; one that moves only sideways keeps the pass down, and draws every frame within
// one of it (filtered down first, the rounding taken in the other order). The picture is grain, where any misplaced
// tap shows.
TEST(KenBurns, AViewMovingUpOrDownOrSidewaysDrawsAsTheDirectFilter)
{
    const int W = 160;
    const int H = 90;
    media::CBgraFrame picture = media::CBgraFrame::allocate(640, 480);
    std::mt19937 rng(7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            reinterpret_cast<uint32_t*>(picture.row(y))[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
    Shot shot;
    shot.file = folder() + "/grain.png";
    savePng(picture, shot.file);
    shot.moving = true;
    const struct
    {
        Motion motion;
        int most;                                        // the largest difference from the direct filter
    } cases[] = {{{{0, 0.1, 0.25}, {0, -0.1, 0.25}}, 0}, // up
                 {{{0.3, -0.3, 0}, {0.3, 0.3, 0}}, 0},   // down at full width, past the edges
                 {{{-0.2, 0, 0.15}, {0.2, 0, 0.15}}, 1}, // sideways
                 {{{-0.3, 0.1, 0}, {0.3, 0.1, 0}}, 1}};  // sideways at full width, past the edges
    for (const auto& [c, most] : cases) {
        std::copy(c.start, c.start + 3, shot.start);
        std::copy(c.end, c.end + 3, shot.end);
        const auto frames = renderer(shot, W, H);
        CanvasSpec spec;
        spec.path = shot.file;
        spec.frameWidth = W;
        spec.frameHeight = H;
        spec.rgb = parseHexColour(shot.colour);
        spec.scale = canvasScaleFor(std::max(c.start[2], c.end[2]), 480.0 / H);
        const auto canvas = buildCanvas(spec);
        for (const int64_t n : {int64_t{0}, int64_t{37}, frames->frameCount() - 1}) {
            const double u = static_cast<double>(n) / frames->frameCount();
            const auto at = [&](int i) { return c.start[i] + (c.end[i] - c.start[i]) * u; };
            media::CBgraFrame direct = media::CBgraFrame::allocate(W, H);
            renderView(direct, *canvas, kenBurnsView(at(0), at(1), at(2), W, H), true);
            const media::CBgraFrame frame = frames->renderFrame(n);
            int worst = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W * 4; ++x)
                    worst = std::max(worst, std::abs(frame.row(y)[x] - direct.row(y)[x]));
            EXPECT_LE(worst, most) << "frame " << n << " of the motion from " << c.start[0] << "," << c.start[1];
        }
    }
}

// A photo-like picture: smooth colour fields, a hard-edged disc and fine detail (value noise on a lattice of
// `cell` pixels), saved as a JPEG.
void writePhoto(const std::string& path, int width, int height, int cell)
{
    media::CBgraFrame picture = media::CBgraFrame::allocate(width, height);
    std::mt19937 rng(11);
    const int columns = width / cell + 2;
    std::vector<double> lattice(static_cast<size_t>(columns) * (height / cell + 2));
    for (double& value : lattice)
        value = static_cast<double>(rng() % 121) - 60;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const int cx = x / cell, cy = y / cell;
            const double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
            const auto at = [&](int i, int j) { return lattice[static_cast<size_t>(j) * columns + i]; };
            const double texture = (at(cx, cy) * (1 - fx) + at(cx + 1, cy) * fx) * (1 - fy) +
                                   (at(cx, cy + 1) * (1 - fx) + at(cx + 1, cy + 1) * fx) * fy;
            const bool disc = (u - 0.4) * (u - 0.4) + (v - 0.5) * (v - 0.5) < 0.04;
            const auto channel = [&](double value) {
                return static_cast<uint32_t>(std::clamp(value + texture + (disc ? 60 : 0), 0.0, 255.0));
            };
            reinterpret_cast<uint32_t*>(picture.row(y))[x] =
                0xFF000000u | channel(128 + 70 * std::sin(3 * u + v)) << 16 |
                channel(128 + 70 * std::sin(2 + 2 * v - u)) << 8 | channel(128 + 70 * std::sin(4 + 5 * u * v));
        }
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(picture.data(), width, height, picture.stride(), 32,
                                                    FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
    ASSERT_TRUE(bitmap);
    FIBITMAP* colour = FreeImage_ConvertTo24Bits(bitmap);
    FreeImage_Unload(bitmap);
    ASSERT_TRUE(colour);
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, colour, path.c_str(), 90));
    FreeImage_Unload(colour);
}

// A large JPEG in a moving view is decoded at the smallest scale that still holds a third more than its largest view
// shows, and drawn from it nearly as from the whole picture (the same decode written as a BMP, which always decodes
// whole). The picture and the frame have the proportions of a 4000 x 3000 photo in a 1280 x 720 show, and fine
// detail at the output's own scale, where a decode too small shows; a view that needs more than a half-size decode
// holds takes the whole picture and draws exactly as from it.
TEST(KenBurns, AReducedDecodeDrawsAsTheWholePicture)
{
    Shot jpeg;
    jpeg.file = folder() + "/photo.jpg";
    writePhoto(jpeg.file, 1600, 1200, 3);
    Shot bmp = jpeg;
    bmp.file = folder() + "/photo-whole.bmp";
    {
        const media::CBgraFrame whole = media::loadPicture(jpeg.file);
        FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(const_cast<uint8_t*>(whole.data()), whole.width(),
                                                        whole.height(), whole.stride(), 32, FI_RGBA_RED_MASK,
                                                        FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
        ASSERT_TRUE(bitmap);
        ASSERT_TRUE(FreeImage_Save(FIF_BMP, bitmap, bmp.file.c_str(), 0));
        FreeImage_Unload(bitmap);
    }
    const struct
    {
        Motion motion;
        bool reduced;
    } cases[] = {{{{0, 0, 0}, {0, 0, 0.2}}, true},            // zoom in
                 {{{-0.2, 0, 0.15}, {0.2, 0, 0.15}}, true},   // sideways
                 {{{0, 0.1, 0.25}, {0, -0.1, 0.25}}, false}}; // up, zoomed in further
    RenderOptions options;
    options.keepDecodedPictures = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.motion.end[2]);
        for (Shot* shot : {&jpeg, &bmp}) {
            std::copy(c.motion.start, c.motion.start + 3, shot->start);
            std::copy(c.motion.end, c.motion.end + 3, shot->end);
            shot->moving = true;
        }
        const RenderCounters before = renderCounters();
        const auto fromJpeg = makeRenderer(show(pictureTrack(jpeg)), 512, 288, 25, options);
        fromJpeg->renderFrame(0);
        EXPECT_EQ(renderCounters().picturePixelsDecoded - before.picturePixelsDecoded,
                  c.reduced ? 800 * 600 : 1600 * 1200);
        const auto whole = makeRenderer(show(pictureTrack(bmp)), 512, 288, 25, options);
        for (const int64_t n : {int64_t{0}, int64_t{50}, int64_t{99}}) {
            const double db = psnr(fromJpeg->renderFrame(n), whole->renderFrame(n));
            if (c.reduced)
                EXPECT_GT(db, 40.0) << "frame " << n;
            else
                EXPECT_EQ(db, 99.0) << "frame " << n;
        }
    }
}

// The fast view filter against its double-precision definition, across magnification, 1:1 and minification
// (up to a held footprint), with views that reach past the source's edges.
TEST(KenBurns, ViewFilterMatchesItsDefinition)
{
    testgen::PictureSpec spec;
    spec.width = 97;
    spec.height = 61;
    const media::CBgraFrame source = testgen::makePicture(spec);
    const struct
    {
        double u, v, du, dv;
    } cases[] = {{0.5, 0.5, 1.0, 1.0},   {-3.3, 2.7, 0.37, 0.41}, {10.25, -4.6, 1.0003, 1.0003},
                 {1.1, 0.9, 2.44, 2.44}, {-20, -9, 4.9, 3.1},     {-60, -40, 100, 90}};
    for (const auto& c : cases) {
        media::CBgraFrame fast = media::CBgraFrame::allocate(40, 30);
        media::CBgraFrame ref = media::CBgraFrame::allocate(40, 30);
        kernels::resampleView(fast.data(), fast.stride(), 40, 30, kernels::ImageView(source), c.u, c.v, c.du, c.dv);
        kernels::resampleViewRef(ref.data(), ref.stride(), 40, 30, kernels::ImageView(source), c.u, c.v, c.du, c.dv);
        int worst = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 160; ++x)
                worst = std::max(worst, std::abs(fast.row(y)[x] - ref.row(y)[x]));
        EXPECT_LE(worst, 1) << c.du;
    }
}

} // namespace
} // namespace kestrel::render
