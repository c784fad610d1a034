#include "engine/media/kernels.h"
#include "engine/media/picture_loader.h"
#include "engine/render/effects/picture_canvas.h"
#include "engine/render/render_pool.h"
#include "engine/render/renderer.h"
#include "engine/render/tests/picture_helpers.h"
#include "engine/render/tests/test_effects.h"
#include "engine/tests/media_gen/media_gen.h"

#include <FreeImage.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <tuple>

namespace kestrel::render {
namespace {

using namespace test;

// --- canvas ---------------------------------------------------------------------------------------------------

TEST(PictureCanvas, ContainFitOverTheTintedBackground)
{
    testgen::PictureSpec spec;
    spec.width = 4000;
    spec.height = 3000;
    spec.rgb = 0xE0C020;
    Shot shot;
    shot.file = folder() + "/big.jpg";
    testgen::writePicture(shot.file, spec);
    const auto frame = renderer(shot, 1280, 720)->renderFrame(0);
    // 4000 x 3000 fits as 960 x 720, from x 160 to 1119.
    for (int y : {0, 100, 360, 719}) {
        EXPECT_EQ(frame.pixel(0, y), tint(0x8090A0, y, 720)) << y;
        EXPECT_EQ(frame.pixel(159, y), tint(0x8090A0, y, 720)) << y;
        EXPECT_EQ(frame.pixel(1120, y), tint(0x8090A0, y, 720)) << y;
        EXPECT_GT(channelDistance(frame.pixel(160, y), tint(0x8090A0, y, 720)), 8) << y;
        EXPECT_GT(channelDistance(frame.pixel(1119, y), tint(0x8090A0, y, 720)), 8) << y;
    }
    // The white block marks the picture's top left.
    EXPECT_GT(luma(frame.pixel(200, 40)), 230);
}

TEST(PictureCanvas, QuarterTurnsAreExactAndExifIsHonoured)
{
    testgen::PictureSpec spec;
    spec.width = 400;
    spec.height = 300;
    const media::CBgraFrame upright = testgen::makePicture(spec);
    const std::string plain = folder() + "/turn.png";
    const std::string pre = folder() + "/turned.png";
    savePng(upright, plain);
    // Turned a quarter counter-clockwise, losslessly: a positive rotation turns left, as the program's reader
    // and its rotate-left button (+pi/2) do.
    savePng(media::orientFrame(upright, 8), pre);

    Shot shot;
    shot.file = plain;
    shot.rotation = 1.5708; // pi/2 as "%g" prints it
    const auto turned = renderer(shot, 320, 180)->renderFrame(0);
    shot.rotation = std::numbers::pi / 2;
    EXPECT_TRUE(sameBytes(turned, renderer(shot, 320, 180)->renderFrame(0)));
    shot.rotation = 0;
    shot.file = pre;
    EXPECT_TRUE(sameBytes(turned, renderer(shot, 320, 180)->renderFrame(0))) << "1.5708 is a lossless quarter turn";
    // The portrait fits 135 x 180 from x 92.
    EXPECT_EQ(turned.pixel(91, 90), tint(0x8090A0, 90, 180));
    EXPECT_NE(turned.pixel(92, 90), tint(0x8090A0, 90, 180));
    EXPECT_NE(turned.pixel(226, 90), tint(0x8090A0, 90, 180));
    EXPECT_EQ(turned.pixel(227, 90), tint(0x8090A0, 90, 180));

    // A free angle grows the box; its corners show the background.
    shot.file = plain;
    shot.rotation = 0.3;
    const auto free = renderer(shot, 320, 180)->renderFrame(0);
    EXPECT_EQ(channelDistance(free.pixel(160, 1), tint(0x8090A0, 1, 180)), 0) << "a corner of the turned box";
    EXPECT_GT(channelDistance(free.pixel(160, 90), tint(0x8090A0, 90, 180)), 8);
    // Turned to the left as the quarter turn is: the 471 x 405 box fits at 0.445, and the white block's middle
    // (-150, -112.5 from the picture's) lands at (-176.5, -63.2) from the box's, at (81, 62); the black block's
    // (75, -131.25) at (175, 24). Turned to the right they would land at (111, 22) and (209, 44).
    EXPECT_GT(luma(free.pixel(81, 62)), 230) << "the white block";
    EXPECT_LT(luma(free.pixel(175, 24)), 30) << "the black block";
    EXPECT_EQ(channelDistance(free.pixel(111, 22), tint(0x8090A0, 22, 180)), 0) << "outside the turned picture";
    EXPECT_GT(luma(free.pixel(209, 44)), 30) << "no black block there";

    // EXIF orientation 6: the file is stored turned and displays upright.
    testgen::PictureSpec exif;
    exif.width = 320;
    exif.height = 180;
    exif.exifOrientation = 6;
    shot.file = folder() + "/exif6.jpg";
    shot.rotation = 0;
    testgen::writePicture(shot.file, exif);
    const auto shown = renderer(shot, 320, 180)->renderFrame(0);
    EXPECT_GT(luma(shown.pixel(20, 10)), 200) << "the white block is at the top left";
    EXPECT_LT(luma(shown.pixel(300, 170)), 200);
}

TEST(PictureCanvas, EdgeShadowsOnlyWhenAskedFor)
{
    testgen::PictureSpec spec;
    spec.width = 180;
    spec.height = 320;
    Shot shot;
    shot.file = folder() + "/portrait.png";
    savePng(testgen::makePicture(spec), shot.file);
    // 720 x 405: the picture fits 228 x 405 from x 246; the band is 10 * 720 / 720 = 10 px.
    const auto plain = renderer(shot, 720, 405)->renderFrame(0);
    shot.shadow = true;
    const auto shaded = renderer(shot, 720, 405)->renderFrame(0);
    const int y = 200;
    const int left = 246;
    const int right = 246 + 228;
    for (int d = 0; d < 10; ++d) {
        const uint32_t background = tint(0x8090A0, y, 405);
        EXPECT_EQ(plain.pixel(left - 1 - d, y), background);
        const int alpha = 162 - 18 * d;
        const uint32_t expected = 0xFF000000u | ((background >> 16 & 0xFF) * (255 - alpha) + 127) / 255 << 16 |
                                  ((background >> 8 & 0xFF) * (255 - alpha) + 127) / 255 << 8 |
                                  ((background & 0xFF) * (255 - alpha) + 127) / 255;
        EXPECT_EQ(shaded.pixel(left - 1 - d, y), expected) << d;
        EXPECT_EQ(shaded.pixel(right + d, y), expected) << d;
    }
    EXPECT_EQ(shaded.pixel(left - 11, y), tint(0x8090A0, y, 405));
    EXPECT_EQ(shaded.pixel(right + 10, y), tint(0x8090A0, y, 405));
    EXPECT_EQ(shaded.pixel(left + 5, y), plain.pixel(left + 5, y)) << "the picture itself is not shaded";
}

TEST(PictureCanvas, ASmallDecodeDoesNotServeALargerFrame)
{
    testgen::PictureSpec spec;
    spec.width = 2560;
    spec.height = 1440;
    Shot shot;
    shot.file = folder() + "/sizes.jpg";
    testgen::writePicture(shot.file, spec);
    const std::string copy = folder() + "/sizes-copy.jpg";
    std::filesystem::copy_file(shot.file, copy);
    renderer(shot, 320, 180)->renderFrame(0); // decodes at 1/8
    const auto large = renderer(shot, 1280, 720)->renderFrame(0);
    shot.file = copy; // never decoded before
    EXPECT_TRUE(sameBytes(large, renderer(shot, 1280, 720)->renderFrame(0)));
}

// A JPEG is decoded at the smallest 1/2, 1/4 or 1/8 scale that still holds what the largest view of it shows (or
// the canvas needs), on the displayed axes: a view zoomed in far takes the whole picture.
TEST(PictureCanvas, AJpegDecodesAtTheScaleItsLargestViewNeeds)
{
    testgen::PictureSpec spec;
    spec.width = 2400;
    spec.height = 1800;
    Shot shot;
    shot.file = folder() + "/scales.jpg";
    testgen::writePicture(shot.file, spec);
    const struct
    {
        const char* what;
        bool moving;
        double endZoom;
        double rotation;
        int width, height; // decoded
    } cases[] = {{"still", false, 0, 0, 600, 450},
                 {"zoom to 0.2", true, 0.2, 0, 1200, 900},
                 {"zoom to 0.4", true, 0.4, 0, 2400, 1800},
                 {"zoom to 0.25, a quarter turn", true, 0.25, std::numbers::pi / 2, 1200, 900}};
    RenderOptions options;
    options.keepDecodedPictures = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shot.moving = c.moving;
        shot.end[2] = c.endZoom;
        shot.rotation = c.rotation;
        const RenderCounters before = renderCounters();
        makeRenderer(show(pictureTrack(shot)), 640, 360, 25, options)->renderFrame(0);
        const RenderCounters after = renderCounters();
        EXPECT_EQ(after.picturesDecoded - before.picturesDecoded, 1);
        EXPECT_EQ(after.picturePixelsDecoded - before.picturePixelsDecoded, int64_t{c.width} * c.height);
    }
}

TEST(PictureCanvas, CanvasesAreFreedAlongTheTimelineAndComeBackTheSame)
{
    testgen::PictureSpec spec;
    spec.width = 400;
    spec.height = 300;
    Shot still;
    still.file = folder() + "/timeline.png";
    savePng(testgen::makePicture(spec), still.file);
    Shot moving = still;
    moving.moving = true;
    moving.end[2] = 0.2;
    moving.at = 4;
    const auto show = makeRenderer(test::show(pictureTrack(still) + pictureTrack(moving)), 160, 90);
    const auto early = show->renderFrame(10);
    const auto late = show->renderFrame(150);
    EXPECT_EQ(show->residentTracks(), 2);
    show->releaseOutside(100, 199); // an encode past the first picture
    EXPECT_EQ(show->residentTracks(), 1);
    EXPECT_TRUE(sameBytes(show->renderFrame(150), late));
    show->releaseOutside(0, 50); // and a seek back to the start
    EXPECT_EQ(show->residentTracks(), 0);
    EXPECT_TRUE(sameBytes(show->renderFrame(10), early));
    EXPECT_EQ(show->residentTracks(), 1);
}

// A preview keeps decoded pictures for the canvases it makes again after a seek; an export shows each picture once
// and keeps none, so its memory does not grow with the show. The frames are the same either way.
TEST(PictureCanvas, OnlyAPreviewKeepsDecodedPictures)
{
    testgen::PictureSpec spec;
    spec.width = 400;
    spec.height = 300;
    std::string frames[2];
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "preview" : "export");
        Shot shot;
        shot.file = folder() + (keep ? "/kept.png" : "/dropped.png");
        savePng(testgen::makePicture(spec), shot.file);
        RenderOptions options;
        options.keepDecodedPictures = keep;
        const auto show = makeRenderer(test::show(pictureTrack(shot)), 160, 90, 25, options);
        const RenderCounters before = renderCounters();
        const auto first = show->renderFrame(10);
        show->releaseOutside(1000, 2000); // the canvas goes, as after a seek or behind an encode
        EXPECT_TRUE(sameBytes(show->renderFrame(10), first));
        const RenderCounters after = renderCounters();
        EXPECT_EQ(after.picturesDecoded - before.picturesDecoded, keep ? 1 : 2);
        EXPECT_EQ(after.picturesFromCache - before.picturesFromCache, keep ? 1 : 0);
        frames[keep ? 0 : 1].assign(reinterpret_cast<const char*>(first.row(0)), 160 * 4);
    }
    EXPECT_EQ(frames[0], frames[1]);
}

// An export of any length takes fresh pages only while the sizes of its pictures first come by: canvases, decoded
// pictures and halved canvases of every later picture take the pages the earlier ones let go of, whatever their
// sizes, and the pages in use and idle together never pass the most in use at once. Five pictures of different sizes
// and motions, each drawn over the start of the next, then the same five over and over. (Under the address checker
// blocks come from the allocator: only the bound is checked.)
TEST(PictureCanvas, ALongExportTakesFreshPagesOnlyUntilItsSizesHaveComeBy)
{
    const std::pair<int, int> sizes[] = {{2400, 1800}, {800, 600}, {1600, 1000}, {3000, 2000}, {1000, 1400}};
    const double starts[][3] = {{0, 0, 0}, {-0.2, 0, 0.15}, {0, 0, 0.25}, {0.1, 0, 0.1}, {0, -0.1, 0}};
    const double ends[][3] = {{0, 0, 0.2}, {0.2, 0, 0.15}, {0.1, 0.05, 0}, {-0.1, 0, 0.3}, {0, 0.1, 0.1}};
    constexpr int kKinds = static_cast<int>(std::size(sizes));
    std::string tracks;
    const int rounds = 4;
    for (int k = 0; k < kKinds * rounds; ++k) {
        testgen::PictureSpec spec;
        spec.width = sizes[k % kKinds].first;
        spec.height = sizes[k % kKinds].second;
        Shot shot;
        shot.file = folder() + "/long" + std::to_string(k % kKinds) + (k % 2 ? ".png" : ".jpg");
        if (k < kKinds)
            testgen::writePicture(shot.file, spec);
        shot.moving = true;
        std::copy(starts[k % kKinds], starts[k % kKinds] + 3, shot.start);
        std::copy(ends[k % kKinds], ends[k % kKinds] + 3, shot.end);
        shot.duration = 1.4; // each over the start of the next, as under a transition
        shot.at = k;
        tracks += pictureTrack(shot);
    }
    RenderOptions exporting;
    exporting.keepDecodedPictures = false;
    const auto encode = makeRenderer(show(tracks), 480, 270, 25, exporting);
    size_t freshAfterFirstRound = 0, peakAfterFirstRound = 0;
    for (int64_t n = 0; n < encode->frameCount(); n += 3) {
        if (n >= 25 * kKinds && freshAfterFirstRound == 0) {
            freshAfterFirstRound = media::bigBlockCounts().freshBytes;
            peakAfterFirstRound = media::bigBlockCounts().peakBytes;
        }
        encode->renderFrame(n);
        encode->releaseOutside(n, INT64_MAX); // as an export does along its timeline
        const media::BigBlockCounts now = media::bigBlockCounts();
        ASSERT_LE(now.liveBytes + now.idleBytes, now.peakBytes + media::kBigBlockSlackBytes) << "frame " << n;
    }
    const media::BigBlockCounts after = media::bigBlockCounts();
    EXPECT_GT(after.reused, 0);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LE(after.freshBytes - freshAfterFirstRound, after.peakBytes - peakAfterFirstRound)
        << "fresh pages after the first round beyond the growth of the most in use at once";
#endif
}

// A view that moves only up or down is drawn from its kept pass across, one that moves only left or right from its kept
// pass down. An export then holds that pass alone (one large block): the canvas goes without a second decode, and the
// frames are those of a preview, which keeps both.
TEST(PictureCanvas, AnExportedPanHoldsOnlyItsKeptPass)
{
    testgen::PictureSpec spec;
    spec.width = 1600;
    spec.height = 1200;
    for (const int axis : {1, 0}) {
        SCOPED_TRACE(axis ? "up and down" : "left and right");
        Shot shot;
        // A file of each case's own: a picture decoded for one case would serve the other from the cache.
        shot.file = folder() + (axis ? "/updown.png" : "/leftright.png");
        savePng(testgen::makePicture(spec), shot.file);
        shot.moving = true;
        shot.start[axis] = -0.1;
        shot.end[axis] = 0.1;
        shot.start[2] = shot.end[2] = 0.15;
        shot.duration = 2;
        RenderOptions exporting;
        exporting.keepDecodedPictures = false;
        const auto encode = makeRenderer(show(pictureTrack(shot)), 640, 360, 25, exporting);
        const RenderCounters before = renderCounters();
        const media::BigBlockCounts heldBefore = media::bigBlockCounts();
        const int64_t frames[] = {0, 24, 49};
        std::vector<media::CBgraFrame> exported;
        for (const int64_t n : frames)
            exported.push_back(encode->renderFrame(n));
        EXPECT_EQ(renderCounters().picturesDecoded - before.picturesDecoded, 1);
        EXPECT_EQ(media::bigBlockCounts().live - heldBefore.live, 1u);
        const auto preview = makeRenderer(show(pictureTrack(shot)), 640, 360);
        for (size_t i = 0; i < exported.size(); ++i)
            EXPECT_TRUE(sameBytes(exported[i], preview->renderFrame(frames[i]))) << frames[i];
        EXPECT_EQ(encode->residentTracks(), 1);
        encode->releaseOutside(1000, 2000);
        EXPECT_EQ(encode->residentTracks(), 0);
    }
}

// A zoom halves the canvas at one end of its track only: views that reduce the canvas 2.4 times or more read it halved.
// An export lets go of the form its remaining frames do not read (a second behind the frame drawing now), so that a
// zoom out ends holding only the halved canvas and a zoom in only the canvas; the frames are those of a preview, which
// keeps both, and a halving view drawn from the halved canvas is the one drawn from the canvas itself.
TEST(PictureCanvas, AnExportedZoomHoldsOnlyWhatItsRemainingFramesRead)
{
    testgen::PictureSpec spec;
    spec.width = 1600;
    spec.height = 1200;
    const std::string file = folder() + "/zoom.png";
    savePng(testgen::makePicture(spec), file);
    const struct
    {
        double startZoom, endZoom;
        int64_t frames[4];
        bool halvedAtEnd; // what the export holds at the end: the halved canvas, or the canvas
    } cases[] = {{0.3, 0.0, {0, 30, 75, 99}, true}, {0.0, 0.3, {0, 30, 75, 99}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.halvedAtEnd ? "zoom out" : "zoom in");
        Shot shot;
        shot.file = file;
        shot.moving = true;
        shot.start[2] = c.startZoom;
        shot.end[2] = c.endZoom;
        shot.duration = 4;
        RenderOptions exporting;
        exporting.keepDecodedPictures = false;
        const auto encode = makeRenderer(show(pictureTrack(shot)), 960, 540, 25, exporting);
        // Frames of this size are large blocks too: what each of those kept below holds.
        media::BigBlockCounts before = media::bigBlockCounts();
        media::CBgraFrame probe = media::CBgraFrame::allocate(960, 540);
        const size_t frameBlocks = media::bigBlockCounts().live - before.live;
        const size_t frameBytes = media::bigBlockCounts().liveBytes - before.liveBytes;
        probe = {};
        before = media::bigBlockCounts();
        std::vector<media::CBgraFrame> exported;
        for (const int64_t n : c.frames)
            exported.push_back(encode->renderFrame(n));
        // The canvas (about 32 MiB) or the halved canvas (a quarter of it) alone, each in a block of up to twice its
        // size (one an earlier picture left).
        const media::BigBlockCounts after = media::bigBlockCounts();
        EXPECT_EQ(after.live - before.live - exported.size() * frameBlocks, 1u);
        const size_t held = after.liveBytes - before.liveBytes - exported.size() * frameBytes;
        if (c.halvedAtEnd)
            EXPECT_LT(held, size_t(24) << 20);
        else
            EXPECT_GE(held, size_t(30) << 20);
        const auto preview = makeRenderer(show(pictureTrack(shot)), 960, 540);
        for (size_t i = 0; i < exported.size(); ++i)
            EXPECT_TRUE(sameBytes(exported[i], preview->renderFrame(c.frames[i]))) << c.frames[i];
    }

    // Views from the halved canvas against the canvas itself; a view that does not halve is not drawn from it.
    CanvasSpec canvasSpec;
    canvasSpec.path = file;
    canvasSpec.frameWidth = 320;
    canvasSpec.frameHeight = 180;
    canvasSpec.scale = 4;
    const auto canvas = buildCanvas(canvasSpec);
    const auto halved = halveCanvas(*canvas);
    for (const double z : {0.0, 0.05, 0.2, 0.3}) {
        const View view = kenBurnsView(0.07, -0.03, z, 320, 180);
        media::CBgraFrame direct = media::CBgraFrame::allocate(320, 180);
        renderView(direct, *canvas, view, true);
        media::CBgraFrame fromHalved = media::CBgraFrame::allocate(320, 180);
        const bool halves = viewHalves(canvasGeometry(canvasSpec), view, 320, 180);
        EXPECT_EQ(renderView(fromHalved, *halved, view), halves) << z;
        if (halves) {
            EXPECT_TRUE(sameBytes(fromHalved, direct)) << z;
        }
    }
    EXPECT_TRUE(viewHalves(canvasGeometry(canvasSpec), kenBurnsView(0, 0, 0, 320, 180), 320, 180));
    EXPECT_FALSE(viewHalves(canvasGeometry(canvasSpec), kenBurnsView(0, 0, 0.3, 320, 180), 320, 180));

    // An export makes only the part of the canvas its views read: the same pixels there, and the same views, drawn
    // from it and from it halved.
    const View first = kenBurnsView(0.1, 0.05, 0.1, 320, 180);
    const View last = kenBurnsView(-0.1, -0.05, 0.3, 320, 180);
    CanvasSpec partSpec = canvasSpec;
    partSpec.crop = cropForViews(canvasGeometry(canvasSpec), first, last, 320, 180);
    const auto part = buildCanvas(partSpec);
    ASSERT_LT(part->image.width(), canvas->image.width());
    ASSERT_LT(part->image.height(), canvas->image.height());
    EXPECT_EQ(part->originX % 2 + part->originY % 2, 0);
    for (int y = 0; y < part->image.height(); ++y)
        ASSERT_EQ(std::memcmp(part->image.row(y), canvas->image.row(part->originY + y) + part->originX * 4,
                              static_cast<size_t>(part->image.width()) * 4),
                  0)
            << "row " << y;
    const auto partHalved = halveCanvas(*part);
    for (const double u : {0.0, 0.2, 0.55, 1.0}) {
        const View view = kenBurnsView(0.1 - 0.2 * u, 0.05 - 0.1 * u, 0.1 + 0.2 * u, 320, 180);
        media::CBgraFrame whole = media::CBgraFrame::allocate(320, 180);
        renderView(whole, *canvas, view, true);
        media::CBgraFrame fromPart = media::CBgraFrame::allocate(320, 180);
        renderView(fromPart, *part, view, true);
        EXPECT_TRUE(sameBytes(fromPart, whole)) << u;
        if (renderView(fromPart, *partHalved, view)) {
            EXPECT_TRUE(sameBytes(fromPart, whole)) << "halved, " << u;
        }
    }
}

// An export's moving view of a photo draws its canvas while the photo decodes, from a window of its rows: the photo
// is never held whole, and the canvas has the bytes of one drawn from the whole decoded photo (enlarged, reduced,
// halved, in part, with rows no band reads, letter- and pillarboxed, cut off after its first rows).
TEST(PictureCanvas, AnExportsCanvasIsDrawnWhileItsPhotoDecodes)
{
    struct Case
    {
        const char* name;
        int width, height; // the photo
        double scale;      // canvas pixels per output pixel
        bool part;         // only the part a zoom reads
        bool cutOff;       // the file ends after a third of it
    };
    const Case cases[] = {
        {"enlarged", 801, 601, 4.0, false, false},    {"reduced", 1601, 1201, 3.0, false, false},
        {"halved", 2400, 1800, 2.0, false, false},    {"part", 2400, 1800, 3.0, true, false},
        {"pillarboxed", 900, 1700, 2.5, true, false}, {"letterboxed", 2000, 700, 2.5, false, false},
        {"cut off", 1601, 1201, 3.0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testgen::PictureSpec picture;
        picture.width = c.width;
        picture.height = c.height;
        picture.rgb = 0x40A0E0;
        const std::string file = folder() + "/streamed-" + std::to_string(&c - cases) + ".jpg";
        testgen::writePicture(file, picture);
        if (c.cutOff)
            std::filesystem::resize_file(file, std::filesystem::file_size(file) / 3);
        CanvasSpec spec;
        spec.path = file;
        spec.frameWidth = 320;
        spec.frameHeight = 180;
        spec.scale = c.scale;
        spec.keepDecoded = false;
        if (c.part)
            spec.crop = cropForViews(canvasGeometry(spec), kenBurnsView(0, 0.1, 0.05, 320, 180),
                                     kenBurnsView(0.05, 0.15, 0.3, 320, 180), 320, 180);
        const PictureDecodeCounts before = pictureDecodeCounts();
        const auto streamed = buildCanvas(spec);
        EXPECT_EQ(pictureDecodeCounts().streamed - before.streamed, 1);
        // The whole photo, decoded and kept as a preview keeps it.
        CanvasSpec wholeSpec = spec;
        wholeSpec.keepDecoded = true;
        const auto whole = buildCanvas(wholeSpec);
        EXPECT_EQ(pictureDecodeCounts().streamed - before.streamed, 1);
        ASSERT_EQ(streamed->image.width(), whole->image.width());
        ASSERT_EQ(streamed->image.height(), whole->image.height());
        EXPECT_EQ(std::tie(streamed->originX, streamed->originY, streamed->pictureX, streamed->pictureY,
                           streamed->pictureWidth, streamed->pictureHeight),
                  std::tie(whole->originX, whole->originY, whole->pictureX, whole->pictureY, whole->pictureWidth,
                           whole->pictureHeight));
        EXPECT_TRUE(sameBytes(streamed->image, whole->image));
        if (c.part) {
            EXPECT_GT(streamed->originY, 0);
        }
    }
}

// A crossfade draws its arriving picture band by band straight into the leaving one, in an export as in a preview:
// the bytes are those of the two pictures drawn alone and blended.
TEST(PictureCanvas, ACrossfadeBlendsItsArrivingPictureBandByBand)
{
    testgen::PictureSpec spec;
    spec.width = 800;
    spec.height = 600;
    const std::string file = folder() + "/crossfade.png";
    savePng(testgen::makePicture(spec), file);
    Shot leaving;
    leaving.file = file;
    leaving.moving = true;
    leaving.end[2] = 0.3;
    leaving.duration = 3;
    Shot arriving = leaving;
    arriving.start[0] = -0.2;
    arriving.end[0] = 0.2;
    arriving.start[2] = arriving.end[2] = 0.15;
    arriving.at = 2;
    const std::string both =
        pictureTrack(leaving) + pictureTrack(arriving) + filterTrack(2, 1, 0, "crossfade\\crossfade.kseq");
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "preview" : "export");
        RenderOptions options;
        options.keepDecodedPictures = keep;
        const auto together = makeRenderer(show(both), 320, 180, 25, options);
        const auto aloneA = makeRenderer(show(pictureTrack(leaving)), 320, 180, 25, options);
        const auto aloneB = makeRenderer(show(pictureTrack(arriving)), 320, 180, 25, options);
        const int64_t banded = renderCounters().bandedBlends;
        for (const int64_t n : {50, 62, 74}) {
            const media::CBgraFrame frame = together->renderFrame(n);
            const media::CBgraFrame a = aloneA->renderFrame(n);
            const media::CBgraFrame b = aloneB->renderFrame(n);
            media::CBgraFrame expected = media::CBgraFrame::allocate(320, 180);
            const int weight = media::kernels::weight256((static_cast<double>(n - 50) + 0.5) / 25);
            for (int y = 0; y < 180; ++y)
                media::kernels::lerp(expected.row(y), a.row(y), b.row(y), 320 * 4, weight);
            EXPECT_TRUE(sameBytes(frame, expected)) << n;
        }
        EXPECT_EQ(renderCounters().bandedBlends - banded, 3);
    }
}

TEST(PictureCanvas, ParallelRendersShareTheCanvasWhileItIsFreed)
{
    testgen::PictureSpec spec;
    spec.width = 400;
    spec.height = 300;
    Shot shot;
    shot.file = folder() + "/parallel.png";
    savePng(testgen::makePicture(spec), shot.file);
    shot.moving = true;
    shot.end[0] = 0.1;
    shot.end[2] = 0.15;
    shot.duration = 2;
    const auto sequential = makeRenderer(show(pictureTrack(shot)), 96, 54);
    const auto parallel = makeRenderer(show(pictureTrack(shot)), 96, 54);
    CRenderPool pool(4);
    std::vector<media::CBgraFrame> frames(50);
    pool.parallelFor(50, [&](size_t n) {
        frames[n] = parallel->renderFrame(static_cast<int64_t>(n));
        if (n % 7 == 0)
            parallel->releaseOutside(1000, 2000); // frees the canvas under the other renders' feet
    });
    for (size_t n = 0; n < 50; ++n)
        ASSERT_TRUE(sameBytes(frames[n], sequential->renderFrame(static_cast<int64_t>(n)))) << n;
}

} // namespace
} // namespace kestrel::render
