#include <gtest/gtest.h>

#include <FreeImage.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "graphics/document/free_image_reader.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/jpeg_segments.h"

using namespace freeimage;

namespace {

namespace fs = std::filesystem;

struct Rgb
{
    std::uint8_t r, g, b;
};

constexpr Rgb kReaderRed{230, 20, 20}, kReaderGreen{20, 230, 20}, kReaderBlue{20, 20, 230}, kGrey{128, 128, 128};

struct ReaderDeleter
{
    void operator()(IFreeImageReader* r) const { r->Release(); }
};
using ReaderPtr = std::unique_ptr<IFreeImageReader, ReaderDeleter>;

ReaderPtr reader(const fs::path& path)
{
    return ReaderPtr(CreateFreeImageReader(peru::String(path.string())));
}

fs::path folder()
{
    fs::path dir = fs::temp_directory_path() / "free_image_reader_test";
    fs::create_directories(dir);
    return dir;
}

// A 24-bit picture; pixel(x, y) with y = 0 the top row.
template <class Pixel>
fs::path save(const std::string& name, FREE_IMAGE_FORMAT format, int w, int h, Pixel pixel, int flags = 0)
{
    FreeImage_Initialise(FALSE);
    FIBITMAP* dib = FreeImage_Allocate(w, h, 24);
    for (int y = 0; y < h; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const Rgb c = pixel(x, y);
            row[x * 3 + FI_RGBA_RED] = c.r;
            row[x * 3 + FI_RGBA_GREEN] = c.g;
            row[x * 3 + FI_RGBA_BLUE] = c.b;
        }
    }
    const fs::path path = folder() / name;
    EXPECT_TRUE(FreeImage_Save(format, dib, path.string().c_str(), flags));
    FreeImage_Unload(dib);
    return path;
}

// 64 x 32 with 16-pixel markers: red top-left, green top-right, blue bottom-left.
fs::path markedJpeg(int orientation)
{
    const fs::path path = save(
        "marked" + std::to_string(orientation) + ".jpg", FIF_JPEG, 64, 32,
        [](int x, int y) {
            if (y < 16)
                return x < 16 ? kReaderRed : x >= 48 ? kReaderGreen : kGrey;
            return x < 16 ? kReaderBlue : kGrey;
        },
        JPEG_QUALITYSUPERB);
    if (orientation != 0)
        testsupport::insertJpegSegment(path.string(), testsupport::exifOrientationSegment(orientation));
    return path;
}

struct Output
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    const std::uint8_t* at(int x, int y) const { return &pixels[static_cast<std::size_t>((y * width + x) * 4)]; }
};

Output copy(IFreeImageReader& r)
{
    Output out{r.GetWidth(), r.GetHeight(), {}};
    out.pixels.assign(static_cast<std::size_t>(out.width * out.height * 4), 0xEE);
    r.CopyTo(out.pixels.data(), out.width * 4);
    return out;
}

// 'R', 'G', 'B' or '-' for the colour around a pixel.
char colourAt(const Output& out, int x, int y)
{
    const std::uint8_t* p = out.at(x, y);
    const int b = p[0], g = p[1], r = p[2];
    if (r > 180 && g < 80 && b < 80)
        return 'R';
    if (g > 180 && r < 80 && b < 80)
        return 'G';
    if (b > 180 && r < 80 && g < 80)
        return 'B';
    return '-';
}

// Corners top-left, top-right, bottom-left, bottom-right, sampled 8 pixels in.
std::string corners(const Output& out)
{
    const int r = out.width - 9, b = out.height - 9;
    return {colourAt(out, 8, 8), colourAt(out, r, 8), colourAt(out, 8, b), colourAt(out, r, b)};
}

TEST(FreeImageReader, EveryExifOrientationComesOutUpright)
{
    struct Case
    {
        int code;
        int orientation;
        bool turned;
        const char* corners;
    };
    // Where a stored red top-left, green top-right, blue bottom-left end up once upright.
    const Case cases[] = {
        {1, 1, false, "RGB-"}, {2, 1, false, "GR-B"}, {3, 3, false, "-BGR"}, {4, 3, false, "B-RG"},
        {5, 4, true, "RBG-"},  {6, 2, true, "BR-G"},  {7, 2, true, "-GBR"},  {8, 4, true, "G-RB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ReaderPtr r = reader(markedJpeg(c.code));
        r->Load();
        EXPECT_EQ(r->GetOrientation(), c.orientation);
        EXPECT_EQ(r->GetWidth(), c.turned ? 32 : 64);
        EXPECT_EQ(r->GetHeight(), c.turned ? 64 : 32);
        EXPECT_EQ(corners(copy(*r)), c.corners);
    }
}

TEST(FreeImageReader, ExtraRotationCancelsTheExifTurn)
{
    ReaderPtr r = reader(markedJpeg(6));
    r->SetRotation(std::numbers::pi / 2);
    r->Load();
    EXPECT_EQ(r->GetWidth(), 64);
    EXPECT_EQ(corners(copy(*r)), "RGB-");
}

TEST(FreeImageReader, FitsIntoTheTargetOnABorderOfTheSetAlpha)
{
    ReaderPtr r = reader(save("wide.png", FIF_PNG, 400, 100, [](int, int) { return kReaderGreen; }));
    r->SetSize(200, 200);
    r->SetBorderAlpha(7);
    r->Load();
    ASSERT_EQ(r->GetWidth(), 200);
    ASSERT_EQ(r->GetHeight(), 200);
    int left, top, right, bottom;
    r->GetImageRect(left, top, right, bottom);
    EXPECT_EQ((std::array<int, 4>{left, top, right, bottom}), (std::array<int, 4>{0, 75, 200, 125}));
    const Output out = copy(*r);
    for (int y = 0; y < 200; ++y) {
        const bool border = y < 75 || y >= 125;
        for (int x : {0, 100, 199}) {
            const std::uint8_t* p = out.at(x, y);
            if (border)
                ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 0, 0, 7})) << y;
            else
                ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{20, 230, 20, 255})) << y;
        }
    }
}

TEST(FreeImageReader, WithoutASizeCopiesOneToOneTopRowFirst)
{
    auto value = [](int x, int y) { return static_cast<std::uint8_t>(x * 40 + y * 7 + 1); };
    const fs::path path = save("exact.png", FIF_PNG, 5, 3, [&](int x, int y) {
        return Rgb{value(x, y), 0, static_cast<std::uint8_t>(y)};
    });
    ReaderPtr r = reader(path);
    r->SetBorderAlpha(0);
    r->Load();
    ASSERT_EQ(r->GetWidth(), 5);
    ASSERT_EQ(r->GetHeight(), 3);
    const Output out = copy(*r);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(out.at(x, y)[2], value(x, y));
            EXPECT_EQ(out.at(x, y)[0], y);
            EXPECT_EQ(out.at(x, y)[3], 255);
        }
    // A negative stride writes bottom-up into the same buffer.
    std::vector<std::uint8_t> flipped(5 * 3 * 4);
    r->CopyTo(flipped.data() + 2 * 20, -20);
    EXPECT_EQ(flipped[2 * 20 + 2], value(0, 0));
    EXPECT_EQ(flipped[0 + 2], value(0, 2));
}

TEST(FreeImageReader, BilinearScalingMatchesTheFixedPointTable)
{
    // 2 x 2 into 3 x 3: the middle samples sit half-way, weight 64 of 128.
    const std::uint8_t source[2][2] = {{0, 100}, {200, 40}};
    ReaderPtr r = reader(save("tiny.png", FIF_PNG, 2, 2, [&](int x, int y) {
        const std::uint8_t v = source[y][x];
        return Rgb{v, v, v};
    }));
    r->SetSize(3, 3);
    r->Load();
    const Output out = copy(*r);
    const int expected[3][3] = {{0, 50, 100}, {100, 85, 70}, {200, 120, 40}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(out.at(x, y)[0], expected[y][x]) << x << "," << y;
            EXPECT_EQ(out.at(x, y)[3], 255);
        }
}

TEST(FreeImageReader, FailuresThrowTheFileUrl)
{
    const fs::path unknown = folder() / "picture.unknownext";
    std::ofstream(unknown) << "not a picture";
    const fs::path missing = folder() / "missing.jpg";
    // Longer than FreeImage's message buffer, and too long a name to open; with a message handler set (as the
    // engine's log sets one in the same process), FreeImage formats its messages.
    const fs::path longMissing = folder() / (std::string(600, 'x') + ".jpg");
    FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char*) {});
    for (const fs::path& path : {unknown, missing, longMissing}) {
        ReaderPtr r = reader(path);
        try {
            r->Load();
            ADD_FAILURE() << path;
        } catch (const CError& e) {
            EXPECT_EQ(e.GetCode(), 0);
            EXPECT_EQ(std::string(e.GetMessage()), "file://" + path.string());
        }
        EXPECT_EQ(r->GetWidth(), 0);
        std::uint8_t pixel[4] = {1, 2, 3, 4};
        r->CopyTo(pixel, 4);
        EXPECT_EQ(pixel[0], 1);
    }
    FreeImage_SetOutputMessage(nullptr);
}

// A PNG whose header claims 20000 x 20000 pixels and holds no picture data.
fs::path hugePngHeader()
{
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char* type, std::vector<std::uint8_t> data) {
        const std::uint32_t n = static_cast<std::uint32_t>(data.size());
        for (int s : {24, 16, 8, 0})
            bytes.push_back(static_cast<std::uint8_t>(n >> s));
        std::vector<std::uint8_t> crcInput(type, type + 4);
        crcInput.insert(crcInput.end(), data.begin(), data.end());
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::uint8_t byte : crcInput) {
            crc ^= byte;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        bytes.insert(bytes.end(), crcInput.begin(), crcInput.end());
        for (int s : {24, 16, 8, 0})
            bytes.push_back(static_cast<std::uint8_t>(crc >> s));
    };
    chunk("IHDR", {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 2, 0, 0, 0});
    chunk("IDAT", {});
    chunk("IEND", {});
    const fs::path path = folder() / "huge.png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(FreeImageReader, RefusesPicturesAboveTheSizeLimit)
{
    const fs::path path = hugePngHeader();
    ReaderPtr r = reader(path);
    EXPECT_THROW(r->Load(), CError);
    EXPECT_EQ(r->GetWidth(), 0);
}

// A JPEG beyond the pixel budget loads at the scale that brings it within.
TEST(FreeImageReader, JpegsBeyondThePixelBudgetLoadReduced)
{
    const fs::path path = folder() / "panorama.jpg";
    testsupport::writeFlatJpeg(path.string(), 9000, 8000);
    ReaderPtr r = reader(path);
    r->Load();
    EXPECT_EQ(r->GetWidth(), 4500);
    EXPECT_EQ(r->GetHeight(), 4000);
}

// A decode size lets a JPEG decode at the smallest scale that still covers it, upright or turned; other formats and
// an empty size decode whole.
TEST(FreeImageReader, ADecodeSizeReducesAJpegToTheScaleThatStillCoversIt)
{
    const fs::path jpeg = folder() / "decode_size.jpg";
    testsupport::writeFlatJpeg(jpeg.string(), 800, 600);
    const fs::path png = save("decode_size.png", FIF_PNG, 800, 600, [](int, int) { return kGrey; });
    struct Case
    {
        const fs::path* file;
        int width, height;
        std::pair<int, int> expected;
    } cases[] = {
        {&jpeg, 0, 0, {800, 600}},     {&jpeg, 100, 100, {100, 75}},  {&jpeg, 101, 76, {200, 150}},
        {&jpeg, 400, 300, {400, 300}}, {&jpeg, 300, 400, {400, 300}}, {&jpeg, 2000, 2000, {800, 600}},
        {&png, 100, 100, {800, 600}},
    };
    for (const Case& c : cases) {
        ReaderPtr r = reader(*c.file);
        r->SetDecodeSize(c.width, c.height);
        r->Load();
        EXPECT_EQ(std::make_pair(r->GetWidth(), r->GetHeight()), c.expected)
            << c.file->filename() << " " << c.width << "x" << c.height;
    }
}

TEST(FreeImageReader, WithoutExifTheTagsAreEmpty)
{
    ReaderPtr r = reader(markedJpeg(0));
    r->ReadInfo();
    EXPECT_STREQ(r->GetDateTime(), "");
    EXPECT_STREQ(r->GetModel(), "");
    EXPECT_EQ(r->GetOrientation(), 1);
    // ReadInfo keeps no picture; the tags of an oriented file survive it.
    std::uint8_t pixel[4] = {9, 9, 9, 9};
    r->CopyTo(pixel, 4);
    EXPECT_EQ(pixel[0], 9);
    ReaderPtr oriented = reader(markedJpeg(8));
    oriented->ReadInfo();
    EXPECT_EQ(oriented->GetOrientation(), 4);
}

} // namespace
