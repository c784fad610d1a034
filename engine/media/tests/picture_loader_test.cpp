#include "engine/media/media_error.h"
#include "engine/media/picture_loader.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

TEST_F(PictureLoader, PngWithAlphaIsPremultiplied)
{
    const std::string file = path("p.png");
    testgen::writePicture(file, {64, 48, 0x00FF00, 1});
    const CBgraFrame picture = loadPicture(file);
    EXPECT_EQ(picture.width(), 64);
    EXPECT_EQ(picture.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(picture.pixel(1, 1) >> 24, 0xFFu);
}

TEST_F(PictureLoader, BadFilesGiveClearErrors)
{
    const std::string text = path("notes.jpg");
    std::ofstream(text) << "not a picture";
    EXPECT_THROW(loadPicture(text), CMediaError);
    EXPECT_THROW(loadPicture(path("missing.png")), CMediaError);
}

} // namespace
