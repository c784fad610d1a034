// Graphic documents painted for the engine: sizes, premultiplied pixels, the extent of scrolling pages, opaque
// layers, pictures from an archive, the hand-over from other threads, and a subtitle shown by the real engine.
#include "render/enginelink/host_rasteriser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/thread.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "graphics/document/base64_resources.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/zip_resources.h"
#include "render/encode/kestrel_handler.h"
#include "render/enginelink/preview_handler.h"

namespace {

using graphics::CDoubleRect;

// Paints nothing; notes whether it was painted on the GUI thread.
std::atomic<int> g_probePaints{0};
// Both counters are atomic because Paint may run on either thread; the test sets them to 0 before
// its request.
std::atomic<int> g_probePaintsElsewhere{0};

class CThreadProbe : public graphics::CGraphicElement
{
public:
    // The copy must be a CThreadProbe again, or a cloned document would stop counting its paints.
    peru::P<graphics::CGraphicElement> Clone() const override
    {
        peru::P<graphics::CGraphicElement> copy = peru::adoptPtr<graphics::CGraphicElement>(new CThreadProbe);
        copy->Assign(this);
        return copy;
    }
    int GetType() const override { return graphics::kTypeRectangle; }
    // Must match the name CProbeFactory compares with: the probe reaches the painter only as XML
    // text and is made anew from this name.
    wxString GetCustomTypeName() const override { return "test-thread-probe"; }
    // The conditional picks one of the two counters itself, so a single increment serves both
    // threads.
    void Paint(graphics::CPaintContext&) override { ++(wxThread::IsMain() ? g_probePaints : g_probePaintsElsewhere); }
};

// Lets the document reader make a CThreadProbe from its type name; for other names it answers an
// empty pointer.
class CProbeFactory : public peru::CObject, public graphics::IGraphicElementFactory
{
public:
    peru::P<graphics::CGraphicElement> CreateElement(const wxString& name) override
    {
        if (name.CmpNoCase("test-thread-probe") == 0)
            return peru::adoptPtr<graphics::CGraphicElement>(new CThreadProbe);
        return {};
    }
};

// A picture of one colour, with alpha when it is below 255.
wxBitmap solid(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255)
{
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), r, g, b);
    // The alpha plane has to exist before GetAlpha, which gives null for an image without one. It
    // holds one byte per pixel, hence w * h bytes below.
    image.InitAlpha();
    std::memset(image.GetAlpha(), a, static_cast<std::size_t>(w) * h);
    return wxBitmap(image, 32);
}

peru::P<graphics::CGraphicElement> picture(const wxBitmap& bitmap, const CDoubleRect& rect)
{
    return peru::adoptPtr<graphics::CGraphicElement>(new graphics::CGraphicImage(bitmap, rect));
}

peru::P<graphics::CGraphicDocument> document(const CDoubleRect& contentBox)
{
    peru::P<graphics::CGraphicDocument> made = graphics::CGraphicDocument::Create();
    made->SetContentBox(contentBox);
    return made;
}

// The document's text as the writers make it: root "graphicdocument", written through the store.
std::string documentXml(graphics::CGraphicDocument& doc, graphics::IResourceOutputStore& store)
{
    // The XML document owns the root from here on; SaveXml then fills it in place, and the store
    // decides where the picture data goes.
    wxXmlDocument xml;
    xml.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "graphicdocument"));
    doc.SaveXml(xml.GetRoot(), &store);
    wxMemoryOutputStream out;
    xml.Save(out, 1);
    // The string gets its full length first, since CopyTo writes into existing bytes and does not
    // grow it.
    std::string text(out.GetLength(), '\0');
    out.CopyTo(text.data(), text.size());
    return text;
}

std::string inlineXml(graphics::CGraphicDocument& doc)
{
    // With this store the pictures lie inside the text, so the request needs no attachments.
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    return documentXml(doc, *store);
}

KestrelRasterRequest request(const std::string& xml, int width, int height)
{
    // Zeroed first, so noAlpha, extentMode and attachmentsUri are off unless a test sets them.
    // documentXml points into the caller's string, which must outlive the request; do not pass a
    // temporary.
    KestrelRasterRequest r{};
    r.size = sizeof r;
    r.documentXml = xml.c_str();
    r.targetWidth = width;
    r.targetHeight = height;
    return r;
}

// B, G, R, A of one painted pixel.
struct Pixel
{
    // Wider than a byte so that near() can subtract them and get negative differences.
    int b, g, r, a;
};

Pixel at(const med::CRasterPicture& p, int x, int y)
{
    // Rows follow each other without padding: in a picture 200 wide, pixel (50, 50) starts at byte
    // (50 * 200 + 50) * 4 = 40200.
    const std::uint8_t* q = p.bgra.data() + (static_cast<std::size_t>(y) * p.width + x) * 4;
    return {q[0], q[1], q[2], q[3]};
}

::testing::AssertionResult near(const Pixel& actual, const Pixel& expected, int tolerance = 2)
{
    // Each channel is compared by itself. The default tolerance of 2 takes up rounding in scaling
    // and premultiplying; tests pass 0 where a pixel must match exactly.
    const int d[] = {actual.b - expected.b, actual.g - expected.g, actual.r - expected.r, actual.a - expected.a};
    for (int v : d)
        if (std::abs(v) > tolerance)
            return ::testing::AssertionFailure()
                   << "BGRA " << actual.b << "," << actual.g << "," << actual.r << "," << actual.a << " is not "
                   << expected.b << "," << expected.g << "," << expected.r << "," << expected.a;
    return ::testing::AssertionSuccess();
}

med::CRasterPicture paint(const KestrelRasterRequest& r)
{
    med::CRasterPicture out;
    std::string failure;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
    // failure the picture still goes back to the test.
    EXPECT_TRUE(med::rasteriseDocument(r, out, failure)) << failure;
    return out;
}

// Runs the GUI thread's queue until `done` holds (bounded: the painter's own wait ends first).
template <class Done> void pumpUntil(Done done)
{
    // Must run on the GUI thread, whose pending events it handles. The condition is checked before
    // each round, and yielding gives the worker time to queue its work.
    for (int i = 0; i < 200000 && !done(); ++i) {
        wxTheApp->ProcessPendingEvents();
        std::this_thread::yield();
    }
}

TEST(HostRasteriser, OnePicturePaintedAtTheAskedSizePremultipliedAndTransparentAround)
{
    // Content box 100 x 50; an opaque red block and a half-transparent orange one.
    peru::P<graphics::CGraphicDocument> doc = document(CDoubleRect(0.0, 0.0, 100.0, 50.0));
    // At 200 x 100 the scale is 2, so the red block covers pixels 20 to 80 both ways and the
    // orange one 120 to 180 across, 20 to 80 down.
    doc->AddElement(picture(solid(8, 8, 255, 0, 0), CDoubleRect(10.0, 10.0, 30.0, 30.0)));
    doc->AddElement(picture(solid(8, 8, 200, 100, 0, 128), CDoubleRect(60.0, 10.0, 30.0, 30.0)));
    const std::string xml = inlineXml(*doc);

    const med::CRasterPicture p = paint(request(xml, 200, 100));
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 100);
    EXPECT_TRUE(near(at(p, 50, 50), {0, 0, 255, 255}));
    // Green 100 * 128 / 255 gives 50 and red 200 * 128 / 255 gives 100.
    EXPECT_TRUE(near(at(p, 150, 50), {0, 50, 100, 128})) << "colours carry the alpha";
    // Two corners, the gap between the blocks (80 to 120) and a point just below the red one; no
    // colour may spill there, so the tolerance is 0.
    for (const auto& [x, y] : {std::pair{5, 5}, {100, 50}, {195, 95}, {50, 90}})
        EXPECT_TRUE(near(at(p, x, y), {0, 0, 0, 0}, 0)) << x << "," << y;
    EXPECT_DOUBLE_EQ(p.contentTop, 0.0);
    EXPECT_DOUBLE_EQ(p.contentHeight, 50.0);

    // A height of 0 keeps the box's 2:1 aspect; another height stretches the box.
    const med::CRasterPicture aspect = paint(request(xml, 300, 0));
    // The scale is 3 here, so the height is 50 * 3 and the red block covers 30 to 120 both ways.
    EXPECT_EQ(aspect.width, 300);
    EXPECT_EQ(aspect.height, 150);
    EXPECT_TRUE(near(at(aspect, 75, 75), {0, 0, 255, 255}));
    // Across the scale is 1, down it is 200 / 50 = 4: the red block covers rows 40 to 160, so row
    // 150 lies inside and row 170 outside.
    const med::CRasterPicture stretched = paint(request(xml, 100, 200));
    EXPECT_EQ(stretched.height, 200);
    EXPECT_TRUE(near(at(stretched, 25, 150), {0, 0, 255, 255}));
    EXPECT_TRUE(near(at(stretched, 25, 170), {0, 0, 0, 0}, 0));

    // An opaque layer: alpha 255 everywhere, the colours as over black.
    KestrelRasterRequest opaque = request(xml, 200, 100);
    opaque.noAlpha = 1;
    const med::CRasterPicture layer = paint(opaque);
    // The size is asserted first, because the loop over the alpha bytes would pass without a
    // single check on an empty buffer.
    ASSERT_EQ(layer.bgra.size(), 200u * 100 * 4);
    for (std::size_t i = 3; i < layer.bgra.size(); i += 4)
        ASSERT_EQ(layer.bgra[i], 255) << "pixel " << i / 4;
    EXPECT_TRUE(near(at(layer, 5, 5), {0, 0, 0, 255}, 0));
    // Over black a half-transparent colour comes out equal to its premultiplied value, so only the
    // alpha differs from the first picture.
    EXPECT_TRUE(near(at(layer, 150, 50), {0, 50, 100, 255}));
}

TEST(HostRasteriser, ScrollingPagesCoverEveryElement)
{
    // The content box is 100 x 50; the elements reach from 20 above it to 80 below it.
    peru::P<graphics::CGraphicDocument> doc = document(CDoubleRect(0.0, 0.0, 100.0, 50.0));
    doc->AddElement(picture(solid(4, 4, 0, 0, 255), CDoubleRect(0.0, -20.0, 50.0, 20.0)));
    doc->AddElement(picture(solid(4, 4, 0, 255, 0), CDoubleRect(50.0, 110.0, 50.0, 20.0)));
    const std::string xml = inlineXml(*doc);

    KestrelRasterRequest r = request(xml, 200, 100);
    // The height now follows the elements, from -20 to 110 + 20 = 130, and the 100 asked for does
    // not count: 150 units at scale 2 make 300 rows.
    r.extentMode = 1;
    const med::CRasterPicture p = paint(r);
    EXPECT_EQ(p.width, 200);
    EXPECT_EQ(p.height, 300) << "150 document units at the width's scale";
    EXPECT_DOUBLE_EQ(p.contentTop, -20.0);
    EXPECT_DOUBLE_EQ(p.contentHeight, 150.0);
    // Row 20 is 20 / 2 - 20 = -10 in the document, inside the blue block; row 280 is 120, inside
    // the green one.
    EXPECT_TRUE(near(at(p, 50, 20), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(p, 150, 280), {0, 255, 0, 255}));
    EXPECT_TRUE(near(at(p, 150, 20), {0, 0, 0, 0}, 0));

    // A page taller than one drawing band is painted in bands that meet.
    peru::P<graphics::CGraphicDocument> tall = document(CDoubleRect(0.0, 0.0, 10.0, 10.0));
    // Width 10 for a box 10 wide makes the scale 1, so rows equal document units: blue to 2040,
    // then green to 2100.
    tall->AddElement(picture(solid(2, 2, 0, 0, 255), CDoubleRect(0.0, 0.0, 10.0, 2040.0)));
    tall->AddElement(picture(solid(2, 2, 0, 255, 0), CDoubleRect(0.0, 2040.0, 10.0, 60.0)));
    const std::string tallXml = inlineXml(*tall);
    KestrelRasterRequest long_ = request(tallXml, 10, 0);
    long_.extentMode = 1;
    const med::CRasterPicture bands = paint(long_);
    ASSERT_EQ(bands.height, 2100);
    // Row 2040, where the colours meet, is left out. The rows close to it on both sides would show
    // a band painted at a wrong offset.
    for (const int y : {5, 2030, 2039})
        EXPECT_TRUE(near(at(bands, 5, y), {255, 0, 0, 255})) << y;
    for (const int y : {2041, 2047, 2048, 2060, 2095})
        EXPECT_TRUE(near(at(bands, 5, y), {0, 255, 0, 255})) << y;
}

TEST(HostRasteriser, PicturesComeFromTheAttachedArchive)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string zipPath = std::string(tmp ? tmp : "/tmp") + "/raster_attachments.zip";
    peru::P<graphics::CGraphicDocument> doc = document(CDoubleRect(0.0, 0.0, 40.0, 40.0));
    doc->AddElement(picture(solid(4, 4, 255, 255, 0), CDoubleRect(0.0, 0.0, 20.0, 40.0)));
    std::string xml;
    {
        // The inner block ends the streams before painting starts, so the archive is complete on
        // disk when the painter opens it.
        wxFFileOutputStream file(wxString::FromUTF8(zipPath));
        wxZipOutputStream zip(file, -1, wxConvUTF8);
        peru::P<graphics::CZipResources> store = graphics::CZipResources::Create(&zip);
        // Has to come before zip.Close(), as the store writes the picture into the open archive
        // while the document is saved.
        xml = documentXml(*doc, *store);
        zip.Close();
    }
    EXPECT_EQ(xml.find("CDATA"), std::string::npos) << "the picture lies in the archive, not in the text";

    KestrelRasterRequest r = request(xml, 40, 40);
    const std::string uri = "file://" + zipPath;
    // Only the pointer is kept, so uri must live until paint returns.
    r.attachmentsUri = uri.c_str();
    const med::CRasterPicture p = paint(r);
    // The yellow picture fills the left half, columns 0 to 20; column 30 is bare.
    EXPECT_TRUE(near(at(p, 10, 20), {0, 255, 255, 255}));
    EXPECT_TRUE(near(at(p, 30, 20), {0, 0, 0, 0}, 0));

    // The same request with an archive that does not exist must fail as a whole, with a message
    // about the attachments, instead of giving a page without its picture.
    const std::string missing = "file://" + zipPath + ".missing";
    r.attachmentsUri = missing.c_str();
    med::CRasterPicture none;
    std::string failure;
    EXPECT_FALSE(med::rasteriseDocument(r, none, failure));
    EXPECT_NE(failure.find("attachments"), std::string::npos) << failure;
}

TEST(HostRasteriser, BadRequestsAreRefused)
{
    // The document is a temporary that lasts to the end of this statement; inlineXml returns a
    // string of its own, so nothing points back into it.
    const std::string good = inlineXml(*document(CDoubleRect(0.0, 0.0, 10.0, 10.0)));
    const struct
    {
        std::string xml;
        int width, height;
    } cases[] = {{"<graphicdocument><unclosed></graphicdocument>", 10, 10},
                 {good, 0, 10},
                 {good, 10, -1},
                 {good, 20000, 10},
                 {"<graphicdocument><image type-name=\"no-such-kind\"/></graphicdocument>", 10, 10}};
    for (const auto& c : cases) {
        // A fresh zeroed result for each case, so a pixel pointer left by one case cannot affect
        // the next.
        KestrelRasterResult result{};
        const KestrelRasterRequest r = request(c.xml, c.width, c.height);
        EXPECT_EQ(med::rasteriseForEngine(nullptr, &r, &result), 0) << c.xml << " at " << c.width;
        EXPECT_EQ(result.bgraPremultiplied, nullptr);
    }
}

TEST(HostRasteriser, OtherThreadsHaveThePaintingDoneOnTheGuiThread)
{
    // A static is initialised once, so the factory is registered a single time even when the test
    // is repeated in one process.
    static const bool registered = [] {
        graphics::RegisterElementFactory(peru::adoptPtr<graphics::IGraphicElementFactory>(new CProbeFactory));
        return true;
    }();
    (void)registered;
    peru::P<graphics::CGraphicDocument> doc = document(CDoubleRect(0.0, 0.0, 10.0, 10.0));
    doc->AddElement(peru::adoptPtr<graphics::CGraphicElement>(new CThreadProbe));
    doc->AddElement(picture(solid(2, 2, 0, 0, 255), CDoubleRect(0.0, 0.0, 10.0, 5.0)));
    const std::string xml = inlineXml(*doc);
    g_probePaints = 0;
    g_probePaintsElsewhere = 0;

    std::atomic<bool> finished{false};
    // Plain variables written by the worker; the test reads them only after join().
    std::int32_t answer = 0;
    KestrelRasterResult result{};
    std::thread worker([&] {
        const KestrelRasterRequest r = request(xml, 20, 20);
        answer = med::rasteriseForEngine(nullptr, &r, &result);
        finished = true;
    });
    // Joining straight away would block the GUI thread while the worker waits for it to paint.
    pumpUntil([&] { return finished.load(); });
    worker.join();
    ASSERT_EQ(answer, 1);
    EXPECT_EQ(g_probePaintsElsewhere.load(), 0);
    EXPECT_EQ(g_probePaints.load(), 2) << "the colour and the mask pass, both on the GUI thread";
    ASSERT_NE(result.bgraPremultiplied, nullptr);
    EXPECT_EQ(result.width, 20);
    EXPECT_EQ(result.height, 20);
    EXPECT_EQ(result.stride, 80);
    // The picture covers the upper half, rows 0 to 10 at scale 2. Row 5 is therefore blue and row
    // 15 transparent.
    const std::uint8_t* top = result.bgraPremultiplied + 5 * result.stride + 5 * 4;
    const std::uint8_t* bottom = result.bgraPremultiplied + 15 * result.stride + 5 * 4;
    EXPECT_EQ(top[0], 255) << "blue";
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(bottom[3], 0);
    ASSERT_NE(result.freeResult, nullptr);
    // The pixels belong to the receiver until it gives them back through the function that came
    // with them; that call also clears the pointer.
    result.freeResult(&result);
    EXPECT_EQ(result.bgraPremultiplied, nullptr);
}

// The subtitle filter's track and the merge after it, with the document as the engine expects it (Base64).
std::string subtitleShow(const std::string& documentText)
{
    // Base64 has no characters that XML would treat as markup, so the data can be joined into the
    // text without escaping.
    const std::string data =
        graphics::Base64Encode(reinterpret_cast<const unsigned char*>(documentText.data()), documentText.size());
    return "<infile><videotracklist duration=\"1\">"
           "<track start=\"0\" duration=\"1\" index=\"10000000\"><filter duration=\"1\" "
           "src=\"subtitlefilter\\filter_subtitle.filter\"><passthrough name=\"plugindata\">" +
           data +
           "</passthrough></filter></track>"
           "<track start=\"0\" duration=\"1\" index=\"10000002\"><filter duration=\"1\" "
           "src=\"mergefilter\\filter_merge.filter\"></filter></track>"
           "</videotracklist></infile>";
}

// The first frame's B, G, R, A at two points of a 160 x 90 preview of the show.
struct Frame
{
    // The four bytes are copied as they lie in memory. On a little-endian machine B is the lowest
    // byte, so the value reads 0xAARRGGBB.
    std::uint32_t top = 0, bottom = 0;
    bool ok = false;
};

// Takes over the caller's reference and releases it. A null extractor, or a frame that cannot be
// fetched or locked, leaves ok false.
Frame firstFrame(kestrel::IAnimationExtractor* extractor)
{
    Frame frame;
    if (!extractor)
        return frame;
    extractor->start();
    const std::uint8_t* pixels = nullptr;
    std::int32_t stride = 0;
    // The lock is tried only once there is a frame and undone only when it was gained; the pixels
    // are copied out before unlocking.
    if (extractor->nextFrame() && extractor->lockFrame(&pixels, &stride)) {
        std::memcpy(&frame.top, pixels + 20 * stride + 80 * 4, 4);
        std::memcpy(&frame.bottom, pixels + 70 * stride + 80 * 4, 4);
        extractor->unlockFrame();
        frame.ok = true;
    }
    // Also reached when no frame came, so the extractor is shut down and released either way.
    extractor->shutdown();
    extractor->release();
    return frame;
}

TEST(HostRasteriser, TheEngineShowsASubtitlePaintedHere)
{
    // A subtitle's reference box; a red band over its lower half. Each show is new to the engine's caches.
    const auto show = [](unsigned char green) {
        peru::P<graphics::CGraphicDocument> doc = document(CDoubleRect(0.0, 0.0, 160.0, 90.0));
        doc->AddElement(picture(solid(4, 4, 255, green, 0), CDoubleRect(0.0, 45.0, 160.0, 45.0)));
        return subtitleShow(inlineXml(*doc));
    };
    KestrelAnimationRequest r{};
    r.height = 90;
    r.width = 160;
    r.frameRateNum = 25;
    r.frameRateDen = 1;
    r.cachePath = "C:\\";
    r.filterBaseUri = r.animationBaseUri = r.themeBaseUri = "";
    kestrel::wx::preview::CKestrelHandler preview;

    // Prepared on the GUI thread, as the preview does.
    const std::string onGui = show(1);
    // The request keeps a pointer into onGui, which therefore has to be a named string that lives
    // past the call.
    r.infileText = onGui.c_str();
    const Frame gui = firstFrame(preview.getAnimationExtractor(r, nullptr, 1, 0, nullptr));
    ASSERT_TRUE(gui.ok);
    // The mask drops the alpha: red 255, green 1 and blue 0 read 0xFF0100. Row 70 lies in the
    // band, which starts at row 45, and row 20 above it.
    EXPECT_EQ(gui.bottom & 0xFFFFFF, 0xFF0100u) << std::hex << gui.bottom;
    EXPECT_NE(gui.top & 0xFF0000, 0xFF0000u) << std::hex << gui.top;

    // Prepared on another thread, which hands the painting to the GUI thread.
    const std::string onWorker = show(2);
    KestrelAnimationRequest fromWorker = r;
    fromWorker.infileText = onWorker.c_str();
    std::atomic<bool> finished{false};
    kestrel::IAnimationExtractor* made = nullptr;
    std::thread worker([&] {
        // Asks the process-wide loader directly, the same one the preview's handler forwards to.
        made = kestrel::getPluginLoader()->getAnimationExtractor(fromWorker, nullptr, 1, 0, nullptr);
        finished = true;
    });
    pumpUntil([&] { return finished.load(); });
    worker.join();
    const Frame other = firstFrame(made);
    ASSERT_TRUE(other.ok);
    // Green 2 proves that this is the second document and not a picture kept from the first.
    EXPECT_EQ(other.bottom & 0xFFFFFF, 0xFF0200u) << std::hex << other.bottom;
}

} // namespace
