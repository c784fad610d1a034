/*
 * Checks med::CSkinManager first against small pictures written at run time, then against the skin
 * that ships beside the executable. Each fixture test gets its own temporary program folder and a
 * new manager, so its cache counts start from zero. A test saves images of known size and colour,
 * asks the manager for them by bare file name, and turns the answer back into a wxImage to compare
 * pixels. The shared host is pointed at the new folders before the manager is made. TMPDIR has to
 * be set, since both setups build their folder under it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/image.h>
#include <wx/settings.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "app/core/catalogues/skin_manager.h"
#include "framework/core/error/app_error.h"
#include "graphics/document/animation/animation.h"
#include "tests/support/plain_host.h"

namespace {

using med::CSkinManager;
using med::CSkinManagerBitmap;
using peru::P;

wxImage solid(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(width, height, false);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    return image;
}

class SkinManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters inside the string itself, so pattern names the real
        // folder from the next line on.
        std::string pattern = std::string(std::getenv("TMPDIR")) + "/skinXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        const std::string program = pattern;
        // mkdir makes one level at a time, so /skins has to come before /skins/default.
        for (const char* folder :
             {"/skins", "/skins/default", "/animations", "/profile", "/filter", "/lang", "/themes"})
            ::mkdir((program + folder).c_str(), 0700);
        skins = program + "/skins/default/";
        testsupport::installedPlainHost().formFolders(wxFileName::DirName(wxString::FromUTF8(program)));
        manager = peru::adoptPtr(new CSkinManager);
    }

    // The type is passed explicitly, so the extension in the name does not pick the format. A
    // failed ASSERT leaves only this helper: the test is marked as failed but carries on with its
    // next statement.
    void save(const wxImage& image, const std::string& name, wxBitmapType type = wxBITMAP_TYPE_PNG)
    {
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(skins + name), type)) << name;
    }

    static wxImage imageOf(const P<CSkinManagerBitmap>& bitmap) { return bitmap->getBitmap()->ConvertToImage(); }

    std::string skins;
    P<CSkinManager> manager;
};

// One bright pixel in a 2 x 2 picture shows which way it was turned: the first flag moves red 200
// from (0, 0) to (0, 1), the second to (1, 0), and both together to (1, 1).
TEST_F(SkinManagerTest, EachMirrorCombinationIsReadOnceAndKept)
{
    wxImage picture = solid(2, 2, 10, 10, 10);
    picture.SetRGB(0, 0, 200, 0, 0); // top left
    save(picture, "x.png");

    const P<CSkinManagerBitmap> plain = manager->getBitmap(wxS("x.png"));
    const P<CSkinManagerBitmap> flipped = manager->getBitmap(wxS("x.png"), true, false);
    EXPECT_EQ(manager->getCachedBitmapCount(), 2u);
    EXPECT_FALSE(plain->isOwned());
    EXPECT_FALSE(flipped->isOwned());
    EXPECT_EQ(imageOf(plain).GetRed(0, 0), 200);
    EXPECT_EQ(imageOf(flipped).GetRed(0, 1), 200) << "mirrored top to bottom";
    EXPECT_EQ(imageOf(manager->getBitmap(wxS("x.png"), false, true)).GetRed(1, 0), 200) << "left to right";
    EXPECT_EQ(imageOf(manager->getBitmap(wxS("x.png"), true, true)).GetRed(1, 1), 200);
    EXPECT_EQ(manager->getCachedBitmapCount(), 4u);

    // A new file on disk: the kept pictures stay, a combination not yet asked for reads it.
    save(solid(3, 3, 0, 90, 0), "y.png");
    manager->getBitmap(wxS("y.png"));
    // Overwrites the 3 x 3 file after its plain form was read. The plain request still answers 3
    // wide from the cache, while the flipped one has no entry yet and finds the 5 x 5 file.
    save(solid(5, 5, 0, 0, 90), "y.png");
    EXPECT_EQ(manager->getBitmap(wxS("y.png"))->getBitmap()->GetWidth(), 3);
    EXPECT_EQ(manager->getBitmap(wxS("x.png"))->getBitmap(), plain->getBitmap()) << "the same cached picture";
    EXPECT_EQ(manager->getBitmap(wxS("y.png"), true, false)->getBitmap()->GetWidth(), 5);
    EXPECT_EQ(manager->getCachedBitmapCount(), 6u);
}

// A side of 0 or -1 counts as not asked for. With one side given, the other keeps its natural
// length: 40 x 20 asked at (50, -1) becomes 50 x 20. With both given, the smaller ratio wins and
// the proportions stay: (50, 50) gives min(50 / 40, 50 / 20) = 1.25, so 50 x 25, and (10, 50)
// gives 0.25, so 10 x 5.
TEST_F(SkinManagerTest, RequestedSizesStretchOrFitAndAreNotCached)
{
    save(solid(40, 20, 50, 60, 70), "wide.png");
    const struct
    {
        wxSize asked;
        wxSize got;
        bool owned;
    } cases[] = {
        {wxSize(50, -1), wxSize(50, 20), true}, {wxSize(-1, 30), wxSize(40, 30), true},
        {wxSize(50, 0), wxSize(50, 20), true},  {wxSize(50, 50), wxSize(50, 25), true},
        {wxSize(10, 50), wxSize(10, 5), true},  {wxSize(-1, -1), wxSize(40, 20), false},
        {wxSize(0, 0), wxSize(40, 20), false},
    };
    for (const auto& c : cases) {
        const P<CSkinManagerBitmap> bitmap = manager->getBitmap(wxS("wide.png"), false, false, c.asked);
        EXPECT_EQ(bitmap->getBitmap()->GetSize(), c.got) << c.asked.x << "," << c.asked.y;
        EXPECT_EQ(bitmap->isOwned(), c.owned) << c.asked.x << "," << c.asked.y;
    }
    EXPECT_EQ(manager->getCachedBitmapCount(), 1u);
    EXPECT_EQ(imageOf(manager->getBitmap(wxS("wide.png"), false, false, wxSize(50, -1))).GetGreen(25, 10), 60);
}

TEST_F(SkinManagerTest, TheMonitorIsAtMost120Square)
{
    save(solid(300, 200, 1, 2, 3), "monitor.png");
    save(solid(300, 200, 1, 2, 3), "other.png");
    EXPECT_EQ(manager->getBitmap(wxS("monitor.png"))->getBitmap()->GetSize(), wxSize(120, 80));
    EXPECT_EQ(manager->getBitmap(wxS("monitor.png"), true, false)->getBitmap()->GetSize(), wxSize(120, 80));
    EXPECT_EQ(manager->getBitmap(wxS("other.png"))->getBitmap()->GetSize(), wxSize(300, 200));
}

// Callers see the two failures differently. An absent file throws med::CError and takes no cache
// entry; a file that cannot be decoded gives a bitmap whose IsOk is false, without an exception,
// and is cached.
TEST_F(SkinManagerTest, AMissingFileIsCode4AndAnUndecodableOneAnInvalidPicture)
{
    try {
        manager->getBitmap(wxS("x.png"));
        FAIL() << "no error for a missing file";
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 4);
        EXPECT_STREQ(error.getMessage(), "Could not load needed resourcefile \"x.png\"");
        EXPECT_STREQ(error.getCodeName(), "MissingResource");
    }
    EXPECT_EQ(manager->getCachedBitmapCount(), 0u);
    EXPECT_THROW(manager->getStackedBitmap(wxS("x.png"), wxS("x.png"), wxS("x.png")), med::CError);

    std::ofstream(skins + "broken.png") << "not a picture";
    const P<CSkinManagerBitmap> broken = manager->getBitmap(wxS("broken.png"), true, false, wxSize(10, 10));
    EXPECT_FALSE(broken->getBitmap()->IsOk());
    EXPECT_EQ(manager->getCachedBitmapCount(), 1u);
    EXPECT_FALSE(manager->getTintedBitmap(wxS("broken.png"), *wxRED)->getBitmap()->IsOk());
}

// The pieces are 10, 5 and 8 high, 23 together. The top fills rows 0 to 9, the middle rows 10 to
// 14 with its right 10 columns cut off, and the bottom rows 15 to 22, where columns 20 to 29 stay
// transparent because that piece is only 20 wide.
TEST_F(SkinManagerTest, StackedPicturesTakeTheTopPiecesWidthAndCutWiderPieces)
{
    save(solid(30, 10, 255, 0, 0), "top.png");
    save(solid(40, 5, 0, 255, 0), "middle.png");
    save(solid(20, 8, 0, 0, 255), "bottom.png");
    const P<CSkinManagerBitmap> stacked =
        manager->getStackedBitmap(wxS("top.png"), wxS("middle.png"), wxS("bottom.png"));
    EXPECT_TRUE(stacked->isOwned());
    const wxImage image = imageOf(stacked);
    ASSERT_EQ(image.GetSize(), wxSize(30, 23));
    ASSERT_TRUE(image.HasAlpha());
    const struct
    {
        int x, y;
        unsigned char r, g, b, a;
    } pixels[] = {
        {0, 0, 255, 0, 0, 255},   {29, 9, 255, 0, 0, 255}, {0, 10, 0, 255, 0, 255}, {29, 14, 0, 255, 0, 255},
        {19, 15, 0, 0, 255, 255}, {0, 22, 0, 0, 255, 255}, {20, 15, 0, 0, 0, 0},    {29, 22, 0, 0, 0, 0},
    };
    for (const auto& p : pixels) {
        EXPECT_EQ(image.GetAlpha(p.x, p.y), p.a) << p.x << "," << p.y;
        // A fully transparent pixel need not keep its colour through the bitmap, so only its alpha
        // is compared.
        if (p.a) {
            EXPECT_EQ(wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y)),
                      wxColour(p.r, p.g, p.b))
                << p.x << "," << p.y;
        }
    }
}

// Unlike a stacked picture, a film strip stretches a narrow middle piece across the full width,
// here from 6 to 24. Heights add up to 4 + 10 + 4 = 18, or 4 + 3 + 4 = 11 with the small middle;
// top and bottom serve both forms.
TEST_F(SkinManagerTest, FilmStripsStretchTheMiddleAndTheEndsTakeTheirPieces)
{
    save(solid(24, 4, 255, 0, 0), "strip_movie_top.png");
    save(solid(6, 10, 0, 255, 0), "strip_movie_middle.png");
    save(solid(6, 3, 0, 255, 0), "strip_movie_middle_small.png");
    save(solid(24, 4, 0, 0, 255), "strip_movie_bottom.png");
    const wxImage strip = imageOf(manager->getFilmStrip(false));
    ASSERT_EQ(strip.GetSize(), wxSize(24, 18));
    EXPECT_EQ(strip.GetGreen(23, 9), 255) << "the middle piece reaches the right edge";
    EXPECT_EQ(strip.GetAlpha(23, 9), 255);
    EXPECT_EQ(imageOf(manager->getFilmStrip(true)).GetSize(), wxSize(24, 11));

    // The two middles differ in height, so the total tells which one was used: 2 + 7 + 2 = 11, or
    // 2 + 1 + 2 = 5 when small.
    for (const char* end : {"left_end", "right_end", "left_end_mark", "right_end_mark"}) {
        const std::string prefix = std::string("strip_movie_") + end;
        save(solid(8, 2, 1, 1, 1), prefix + "_top.png");
        save(solid(8, 7, 2, 2, 2), prefix + "_middle.png");
        save(solid(8, 1, 3, 3, 3), prefix + "_middle_small.png");
        save(solid(8, 2, 4, 4, 4), prefix + "_bottom.png");
    }
    for (const bool small : {false, true}) {
        const int height = small ? 5 : 11;
        EXPECT_EQ(manager->getLeftEnd(small)->getBitmap()->GetHeight(), height);
        EXPECT_EQ(manager->getRightEnd(small)->getBitmap()->GetHeight(), height);
        EXPECT_EQ(manager->getLeftEndMark(small)->getBitmap()->GetHeight(), height);
        EXPECT_EQ(manager->getRightEndMark(small)->getBitmap()->GetHeight(), height);
    }
}

// Each channel is the colour times the template's red, shifted right by 8. As that divides by 256,
// full red does not quite reach the colour: 200 * 255 >> 8 is 199. The ramp holds each red value
// from 0 to 255 once.
TEST_F(SkinManagerTest, TintingScalesTheColourByTheTemplatesRed)
{
    wxImage ramp(256, 1, false);
    ramp.SetAlpha();
    for (int x = 0; x < 256; ++x) {
        ramp.SetRGB(x, 0, x, x, x);
        ramp.SetAlpha(x, 0, static_cast<unsigned char>(255 - x / 2));
    }
    save(ramp, "ramp.png");
    const wxColour colour(200, 100, 51);
    const wxImage withAlpha = imageOf(manager->getTintedBitmapWithAlpha(wxS("ramp.png"), colour));
    const wxImage opaque = imageOf(manager->getTintedBitmap(wxS("ramp.png"), colour));
    ASSERT_TRUE(withAlpha.HasAlpha());
    EXPECT_FALSE(opaque.HasAlpha());
    for (int x = 0; x < 256; ++x) {
        const unsigned char expected[3] = {static_cast<unsigned char>((200 * x) >> 8),
                                           static_cast<unsigned char>((100 * x) >> 8),
                                           static_cast<unsigned char>((51 * x) >> 8)};
        EXPECT_EQ(opaque.GetRed(x, 0), expected[0]) << x;
        EXPECT_EQ(opaque.GetGreen(x, 0), expected[1]) << x;
        EXPECT_EQ(opaque.GetBlue(x, 0), expected[2]) << x;
        EXPECT_EQ(withAlpha.GetAlpha(x, 0), 255 - x / 2) << x;
    }
    // Checked where premultiplied storage cannot blur the colour.
    EXPECT_EQ(withAlpha.GetRed(255, 0), (200 * 255) >> 8);
    EXPECT_EQ(withAlpha.GetGreen(128, 0), (100 * 128) >> 8);
}

TEST_F(SkinManagerTest, TheColourTableAnswersFixedStockAndSystemColours)
{
    // Read from the running system, because this colour changes with the desktop theme.
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const struct
    {
        int index;
        wxColour colour;
    } cases[] = {
        {0, wxColour(153, 162, 171)},
        {6, wxColour(114, 190, 84)},
        {11, wxColour(0, 0, 0)},
        {12, face},
        {13, face},
        {17, face},
        {20, *wxGREEN},
        {21, wxColour(0, 140, 0)},
        {22, *wxBLUE},
        {26, face},
        {28, face},
        {31, wxColour(100, 100, 100)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager->getColour(c.index), c.colour) << c.index;
        EXPECT_EQ(manager->getColour(c.index).Alpha(), 255) << c.index;
    }
    EXPECT_EQ(manager->getColour(28), manager->getColour(27));
    // 31 is the last index with a colour; one step past either end gives an invalid wxColour, not
    // an error.
    EXPECT_FALSE(manager->getColour(32).IsOk());
    EXPECT_FALSE(manager->getColour(-1).IsOk());
}

TEST_F(SkinManagerTest, TheApplicationIconIs16SquareOrNone)
{
    // The caller owns the icon. Without an icon file the answer is null, where getBitmap would
    // throw.
    const std::unique_ptr<wxIcon> none(manager->getAppIcon());
    EXPECT_FALSE(none);
    save(solid(32, 32, 9, 9, 9), "lumetta2013.ico", wxBITMAP_TYPE_ICO);
    const std::unique_ptr<wxIcon> icon(manager->getAppIcon());
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->IsOk());
    EXPECT_EQ(icon->GetWidth(), 16);
    EXPECT_EQ(icon->GetHeight(), 16);
}

// An archive is a zip of PNG frames, and its name decides how it is treated. busy.anm and
// insert_disc.anm are fitted into 120 x 120, so 200 x 100 scales by 0.6 to 120 x 60;
// fileopenanimation.anm keeps its own size.
TEST_F(SkinManagerTest, AnimationsAreLoadedOnceAtTheirSizeAndTheDiscLoops)
{
    // Three 200 x 100 frames, stored out of order.
    for (const char* name : {"busy.anm", "fileopenanimation.anm", "insert_disc.anm"}) {
        wxFFileOutputStream file(wxString::FromUTF8(skins + name));
        wxZipOutputStream zip(file);
        for (const char* frame : {"3.png", "1.png", "2.png"}) {
            zip.PutNextEntry(wxString::FromUTF8(frame));
            ASSERT_TRUE(solid(200, 100, 40, 50, 60).SaveFile(zip, wxBITMAP_TYPE_PNG));
        }
        // Close writes the zip's directory, without which the archive could not be read back.
        ASSERT_TRUE(zip.Close());
    }
    using graphics::animation::CAnimation;
    const P<CAnimation> busy = manager->getAnimation(wxS("busy.anm"), 100);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->GetFrameCount(), 3);
    EXPECT_EQ(busy->GetWidth(), 120) << "fitted into 120 x 120";
    EXPECT_EQ(busy->GetHeight(), 60);
    EXPECT_EQ(busy->GetDelay(), 100);
    EXPECT_FALSE(busy->IsLooping());
    // The delay is no part of the cache key: asking with 500 returns the object made with 100.
    EXPECT_EQ(manager->getAnimation(wxS("busy.anm"), 500).get(), busy.get()) << "cached once, whatever the delay";
    EXPECT_EQ(manager->getCachedAnimationCount(), 1u);

    const P<CAnimation> open = manager->getAnimation(wxS("fileopenanimation.anm"), 0);
    EXPECT_EQ(open->GetWidth(), 200) << "natural size";
    // A delay of 0 spreads one second over the frames, so three of them get 333 ms each.
    EXPECT_EQ(open->GetDelay(), 1000 / 3);
    const P<CAnimation> disc = manager->getAnimation(wxS("insert_disc.anm"), 80);
    EXPECT_TRUE(disc->IsLooping());
    EXPECT_EQ(disc->GetWidth(), 120);

    // A missing archive is no error: its empty animation is kept like any other.
    const P<CAnimation> missing = manager->getAnimation(wxS("missing.anm"), 100);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->IsEmpty());
    EXPECT_EQ(manager->getAnimation(wxS("missing.anm"), 100).get(), missing.get());
    EXPECT_EQ(manager->getCachedAnimationCount(), 4u);
}

TEST_F(SkinManagerTest, TransparentPicturesAndTheProcessWideSkin)
{
    const std::unique_ptr<wxBitmap> bitmap(CSkinManager::createTransparentBitmap(7, 3));
    const wxImage image = bitmap->ConvertToImage();
    ASSERT_EQ(image.GetSize(), wxSize(7, 3));
    ASSERT_TRUE(image.HasAlpha());
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(image.GetAlpha()[i], 0) << i;

    EXPECT_EQ(manager->getSkinFilePath(wxS("a.png")).GetFullPath(), wxString::FromUTF8(skins + "a.png"));
    CSkinManager* first = med::getSkinManager().get();
    ASSERT_TRUE(first);
    EXPECT_EQ(med::getSkinManager().get(), first);
}

} // namespace

namespace {

// readlink writes no terminating zero, so the string is built from the returned count. The cut
// keeps the last slash: /opt/t/run gives /opt/t/. On failure the text is empty, rfind returns
// npos, npos + 1 wraps to 0, and the result is an empty string.
std::string executableFolder()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string text(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return text.substr(0, text.rfind('/') + 1);
}

// The skin the program ships: every piece there, the pieces fitting together.
TEST(ShippedSkin, EveryPictureLoadsAndTheStripsFit)
{
    std::string pattern = std::string(std::getenv("TMPDIR")) + "/shippedXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // /skins is left out because the symlink below takes that name and would fail if a folder
    // already had it.
    for (const char* folder : {"/animations", "/profile", "/filter", "/lang", "/themes"})
        ::mkdir((pattern + folder).c_str(), 0700);
    // symlink does not look at its target, so a skin that is not beside the executable shows up
    // only at the first getBitmap, as a thrown error.
    ASSERT_EQ(::symlink((executableFolder() + "skins").c_str(), (pattern + "/skins").c_str()), 0);
    testsupport::installedPlainHost().formFolders(wxFileName::DirName(wxString::FromUTF8(pattern)));
    const P<CSkinManager> manager = peru::adoptPtr(new CSkinManager);

    for (const char* name : {"splash.png", "aboutdialog.png", "SelectLanguageTitle.png",
                             "32x32_movieeditor_settings.png", "theme_thumb_background.png", "monitor.png"})
        EXPECT_TRUE(manager->getBitmap(wxString::FromUTF8(name))->getBitmap()->IsOk()) << name;
    EXPECT_EQ(manager->getBitmap(wxS("32x32_movieeditor_settings.png"))->getBitmap()->GetSize(), wxSize(32, 32));
    const wxSize monitor = manager->getBitmap(wxS("monitor.png"))->getBitmap()->GetSize();
    EXPECT_TRUE(monitor.x <= 120 && monitor.y <= 120 && (monitor.x == 120 || monitor.y == 120));

    for (const bool small : {false, true}) {
        // Copied out of the temporary that getFilmStrip returns, which is gone after this
        // statement. wxBitmap shares its data by reference count, so the copy stays valid.
        const wxBitmap strip = *manager->getFilmStrip(small)->getBitmap();
        ASSERT_TRUE(strip.IsOk());
        for (const auto& end : {manager->getLeftEnd(small), manager->getRightEnd(small), manager->getLeftEndMark(small),
                                manager->getRightEndMark(small)})
            EXPECT_EQ(end->getBitmap()->GetHeight(), strip.GetHeight()) << "ends as high as the strip";
    }
    const std::unique_ptr<wxIcon> icon(manager->getAppIcon());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->GetWidth(), 16);

    const struct
    {
        const char* name;
        int width;
        bool loops;
    } animations[] = {
        {"fileopenanimation.anm", 48, false}, {"fileuploadanimation.anm", 48, false}, {"insert_disc.anm", 120, true}};
    for (const auto& a : animations) {
        const auto animation = manager->getAnimation(wxString::FromUTF8(a.name), 80);
        EXPECT_EQ(animation->GetFrameCount(), 12) << a.name;
        EXPECT_EQ(animation->GetWidth(), a.width) << a.name;
        EXPECT_EQ(animation->IsLooping(), a.loops) << a.name;
    }
}

} // namespace
