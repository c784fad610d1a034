/*
 * Checks what the preview draws for track items: thumbnails, pictures read without making the
 * window wait, background previews, the composition of several items and the new-element buttons.
 * The suites are aliases of one fixture, so they share its 640 by 360 preview frame and its
 * helpers for writing small JPEG files. A test fills a fields object, renders it, turns the bitmap
 * into an image and probes pixels, with a tolerance where decoding may shift a colour. Tests with
 * asynchronous reads count arrivals in a local variable, pump events until the count moves, and
 * drop the reader before that variable goes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <wx/frame.h>

#include "app/production/pictures/new_element_buttons.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/screen_controls.h"
#include "pictures_support.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/window_checks.h"

namespace {

using picturestest::alphaAt;
using picturestest::colourNear;
using picturestest::PicturesTest;

// Passed as the caller's background colour. In the tests that draw the background the picture is
// red, so a blue pixel there can only be background.
const wxColour kBlue(0, 0, 255);
// The blue background after tinting the flat template.
constexpr int kTintedBlue = 255 * picturestest::kTemplateGrey / 256;

using PictureThumbnail = PicturesTest;

// Beside a narrower picture the frame is black while the background is off, as the video has it.
TEST_F(PictureThumbnail, CentresThePictureWithoutPanAndZoom)
{
    // Drawn from column (640 - 320) / 2 = 160 up to 479, so columns 100 and 600 are bars while 170
    // and 470 lie just inside the picture.
    auto item = pictureItem(jpeg("narrow-red", 320, 360, wxColour(220, 0, 0)));
    const wxImage plain = med::renderPictureThumbnail(*item, 0, false, false, false, kBlue).ConvertToImage();
    ASSERT_EQ(plain.GetSize(), wxSize(640, 360));
    for (const int x : {100, 600}) {
        EXPECT_TRUE(colourNear(plain, x, 180, 0, 0, 0, 1)) << x;
        // The alpha matters as much as the colour: a cleared canvas is black as well, but with
        // alpha 0.
        EXPECT_EQ(alphaAt(plain, x, 180), 255) << x;
    }
    EXPECT_TRUE(colourNear(plain, 170, 180, 220, 0, 0));
    EXPECT_TRUE(colourNear(plain, 470, 180, 220, 0, 0));
    EXPECT_EQ(alphaAt(plain, 320, 180), 255);
}

// Each expected shade is black laid over the opaque background with the ramp's alpha. At step 9
// that alpha is 162, which leaves 93/255 of the blue.
TEST_F(PictureThumbnail, ShadesTheEdgesBesideANarrowPicture)
{
    auto item = pictureItem(jpeg("narrow-red", 320, 360, wxColour(220, 0, 0)));
    const wxImage shaded = med::renderPictureThumbnail(*item, 0, true, false, true, kBlue).ConvertToImage();
    // The picture spans 160 ... 479; the ramps darken towards it in steps of 18.
    const int row = 180;
    // Ten columns of ramp lie at 150 to 159, so column 100 still has the unshaded background.
    EXPECT_TRUE(colourNear(shaded, 100, row, 0, 0, kTintedBlue, 1));
    for (int i = 0; i < 10; ++i) {
        const int shade = kTintedBlue * (255 - i * 18) / 255;
        EXPECT_TRUE(colourNear(shaded, 150 + i, row, 0, 0, shade, 1)) << "left step " << i;
        // The right ramp covers 480 to 489 and is darkest at 480, the mirror image of the left
        // one, so its step i is counted inwards from 489.
        EXPECT_TRUE(colourNear(shaded, 489 - i, row, 0, 0, shade, 1)) << "right step " << i;
    }
    EXPECT_TRUE(colourNear(shaded, 320, row, 220, 0, 0));
    EXPECT_EQ(alphaAt(shaded, 10, 10), 255);
}

TEST_F(PictureThumbnail, LetsTheBackgroundThroughWhereTheViewLeavesThePicture)
{
    auto item = pictureItem(jpeg("wide-red", 640, 360, wxColour(220, 0, 0)));
    // Shifted left by a quarter of the frame: the view starts 160 pixels before the picture.
    item->kenBurns = med::CKenBurnsParams::create();
    // Start and end are equal, so the view stands still and the position 0.5 passed below has no
    // influence. Columns 40 and 150 lie before the picture's edge at 160, column 480 well inside
    // it.
    item->kenBurns->setStart(0.5, 0, 0);
    item->kenBurns->setEnd(0.5, 0, 0);
    const wxImage bare = med::renderPictureThumbnail(*item, 0.5, false, false, false, kBlue).ConvertToImage();
    for (const int x : {40, 150}) {
        EXPECT_TRUE(colourNear(bare, x, 180, 0, 0, 0, 1)) << x;
        EXPECT_EQ(alphaAt(bare, x, 180), 255) << x;
    }
    EXPECT_TRUE(colourNear(bare, 480, 180, 220, 0, 0));
    EXPECT_EQ(alphaAt(bare, 480, 180), 255);

    // The item's own colour when asked for, else the given one.
    item->backgroundColour = wxColour(0, 255, 0);
    // The two renders differ only in the flag for the item's own colour; blue must turn into green
    // at the same pixel.
    const wxImage given = med::renderPictureThumbnail(*item, 0.5, true, false, false, kBlue).ConvertToImage();
    const wxImage own = med::renderPictureThumbnail(*item, 0.5, true, true, false, kBlue).ConvertToImage();
    EXPECT_TRUE(colourNear(given, 40, 180, 0, 0, kTintedBlue, 1));
    EXPECT_TRUE(colourNear(own, 40, 180, 0, kTintedBlue, 0, 1));
    EXPECT_TRUE(colourNear(given, 480, 180, 220, 0, 0));
}

// The background kept from one thumbnail to the next follows the frame's size and the colour.
TEST_F(PictureThumbnail, TheBackgroundFollowsTheFrameAndTheColour)
{
    // Half as wide as it is high, so even when it fills the frame's height the probed corners stay
    // clear of it.
    auto item = pictureItem(jpeg("tall-red", 24, 48, wxColour(220, 0, 0)));
    const wxImage wide = med::renderPictureThumbnail(*item, 0, true, false, false, kBlue).ConvertToImage();
    ASSERT_EQ(wide.GetSize(), wxSize(640, 360));
    EXPECT_TRUE(colourNear(wide, 630, 350, 0, 0, kTintedBlue, 1));
    // Replaces the query for the whole program, not just for this test, so it has to be put back
    // below.
    med::setDisplayInfoQuery([] {
        return peru::adoptPtr(
            new med::CKestrelHandlerDisplaySystemInfo(new picturestest::CFakeDisplayInfo(320, 240, 4.0 / 3.0)));
    });
    // Here the size changes while the colour stays; the next render changes the colour while the
    // size stays. A kept canvas that ignored either one would show the wrong pixels.
    const wxImage small = med::renderPictureThumbnail(*item, 0, true, false, false, kBlue).ConvertToImage();
    const wxImage green =
        med::renderPictureThumbnail(*item, 0, true, false, false, wxColour(0, 255, 0)).ConvertToImage();
    // Put back before the assertions, because a failing ASSERT leaves the test at once and would
    // skip it.
    med::setDisplayInfoQuery(&picturestest::fakeDisplayInfo);
    ASSERT_EQ(small.GetSize(), wxSize(320, 240));
    ASSERT_EQ(green.GetSize(), wxSize(320, 240));
    for (const wxPoint at : {wxPoint(5, 5), wxPoint(315, 235)}) {
        EXPECT_TRUE(colourNear(small, at.x, at.y, 0, 0, kTintedBlue, 1)) << at.x;
        EXPECT_EQ(alphaAt(small, at.x, at.y), 255) << at.x;
        EXPECT_TRUE(colourNear(green, at.x, at.y, 0, kTintedBlue, 0, 1)) << at.x;
    }
    EXPECT_TRUE(colourNear(small, 160, 120, 220, 0, 0));
}

// Background and shadows are asked for and still nothing is painted: without a picture the
// renderer returns its clear canvas before it gets to them.
TEST_F(PictureThumbnail, GivesTheEmptyCanvasForAnUnreadablePicture)
{
    for (const wxString& file : {picturestest::folder() + wxT("/pictures/missing.jpg"), wxString()}) {
        auto item = pictureItem(file);
        const wxImage empty = med::renderPictureThumbnail(*item, 0, true, false, true, kBlue).ConvertToImage();
        ASSERT_EQ(empty.GetSize(), wxSize(640, 360));
        // Counts the pixels with any alpha at all; one faintly painted pixel is enough to fail.
        int opaque = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x)
                opaque += alphaAt(empty, x, y) != 0;
        EXPECT_EQ(opaque, 0);
    }
}

// A window that must not wait has its picture read elsewhere: the thumbnail it holds stands in, scaled to the size
// the picture will have, until the read arrives and the window composes again; a window gone hears of no read.
TEST_F(PictureThumbnail, AWindowThatMustNotWaitShowsItsThumbnailUntilThePictureIsRead)
{
    // Declared before the reader, whose callback refers to it.
    int arrivals = 0;
    const peru::P<med::CPreviewPictureReads> reads = med::CPreviewPictureReads::create([&arrivals] { ++arrivals; });
    auto item = pictureItem(jpeg("wide-red", 640, 360, wxColour(220, 0, 0)));
    item->reads = reads;
    // Blue, to tell it from the red picture. It is smaller than the frame, but 512 by 288 has the
    // frame's proportions, so it is scaled to the full 640 by 360 and reaches the corner probed at
    // (5, 5).
    wxImage standIn(64, 36);
    standIn.SetRGB(wxRect(0, 0, 64, 36), 0, 0, 230);
    item->standIn = standIn;
    item->standInSize = wxSize(512, 288);

    const wxImage meanwhile = med::renderPictureThumbnail(*item, 0, false, false, false, kBlue).ConvertToImage();
    EXPECT_TRUE(reads->isReading());
    EXPECT_TRUE(colourNear(meanwhile, 320, 180, 0, 0, 230)) << "the stand-in, over the whole frame";
    EXPECT_TRUE(colourNear(meanwhile, 5, 5, 0, 0, 230));
    // Pumping events lets the finished read report on this thread; the wait gives up after three
    // seconds.
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return arrivals == 1; }, 3000));
    EXPECT_FALSE(reads->isReading());
    // This look finds the kept picture and also starts a check of its file. The file has not
    // changed, so the check brings no further arrival.
    const wxImage read = med::renderPictureThumbnail(*item, 0, false, false, false, kBlue).ConvertToImage();
    EXPECT_TRUE(colourNear(read, 320, 180, 220, 0, 0)) << "the picture";
    EXPECT_EQ(arrivals, 1) << "kept: not read again";

    // Without a stand-in nothing shows while it is read; once the window went, its reads report to nobody.
    auto other = pictureItem(jpeg("other-red", 640, 360, wxColour(220, 0, 0)));
    other->reads = reads;
    const wxImage bare = med::renderPictureThumbnail(*other, 0, false, false, false, kBlue).ConvertToImage();
    EXPECT_EQ(alphaAt(bare, 320, 180), 0);
    reads->drop();
    // The condition is never met, so events are pumped for the full 100 ms, which gives a report
    // that outlived drop() the time to show up in the count.
    testsupport::yieldAndPumpUntil([] { return false; }, 100);
    EXPECT_EQ(arrivals, 1);
}

// A picture a window keeps is shown without asking its file: a share that stops answering after the picture was read
// holds no paint. The look at the file waits on a thread of its own.
TEST_F(PictureThumbnail, AKeptPictureShowsWhileItsShareHoldsEveryLookUp)
{
    std::string reason;
    const auto share = testsupport::CHeldFileSystem::mount(picturestest::folder().utf8_string(), reason);
    // Where the share cannot be mounted the test is skipped with the reason given, not failed.
    if (!share)
        GTEST_SKIP() << reason;
    // The fixture writes an ordinary file first; its bytes are then put on the share under another
    // name.
    std::ifstream red(jpeg("share-red", 640, 360, wxColour(220, 0, 0)).fn_str(), std::ios::binary);
    share->addFile("held.jpg", std::string(std::istreambuf_iterator<char>(red), {}), false);
    int arrivals = 0;
    const peru::P<med::CPreviewPictureReads> reads = med::CPreviewPictureReads::create([&arrivals] { ++arrivals; });
    auto item = pictureItem(wxString::FromUTF8(share->pathOf("held.jpg")));
    item->reads = reads;
    // The result is of no interest here: the call starts the read, and the picture is kept once it
    // arrives.
    med::renderPictureThumbnail(*item, 0, false, false, false, kBlue);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return arrivals == 1; }, 3000));

    share->holdLookupsOf("held.jpg");
    wxImage shown;
    {
        // Bounds the hold to ten seconds, so that a paint which did wait for the share fails the
        // expectation below instead of hanging the run.
        const testsupport::CHeldShareGuard guard(*share, std::chrono::seconds(10));
        // The first paint starts a look at the file. The next two find that look still unanswered
        // and start no other, so one waiting lookup is what the share should see.
        for (int paint = 0; paint < 3; ++paint)
            shown = med::renderPictureThumbnail(*item, 0, false, false, false, kBlue).ConvertToImage();
        EXPECT_TRUE(share->waitForWaitingLookups(1, std::chrono::milliseconds(5000))) << "the file is looked at";
        EXPECT_FALSE(guard.released()) << "the window's thread waited for the share";
    }
    EXPECT_TRUE(colourNear(shown, 320, 180, 220, 0, 0)) << "the kept picture";
    // Dropped before the share is released, so the look that then gets its answer reports to
    // nobody.
    reads->drop();
    share->release();
    // Waits for the reading threads to end, so that none is still busy with the share when the
    // test leaves it.
    EXPECT_TRUE(
        testsupport::yieldAndPumpFor([] { return peru::readingThreadsUnderWay() == 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(arrivals, 1);
}

// A kept picture whose file changed on disk is read again, and shows as the file is now.
TEST_F(PictureThumbnail, AKeptPictureWhoseFileChangedIsReadAgain)
{
    int arrivals = 0;
    const peru::P<med::CPreviewPictureReads> reads = med::CPreviewPictureReads::create([&arrivals] { ++arrivals; });
    auto item = pictureItem(jpeg("changing", 640, 360, wxColour(220, 0, 0)));
    item->reads = reads;
    med::renderPictureThumbnail(*item, 0, false, false, false, kBlue);
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return arrivals == 1; }, 3000));
    // This look already starts a check, which may see the file before or after the rewrite below.
    // The loop therefore cannot count on one look being enough.
    EXPECT_TRUE(colourNear(med::renderPictureThumbnail(*item, 0, false, false, false, kBlue).ConvertToImage(), 320, 180,
                           220, 0, 0));

    // Of another size, so that the change shows whatever the clock's grain.
    jpeg("changing", 320, 180, wxColour(0, 200, 0));
    // Each round renders again and so starts a new check once the last has answered. A differing
    // stamp removes the kept picture, the next round starts a read, and the canvas is clear until
    // that read arrives; then the centre turns green.
    const bool green = testsupport::yieldAndPumpUntil(
        [&] {
            const wxImage now = med::renderPictureThumbnail(*item, 0, false, false, false, kBlue).ConvertToImage();
            return colourNear(now, 320, 180, 0, 200, 0);
        },
        3000);
    EXPECT_TRUE(green);
    // A check may still be under way and holds the reader, so leaving the scope alone would not
    // silence it; its callback refers to the local count.
    reads->drop();
}

using BackgroundPreview = PicturesTest;

// The number selects the kind of preview: 0 the picture, 1 a block of the colour, 2 the skin's
// gradient. Other values give an invalid bitmap.
TEST_F(BackgroundPreview, FollowsTheBackgroundType)
{
    const wxString picture = jpeg("background", 300, 200, wxColour(20, 200, 20));
    const wxColour orange(250, 120, 0);

    // 600 / (16 / 9) is 337.5, cut to 337. The 300 by 200 picture grows to 600 by 400 and loses
    // the excess at the top and bottom.
    const wxImage fromPicture = med::createBackgroundPreviewBitmap(0, 16.0 / 9.0, picture, orange).ConvertToImage();
    ASSERT_EQ(fromPicture.GetSize(), wxSize(600, 337));
    EXPECT_TRUE(colourNear(fromPicture, 300, 168, 20, 200, 20));
    EXPECT_FALSE(med::createBackgroundPreviewBitmap(0, 16.0 / 9.0, picture + wxT(".gone"), orange).IsOk());

    // 100 / (16 / 9) is 56.25, cut to 56. Both corners are compared without tolerance, since the
    // block must be filled evenly up to its edge.
    const wxImage block = med::createBackgroundPreviewBitmap(1, 16.0 / 9.0, wxString(), orange).ConvertToImage();
    ASSERT_EQ(block.GetSize(), wxSize(100, 56));
    EXPECT_TRUE(colourNear(block, 0, 0, 250, 120, 0, 0));
    EXPECT_TRUE(colourNear(block, 99, 55, 250, 120, 0, 0));

    // The gradient keeps the size of its template; the aspect ratio has no part in it. The
    // expected red is 250 * 255 / 256 = 249 and the green 119.
    const wxImage gradient = med::createBackgroundPreviewBitmap(2, 16.0 / 9.0, wxString(), orange).ConvertToImage();
    ASSERT_EQ(gradient.GetSize(), wxSize(64, 36));
    EXPECT_TRUE(colourNear(gradient, 30, 20, 250 * 255 / 256, 120 * 255 / 256, 0, 1));

    EXPECT_FALSE(med::createBackgroundPreviewBitmap(3, 16.0 / 9.0, picture, orange).IsOk());
    EXPECT_FALSE(med::createBackgroundPreviewBitmap(7, 16.0 / 9.0, picture, orange).IsOk());
}

using Composition = PicturesTest;

// The expected image is built from the same two steps the composition uses, a thumbnail per
// picture and then the diagonal blend, and compared pixel by pixel.
TEST_F(Composition, SplitsOnlyTheFirstTwoPicturesAlongTheDiagonal)
{
    const wxString red = jpeg("full-red", 640, 360, wxColour(220, 0, 0));
    const wxString green = jpeg("full-green", 640, 360, wxColour(0, 220, 0));
    const wxString blue = jpeg("full-blue", 640, 360, wxColour(0, 0, 220));
    const wxImage composed = med::composePreviewBitmap({pictureItem(red), pictureItem(green), pictureItem(blue)}, 1,
                                                       nullptr, false, false, false, kBlue)
                                 .ConvertToImage();
    ASSERT_TRUE(composed.IsOk());

    const wxBitmap a = med::renderPictureThumbnail(*pictureItem(red), 0.25, false, false, false, kBlue);
    const wxBitmap b = med::renderPictureThumbnail(*pictureItem(green), 0.25, false, false, false, kBlue);
    // The blend returns a bitmap that the caller has to delete.
    const std::unique_ptr<wxBitmap> expected(med::blendDiagonalSplit(a, b));
    const wxImage split = expected->ConvertToImage();
    ASSERT_EQ(composed.GetSize(), split.GetSize());
    // The second count catches the third picture: red and green contain next to no blue, so a
    // value above 60 would have to come from it.
    int differing = 0, bluish = 0;
    for (int y = 0; y < split.GetHeight(); ++y)
        for (int x = 0; x < split.GetWidth(); ++x) {
            if (!colourNear(composed, x, y, split.GetRed(x, y), split.GetGreen(x, y), split.GetBlue(x, y), 1))
                ++differing;
            if (composed.GetBlue(x, y) > 60)
                ++bluish;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(bluish, 0);

    // One picture alone is shown as it is; a failed one and other kinds add nothing.
    auto failed = pictureItem(red);
    failed->pictureFailed = true;
    // The failed picture and the item of another kind come first in the list. If either took a
    // place among the parts, the green picture would be split with it.
    const wxImage single = med::composePreviewBitmap(
                               {failed, med::CTrackItemPictureFields::create(med::CTrackItemPictureFields::Kind::other),
                                pictureItem(green)},
                               1, nullptr, false, false, false, kBlue)
                               .ConvertToImage();
    EXPECT_TRUE(colourNear(single, 50, 300, 0, 220, 0));
    EXPECT_TRUE(colourNear(single, 600, 20, 0, 220, 0));
    // With no contribution left the result is an invalid bitmap, not an empty canvas.
    EXPECT_FALSE(med::composePreviewBitmap({failed}, 1, nullptr, false, false, false, kBlue).IsOk());
}

TEST_F(Composition, CentresTheOverlayIconOnASplit)
{
    const wxString red = jpeg("full-red", 640, 360, wxColour(220, 0, 0));
    const wxString green = jpeg("full-green", 640, 360, wxColour(0, 220, 0));
    // The upper ten rows are in the mask colour and the lower ten are white, so one icon shows
    // both what is drawn and what is left out.
    wxImage icon(20, 20);
    icon.SetRGB(wxRect(0, 0, 20, 20), 255, 255, 255);
    icon.SetRGB(wxRect(0, 0, 20, 10), 255, 0, 255);
    icon.SetMaskColour(255, 0, 255);
    const wxBitmap overlay(icon);
    const wxImage composed =
        med::composePreviewBitmap({pictureItem(red), pictureItem(green)}, 1, &overlay, false, false, false, kBlue)
            .ConvertToImage();
    ASSERT_EQ(composed.GetSize(), wxSize(640, 360));
    // The icon's corner is at ((640 - 20) / 2, (360 - 20) / 2) = (310, 170). Row 185 is thus row
    // 15 of the icon, in the white half, and row 174 is its row 4, in the masked half.
    EXPECT_TRUE(colourNear(composed, 320, 185, 255, 255, 255, 0));
    // The masked half shows the split beneath.
    EXPECT_FALSE(colourNear(composed, 320, 174, 255, 0, 255, 40));
    EXPECT_FALSE(colourNear(composed, 320, 174, 255, 255, 255, 40));
    // A single contribution is shown without the icon.
    const wxImage single =
        med::composePreviewBitmap({pictureItem(red)}, 1, &overlay, false, false, false, kBlue).ConvertToImage();
    EXPECT_TRUE(colourNear(single, 320, 185, 220, 0, 0));
}

// Makes a credits item of ten seconds with one page, since credits without a page give no frame at
// all. The background function runs last, on the otherwise finished credits; the type selects how
// the pages are shown.
peru::P<med::CTrackItemPictureFields> creditsItem(void (*background)(med::CCreditsWizardResult&), int type)
{
    auto item = med::CTrackItemPictureFields::create(med::CTrackItemPictureFields::Kind::credits);
    item->start = 0;
    item->end = 10;
    item->credits = med::CCreditsWizardResult::create();
    item->credits->setType(type);
    item->credits->setDuration(10);
    auto page = graphics::CGraphicDocument::Create();
    page->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 100.0, 56.25));
    item->credits->addPage(page);
    background(*item->credits);
    return item;
}

// A window that must not wait for the credits' background picture gives it as it has it: the file is not read, and
// while the picture is still read the credits show none.
TEST_F(Composition, CreditsTakeTheBackgroundPictureTheWindowGivesInsteadOfReadingIt)
{
    const wxString file = jpeg("credits-red", 300, 200, wxColour(220, 0, 0));
    // The file is red and the given bitmap is not, so the colour in the middle tells which of the
    // two was used. An invalid result is turned into an invalid image, as there would be nothing
    // to convert.
    const auto compose = [&](const wxBitmap& given) {
        auto credits = creditsItem([](med::CCreditsWizardResult&) {}, 0);
        credits->credits->setBackgroundImage(wxFileName(file));
        credits->creditsBackgroundGiven = true;
        credits->creditsBackground = given;
        const wxBitmap composed = med::composePreviewBitmap({credits}, 2, nullptr, false, false, false, kBlue);
        return composed.IsOk() ? composed.ConvertToImage() : wxImage();
    };
    const wxImage given = compose(testsupport::solidBitmap(600, 337, 0, 200, 0));
    ASSERT_TRUE(given.IsOk());
    EXPECT_TRUE(colourNear(given, given.GetWidth() / 2, given.GetHeight() / 2, 0, 200, 0));
    // An invalid bitmap stands for a picture still being read. The credits may then give a frame
    // or none, but not one showing the red file.
    const wxImage meanwhile = compose(wxBitmap());
    EXPECT_FALSE(meanwhile.IsOk() &&
                 colourNear(meanwhile, meanwhile.GetWidth() / 2, meanwhile.GetHeight() / 2, 220, 0, 0))
        << "the file was read";
}

// Transparent credits are laid over the other items' result. Alone they have nothing to lie on, so
// the composition gives no bitmap.
TEST_F(Composition, LeavesALoneTransparentCreditsItemEmpty)
{
    // Run for both type values, since the type decides which of two ways of rendering the pages is
    // taken.
    for (const int type : {0, 1}) {
        SCOPED_TRACE(type);
        auto transparent = creditsItem([](med::CCreditsWizardResult& r) { r.setBackgroundTransparent(); }, type);
        EXPECT_FALSE(med::composePreviewBitmap({transparent}, 2, nullptr, false, false, false, kBlue).IsOk());
        // With a background of its own the credits item is a contribution.
        auto coloured =
            creditsItem([](med::CCreditsWizardResult& r) { r.setBackgroundColour(wxColour(250, 120, 0)); }, type);
        EXPECT_TRUE(med::composePreviewBitmap({coloured}, 2, nullptr, false, false, false, kBlue).IsOk());
    }
}

// Looks at the position handed to the grabber rather than at the picture: the time within the
// item, mapped over the cuts and held back from the clip's end.
TEST_F(Composition, AsksTheClipsGrabberForThePositionOverItsCuts)
{
    struct Case
    {
        double time;
        double length;
        double expected;
    };
    // One cut in the source, from 3 to 4 seconds. The first case takes its expected value from the
    // mapping function itself, so it checks the arguments: 5 - 2 = 3 seconds into the item, with a
    // source start of 1.
    const med::CutList cuts{{3.0, 4.0}};
    const Case cases[] = {
        {5, 20, med::mapTimeOverCuts(3, 1, cuts)},
        // Past the end less 0.2 s the last frame is shown.
        {30, 20, 19.8},
        {30, 0.1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        auto clip = med::CTrackItemPictureFields::create(med::CTrackItemPictureFields::Kind::videoClip);
        clip->start = 2;
        clip->end = 40;
        clip->sourceStart = 1;
        clip->clipLength = c.length;
        clip->cuts = cuts;
        std::vector<double> asked;
        // Records each request and returns a plain frame, so the count below also shows that one
        // composition grabs one frame.
        clip->frameGrabber = [&asked](double seconds) {
            asked.push_back(seconds);
            wxImage frame(64, 36);
            frame.SetRGB(wxRect(0, 0, 64, 36), 10, 20, 30);
            return frame;
        };
        const wxImage frame =
            med::composePreviewBitmap({clip}, c.time, nullptr, false, false, false, kBlue).ConvertToImage();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_DOUBLE_EQ(asked[0], c.expected);
        // A lone clip frame is passed on in its own size, not scaled to the preview frame.
        ASSERT_EQ(frame.GetSize(), wxSize(64, 36));
        EXPECT_TRUE(colourNear(frame, 5, 5, 10, 20, 30, 0));
    }
}

using NewElementButtons = PicturesTest;

// Checks the commands, captions and layout. The height may vary with the font, so just a lower
// bound is tested and each next position is computed from the height found.
TEST_F(NewElementButtons, StackThreeCaptionedButtons)
{
    // Deleted through Destroy() at the end, the way the toolkit wants its top-level windows to go.
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("buttons"));
    peru::P<graphics::components::CGraphicScreenControls> controls;
    graphics::components::CGraphicScreenControls::Create(controls);
    med::createNewElementButtons(*controls, frame);
    ASSERT_EQ(controls->GetCount(), 3);

    const struct
    {
        int id;
        const char* caption;
    } expected[] = {{6203, "New text"}, {6204, "New image"}, {6205, "New shape"}};
    double nextTop = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const peru::P<graphics::CGraphicElement> element = controls->GetElement(i);
        // A plain pointer into the element, valid as long as the reference above holds it.
        auto* button = dynamic_cast<graphics::components::CGraphicScreenButton*>(element.get());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->GetCommandId(), expected[i].id);
        EXPECT_EQ(button->GetCaption(), wxString::FromUTF8(expected[i].caption));
        EXPECT_DOUBLE_EQ(button->GetTopLeft().x, 4);
        EXPECT_DOUBLE_EQ(button->GetTopLeft().y, nextTop);
        EXPECT_DOUBLE_EQ(button->GetSize().width, 80);
        EXPECT_GT(button->GetSize().height, 16);
        // The next button starts 5 below the bottom edge of this one; a button of height 20 at 0
        // would put the next at 25.
        nextTop = button->GetTopLeft().y + button->GetSize().height + 5;
    }
    frame->Destroy();
}

} // namespace
