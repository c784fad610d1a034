/*
 * Checks the helpers that load pictures, thumbnails and EXIF dates, report the media player's
 * version and copy engine pixels into a wxImage. The picture tests write files into one shared
 * folder, load them and compare size, colour and date; for large files they also measure how far
 * peak memory grows. Two settings are process-wide, the picture reader creator and the plugin path
 * function. A test that changes one has to set it back to null before it ends, or later tests
 * would run with it.
 */
#include "app/shell/media_file_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <wx/image.h>

#include "graphics/document/free_image_reader.h"
#include "render/encode/kestrel_handler.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/jpeg_segments.h"

namespace {

// The static initialiser runs once, on the first call; wxPATH_MKDIR_FULL also accepts a folder
// left by an earlier run.
std::string folder()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp ? tmp : "/tmp") + "/media_file_helpers";
        wxFileName::Mkdir(p, 0700, wxPATH_MKDIR_FULL);
        return p;
    }();
    return path;
}

// A picture of one colour written by the toolkit, JPEG or PNG by the name.
std::string writePicture(const std::string& name, int width, int height)
{
    // Registered on the first call only. SaveFile needs the handler of the type it picks from the
    // file's extension.
    static const bool handlers = [] {
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxJPEGHandler);
        return true;
    }();
    (void)handlers;
    wxImage image(width, height);
    // Three different channel values, so a swap of red and blue would show in the checks.
    image.SetRGB(wxRect(0, 0, width, height), 200, 40, 20);
    const std::string path = folder() + "/" + name;
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path)));
    return path;
}

// The EXIF block of a JPEG holding only the DateTime tag.
std::vector<std::uint8_t> exifDateSegment(const std::string& date)
{
    // The date is appended right after this table, whose length therefore has to stay as it is.
    // The size byte counts the closing zero, 20 for a 19-character date, and is a single byte, so
    // a date has to stay below 255 characters.
    std::vector<std::uint8_t> body = {'E',
                                      'x',
                                      'i',
                                      'f',
                                      0,
                                      0,
                                      'I',
                                      'I',
                                      42,
                                      0,
                                      8,
                                      0,
                                      0,
                                      0,
                                      1,
                                      0,
                                      0x32,
                                      0x01,
                                      2,
                                      0, // DateTime, ASCII
                                      static_cast<std::uint8_t>(date.size() + 1),
                                      0,
                                      0,
                                      0,
                                      26,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0};
    body.insert(body.end(), date.begin(), date.end());
    body.push_back(0);
    // The JPEG length field counts its own two bytes: a 19-character date gives 32 + 19 + 1 + 2 =
    // 54, written high byte first as 0x00 0x36.
    const std::size_t length = body.size() + 2;
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length)};
    segment.insert(segment.end(), body.begin(), body.end());
    return segment;
}

// A reader that fails in every way it can.
struct ThrowingReader : peru::CObject, freeimage::IFreeImageReader
{
    // Both ways of opening a picture throw, so a helper fails whichever one it calls; the other
    // methods only complete the interface.
    void Load() override { throw freeimage::CError(1, "broken"); }
    void ReadInfo() override { throw freeimage::CError(1, "broken"); }
    void SetRotation(double) override {}
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
    void SetSize(int, int) override {}
    void SetDecodeSize(int, int) override {}
    void CopyTo(std::uint8_t*, int) const override {}
    void Unload() override {}
    void Release() override { release(); }
    const char* GetDateTime() const override { return ""; }
    const char* GetModel() const override { return ""; }
    int GetOrientation() const override { return 1; }
    void SetBorderAlpha(int) override {}
    void GetImageRect(int&, int&, int&, int&) const override {}
};

freeimage::IFreeImageReader* throwingReader(const peru::String&)
{
    // Starts with the one reference that Release gives back.
    return new ThrowingReader;
}

TEST(PictureFiles, ThumbnailsFitIntoTheWidthAndAnEvenHeight)
{
    const std::string tall = writePicture("tall.png", 4, 400);
    const std::string wide = writePicture("wide.png", 400, 4);
    // The height is width / aspect taken to the nearest even number: 100 / (16 / 9) = 56.25 gives
    // 56, 101 / 2 = 50.5 gives 50, and 102 / 2 = 51, halfway, gives 52.
    const struct
    {
        int width;
        double aspect;
        int height;
    } cases[] = {{160, 16.0 / 9, 90}, {160, 4.0 / 3, 120}, {100, 16.0 / 9, 56}, {101, 2.0, 50}, {102, 2.0, 52}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.aspect));
        const med::CPictureWithDate high = med::loadPictureThumbnail(wxString::FromUTF8(tall), 0, c.width, c.aspect);
        // At height 90 a 4 by 400 picture would be 0.9 pixels wide, and it still has to give a
        // valid image.
        ASSERT_TRUE(high.picture.IsOk());
        EXPECT_EQ(high.picture.GetHeight(), c.height);
        EXPECT_LE(high.picture.GetWidth(), c.width);
        const med::CPictureWithDate broad = med::loadPictureThumbnail(wxString::FromUTF8(wide), 0, c.width, c.aspect);
        ASSERT_TRUE(broad.picture.IsOk());
        EXPECT_EQ(broad.picture.GetWidth(), c.width);
        EXPECT_FALSE(broad.date.IsValid()) << "a PNG has no EXIF date";
    }

    const med::CPictureWithDate exact =
        med::loadPictureThumbnail(wxString::FromUTF8(writePicture("frame.png", 320, 180)), 0, 160, 16.0 / 9);
    ASSERT_TRUE(exact.picture.IsOk());
    EXPECT_EQ(exact.picture.GetSize(), wxSize(160, 90));
    EXPECT_NEAR(exact.picture.GetRed(80, 45), 200, 2);
    EXPECT_NEAR(exact.picture.GetBlue(80, 45), 20, 2);
}

// A camera-sized JPEG is decoded reduced for a thumbnail: its full decode alone would take about 48 MB (130 MB with
// the decoder's copies), and the whole time of a photo's decoding on the window's thread.
TEST(PictureFiles, ThumbnailsOfLargeJpegsAreDecodedReduced)
{
    const wxString landscape = wxString::FromUTF8(writePicture("camera.jpg", 4000, 3000));
    const wxString portrait = wxString::FromUTF8(writePicture("camera-portrait.jpg", 3000, 4000));
    // For a width of 600 at 16:9 the box is 338 high (337.5 to the nearest even number), and the
    // height limits all three cases: 338 * 4 / 3 = 450.7 gives 451 and 338 * 3 / 4 = 253.5 gives
    // 254. The turned landscape has to come out like the portrait.
    const struct
    {
        const wxString& path;
        double rotation;
        wxSize size;
    } cases[] = {{landscape, 0, wxSize(451, 338)},
                 {portrait, 0, wxSize(254, 338)},
                 {landscape, std::numbers::pi / 2, wxSize(254, 338)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " turned " + std::to_string(c.rotation));
        const med::CPictureWithDate thumbnail = med::loadPictureThumbnail(c.path, c.rotation, 600, 16.0 / 9);
        ASSERT_TRUE(thumbnail.picture.IsOk());
        EXPECT_NEAR(thumbnail.picture.GetWidth(), c.size.x, 1);
        EXPECT_EQ(thumbnail.picture.GetHeight(), c.size.y);
        // Two opposite corners and the centre: an edge blended by turning or scaling would show in
        // the colour or in an alpha below 255. JPEG is lossy, hence the tolerance of 6.
        for (const wxPoint at : {wxPoint(0, 0), wxPoint(thumbnail.picture.GetWidth() - 1, c.size.y - 1),
                                 wxPoint(thumbnail.picture.GetWidth() / 2, c.size.y / 2)}) {
            EXPECT_NEAR(thumbnail.picture.GetRed(at.x, at.y), 200, 6) << at.x << "," << at.y;
            EXPECT_NEAR(thumbnail.picture.GetBlue(at.x, at.y), 20, 6) << at.x << "," << at.y;
            EXPECT_EQ(thumbnail.picture.GetAlpha(at.x, at.y), 255) << "no border in the picture";
        }
        const long grown = testsupport::peakMemoryGrowthKiB(
            [&] { (void)med::loadPictureThumbnail(c.path, c.rotation, 600, 16.0 / 9); });
        // Checked apart, so that a negative result cannot pass as small growth.
        EXPECT_GE(grown, 0);
        EXPECT_LT(grown, 20 * 1024);
    }
}

TEST(PictureFiles, PicturesTurnByTheCallersRadians)
{
    const wxString path = wxString::FromUTF8(writePicture("turn.png", 32, 16));
    const med::CPictureWithDate upright = med::loadPictureWithDate(path, 0);
    ASSERT_TRUE(upright.picture.IsOk());
    EXPECT_EQ(upright.picture.GetSize(), wxSize(32, 16));
    // The file is written without alpha, yet the loaded picture has it, fully opaque.
    EXPECT_TRUE(upright.picture.HasAlpha());
    EXPECT_EQ(upright.picture.GetAlpha(3, 3), 255);
    EXPECT_EQ(upright.picture.GetGreen(3, 3), 40);
    const med::CPictureWithDate turned = med::loadPictureWithDate(path, std::numbers::pi / 2);
    ASSERT_TRUE(turned.picture.IsOk());
    EXPECT_EQ(turned.picture.GetSize(), wxSize(16, 32));
    // The box is 8 wide and 8 / 0.25 = 32 high. The turned picture is 16 by 32, so the width is
    // the limit and halves it to 8 by 16.
    const med::CPictureWithDate thumbnail = med::loadPictureThumbnail(path, -std::numbers::pi / 2, 8, 0.25);
    EXPECT_EQ(thumbnail.picture.GetSize(), wxSize(8, 16));
}

TEST(PictureFiles, CreationDatesComeFromExif)
{
    const std::string jpeg = writePicture("dated.jpg", 48, 32);
    testsupport::insertJpegSegment(jpeg, exifDateSegment("2012:07:14 09:30:15"));
    const wxDateTime expected(14, wxDateTime::Jul, 2012, 9, 30, 15);
    const wxString path = wxString::FromUTF8(jpeg);
    EXPECT_EQ(med::readPictureCreationDate(path), expected);
    const med::CPictureWithDate picture = med::loadPictureWithDate(path, 0);
    EXPECT_TRUE(picture.picture.IsOk());
    EXPECT_EQ(picture.date, expected);
    EXPECT_EQ(med::loadPictureThumbnail(path, 0, 24, 1.5).date, expected);

    const std::string odd = writePicture("odd-date.jpg", 48, 32);
    // A DateTime that does not parse gives the invalid date, the same as a picture without the
    // tag.
    testsupport::insertJpegSegment(odd, exifDateSegment("sometime in July"));
    EXPECT_FALSE(med::readPictureCreationDate(wxString::FromUTF8(odd)).IsValid());

    EXPECT_FALSE(med::readPictureCreationDate(wxString::FromUTF8(writePicture("plain.png", 8, 8))).IsValid())
        << "no EXIF is the invalid date, not now";
}

TEST(PictureFiles, FailuresGiveNoPicture)
{
    const wxString missing = wxString::FromUTF8(folder() + "/missing.jpg");
    const std::string garbage = folder() + "/garbage.png";
    std::ofstream(garbage) << "not a picture";
    for (const wxString& path : {missing, wxString::FromUTF8(garbage)}) {
        SCOPED_TRACE(path);
        const med::CPictureWithDate picture = med::loadPictureWithDate(path, 0);
        EXPECT_FALSE(picture.picture.IsOk());
        EXPECT_FALSE(picture.date.IsValid());
        EXPECT_FALSE(med::loadPictureThumbnail(path, 0, 160, 16.0 / 9).picture.IsOk());
        EXPECT_FALSE(med::readPictureCreationDate(path).IsValid());
    }

    // From here the helpers get their reader from this creator, until the null below ends that.
    med::setPictureReaderCreator(&throwingReader);
    const wxDateTime before = wxDateTime::Now();
    const wxDateTime now = med::readPictureCreationDate(wxString::FromUTF8(writePicture("any.png", 8, 8)));
    const med::CPictureWithDate broken = med::loadPictureWithDate(missing, 0);
    // Put back before the assertions: a failing ASSERT returns at once and would leave the
    // throwing reader to later tests.
    med::setPictureReaderCreator(nullptr);
    ASSERT_TRUE(now.IsValid()) << "a reader that throws gives the current time";
    EXPECT_GE(now, before);
    EXPECT_FALSE(broken.picture.IsOk());
    EXPECT_FALSE(broken.date.IsValid());
}

// The path function takes no arguments, so the test hands it the path through this global.
std::string g_enginePath;
std::string enginePath()
{
    return g_enginePath;
}

TEST(MediaPlayerTool, VersionTwelveWithTheEnginesVideoEncoder)
{
    const std::string engineFolder = folder() + "/engine";
    wxFileName::Mkdir(engineFolder, 0700, wxPATH_MKDIR_FULL);
    // The folder outlives a run, and a module left in it would spoil the checks for version 0.
    wxRemoveFile(engineFolder + "/zvk_wmf.so");
    // This file is not made here; the folder part is what matters, as the module is looked for
    // beside this path.
    g_enginePath = engineFolder + "/kestrelplugin.so";
    kestrel::setPluginPathFunction(&enginePath);
    // One tool serves both halves: its version changes once the module appears, so it is looked up
    // per call and not kept from construction.
    const med::CWindowsMediaPlayerTool tool;
    EXPECT_FALSE(tool.getPath().IsOk());
    EXPECT_FALSE(tool.getPlayerPath().IsOk());
    EXPECT_EQ(tool.getVersion().majorNumber, 0);
    EXPECT_EQ(tool.getVersionText(), "0.0.0.0");
    std::ofstream(engineFolder + "/zvk_wmf.so") << "module";
    EXPECT_EQ(tool.getVersionText(), "12.0.0.0");
    EXPECT_EQ(tool.getVersion().minorNumber, 0);
    kestrel::setPluginPathFunction(nullptr);
}

TEST(KestrelImage, EnginePixelsSwappedAndTheRestBlack)
{
    // Two rows of B, G, R, X with a stride wider than the row.
    const std::uint8_t bgra[] = {10, 20, 30, 0, 40, 50, 60, 255, 0, 0, 0, 0, //
                                 70, 80, 90, 9, 1,  2,  3,  4,   0, 0, 0, 0};
    // Each row has 2 * 4 = 8 bytes of pixels and 4 of padding, a stride of 12. Red at (1, 1) is
    // byte 12 + 4 + 2 = 18, which holds 3.
    const KestrelImage picture{2, 2, 12, bgra};
    const med::CWXKestrelImage same(&picture, 2, 2);
    ASSERT_TRUE(same.IsOk());
    // The fourth byte varies (0, 255, 9, 4) and is dropped instead of becoming alpha.
    EXPECT_FALSE(same.HasAlpha());
    EXPECT_EQ(same.GetRed(0, 0), 30);
    EXPECT_EQ(same.GetGreen(0, 0), 20);
    EXPECT_EQ(same.GetBlue(0, 0), 10);
    EXPECT_EQ(same.GetRed(1, 1), 3);
    EXPECT_EQ(same.GetBlue(0, 1), 70);

    // A larger target does not scale the picture: the pixels keep their places and the third row
    // and column stay black.
    const med::CWXKestrelImage larger(&picture, 3, 3);
    EXPECT_EQ(larger.GetRed(1, 0), 60);
    EXPECT_EQ(larger.GetRed(2, 0) + larger.GetGreen(2, 2) + larger.GetBlue(0, 2), 0);

    // A null source still gives a valid image of the asked size, checked black at its far corner.
    const med::CWXKestrelImage none(nullptr, 4, 2);
    ASSERT_TRUE(none.IsOk());
    EXPECT_EQ(none.GetSize(), wxSize(4, 2));
    EXPECT_EQ(none.GetRed(3, 1), 0);
}

} // namespace

// Pictures whose headers claim more than the pixel budget give no picture, decided before they are decoded and so in
// little memory. (A larger JPEG is decoded reduced: see the reader's tests.)
TEST(PictureFiles, PicturesBeyondThePixelBudgetAreRefusedInLittleMemory)
{
    const std::vector<testsupport::CraftedPicture> refused = testsupport::picturesBeyondThePixelBudget();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const wxString path = wxString::FromUTF8(folder() + "/" + c.name);
        testsupport::writeBytes(folder() + "/" + c.name, c.bytes);
        EXPECT_FALSE(med::loadPictureWithDate(path, 0).picture.IsOk());
        const long grown =
            testsupport::peakMemoryGrowthKiB([&] { (void)med::loadPictureThumbnail(path, 0, 512, 16.0 / 9); });
        EXPECT_GE(grown, 0);
        EXPECT_LT(grown, 100 * 1024);
    }
    // An animation whose canvas times its frames is within the budget: the first frame shows.
    testsupport::writeBytes(folder() + "/frames.gif", testsupport::tinyFramesGif(2048, 2048, 8));
    // 2048 * 2048 * 8 is 33,554,432 pixels over all the frames.
    EXPECT_TRUE(med::loadPictureWithDate(wxString::FromUTF8(folder() + "/frames.gif"), 0).picture.IsOk());
}

// A 12-megapixel photo's thumbnail decodes at the JPEG scale it needs: decoded whole it took about 100 MB more.
TEST(PictureFiles, APhotosThumbnailDecodesAtTheScaleItNeeds)
{
    const std::string photo = folder() + "/photo.jpg";
    testsupport::writeFlatJpeg(photo, 4000, 3000);
    const long photoGrowth = testsupport::peakMemoryGrowthKiB(
        [&] { (void)med::loadPictureThumbnail(wxString::FromUTF8(photo), 0, 512, 16.0 / 9); });
    EXPECT_GE(photoGrowth, 0);
    EXPECT_LT(photoGrowth, 20 * 1024);
    // The box is 512 by 288 and the height is the limit: 288 * 4 / 3 = 384.
    EXPECT_EQ(med::loadPictureThumbnail(wxString::FromUTF8(photo), 0, 512, 16.0 / 9).picture.GetSize(),
              wxSize(384, 288));
}

// A photo's date comes from its header, with nothing decoded (decoded whole, a 12-megapixel photo took about 100 MB
// more); a picture wanted 600 pixels wide decodes at the JPEG scale that keeps it so, turned or not.
TEST(PictureFiles, DatesAndWidePicturesDecodeNoMoreThanTheyNeed)
{
    const std::string photo = folder() + "/dated-photo.jpg";
    testsupport::writeFlatJpeg(photo, 4000, 3000);
    testsupport::insertJpegSegment(photo, exifDateSegment("2013:05:01 12:00:00"));
    const wxString path = wxString::FromUTF8(photo);
    EXPECT_EQ(med::readPictureCreationDate(path), wxDateTime(1, wxDateTime::May, 2013, 12, 0, 0));
    // The limit of 8 MiB is less than the photo would fill at a single byte per pixel (12,000,000
    // bytes).
    const long dateGrowth = testsupport::peakMemoryGrowthKiB([&] { (void)med::readPictureCreationDate(path); });
    EXPECT_GE(dateGrowth, 0);
    EXPECT_LT(dateGrowth, 8 * 1024);

    const long wideGrowth =
        testsupport::peakMemoryGrowthKiB([&] { (void)med::loadPictureAtLeastWide(path, 600).picture; });
    EXPECT_GE(wideGrowth, 0);
    EXPECT_LT(wideGrowth, 30 * 1024);
    // The size halves for as long as it stays wide enough: for 600 it goes 4000, 2000, 1000, as
    // 500 would be too narrow, and for 1500 it stops at 2000.
    EXPECT_EQ(med::loadPictureAtLeastWide(path, 600).picture.GetSize(), wxSize(1000, 750));
    EXPECT_EQ(med::loadPictureAtLeastWide(path, 1500).picture.GetSize(), wxSize(2000, 1500));
    EXPECT_EQ(med::loadPictureAtLeastWide(path, 0).picture.GetSize(), wxSize(4000, 3000)) << "whole without a width";
}
