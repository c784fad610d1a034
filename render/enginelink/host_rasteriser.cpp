/*
 * Turns a document's XML and its pictures into premultiplied BGRA rows in memory the engine can
 * keep. The engine enters through rasteriseForEngine, which has paintOnGuiThread run
 * rasteriseDocument directly or queue it with copies of the request's texts. rasteriseDocument
 * parses the XML, picks the store its pictures come from, works out scale and height, and has
 * paintBand fill the picture band by band. A waiting thread and the GUI thread share one
 * CHandOver, whose mutex guards the flags and the result. Errors travel up as a false return with
 * a reason, which is logged at the engine's entry.
 */
#include "render/enginelink/host_rasteriser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/text/xml_nesting.h"
#include "framework/core/toolkit/file_input.h"
#include "framework/core/toolkit/xml_load.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/drawing_helpers.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/zip_resources.h"

namespace med {

namespace {

constexpr const char* kLogArea = "kestrel";
// Rows painted per pass: tall scrolling pages are painted in bands, so no drawing surface grows
// beyond what the toolkit makes.
constexpr int kBandRows = 2048;
// Painted documents taller than this are refused (the engine refuses them too).
constexpr int kMaxRows = 1 << 18;

void logError(const std::string& text)
{
    if (peru::P<peru::ILogManager>& log = peru::getLogManager())
        log->error(kLogArea, peru::String(text));
}

// Null and empty both come out empty here, so a caller that must tell them apart tests the
// original pointer.
std::string text(const char* utf8)
{
    return utf8 ? std::string(utf8) : std::string();
}

// The archive of the document's pictures, open while the document loads.
struct CAttachments
{
    // The order matters: members are destroyed last to first, so the catalogue goes before the zip
    // stream it was made from, and that stream before the file it reads by reference.
    std::unique_ptr<wxInputStream> file;
    std::unique_ptr<wxZipInputStream> zip;
    peru::P<graphics::CZipCatalogue> catalogue;
};

bool openAttachments(const std::string& uriText, CAttachments& out, std::string& failure)
{
    peru::String path;
    try {
        peru::P<peru::IURI> uri = peru::parseURI(peru::String(uriText));
        if (uri)
            peru::uriToPath(path, *uri, false);
    } catch (const std::exception&) {
        // A URI that does not parse ends in the same failure as one that names no file: both leave
        // the path empty.
        path = peru::String();
    }
    if (path.str().empty()) {
        failure = "the attachments are no file: " + uriText;
        return false;
    }
    if (!wxFileExists(peru::toWxString(path))) {
        failure = "the attachments do not exist: " + path.str();
        return false;
    }
    out.file = peru::openRegularFileInput(peru::toWxString(path));
    if (!out.file) {
        failure = "the attachments cannot be opened: " + path.str();
        return false;
    }
    out.zip = std::make_unique<wxZipInputStream>(*out.file, wxConvUTF8);
    out.catalogue = graphics::CZipCatalogue::Create(out.zip.get());
    return true;
}

// The straight RGBA picture of one band, premultiplied into the BGRA rows.
void copyPremultiplied(const wxImage& image, int firstRow, bool opaque, CRasterPicture& out)
{
    const int width = std::min(image.GetWidth(), out.width);
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    for (int y = 0; y < image.GetHeight() && firstRow + y < out.height; ++y) {
        // Widened before the multiplication, so the byte offset of a tall picture does not
        // overflow an int.
        std::uint8_t* row = out.bgra.data() + (static_cast<std::size_t>(firstRow + y) * out.width) * 4;
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * image.GetWidth() + x;
            const unsigned a = alpha ? alpha[i] : 255;
            // RGB turns into BGR through the index 2 - c. Adding 127 rounds to the nearest value:
            // 200 at alpha 128 gives (25600 + 127) / 255 = 100. At alpha 255 the colour stays as
            // it was.
            for (int c = 0; c < 3; ++c)
                row[4 * x + 2 - c] = static_cast<std::uint8_t>((rgb[3 * i + c] * a + 127) / 255);
            row[4 * x + 3] = opaque ? 255 : static_cast<std::uint8_t>(a);
        }
    }
    // Covers the whole picture, not only this band, so pixels that the band's image does not reach
    // become opaque too.
    if (opaque)
        for (std::size_t i = 3; i < out.bgra.size(); i += 4)
            out.bgra[i] = 255;
}

// Rows firstRow .. firstRow + rows - 1 of the painted document.
bool paintBand(graphics::CGraphicContainer& document, const graphics::CMatrix& toPicture, int firstRow, int rows,
               bool opaque, CRasterPicture& out)
{
    wxBitmap colour = graphics::CreateWorkBitmap(out.width, rows);
    wxBitmap mask = graphics::CreateWorkBitmap(out.width, rows, true);
    if (!colour.IsOk() || !mask.IsOk())
        return false;
    graphics::CMatrixStack stack;
    // Pushed before toPicture, so the shift counts picture rows and not document units: what
    // toPicture puts at row 2100 lands on row 52 of the band that starts at 2048.
    stack.PushMultiply(graphics::CMatrix::Translate(0, -firstRow));
    stack.PushMultiply(toPicture);
    {
        // The block ends both drawing contexts before MakeAlphaFromMask reads their bitmaps.
        graphics::CEffectBitmapDC dc(colour);
        graphics::CPaintContext context(&dc, nullptr);
        context.matrix = stack.current;
        context.deviceRect = graphics::CDoubleRect(0.0, 0.0, double(out.width), double(rows));
        context.visibleRect = context.deviceRect;
        context.paintMode = 0;
        document.Paint(context);

        // The document is painted a second time in mask mode, because the band's alpha is made
        // from this mask and not from the colour bitmap.
        graphics::CEffectBitmapDC maskDC(mask);
        maskDC.SetMaskMode(true);
        graphics::CPaintContext maskContext = context.CloneFor(&maskDC, nullptr);
        document.Paint(maskContext);
    }
    copyPremultiplied(graphics::MakeAlphaFromMask(colour, mask, 255).ConvertToImage(), firstRow, opaque, out);
    return true;
}

// Written with negated comparisons so that a NaN side counts as empty as well. The divisions by a
// box's width and height rely on this test.
bool empty(const graphics::CDoubleRect& r)
{
    return !(r.width > 0) || !(r.height > 0);
}

// The work handed from another thread to the GUI thread. Shared, because a caller that stops
// waiting leaves it to the GUI thread, which may still come to it.
struct CHandOver
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // Set by the caller when its wait runs out. A painting that has not begun is then skipped; one
    // already running finishes, and its result goes away with the last reference.
    bool abandoned = false;
    bool ok = false;
    std::string failure;
    CRasterPicture picture;
    // Copies of the request's texts: the caller's may be gone when the GUI thread starts.
    std::string xml, attachments, skinPath, state;
    // Its text pointers lead into the strings above, so it may be used only while this object
    // lives.
    KestrelRasterRequest request{};
};

// Pairs with the malloc in rasteriseForEngine and is called through the result's own pointer.
// Clearing the field makes a second call do nothing, as free accepts null.
void freeResult(KestrelRasterResult* result) noexcept
{
    std::free(result->bgraPremultiplied);
    result->bgraPremultiplied = nullptr;
}

bool paintOnGuiThread(const KestrelRasterRequest& request, CRasterPicture& picture, std::string& failure)
{
    wxAppConsole* app = wxTheApp;
    if (!app) {
        failure = "there is no GUI thread to paint on";
        return false;
    }
    // Queued work runs only when this thread returns to its event loop, so waiting for it here
    // would run out the time for nothing.
    if (wxThread::IsMain())
        return rasteriseDocument(request, picture, failure);
    auto work = std::make_shared<CHandOver>();
    work->xml = text(request.documentXml);
    work->attachments = text(request.attachmentsUri);
    work->skinPath = text(request.skinPath);
    work->state = text(request.state);
    // Copies the caller's pointers too, so each text is redirected to its copy below before the
    // work is queued.
    work->request = request;
    work->request.documentXml = work->xml.c_str();
    work->request.attachmentsUri = request.attachmentsUri ? work->attachments.c_str() : nullptr;
    work->request.skinPath = request.skinPath ? work->skinPath.c_str() : nullptr;
    work->request.state = request.state ? work->state.c_str() : nullptr;
    app->CallAfter([work] {
        {
            // The lock is given up before painting starts. Held throughout, it would keep the
            // caller's timed wait from returning, since the wait must take the mutex again first.
            std::lock_guard<std::mutex> lock(work->mutex);
            if (work->abandoned)
                return;
        }
        CRasterPicture picture;
        std::string failure;
        const bool ok = rasteriseDocument(work->request, picture, failure);
        std::lock_guard<std::mutex> lock(work->mutex);
        work->ok = ok;
        work->failure = failure;
        work->picture = std::move(picture);
        work->finished = true;
        work->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(work->mutex);
    // The predicate covers a painting that finished before the wait began, and spurious wake-ups.
    if (!work->done.wait_for(lock, std::chrono::milliseconds(kRasterWaitMilliseconds),
                             [&] { return work->finished; })) {
        // The mutex is held again here, so the GUI thread sees either this flag before it starts
        // or none at all.
        work->abandoned = true;
        failure = "the GUI thread did not paint the document within " + std::to_string(kRasterWaitMilliseconds) + " ms";
        return false;
    }
    failure = work->failure;
    picture = std::move(work->picture);
    return work->ok;
}

} // namespace

bool rasteriseDocument(const KestrelRasterRequest& request, CRasterPicture& out, std::string& failure)
{
    out = CRasterPicture();
    // A larger size passes: only the fields known here are read.
    if (request.size < sizeof(KestrelRasterRequest) || !request.documentXml) {
        failure = "the request is incomplete";
        return false;
    }
    if (request.targetWidth <= 0 || request.targetWidth > graphics::kMaxWorkBitmapSide || request.targetHeight < 0) {
        failure = "the target size " + std::to_string(request.targetWidth) + " x " +
                  std::to_string(request.targetHeight) + " cannot be painted";
        return false;
    }
    try {
        wxXmlDocument xml;
        bool loaded;
        {
            // The reason goes into our own failure text, not into a message of the toolkit.
            wxLogNull quiet;
            // The text is in memory already, held to the bound of the project it came from: parsed where it is.
            const std::string_view text(request.documentXml);
            // The nesting is checked first, so text nested too deeply never reaches the parser.
            loaded = peru::isXmlNestingWithin(text) && peru::loadXmlText(xml, text);
        }
        if (!loaded || !xml.GetRoot()) {
            failure = "the document XML does not parse";
            return false;
        }
        // The document gets its store as a plain pointer. Both possible owners are declared before
        // the document and so outlive it.
        CAttachments attachments;
        peru::P<graphics::CBase64Resources> inlineStore;
        graphics::IResourceInputStore* store = nullptr;
        if (request.attachmentsUri && *request.attachmentsUri) {
            if (!openAttachments(request.attachmentsUri, attachments, failure))
                return false;
            store = attachments.catalogue.get();
        } else {
            inlineStore = graphics::CBase64Resources::Create();
            store = inlineStore.get();
        }
        peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        document->LoadXml(xml.GetRoot(), store);

        const graphics::CDoubleRect box =
            document->HasContentBox() ? document->GetContentBox() : document->GetBoundingBox();
        // A box of 400 x 300 on a target width of 800 gives sx = 2; height 0 makes sy = 2 and 600
        // rows, height 450 makes sy = 1.5. An empty box is painted unscaled.
        const double sx = empty(box) ? 1.0 : request.targetWidth / box.width;
        const double sy = request.targetHeight > 0 && !empty(box) ? request.targetHeight / box.height : sx;
        graphics::CDoubleRect area = box;
        // Only the rows painted change here; the scale and the left edge still come from box. With
        // sy = 1.5, a bounding box 1000 high gives 1500 rows.
        if (request.extentMode == 1) {
            const graphics::CDoubleRect all = document->GetBoundingBox();
            if (!empty(all))
                area = all;
        }
        double rows = request.targetHeight;
        if (request.extentMode == 1 || request.targetHeight == 0)
            rows = empty(area) ? 1.0 : std::max(1.0, std::round(area.height * sy));
        // Tested as a double, before the cast: a NaN or a value too big for an int fails here.
        if (!(rows >= 1.0 && rows <= kMaxRows)) {
            failure = "a painted height of " + std::to_string(rows) + " rows cannot be made";
            return false;
        }
        out.width = request.targetWidth;
        out.height = static_cast<std::int32_t>(rows);
        out.contentTop = area.y;
        out.contentHeight = area.height;
        // Zeroed rows are fully transparent where nothing gets painted.
        out.bgra.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);

        graphics::CMatrixStack toPicture;
        toPicture.PushMultiply(graphics::CMatrix::Scale(sx, sy));
        toPicture.PushMultiply(graphics::CMatrix::Translate(-box.x, -area.y));
        const bool opaque = request.noAlpha == 1;
        // The last band takes what is left: 5000 rows are painted as 2048, 2048 and 904.
        for (int first = 0; first < out.height; first += kBandRows)
            if (!paintBand(*document, toPicture.current, first, std::min(kBandRows, out.height - first), opaque, out)) {
                failure = "no drawing surface of " + std::to_string(out.width) + " pixels' width";
                return false;
            }
        return true;
    } catch (const peru::CException& e) {
        failure = "the document cannot be read: " + e.getText().str();
    } catch (const std::exception& e) {
        failure = std::string("the document cannot be read: ") + e.what();
    } catch (...) {
        failure = "the document cannot be read";
    }
    // An exception may come after some bands were painted, so the partial picture is dropped.
    out = CRasterPicture();
    return false;
}

// Nothing may be thrown into the engine: each failure becomes 0, and out is written only once the
// pixels are ready.
std::int32_t rasteriseForEngine(void*, const KestrelRasterRequest* request, KestrelRasterResult* out) noexcept
{
    try {
        if (!request || !out)
            return 0;
        CRasterPicture picture;
        std::string failure;
        if (!paintOnGuiThread(*request, picture, failure)) {
            logError("graphic document not painted: " + failure);
            return 0;
        }
        const std::size_t bytes = picture.bgra.size();
        // malloc(0) may return null, which would look like a lack of memory, so at least one byte
        // is asked for.
        auto* pixels = static_cast<std::uint8_t*>(std::malloc(bytes ? bytes : 1));
        if (!pixels)
            return 0;
        std::memcpy(pixels, picture.bgra.data(), bytes);
        out->width = picture.width;
        out->height = picture.height;
        out->stride = picture.width * 4;
        out->bgraPremultiplied = pixels;
        out->contentTop = picture.contentTop;
        out->contentHeight = picture.contentHeight;
        // From here the pixels belong to the engine, which gives them back through this function.
        out->freeResult = &freeResult;
        return 1;
    } catch (...) {
        return 0;
    }
}

} // namespace med
