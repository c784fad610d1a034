// Graphic documents through a stub painter: subtitles, disc-page layers and credits, rendered and checked by pixel.
#include "engine/media/media_log.h"
#include "engine/render/documents.h"
#include "engine/render/renderer.h"
#include "engine/render/tests/test_effects.h"
#include "engine/tests/media_gen/media_gen.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace kestrel::render {
namespace {

using test::filterTrack;
using test::pixelAt;
using test::show;
using test::solidTrack;

// Paints `<doc height="rows"><rect x y w h color="AARRGGBB"/>...</doc>`: rectangles of premultiplied colour,
// in pixels, on a transparent page of the requested width and height (`height` for extent mode 1).
class CStubPainter final : public IDocumentPainter
{
public:
    // Records the request, then either refuses or draws the page from the XML. Rectangles
    // overwrite what is below them instead of blending, so a test can name the exact pixel value
    // it wants to find on the page.
    bool paint(const DocumentRequest& request, DocumentRaster& out, std::string& failure) override
    {
        {
            // The lock covers only the shared list; the drawing below works on locals and on the
            // caller's raster. Recording comes before the refusal, so refused requests are counted
            // too.
            std::lock_guard lock(m_mutex);
            requests.push_back(request);
        }
        if (refuse) {
            failure = "refused";
            return false;
        }
        TiXmlDocument doc;
        doc.Parse(request.xml.c_str());
        const TiXmlElement* root = doc.RootElement();
        // The requested height stands unless the extent mode is 1 and the root has a height
        // attribute; QueryIntAttribute leaves the variable alone when the attribute is missing.
        int height = request.height;
        if (request.extentMode == 1 && root)
            root->QueryIntAttribute("height", &height);
        out.width = request.width;
        out.height = height;
        out.pixels = media::CBgraFrame::allocate(out.width, out.height);
        // Clears by stride and not by width, so padding at the row ends is covered as well. Zero
        // in all four bytes is transparent in premultiplied colour.
        std::memset(out.pixels.data(), 0, static_cast<size_t>(out.pixels.stride()) * out.height);
        // XML without a root element gives a page with no rectangles, not a failure.
        for (const TiXmlElement* r = root ? root->FirstChildElement("rect") : nullptr; r;
             r = r->NextSiblingElement("rect")) {
            int x = 0, y = 0, w = 0, h = 0;
            r->QueryIntAttribute("x", &x);
            r->QueryIntAttribute("y", &y);
            r->QueryIntAttribute("w", &w);
            r->QueryIntAttribute("h", &h);
            // Eight hexadecimal digits reach FFFFFFFF, which a signed 32-bit conversion would
            // reject.
            const auto colour = static_cast<uint32_t>(std::stoul(r->Attribute("color"), nullptr, 16));
            // The loop bounds clip the rectangle to the page, so one that sticks out writes
            // nothing beyond the pixels.
            for (int j = std::max(y, 0); j < std::min(y + h, out.height); ++j)
                for (int i = std::max(x, 0); i < std::min(x + w, out.width); ++i)
                    reinterpret_cast<uint32_t*>(out.pixels.row(j))[i] = colour;
        }
        return true;
    }
    size_t calls()
    {
        std::lock_guard lock(m_mutex);
        return requests.size();
    }

    // Has to be set before the renderer is made, because painting takes place while the
    // description is prepared.
    bool refuse = false;
    // Tests read this directly, without the lock, once the renderer is made and painting is over.
    std::vector<DocumentRequest> requests;

private:
    std::mutex m_mutex;
};

// Packs three bytes into 24 bits and writes them as four letters of six bits. For "ab" the bits
// are 0x616200, which give 24, 22 and 8, so the result is "YWI"; a group cut short writes one
// letter more than it has bytes.
std::string base64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would set bits outside
        // their place in the group.
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<uint8_t>(bytes[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        if (i + 1 < bytes.size())
            out += alphabet[v >> 6 & 63];
        if (i + 2 < bytes.size())
            out += alphabet[v & 63];
    }
    return out; // without "=" padding, as the subtitle and credits writers leave it
}

std::string rect(int x, int y, int w, int h, const char* colour)
{
    char text[160];
    // Four integers of up to 11 characters and an eight-digit colour make at most 88 characters,
    // well within the buffer.
    std::snprintf(text, sizeof text, "<rect x=\"%d\" y=\"%d\" w=\"%d\" h=\"%d\" color=\"%s\"/>", x, y, w, h, colour);
    return text;
}

// The painter reads the height only in extent mode 1, so documents painted at the requested size
// can leave it at 0.
std::string doc(const std::string& rects, int height = 0)
{
    return "<doc height=\"" + std::to_string(height) + "\">" + rects + "</doc>";
}

std::string passthrough(const char* name, const std::string& document)
{
    return std::string("<passthrough name=\"") + name + "\">" + base64(document) + "</passthrough>";
}

const std::string kSubtitle = "subtitlefilter\\filter_subtitle.filter";
const std::string kMerge = "mergefilter\\filter_merge.filter";
const std::string kAuthoring = "authoringfilter\\filter_authoring.filter";
const std::string kCredits = "creditsfilter\\filter_credits.filter";
const std::string kDocumentBlackFilter = "blackframefilter\\filter_blackframe.filter";

// With alphafade set, the fade acts on the overlay's own alpha; the subtitle test below checks
// that the picture outside the text keeps its colour.
std::string alphaFade(double start, double duration, int index, bool in)
{
    return filterTrack(start, duration, index, "fade\\fade.kfilter",
                       std::string("<string name=\"fadein\" value=\"") + (in ? "true" : "false") +
                           "\"/><string name=\"alphafade\" value=\"true\"/>");
}

// Each call makes its own document source, so a painting saved between two calls is owed to the
// document cache they share. The frame rate is 25, which the frame numbers in the tests rely on.
std::unique_ptr<CRenderer> renderWith(const std::string& text, const std::shared_ptr<IDocumentPainter>& painter,
                                      int width = 64, int height = 36)
{
    RenderOptions options;
    options.documents = std::make_shared<CDocumentSource>(painter);
    return test::makeRenderer(text, width, height, 25, options);
}

::testing::AssertionResult documentNear(uint32_t actual, uint32_t expected, int tolerance = 1)
{
    // Compares channel by channel: as whole numbers, 0x00FF and 0x0100 differ by one, though two
    // channels are far apart.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>(actual >> shift & 0xFF);
        const int e = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// Premultiplied `over` of 0xAARRGGBB colours onto an opaque one.
uint32_t over(uint32_t top, uint32_t below)
{
    // The top colour already contains its alpha, so only the colour below is scaled. For
    // 0x644B3219 over 0xFF204060 the factor is 1 - 100/255, about 0.608, and red becomes 75 + 32 *
    // 0.608, rounded to 94. A premultiplied channel is no larger than its alpha, so no sum exceeds
    // 255 and spills into the next channel.
    const double a = (top >> 24) / 255.0;
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= static_cast<uint32_t>(std::lround((top >> shift & 0xFF) + (below >> shift & 0xFF) * (1 - a))) << shift;
    return out;
}

// Collects log lines from construction to destruction. The sink is a lambda without captures and
// can reach only static members, so the lines are shared: a second capture alive at the same time
// would clear them.
struct LogCapture
{
    static std::mutex mutex;
    static std::vector<std::string> lines;
    LogCapture()
    {
        std::lock_guard lock(mutex);
        lines.clear();
        media::setMediaLogSink([](int, const char* line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
    }
    // Takes the sink away again so that later tests do not add to the list.
    ~LogCapture() { media::setMediaLogSink(nullptr); }
    // Counts the lines that contain the text, not how often it occurs within a line.
    int count(const std::string& text)
    {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& line : lines)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};
std::mutex LogCapture::mutex;
std::vector<std::string> LogCapture::lines;

// Builds one credits filter track. Its colour #C86432 is the 0xFFC86432 that the background checks
// expect. The argument extra adds parameters for a single test, such as the path of an image.
std::string credits(double duration, const char* type, const char* background, const std::string& pages,
                    const std::string& extra = {})
{
    return filterTrack(0, duration, 9999999, kCredits,
                       "<uri name=\"skinpath\" value=\"\"/><string name=\"backgroundtype\" value=\"" +
                           std::string(background) + "\"/><string name=\"type\" value=\"" + type +
                           "\"/><string name=\"color\" value=\"#C86432\"/>" + extra + pages);
}

class Documents : public ::testing::Test
{
protected:
    // The document cache outlives a test, so it is emptied here; a page left from an earlier test
    // would otherwise lower the number of paint calls.
    void SetUp() override
    {
        test::registerTestEffects();
        clearDocumentCache();
    }
    // Google Test makes a new fixture object for each test, so the calls start from 0 every time.
    std::shared_ptr<CStubPainter> painter = std::make_shared<CStubPainter>();
};

TEST_F(Documents, SubtitleAtMidFadeHasAllFourChannelsHalved)
{
    // The writer's three indexes: overlay n, alpha fades n + 1 (11 frames each), merge n + 2.
    const uint32_t picture = 0xFF204060u;
    // Halved, the channels 200, 150, 100 and 50 become 100, 75, 50 and 25, which is the 0x644B3219
    // expected below.
    const uint32_t ink = 0xC8966432u; // premultiplied, alpha 200
    // At 25 frames a second, 0.44 s is 11 frames, so the fade-in runs over frames 0 to 10. The
    // fade-out starts at 1.56 s, which is frame 39.
    const std::string text =
        show(solidTrack(0, 2, -100000, "#204060") +
             filterTrack(0, 2, 10000000, kSubtitle, passthrough("plugindata", doc(rect(8, 20, 48, 10, "C8966432")))) +
             alphaFade(0, 0.44, 10000001, true) + alphaFade(1.56, 0.44, 10000001, false) +
             filterTrack(0, 2, 10000002, kMerge));
    const auto renderer = renderWith(text, painter);
    ASSERT_EQ(painter->calls(), 1u);
    EXPECT_EQ(painter->requests[0].width, 64);
    EXPECT_EQ(painter->requests[0].height, 36);

    const auto mid = renderer->renderFrame(5); // q = 5 / 10
    EXPECT_TRUE(documentNear(pixelAt(mid, 30, 25), over(0x644B3219u, picture)));
    // Row 5 lies above the rectangle, which covers rows 20 to 29. The picture there must match
    // exactly, without tolerance, as the fade must not touch it.
    EXPECT_EQ(pixelAt(mid, 30, 5), picture);
    EXPECT_TRUE(documentNear(pixelAt(renderer->renderFrame(25), 30, 25), over(ink, picture)));
    EXPECT_EQ(pixelAt(renderer->renderFrame(0), 30, 25), picture);
    // Five frames after the fade-out began at 39, the subtitle is at half strength again.
    EXPECT_TRUE(documentNear(pixelAt(renderer->renderFrame(44), 30, 25), over(0x644B3219u, picture)));
}

TEST_F(Documents, EachDistinctDocumentIsPaintedOnceWhileTheDescriptionIsPrepared)
{
    const std::string a = passthrough("plugindata", doc(rect(0, 0, 4, 4, "FFFF0000")));
    const std::string b = passthrough("plugindata", doc(rect(0, 0, 4, 4, "FF00FF00")));
    // The first and third subtitles share one document, so three tracks need two paintings.
    const std::string text =
        show(filterTrack(0, 1, 10000000, kSubtitle, a) + filterTrack(1, 1, 10000003, kSubtitle, b) +
             filterTrack(2, 1, 10000006, kSubtitle, a));
    const auto first = renderWith(text, painter);
    EXPECT_EQ(painter->calls(), 2u);
    // Another preparation of the same show (the second pass, a repeated preview) paints nothing.
    const auto second = renderWith(text, painter);
    EXPECT_EQ(painter->calls(), 2u);
    // The frames fall at 0 s, 1.2 s and 2.4 s, one within each subtitle.
    for (int64_t n : {0, 30, 60})
        (void)first->renderFrame(n);
    EXPECT_EQ(painter->calls(), 2u) << "frames never paint";
    EXPECT_EQ(pixelAt(first->renderFrame(60), 1, 1), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(second->renderFrame(30), 1, 1), 0xFF00FF00u);

    // Another size is another document.
    const auto small = renderWith(text, painter, 32, 18);
    // Both documents are painted anew at 32 x 18, which takes the count from 2 to 4.
    EXPECT_EQ(painter->calls(), 4u);
}

TEST_F(Documents, APageLargerThanTheCacheIsHeldByItsDescriptionOnly)
{
    // 1024 x 16400 opaque rows: 67 MB, more than the whole document cache.
    const std::string page = doc(rect(0, 0, 1024, 16400, "FF204080"), 16400);
    const std::string text = show(credits(4, "ct_scrolling", "bt_transparent", passthrough("plugindata_0", page)));
    const auto first = renderWith(text, painter, 1024, 8);
    EXPECT_EQ(painter->calls(), 1u);
    // The first renderer is still alive and holds the same page, yet the second has to paint its
    // own copy.
    const auto second = renderWith(text, painter, 1024, 8);
    EXPECT_EQ(painter->calls(), 2u) << "not kept by the cache";
    // Frame 50 of 100 is halfway through a travel of 8 + 16400 rows, which puts the top of the
    // page near row -8196, so row 4 lies inside it.
    EXPECT_EQ(pixelAt(first->renderFrame(50), 500, 4), 0xFF204080u) << "the description still holds its page";
}

TEST_F(Documents, AuthoringPassesItsSettingsAndAnEditedArchiveIsPaintedAgain)
{
    const std::string folder = media::testgen::makeTempFolder("documents");
    const std::string archive = folder + "/attachments.zip";
    const std::string other = folder + "/other.zip";
    std::ofstream(archive) << "PK first";
    std::ofstream(other) << "PK other";
    // The texts differ only in the path of the archive, so a further painting can be due only to
    // the archive.
    const auto text = [&](const std::string& zip) {
        return show(filterTrack(0, 1, 0, kAuthoring,
                                passthrough("plugindata", doc(rect(0, 0, 8, 8, "FF0000FF"))) +
                                    "<uri name=\"skinpath\" value=\"file:///skins/blue\"/>"
                                    "<boolean name=\"noalpha\" value=\"0\"/>"
                                    "<string name=\"attachments\" value=\"file://" +
                                    zip + "\"/><string name=\"state\" value=\"hover_low\"/>"));
    };
    (void)renderWith(text(archive), painter);
    ASSERT_EQ(painter->calls(), 1u);
    // The reference is valid only until the next painting, because push_back may move the vector's
    // elements. The checks that use it all come before the next renderWith.
    const DocumentRequest& r = painter->requests[0];
    EXPECT_EQ(r.attachments, "file://" + archive);
    EXPECT_EQ(r.skinPath, "file:///skins/blue");
    EXPECT_EQ(r.state, "hover_low");
    EXPECT_FALSE(r.noAlpha);
    EXPECT_EQ(r.extentMode, 0);
    EXPECT_NE(r.xml.find("<doc"), std::string::npos) << "the Base64 is decoded";

    (void)renderWith(text(archive), painter);
    EXPECT_EQ(painter->calls(), 1u);
    // The new contents have another length as well, so the check does not depend on the file's
    // time stamp alone.
    std::ofstream(archive) << "PK rewritten, longer";
    (void)renderWith(text(archive), painter);
    EXPECT_EQ(painter->calls(), 2u) << "the same archive rewritten";
    (void)renderWith(text(other), painter);
    EXPECT_EQ(painter->calls(), 3u) << "another archive";
}

TEST_F(Documents, WithoutAPainterDocumentsAreTransparentWithOneWarningPerDescription)
{
    LogCapture log;
    // Two documents in one description, so that a warning for each document would show up as a
    // wrong count below.
    const std::string text =
        show(solidTrack(0, 1, -100000, "#336699") +
             filterTrack(0, 1, 10000000, kSubtitle, passthrough("plugindata", doc(rect(0, 0, 64, 36, "FFFFFFFF")))) +
             filterTrack(0, 1, 10000002, kMerge) +
             filterTrack(0, 1, 10000003, kSubtitle, passthrough("plugindata", doc(rect(0, 0, 9, 9, "FFFFFFFF")))) +
             filterTrack(0, 1, 10000005, kMerge));
    // The first round has no document source at all, the second has a painter that refuses. Both
    // must leave the picture as it is.
    for (const bool refuse : {false, true}) {
        std::unique_ptr<CRenderer> renderer;
        if (refuse) {
            painter->refuse = true;
            renderer = renderWith(text, painter);
        } else {
            renderer = test::makeRenderer(text);
        }
        // The pixel lies inside both white rectangles and would be white if either had been drawn.
        EXPECT_EQ(pixelAt(renderer->renderFrame(10), 5, 5), 0xFF336699u);
    }
    EXPECT_EQ(log.count("warning 9 (NoRasterizer)"), 2) << "one per description";
    // Two documents are refused, but the painter's reason appears in one line only.
    EXPECT_EQ(log.count("refused"), 1);
}

TEST_F(Documents, DiscPageLayersCompositeInOrder)
{
    // A white picture below proves the opaque layer hides everything; its transparent parts show black.
    const std::string text = show(solidTrack(0, 1, -1, "#FFFFFF") + filterTrack(0, 1, 0, kDocumentBlackFilter) +
                                  filterTrack(0, 1, 1, kAuthoring,
                                              passthrough("plugindata", doc(rect(0, 0, 32, 36, "80800000"))) +
                                                  "<boolean name=\"noalpha\" value=\"1\"/>") +
                                  filterTrack(0, 1, 2, kAuthoring,
                                              passthrough("plugindata", doc(rect(16, 0, 32, 36, "80008000"))) +
                                                  "<boolean name=\"noalpha\" value=\"0\"/>") +
                                  filterTrack(0, 1, 3, kMerge));
    const auto renderer = renderWith(text, painter);
    ASSERT_EQ(painter->requests.size(), 2u);
    EXPECT_TRUE(painter->requests[0].noAlpha);
    EXPECT_FALSE(painter->requests[1].noAlpha);
    // The first rectangle covers columns 0 to 31 and the second 16 to 47, so columns 4, 20, 40 and
    // 60 show the first alone, both, the second alone and neither.
    const auto frame = renderer->renderFrame(3);
    EXPECT_TRUE(documentNear(pixelAt(frame, 4, 10), 0xFF800000u));                     // opaque layer alone, over black
    EXPECT_TRUE(documentNear(pixelAt(frame, 20, 10), over(0x80008000u, 0xFF800000u))); // the alpha layer above it
    EXPECT_TRUE(documentNear(pixelAt(frame, 40, 10), 0xFF008000u));                    // alpha layer over black
    EXPECT_EQ(pixelAt(frame, 60, 10), 0xFF000000u);
}

// --- credits ----------------------------------------------------------------------------------------------------

TEST_F(Documents, ScrollingCreditsEnterAtTheBottomAndLeaveAtTheTop)
{
    // W 32, H 40, a page of 40 rows over 80 frames: one pixel per frame.
    const std::string page = doc(rect(0, 0, 32, 1, "FFFF0000") + rect(0, 39, 32, 1, "FF0000FF"), 40);
    // The page travels its own height plus the height of the frame, 40 + 40 rows. In 3.2 s, or 80
    // frames, that puts its top at row 40 - n in frame n.
    const auto renderer = renderWith(
        show(credits(3.2, "ct_scrolling", "bt_singlecolor", passthrough("plugindata_0", page))), painter, 32, 40);
    ASSERT_EQ(painter->calls(), 1u);
    EXPECT_EQ(painter->requests[0].extentMode, 1);
    EXPECT_EQ(renderer->frameCount(), 80);
    const uint32_t background = 0xFFC86432u;
    const auto first = renderer->renderFrame(0);
    for (int y = 0; y < 40; ++y)
        ASSERT_EQ(pixelAt(first, 3, y), background) << "the page's top is at y = H: nothing shows yet, row " << y;
    EXPECT_EQ(pixelAt(renderer->renderFrame(1), 3, 39), 0xFFFF0000u);
    // In frame 79 the top is at row -39, so page row 39, the blue one, lies at row 0.
    const auto last = renderer->renderFrame(79);
    EXPECT_EQ(pixelAt(last, 3, 0), 0xFF0000FFu) << "the bottom row reaches y = 0 at the end";
    EXPECT_EQ(pixelAt(last, 3, 1), background);
}

TEST_F(Documents, ScrollingCreditsMoveBySubPixelRows)
{
    // H 40 and a page of 50 rows over 300 frames: 0.3 px per frame. One bright row at page row 25.
    const std::string page = doc(rect(0, 25, 16, 1, "FFFFFFFF"), 50);
    // The travel is 40 + 50 rows over 12 s, or 300 frames, hence 0.3 rows per frame.
    const auto renderer = renderWith(
        show(credits(12, "ct_scrolling", "bt_transparent", passthrough("plugindata_0", page))), painter, 16, 40);
    // Finds the vertical centre of the bright row as the mean of the row centres weighted by
    // brightness, so a row spread over two screen rows still has an exact position. Byte 1 of
    // pixel 4 is its green channel in BGRA order.
    const auto centroid = [&](int64_t n) {
        const auto frame = renderer->renderFrame(n);
        double sum = 0, weighted = 0;
        for (int y = 0; y < 40; ++y) {
            const double v = frame.row(y)[4 * 4 + 1];
            sum += v;
            weighted += v * (y + 0.5);
        }
        // A white row split between two screen rows still adds up to about 255. A sum far below
        // that means the row is missing, and the division would have no meaning.
        EXPECT_GT(sum, 200.0) << "frame " << n;
        return weighted / sum;
    };
    // The page's top is at row 10 in frame 100 and row 1 in frame 130, so the bright row moves
    // from 35 to 26 and stays in view throughout.
    double previous = centroid(100);
    for (int64_t n = 101; n <= 130; ++n) {
        const double now = centroid(n);
        // Rounding to whole rows would give steps of 0 or 1, far outside the tolerance.
        EXPECT_NEAR(previous - now, 0.3, 0.02) << "frame " << n;
        previous = now;
    }
}

TEST_F(Documents, FadingCreditsShowOnePageAtATimeWithCrossfadesAtTheBoundaries)
{
    const std::string pages = passthrough("plugindata_0", doc(rect(0, 0, 32, 18, "FFFF0000"))) +
                              passthrough("plugindata_1", doc(rect(0, 0, 32, 18, "FF00FF00"))) +
                              passthrough("plugindata_2", doc(rect(0, 0, 32, 18, "FF0000FF")));
    // Three pages share 75 frames, so the boundaries are at frames 25 and 50, and each crossfade
    // reaches 0.25 s to either side of its boundary.
    const auto renderer = renderWith(show(credits(3, "ct_fading", "bt_singlecolor", pages)), painter, 32, 18);
    EXPECT_EQ(painter->calls(), 3u);
    EXPECT_EQ(pixelAt(renderer->renderFrame(15), 5, 5), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(renderer->renderFrame(37), 5, 5), 0xFF00FF00u) << "page 2 alone at 1.5 d / 3";
    EXPECT_TRUE(documentNear(pixelAt(renderer->renderFrame(25), 5, 5), 0xFF808000u)) << "halfway through the crossfade";
    EXPECT_TRUE(documentNear(pixelAt(renderer->renderFrame(50), 5, 5), 0xFF008080u));
    // The last page has no successor and stays at full strength near the end.
    EXPECT_EQ(pixelAt(renderer->renderFrame(70), 5, 5), 0xFF0000FFu);
    // The crossfade lasts 0.5 s: a quarter second before the boundary the old page is still alone.
    EXPECT_EQ(pixelAt(renderer->renderFrame(18), 5, 5), 0xFFFF0000u);
    // Frame 20 is at 0.8 s, just after the crossfade began at 0.75 s, so some green is already
    // mixed in.
    EXPECT_NE(pixelAt(renderer->renderFrame(20), 5, 5), 0xFFFF0000u);
}

TEST_F(Documents, CreditsBackgrounds)
{
    // A page without rectangles leaves only the background to be seen.
    const std::string empty = passthrough("plugindata_0", doc(""));
    {
        const auto renderer = renderWith(show(credits(1, "ct_fading", "bt_gradient", empty)), painter, 32, 36);
        const auto frame = renderer->renderFrame(0);
        EXPECT_TRUE(documentNear(pixelAt(frame, 10, 0), 0xFFC86432u));
        // The gradient starts with the credits colour in the top row and reaches full black in the
        // bottom row.
        EXPECT_EQ(pixelAt(frame, 10, 35), 0xFF000000u);
    }
    {
        // A picture below shows through a transparent background; the page lies over it.
        const std::string page = passthrough("plugindata_0", doc(rect(0, 0, 8, 8, "FFFFFFFF")));
        const auto renderer =
            renderWith(show(solidTrack(0, 1, -100000, "#336699") + credits(1, "ct_fading", "bt_transparent", page) +
                            filterTrack(0, 1, 10000000, kMerge)),
                       painter, 32, 36);
        const auto frame = renderer->renderFrame(5);
        EXPECT_EQ(pixelAt(frame, 20, 20), 0xFF336699u);
        EXPECT_EQ(pixelAt(frame, 2, 2), 0xFFFFFFFFu);
    }
    {
        // A 4:3 picture: red top band, green middle, blue bottom band of equal height, as a binary PPM.
        const std::string path = media::testgen::makeTempFolder("documents") + "/four_three.ppm";
        {
            // Binary mode matters because the pixels are raw bytes, and a byte equal to a line
            // feed must not be altered. The enclosing block closes the file before the renderer
            // opens it.
            std::ofstream out(path, std::ios::binary);
            out << "P6\n160 120\n255\n";
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x) {
                    // The red and blue bands are 15 rows each. Scaled by 64/160 they become 6 rows
                    // each, which is what the crop takes away at either end.
                    const char rgb[3] = {static_cast<char>(y < 15 ? 255 : 0),
                                         static_cast<char>(y >= 15 && y < 105 ? 255 : 0),
                                         static_cast<char>(y >= 105 ? 255 : 0)};
                    out.write(rgb, 3);
                }
        }
        const auto renderer = renderWith(
            show(credits(1, "ct_fading", "bt_image", empty, "<uri name=\"imagepath\" value=\"file://" + path + "\"/>")),
            painter, 64, 36);
        const auto frame = renderer->renderFrame(0);
        // Scaled to 64 x 48, the 16:9 frame crops 6 rows at the top and 6 at the bottom: the bands go equally.
        for (int y = 0; y < 36; ++y) {
            // Compares red at row y with blue at the mirrored row 35 - y: an uneven crop would
            // leave more of one band than of the other.
            const uint32_t top = pixelAt(frame, 30, y);
            const uint32_t bottom = pixelAt(frame, 30, 35 - y);
            EXPECT_NEAR(static_cast<int>(top >> 16 & 0xFF), static_cast<int>(bottom & 0xFF), 2) << "row " << y;
            EXPECT_NEAR(static_cast<int>(top >> 8 & 0xFF), static_cast<int>(bottom >> 8 & 0xFF), 2) << "row " << y;
        }
        EXPECT_LT(static_cast<int>(pixelAt(frame, 30, 0) >> 16 & 0xFF), 128) << "the red band is mostly cropped";
        EXPECT_TRUE(documentNear(pixelAt(frame, 30, 18), 0xFF00FF00u));
        EXPECT_TRUE(documentNear(pixelAt(frame, 0, 18), 0xFF00FF00u)) << "the width is covered";
    }
}

} // namespace
} // namespace kestrel::render
