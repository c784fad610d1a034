#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "graphics/document/free_image_reader.h"
#include "graphics/document/picture_file.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/picture_bytes.h"

namespace {

wxString pictureFilePath(const std::string& name)
{
    return wxFileName::GetTempDir() + "/picture_file_" + wxString::FromUTF8(name);
}

TEST(PictureFile, PicturesBeyondThePixelBudgetAreRefusedFromTheirHeader)
{
    for (const testsupport::CraftedPicture& crafted : testsupport::picturesBeyondThePixelBudget()) {
        const wxString path = pictureFilePath(crafted.name);
        testsupport::writeBytes(path.utf8_string(), crafted.bytes);
        wxImage image(3, 2);
        const long grown = testsupport::peakMemoryGrowthKiB([&] {
            wxImage inChild;
            if (graphics::LoadPictureFile(path, inChild))
                std::abort();
        });
        EXPECT_GE(grown, 0) << crafted.name << ": loaded, or crashed";
        EXPECT_LT(grown, 100 * 1024) << crafted.name;
        EXPECT_FALSE(graphics::LoadPictureFile(path, image)) << crafted.name;
        EXPECT_FALSE(graphics::LoadPictureBytes(crafted.bytes.data(), crafted.bytes.size(), image)) << crafted.name;
        EXPECT_EQ(image.GetWidth(), 3) << crafted.name;
        wxRemoveFile(path);
    }
}

TEST(PictureFile, PicturesWithinTheBudgetLoadAndLargeJpegsLoadReduced)
{
    // Each in a colour whose red and blue differ, as the file holds it.
    const struct
    {
        const char* name;
        int width, height;
        int loadedWidth, loadedHeight;
    } cases[] = {
        {"wide.jpg", 9000, 8000, 4500, 4000}, {"small.jpg", 40, 30, 40, 30}, {"small.png", 40, 30, 40, 30},
        {"small.tif", 40, 30, 40, 30},        {"small.bmp", 40, 30, 40, 30},
    };
    const unsigned char red = 200, green = 120, blue = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = pictureFilePath(c.name);
        if (wxFileName(path).GetExt() == "jpg") {
            testsupport::writeFlatJpeg(path.utf8_string(), c.width, c.height, red << 16 | green << 8 | blue);
        } else {
            wxImage picture(c.width, c.height);
            picture.SetRGB(wxRect(0, 0, c.width, c.height), red, green, blue);
            ASSERT_TRUE(picture.SaveFile(path));
        }
        wxImage image;
        EXPECT_TRUE(graphics::LoadPictureFile(path, image));
        EXPECT_EQ(image.GetWidth(), c.loadedWidth);
        EXPECT_EQ(image.GetHeight(), c.loadedHeight);
        if (image.IsOk()) {
            const int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
            // A JPEG's colour comes back within its rounding.
            EXPECT_NEAR(image.GetRed(x, y), red, 6);
            EXPECT_NEAR(image.GetGreen(x, y), green, 6);
            EXPECT_NEAR(image.GetBlue(x, y), blue, 6);
        }
        wxRemoveFile(path);
    }
    // Damaged or no picture at all.
    for (const std::string& bytes : {std::string("not a picture"), std::string("\x89PNG\r\n\x1a\n", 8)}) {
        const wxString path = pictureFilePath("damaged.png");
        testsupport::writeBytes(path.utf8_string(), bytes);
        wxImage image;
        EXPECT_FALSE(graphics::LoadPictureFile(path, image));
        wxRemoveFile(path);
    }
}

// Of a GIF within the budget, every frame counted, the first frame is the picture, from a file and from memory.
TEST(PictureFile, AGifIsItsFirstFrame)
{
    const std::string gif = testsupport::solidFramesGif(64, 32, 3); // red, blue, red
    const wxString path = pictureFilePath("frames.gif");
    testsupport::writeBytes(path.utf8_string(), gif);
    wxImage fromFile, fromMemory, preview;
    ASSERT_TRUE(graphics::LoadPictureFile(path, fromFile));
    ASSERT_TRUE(graphics::LoadPictureBytes(gif.data(), gif.size(), fromMemory));
    ASSERT_TRUE(graphics::LoadPicturePreview(path, 128, preview));
    for (const wxImage* image : {&fromFile, &fromMemory, &preview}) {
        EXPECT_EQ(image->GetSize(), wxSize(64, 32));
        EXPECT_EQ(image->GetRed(40, 20), 255);
        EXPECT_EQ(image->GetBlue(40, 20), 0);
    }
    wxRemoveFile(path);
}

// A GIF cut short one byte before the end of its first image's first sub-block: read without a trailer, which the
// toolkit's decoder would take for the missing byte and then read a sub-block's length beyond the end of the file.
TEST(PictureFile, AGifCutShortInItsFirstImageLoadsWhatItHas)
{
    const std::string whole = testsupport::solidFramesGif(1000, 1000, 2);
    const std::size_t firstBlock = 6 + 7 + 12 + 8 + 10 + 1; // header, screen, colours, control, descriptor, code size
    ASSERT_GT(static_cast<unsigned char>(whole[firstBlock]), 2);
    const std::string cut = whole.substr(0, firstBlock + static_cast<unsigned char>(whole[firstBlock]));
    wxImage image;
    ASSERT_GT(whole.size(), cut.size() + 256) << "the image has more sub-blocks";
    ASSERT_TRUE(graphics::LoadPictureBytes(cut.data(), cut.size(), image));
    EXPECT_EQ(image.GetSize(), wxSize(1000, 1000));
}

// An icon whose image lies beyond the file, whose bitmap header is cut short, or whose bitmap claims a width or
// height below one or a depth no bitmap has: the decoders would size the picture from a header they never read, or
// read rows past it.
TEST(PictureFile, IconsWhoseImagesLieOutsideTheFileAreRefused)
{
    std::string beyond("\0\0\1\0\1\0"                      // an icon directory of one image
                       "\x10\x10\0\0\1\0\x20\0\x28\0\0\0", // 16 x 16, 32 bits, 40 bytes
                       18);
    const std::string directory = beyond;
    std::string cutShort = beyond + std::string("\x16\0\0\0", 4) + std::string("\x28\0\0\0\x10\0\0\0", 8);
    beyond += std::string("\0\0\x16\x60", 4) + std::string(40, '\0');
    // A bitmap header at 22, then the 16 x 16 pixels and their mask.
    const auto withSize = [&](const char(&widthAndHeight)[9], const char(&planesAndDepth)[5] = "\1\0\x20\0") {
        std::string header("\x28\0\0\0", 4);
        header += std::string(widthAndHeight, 8) + std::string(planesAndDepth, 4) + std::string(24, '\0');
        return directory + std::string("\x16\0\0\0", 4) + header + std::string(16 * 16 * 4 + 16 * 4, '\x55');
    };
    const std::string upsideDown = withSize("\x10\0\0\0\xE0\xFF\xFF\xFF"),
                      mirrored = withSize("\xF0\xFF\xFF\xFF\x20\0\0\0");
    const std::string noDepth = withSize("\x10\0\0\0\x20\0\0\0", "\1\0\x01\x08");
    const std::string sound = withSize("\x10\0\0\0\x20\0\0\0");
    // The same image listed twice, once where it is and once where it lies beyond the file: each image listed is
    // looked at, not the first alone.
    const auto twice = [&](const char(&secondOffset)[5]) {
        std::string icon("\0\0\1\0\2\0", 6);
        const std::string entry("\x10\x10\0\0\1\0\x20\0\x68\x04\0\0", 12);
        icon += entry + std::string("\x26\0\0\0", 4) + entry + std::string(secondOffset, 4);
        return icon + sound.substr(22);
    };
    const std::string listedTwice = twice("\x26\0\0\0"), secondBeyond = twice("\0\0\x16\x60");
    for (const std::string* icon : {&sound, &listedTwice}) {
        wxImage soundImage;
        ASSERT_TRUE(graphics::LoadPictureBytes(icon->data(), icon->size(), soundImage)) << "the same icon upright";
        EXPECT_EQ(soundImage.GetSize(), wxSize(16, 16));
    }
    for (const std::string* icon :
         {&std::as_const(beyond), &std::as_const(cutShort), &upsideDown, &mirrored, &noDepth, &secondBeyond}) {
        wxImage image;
        EXPECT_FALSE(graphics::LoadPictureBytes(icon->data(), icon->size(), image)) << icon->size();
        const wxString path = pictureFilePath("broken.ico");
        testsupport::writeBytes(path.utf8_string(), *icon);
        freeimage::IFreeImageReader* reader = freeimage::CreateFreeImageReader(peru::String(path.utf8_string()));
        EXPECT_ANY_THROW(reader->Load()) << icon->size();
        reader->Release();
        wxRemoveFile(path);
    }
}

// Portable anymaps as their header tells them, on one line or several, of 8 or 16 bits; a header whose largest value
// is nought, or whose height is no number, is refused (the toolkit's reader divided by the one and sized the other
// as nought), and a stray byte before the largest value is passed over.
TEST(PictureFile, PortableAnymapsLoadAsTheirHeaderSaysOrNotAtAll)
{
    struct Case
    {
        std::string bytes;
        int width = 0, height = 0; // 0: refused
        unsigned char red = 0, green = 0, blue = 0;
    };
    const std::vector<Case> cases = {
        {std::string("P6\n2 1\n255\n") + std::string("\xC8\x14\x3C\xC8\x14\x3C", 6), 2, 1, 200, 20, 60},
        {std::string("P6 2 1 255\n") + std::string("\xC8\x14\x3C\xC8\x14\x3C", 6), 2, 1, 200, 20, 60},
        {std::string("P3\n# a comment\n1 1\n15\n15 0 5\n"), 1, 1, 255, 0, 85},
        {std::string("P5\n1 2\n65535\n") + std::string("\x80\x00\xFF\xFF", 4), 1, 2, 128, 128, 128},
        {std::string("P6\n8 6\n\xB2 55\n") + std::string(144, '\x14'), 8, 6, 92, 92, 92},
        {std::string("P6\n8 6\n0\n") + std::string(144, '\x14')},
        {std::string("P6\n8 \x0E\0\0\n255\n", 13) + std::string(144, '\x14')},
    };
    for (const Case& c : cases) {
        wxImage image;
        const bool loaded = graphics::LoadPictureBytes(c.bytes.data(), c.bytes.size(), image);
        EXPECT_EQ(loaded, c.width > 0) << c.bytes.substr(0, 12);
        if (!loaded || c.width == 0)
            continue;
        ASSERT_EQ(image.GetSize(), wxSize(c.width, c.height)) << c.bytes.substr(0, 12);
        EXPECT_EQ(image.GetRed(0, 0), c.red) << c.bytes.substr(0, 12);
        EXPECT_EQ(image.GetGreen(0, 0), c.green) << c.bytes.substr(0, 12);
        EXPECT_EQ(image.GetBlue(0, 0), c.blue) << c.bytes.substr(0, 12);
    }
}

// A PCX whose header states rows longer or shorter than its width needs, or whose run-length data could not fill
// the picture from the bytes the file has, is refused: the toolkit's reader reads each stated row byte by byte, past
// the end of the file, so that a 508-byte file with 8 x 65532 pixels and rows of 65511 bytes took minutes.
TEST(PictureFile, PcxFilesWhoseRowsCannotBeAsTheirHeaderSaysAreRefused)
{
    const std::string sound = testsupport::solidPictureBytes(10, 6, wxColour(200, 20, 60), wxBITMAP_TYPE_PCX);
    ASSERT_FALSE(sound.empty());
    std::string longRows = sound, tall = sound;
    longRows[66] = '\xE7';
    longRows[67] = '\xFF';
    tall[10] = '\xFB'; // 10 x 65532 pixels from the same few bytes of data
    tall[11] = '\xFF';
    const struct
    {
        const char* name;
        const std::string& bytes;
        bool loads;
    } cases[] = {{"as written", sound, true}, {"rows of 65511 bytes", longRows, false}, {"65532 rows", tall, false}};
    for (const auto& c : cases) {
        wxImage image;
        EXPECT_EQ(graphics::LoadPictureBytes(c.bytes.data(), c.bytes.size(), image), c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(image.GetSize(), wxSize(10, 6));
            EXPECT_EQ(image.GetRed(5, 3), 200);
        }
    }
    // Pictures of three planes (24 bits) and of one, of odd widths, raw, or with a window away from 0, 0; and the
    // same damage to each.
    for (const testsupport::CraftedPcx& c : testsupport::pcxPicturesOfEveryShape()) {
        SCOPED_TRACE(c.name);
        const wxString path = pictureFilePath("shape.pcx");
        testsupport::writeBytes(path.utf8_string(), c.bytes);
        wxImage fromMemory, fromFile;
        const bool loads = c.width > 0;
        EXPECT_EQ(graphics::LoadPictureBytes(c.bytes.data(), c.bytes.size(), fromMemory), loads);
        EXPECT_EQ(graphics::LoadPictureFile(path, fromFile), loads);
        wxRemoveFile(path);
        if (!loads)
            continue;
        for (const wxImage* image : {&fromMemory, &fromFile}) {
            ASSERT_EQ(image->GetSize(), wxSize(c.width, c.height));
            const int x = c.width - 1, y = c.height - 1;
            EXPECT_EQ(image->GetRed(x, y), c.rgb >> 16 & 0xFF);
            EXPECT_EQ(image->GetGreen(x, y), c.rgb >> 8 & 0xFF);
            EXPECT_EQ(image->GetBlue(x, y), c.rgb & 0xFF);
        }
    }
}

// Pictures in memory may be held to a kind and to fewer pixels than the budget.
TEST(PictureFile, PicturesInMemoryKeepToTheirKindAndTheirPixels)
{
    const std::string png = testsupport::blackPng(40, 30, 2);
    wxImage image;
    EXPECT_TRUE(graphics::LoadPictureBytes(png.data(), png.size(), image, wxBITMAP_TYPE_PNG, 1200));
    EXPECT_EQ(image.GetSize(), wxSize(40, 30));
    EXPECT_FALSE(graphics::LoadPictureBytes(png.data(), png.size(), image, wxBITMAP_TYPE_JPEG));
    EXPECT_FALSE(graphics::LoadPictureBytes(png.data(), png.size(), image, wxBITMAP_TYPE_PNG, 1199));
    EXPECT_FALSE(graphics::LoadPictureBytes(png.data(), 20, image));
    EXPECT_FALSE(graphics::LoadPictureBytes(nullptr, 0, image));
}

} // namespace

namespace {

std::string pictureFileRead(const wxString& path)
{
    wxFFile file(path, "rb");
    std::string bytes(file.IsOpened() ? std::size_t(file.Length()) : 0, '\0');
    if (!bytes.empty())
        file.Read(bytes.data(), bytes.size());
    return bytes;
}

} // namespace

// What a document keeps of an inserted picture: the file's own bytes where its store can hold them (JPEG, PNG, BMP),
// a PNG of the picture where it cannot (nothing lost), and nothing for a JPEG decoded reduced.
TEST(PictureFile, PicturesReadForADocumentKeepTheirBytesOrBecomeAPng)
{
    const struct
    {
        const char* name;
        int width, height;
        wxBitmapType kept;
        bool ownBytes;
    } cases[] = {
        {"kept.jpg", 64, 48, wxBITMAP_TYPE_JPEG, true},  {"kept.png", 64, 48, wxBITMAP_TYPE_PNG, true},
        {"kept.bmp", 64, 48, wxBITMAP_TYPE_BMP, true},   {"other.tif", 64, 48, wxBITMAP_TYPE_PNG, false},
        {"other.gif", 64, 48, wxBITMAP_TYPE_PNG, false}, {"reduced.jpg", 9000, 8000, wxBITMAP_TYPE_INVALID, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = pictureFilePath(c.name);
        if (wxFileName(path).GetExt() == "jpg") {
            testsupport::writeFlatJpeg(path.utf8_string(), c.width, c.height, 0xC87828);
        } else if (wxFileName(path).GetExt() == "gif") {
            testsupport::writeBytes(path.utf8_string(), testsupport::solidFramesGif(c.width, c.height, 1));
        } else {
            wxImage picture(c.width, c.height);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    picture.SetRGB(x, y, x * 4, y * 5, (x * y) % 256);
            ASSERT_TRUE(picture.SaveFile(path));
        }
        const std::string bytes = pictureFileRead(path);
        for (const bool fromFile : {true, false}) {
            wxImage image;
            graphics::CPictureBytes read;
            ASSERT_TRUE(fromFile ? graphics::LoadPictureFileAsRead(path, image, read)
                                 : graphics::LoadPictureBytesAsRead(bytes.data(), bytes.size(), image, read));
            EXPECT_EQ(read.type, c.kept);
            if (c.ownBytes) {
                EXPECT_EQ(std::string(read.data.begin(), read.data.end()), bytes);
            }
            if (c.kept == wxBITMAP_TYPE_INVALID) {
                EXPECT_TRUE(read.empty());
                continue;
            }
            // The bytes kept give the picture shown, pixel for pixel.
            wxImage again;
            ASSERT_TRUE(graphics::LoadPictureBytes(read.data.data(), read.data.size(), again, c.kept));
            ASSERT_EQ(again.GetSize(), image.GetSize());
            EXPECT_EQ(
                std::memcmp(again.GetData(), image.GetData(), std::size_t(image.GetWidth()) * image.GetHeight() * 3),
                0);
        }
        wxRemoveFile(path);
    }

    // A clipboard may hand over a PNG with bytes after its end: they are not kept.
    wxImage picture(8, 6);
    picture.SetRGB(wxRect(0, 0, 8, 6), 10, 200, 30);
    const graphics::CPictureBytes png = graphics::PngPictureBytes(picture);
    ASSERT_FALSE(png.empty());
    std::string padded(png.data.begin(), png.data.end());
    padded += std::string("\0\0\x80\x01 what the clipboard's buffer held after it", 46);
    wxImage image;
    graphics::CPictureBytes read;
    ASSERT_TRUE(graphics::LoadPictureBytesAsRead(padded.data(), padded.size(), image, read));
    EXPECT_EQ(read.type, wxBITMAP_TYPE_PNG);
    EXPECT_EQ(std::string(read.data.begin(), read.data.end()), std::string(png.data.begin(), png.data.end()));
}
