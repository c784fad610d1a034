#include "engine/media/media_error.h"
#include "engine/media/picture_loader.h"
#include "engine/tests/media_gen/media_gen.h"
#include "tests/support/crafted_pictures.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestrel::media;

namespace {

class PictureLoader : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_folder = new std::string(testgen::makeTempFolder("pictures")); }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*s_folder);
        delete s_folder;
    }
    static std::string path(const std::string& name) { return *s_folder + "/" + name; }
    static std::string* s_folder;
};
std::string* PictureLoader::s_folder = nullptr;

// Mean brightness of a rectangle given as fractions of the picture.
int brightness(const CBgraFrame& f, double x0, double y0, double x1, double y1)
{
    long sum = 0, n = 0;
    for (int y = int(y0 * f.height()) + 1; y < int(y1 * f.height()) - 1; ++y)
        for (int x = int(x0 * f.width()) + 1; x < int(x1 * f.width()) - 1; ++x, ++n) {
            const uint8_t* p = f.row(y) + x * 4;
            sum += (p[0] + p[1] + p[2]) / 3;
        }
    return n ? int(sum / n) : -1;
}

TEST_F(PictureLoader, ExifOrientationShowsEveryVariantUpright)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string file = path("o" + std::to_string(orientation) + ".jpg");
        testgen::writePicture(file, {320, 180, 0x3366CC, orientation});
        const PictureInfo info = readPictureInfo(file);
        EXPECT_EQ(info.orientation, orientation);
        EXPECT_EQ(info.width, 320);
        EXPECT_EQ(info.height, 180);
        const CBgraFrame picture = loadPicture(file);
        ASSERT_EQ(picture.width(), 320) << orientation;
        ASSERT_EQ(picture.height(), 180) << orientation;
        // White block top left, black block at the top right of the middle, the colour elsewhere.
        EXPECT_GT(brightness(picture, 0, 0, 0.25, 0.25), 240) << orientation;
        EXPECT_LT(brightness(picture, 0.625, 0, 0.75, 0.125), 15) << orientation;
        EXPECT_LT(brightness(picture, 0.75, 0.75, 1, 1), 200) << orientation;
        EXPECT_GT(brightness(picture, 0, 0.625, 0.125, 0.75), 30) << orientation;
    }
}

TEST_F(PictureLoader, JpegSizeHintDecodesSmallerButCoversTheBox)
{
    const std::string file = path("big.jpg");
    testgen::writePicture(file, {1600, 1200, 0xCC8833, 6}); // displayed 1600 x 1200, stored turned
    const CBgraFrame full = loadPicture(file);
    EXPECT_EQ(full.width(), 1600);
    const CBgraFrame small = loadPicture(file, {300, 300});
    EXPECT_EQ(small.width(), 400); // 1/4 scale: the smallest that still covers 300 x 225
    EXPECT_EQ(small.height(), 300);
    EXPECT_GT(brightness(small, 0, 0, 0.25, 0.25), 240);
    const CBgraFrame tiny = loadPicture(file, {100, 100});
    EXPECT_EQ(tiny.width(), 200); // 1/8 is the smallest scale JPEG offers
}

// Colour JPEGs are decoded by libjpeg straight into the frame; the pixels must be FreeImage's, byte for byte, at
// every reduction the size hint picks, on odd sizes and on fine detail (chroma upsampling at the edges).
TEST_F(PictureLoader, ColourJpegsDecodeAsFreeImageDecodesThem)
{
    const std::string file = path("grain.jpg");
    const int w = 333, h = 251;
    FIBITMAP* source = FreeImage_Allocate(w, h, 24);
    ASSERT_NE(source, nullptr);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        BYTE* row = FreeImage_GetScanLine(source, y);
        for (int x = 0; x < w * 3; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = static_cast<BYTE>((x * 7 + y * 3) % 200 + (seed >> 27));
        }
    }
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, source, file.c_str(), 85));
    FreeImage_Unload(source);
    // Boxes that make the hint ask for the whole picture, a half, a quarter and an eighth.
    for (const int box : {0, 160, 80, 40}) {
        SCOPED_TRACE(box);
        const CBgraFrame ours = box ? loadPicture(file, {box, box}) : loadPicture(file);
        const int hint = box ? static_cast<int>(std::ceil(std::max(w, h) * std::min(1.0, double(box) / w))) : 0;
        FIBITMAP* theirs = FreeImage_Load(FIF_JPEG, file.c_str(), JPEG_ACCURATE | (hint << 16));
        ASSERT_NE(theirs, nullptr);
        ASSERT_EQ(ours.width(), static_cast<int>(FreeImage_GetWidth(theirs)));
        ASSERT_EQ(ours.height(), static_cast<int>(FreeImage_GetHeight(theirs)));
        int differences = 0;
        for (int y = 0; y < ours.height(); ++y) {
            const BYTE* src = FreeImage_GetScanLine(theirs, ours.height() - 1 - y);
            for (int x = 0; x < ours.width(); ++x) {
                const uint32_t expected = 0xFF000000u | uint32_t(src[x * 3 + FI_RGBA_RED]) << 16 |
                                          uint32_t(src[x * 3 + FI_RGBA_GREEN]) << 8 | src[x * 3 + FI_RGBA_BLUE];
                differences += ours.pixel(x, y) != expected;
            }
        }
        FreeImage_Unload(theirs);
        EXPECT_EQ(differences, 0);
    }
}

TEST_F(PictureLoader, GreyAndDamagedJpegsStillLoadThroughFreeImage)
{
    const std::string grey = path("grey.jpg");
    FIBITMAP* bitmap = FreeImage_Allocate(40, 30, 8);
    ASSERT_NE(bitmap, nullptr);
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    for (int i = 0; i < 256; ++i)
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
    for (int y = 0; y < 30; ++y)
        std::fill_n(FreeImage_GetScanLine(bitmap, y), 40, static_cast<BYTE>(200));
    ASSERT_TRUE(FreeImage_Save(FIF_JPEG, bitmap, grey.c_str(), 90));
    FreeImage_Unload(bitmap);
    const CBgraFrame picture = loadPicture(grey);
    ASSERT_EQ(picture.width(), 40);
    EXPECT_NEAR(static_cast<int>(picture.pixel(20, 15) & 0xFF), 200, 2);
    EXPECT_EQ(picture.pixel(20, 15) >> 24, 0xFFu);

    // A colour JPEG cut short: whatever FreeImage makes of it, never a crash or a half-made frame of ours.
    const std::string whole = path("whole.jpg");
    testgen::writePicture(whole, {320, 240, 0x3366CC, 1});
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = path("cut.jpg");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    try {
        const CBgraFrame partial = loadPicture(cut);
        EXPECT_EQ(partial.width(), 320);
    } catch (const CMediaError&) {
    }
}

TEST_F(PictureLoader, PngWithAlphaIsPremultiplied)
{
    const std::string file = path("p.png");
    testgen::writePicture(file, {64, 48, 0x00FF00, 1});
    const CBgraFrame picture = loadPicture(file);
    EXPECT_EQ(picture.width(), 64);
    EXPECT_EQ(picture.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(picture.pixel(1, 1) >> 24, 0xFFu);
}

// Pictures whose headers claim more than the budget: a JPEG decodes reduced, anything else is refused before it
// is decoded, in little memory; a 48-megapixel photo still loads whole.
TEST_F(PictureLoader, PicturesAreHeldToThePixelBudget)
{
    testsupport::writeFlatJpeg(path("photo.jpg"), 8000, 6000);
    const CBgraFrame photo = loadPicture(path("photo.jpg"));
    EXPECT_EQ(photo.width(), 8000);
    EXPECT_EQ(photo.height(), 6000);
    testsupport::writeFlatJpeg(path("panorama.jpg"), 9000, 8000);
    const CBgraFrame panorama = loadPicture(path("panorama.jpg"));
    EXPECT_EQ(panorama.width(), 4500);
    EXPECT_EQ(panorama.height(), 4000);
    EXPECT_EQ(panorama.pixel(100, 100) & 0xFF, 128u);
    // With a box, the smaller of the two reductions.
    EXPECT_EQ(loadPicture(path("panorama.jpg"), {1000, 1000}).width(), 1125);

    const std::vector<testsupport::CraftedPicture> refused = testsupport::picturesBeyondThePixelBudget();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        testsupport::writeBytes(path(c.name), c.bytes);
        EXPECT_THROW(loadPicture(path(c.name)), CMediaError);
        const long grown = testsupport::peakMemoryGrowthKiB([&] { (void)loadPicture(path(c.name)); });
        EXPECT_GE(grown, 0);
        EXPECT_LT(grown, 100 * 1024);
    }
    // An animation within the budget, every frame on its canvas counted; its canvas is no picture of its own:
    // FreeImage shows its first frame.
    testsupport::writeBytes(path("frames.gif"), testsupport::tinyFramesGif(2048, 2048, 8));
    EXPECT_EQ(loadPicture(path("frames.gif")).width(), 1);
}

// Pictures named in a show go through the checks the program's own pictures do before FreeImage decodes them: a
// Photoshop picture whose depth FreeImage would size its rows by but not its picture, or whose packed row overruns
// its row (in any plane, at either depth, in a large document as in a small one), or whose sides are nought or
// beyond the format's, is refused; sound ones, raw or packed, large documents, of 16 bits a channel, with alpha, load
// in their colours.
TEST_F(PictureLoader, PhotoshopPicturesGoThroughTheProgramsChecks)
{
    const auto stated = [](int depth, int mode) {
        std::string bytes = testsupport::photoshopBytes(false);
        bytes[22] = static_cast<char>(depth >> 8);
        bytes[23] = static_cast<char>(depth & 0xFF);
        bytes[25] = static_cast<char>(mode);
        return bytes + std::string(512, '\x7F');
    };
    const auto sides = [](std::uint32_t width, std::uint32_t height) {
        std::string bytes = testsupport::photoshopBytes(false);
        for (int i = 0; i < 4; ++i) {
            bytes[14 + i] = static_cast<char>(height >> (24 - 8 * i));
            bytes[18 + i] = static_cast<char>(width >> (24 - 8 * i));
        }
        return bytes;
    };
    std::string overrun = testsupport::photoshopBytes(true);
    overrun[26 + 4 + 4 + 4 + 2 + 6 * 2] = '\x3C';
    const struct
    {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"raw.psd", testsupport::photoshopBytes(false), true},
        {"packed.psd", testsupport::photoshopBytes(true), true},
        {"large-document.psd", testsupport::photoshopBytes({.packed = true, .version = 2}), true},
        {"16-bit.psd", testsupport::photoshopBytes({.packed = true, .depth = 16}), true},
        {"16-bit-alpha.psd", testsupport::photoshopBytes({.packed = true, .depth = 16, .channels = 4}), true},
        {"alpha.psd", testsupport::photoshopBytes({.packed = true, .channels = 4}), true},
        {"overrun-in-the-last-plane.psd", testsupport::photoshopBytes({.packed = true, .overrunRow = 5}), false},
        {"overrun-large-document.psd", testsupport::photoshopBytes({.packed = true, .version = 2, .overrunRow = 0}),
         false},
        {"overrun-16-bit.psd", testsupport::photoshopBytes({.packed = true, .depth = 16, .overrunRow = 3}), false},
        {"grey-40-bit.psd", stated(40, 1), false},
        {"indexed-1-bit.psd", stated(1, 2), false},
        {"overrun.psd", overrun, false},
        {"width-read-as-negative.psd", sides(0xFFFF0003u, 2), false},
        {"height-read-as-negative.psd", sides(3, 0xFFFF0003u), false},
        {"no-width.psd", sides(0, 2), false},
        {"wider-than-a-large-document.psd", sides(300001, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeBytes(path(c.name), c.bytes);
        if (!c.loads) {
            EXPECT_THROW(loadPicture(path(c.name)), CMediaError);
            continue;
        }
        const CBgraFrame picture = loadPicture(path(c.name));
        ASSERT_EQ(picture.width(), 3);
        ASSERT_EQ(picture.height(), 2);
        // The top left pixel: red 200, green 20, blue 60, in B, G, R, A order.
        EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0xC8143Cu);
    }
}

// PCX files named in a show go through the checks the program's own pictures do before FreeImage decodes them: a
// header whose rows cannot be as it says, or whose packed data could not fill the picture, is refused; sound ones of
// every shape load at their size and in their colour.
TEST_F(PictureLoader, PcxPicturesGoThroughTheProgramsChecks)
{
    std::vector<testsupport::CraftedPcx> cases = testsupport::pcxPicturesOfEveryShape();
    // FreeImage reads a picture of one bit too (the toolkit reads none), in black and white whatever the header's
    // colours; its rows take a bit a pixel.
    cases.push_back({"one bit, one plane", testsupport::pcxBytes(21, 6, 1, 0xC8143C, 1), 21, 6, 0xFFFFFF});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeBytes(path("shape.pcx"), c.bytes);
        if (c.width == 0) {
            EXPECT_THROW(loadPicture(path("shape.pcx")), CMediaError);
            continue;
        }
        const CBgraFrame picture = loadPicture(path("shape.pcx"));
        ASSERT_EQ(picture.width(), c.width);
        ASSERT_EQ(picture.height(), c.height);
        // The bottom right pixel, in B, G, R, A order.
        EXPECT_EQ(picture.pixel(c.width - 1, c.height - 1) & 0xFFFFFF, c.rgb);
    }
}

TEST_F(PictureLoader, BadFilesGiveClearErrors)
{
    const std::string text = path("notes.jpg");
    std::ofstream(text) << "not a picture";
    EXPECT_THROW(loadPicture(text), CMediaError);
    EXPECT_THROW(loadPicture(path("missing.png")), CMediaError);
    // A FIFO or a device under a picture's name is refused at once: an ordinary open of the FIFO would wait for a
    // writer for ever (the alarm ends the test program instead).
    ASSERT_EQ(::mkfifo(path("fifo.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", path("zero.png").c_str()), 0);
    ::alarm(60);
    for (const char* name : {"fifo.jpg", "zero.png"}) {
        EXPECT_THROW(readPictureInfo(path(name)), CMediaError) << name;
        EXPECT_THROW(loadPicture(path(name)), CMediaError) << name;
    }
    ::alarm(0);
    // A kind of picture whose size no header tells before it is decoded is not decoded.
    FIBITMAP* small = FreeImage_Allocate(8, 8, 1);
    ASSERT_TRUE(FreeImage_Save(FIF_WBMP, small, path("small.wbmp").c_str(), 0));
    FreeImage_Unload(small);
    EXPECT_THROW(loadPicture(path("small.wbmp")), CMediaError);
    // A path longer than FreeImage's message buffer, of a file that does not open (the name is too long). The
    // engine's log takes FreeImage's messages, so FreeImage formats them.
    FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char*) {});
    const std::string longMissing = path(std::string(600, 'x') + ".jpg");
    EXPECT_THROW(readPictureInfo(longMissing), CMediaError);
    EXPECT_THROW(loadPicture(longMissing), CMediaError);
    FreeImage_SetOutputMessage(nullptr);
}

} // namespace
