#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "graphics/document/free_image_reader.h"
#include "graphics/document/picture_source.h"
#include "tests/support/crafted_pictures.h"

namespace {

// A big-endian number of `bytes` bytes.
std::string big(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A thumbnail resource whose JPEG claims 60000 x 60000 pixels in a few dozen bytes.
std::string thumbnailBomb()
{
    std::string jpeg("\xFF\xD8\xFF\xC0", 4);
    jpeg += big(17, 2) + big(8, 1) + big(60000, 2) + big(60000, 2) + big(3, 1) +
            std::string("\x01\x11\x00\x02\x11\x00\x03\x11\x00", 9) + std::string("\xFF\xD9", 2);
    const std::string header = big(1, 4) + big(60000, 4) + big(60000, 4) + big(180000, 4) + big(0, 4) +
                               big(static_cast<std::uint32_t>(jpeg.size()), 4) + big(24, 2) + big(1, 2);
    return testsupport::photoshopResource(1036, header + jpeg);
}

// A resolution block that states 100 bytes of which FreeImage reads 16: it takes the next bytes for a block of
// their own, a colour profile of 2 GB.
std::string blocksOutOfStep()
{
    std::string inside(16, '\0');
    inside += std::string("8BIM", 4) + big(1039, 2) + std::string(2, '\0') + big(0x7FFFFFF0, 4);
    inside += std::string(100 - inside.size(), '\0');
    return testsupport::photoshopResource(1005, inside);
}

std::string pictureFile(const std::string& name, const std::string& bytes)
{
    const std::string path = wxFileName::CreateTempFileName("psd").utf8_string() + name;
    testsupport::writeBytes(path, bytes);
    return path;
}

// Photoshop pictures decode from their planes, raw or packed, whatever their image resources claim: a thumbnail of
// 60000 x 60000 pixels, or blocks that FreeImage would walk out of step into a 2 GB colour profile, are never read.
// A picture whose resources run past the end of the file, whose packed row unpacks past its row (in any plane, at
// either depth, in a large document as in a small one), or whose depth the format does not know for its colour mode,
// is refused.
TEST(PhotoshopPictures, DecodeFromTheirPlanesWhateverTheirResourcesClaim)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool loads;
    };
    std::string cut = testsupport::photoshopBytes(false, testsupport::photoshopResource(1005, std::string(16, '\0')));
    cut = cut.substr(0, 26 + 4 + 4 + 10);
    // The first row's run claims 61 bytes where the row has 3 and the row's data 4.
    std::string overrun = testsupport::photoshopBytes(true);
    overrun[26 + 4 + 4 + 4 + 2 + 6 * 2] = '\x3C';
    // The header's bits per channel (at byte 22) and colour mode (at byte 24), as FreeImage has no pixel type for.
    const auto stated = [](int depth, int mode) {
        std::string bytes = testsupport::photoshopBytes(false);
        bytes.replace(22, 4, big(static_cast<std::uint32_t>(depth), 2) + big(static_cast<std::uint32_t>(mode), 2));
        return bytes + std::string(512, '\x7F');
    };
    const std::vector<Case> cases = {
        {"raw.psd", testsupport::photoshopBytes(false), true},
        {"packed.psd", testsupport::photoshopBytes(true), true},
        {"large-document.psd", testsupport::photoshopBytes({.packed = true, .version = 2}), true},
        {"16-bit.psd", testsupport::photoshopBytes({.packed = true, .depth = 16}), true},
        {"16-bit-alpha.psd", testsupport::photoshopBytes({.packed = true, .depth = 16, .channels = 4}), true},
        {"alpha.psd", testsupport::photoshopBytes({.packed = true, .channels = 4}), true},
        {"overrun-in-the-last-plane.psd", testsupport::photoshopBytes({.packed = true, .overrunRow = 5}), false},
        {"overrun-in-alpha.psd", testsupport::photoshopBytes({.packed = true, .channels = 4, .overrunRow = 7}), false},
        {"overrun-large-document.psd", testsupport::photoshopBytes({.packed = true, .version = 2, .overrunRow = 0}),
         false},
        {"overrun-16-bit.psd", testsupport::photoshopBytes({.packed = true, .depth = 16, .overrunRow = 3}), false},
        {"thumbnail.psd", testsupport::photoshopBytes(true, thumbnailBomb()), true},
        {"out-of-step.psd", testsupport::photoshopBytes(false, blocksOutOfStep()), true},
        {"cut.psd", cut, false},
        {"overrun.psd", overrun, false},
        {"grey-40-bit.psd", stated(40, 1), false},
        {"grey-24-bit.psd", stated(24, 1), false},
        {"rgb-1-bit.psd", stated(1, 3), false},
        {"indexed-1-bit.psd", stated(1, 2), false},
        {"unknown-mode.psd", stated(8, 5), false},
        {"minus-one-channels.psd",
         [&] {
             std::string bytes = stated(8, 3);
             bytes.replace(12, 2, big(0xFFFF, 2));
             return bytes;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<graphics::CPictureSource> memory =
            graphics::CPictureSource::FromMemory(c.bytes.data(), c.bytes.size());
        const graphics::CPicturePlan plan = graphics::PlanPicture(*memory);
        EXPECT_EQ(plan.denominator, c.loads ? 1 : 0);
        const std::string path = pictureFile(c.name, c.bytes);
        bool loaded = false;
        std::vector<std::uint8_t> pixels;
        const long growth = testsupport::peakMemoryGrowthKiB([&] {
            freeimage::IFreeImageReader* reader = freeimage::CreateFreeImageReader(peru::String(path));
            reader->Load();
            reader->Release();
        });
        EXPECT_GE(growth, 0) << "the load crashed";
        EXPECT_LT(growth, 64 * 1024) << "KiB";
        freeimage::IFreeImageReader* reader = freeimage::CreateFreeImageReader(peru::String(path));
        try {
            reader->Load();
            loaded = true;
            ASSERT_EQ(reader->GetWidth(), 3);
            ASSERT_EQ(reader->GetHeight(), 2);
            pixels.resize(3 * 2 * 4);
            reader->CopyTo(pixels.data(), 3 * 4);
            // The top left pixel: red 200, green 20, blue 60, in B, G, R, A order.
            EXPECT_EQ(pixels[0], 60);
            EXPECT_EQ(pixels[1], 20);
            EXPECT_EQ(pixels[2], 200);
        } catch (...) {
        }
        reader->Release();
        EXPECT_EQ(loaded, c.loads);
        std::remove(path.c_str());
    }
}

} // namespace
