// Effects that show graphic documents painted by the host: the subtitle overlay, the disc-page authoring layer
// and the credits (scrolling or fading pages over an image, colour, gradient or nothing).
#include "engine/media/file_reference.h"
#include "engine/media/kernels.h"
#include "engine/media/media_error.h"
#include "engine/media/media_log.h"
#include "engine/media/picture_loader.h"
#include "engine/render/documents.h"
#include "engine/render/effects/builtin_effects.h"
#include "engine/render/effects/picture_canvas.h"
#include "engine/render/input_text.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace kestrel::render {

namespace kernels = media::kernels;

namespace {

// Crossfades between fading credits pages last this long, centred on each page boundary.
constexpr double kPageCrossfade = 0.5;

// Decodes the named parameter into the request's XML and has it painted. A payload that is not
// Base64 or is empty is logged and gives a raster of the requested size without pixels, so callers
// get a raster to draw in that case too.
std::shared_ptr<const DocumentRaster> paintDocument(const PrepareContext& context, const CParams& params,
                                                    const char* payloadName, DocumentRequest request)
{
    const auto xml = decodeDocumentPayload(params.text(payloadName));
    if (!xml || xml->empty()) {
        media::mediaLog(media::LOG_ERROR, "the graphic document \"%s\" is %s; it renders transparent", payloadName,
                        xml ? "empty" : "not Base64");
        auto transparent = std::make_shared<DocumentRaster>();
        transparent->width = request.width;
        transparent->height = request.height;
        return transparent;
    }
    request.xml = *xml;
    if (context.documents)
        return context.documents->document(request);
    // Without a shared source, a temporary one with no painter is used, which makes the document
    // transparent. The raster is held by shared pointer and outlives the source.
    return CDocumentSource().document(request);
}

// --- overlay and authoring --------------------------------------------------------------------------------------

class CDocumentInstance final : public IEffectInstance
{
public:
    // Raster and flag do not change after construction, so several render threads can read them
    // without a lock.
    CDocumentInstance(std::shared_ptr<const DocumentRaster> raster, bool opaque)
        : m_raster(std::move(raster)), m_opaque(opaque)
    {}

    void render(media::CBgraFrame& dst, const ItemTime&) const override
    {
        // Clears the whole frame first, because the raster covers just its visible box and dst
        // arrives undefined. A document that could not be painted still gives solid black when the
        // instance is opaque.
        dst.fill(m_opaque ? 0xFF000000u : 0u);
        const DocumentRaster& r = *m_raster;
        if (r.pixels.empty())
            return;
        // Clips the visible box to the frame: with dst 1920 wide, cropX 1900 and a box 100 wide,
        // 20 pixels are drawn.
        const int w = std::min(r.pixels.width(), dst.width() - r.cropX);
        const int h = std::min(r.pixels.height(), dst.height() - r.cropY);
        // A box wholly to the right of the frame makes w zero or negative; the test keeps a
        // negative value from being cast to a huge size_t.
        for (int y = 0; y < h && w > 0; ++y) {
            uint8_t* row = dst.row(r.cropY + y) + static_cast<size_t>(r.cropX) * 4;
            // Over black the pixels have to be composited to stay opaque. On a transparent frame,
            // compositing premultiplied pixels would give the same bytes, so they are copied.
            if (m_opaque)
                kernels::over(row, r.pixels.row(y), w);
            else
                std::copy_n(r.pixels.row(y), static_cast<size_t>(w) * 4, row);
        }
    }
    bool isStatic() const override { return true; }
    bool isOpaque() const override { return m_opaque; }

private:
    std::shared_ptr<const DocumentRaster> m_raster;
    bool m_opaque;
};

class COverlayEffect final : public IEffect
{
public:
    std::string_view id() const override { return "overlay"; }
    ERole role(const CParams&) const override { return ERole::Overlay; }
    // Paints the document at the size of the track while preparing; rendering later just copies
    // the result. Skin, attachments and state stay empty in the request.
    std::shared_ptr<IEffectInstance> prepare(const CParams& params, const PrepareContext& context) const override
    {
        DocumentRequest request;
        request.width = context.width;
        request.height = context.height;
        return std::make_shared<CDocumentInstance>(paintDocument(context, params, "plugindata", request), false);
    }
};

// A disc-page layer: with `noalpha` the bottom one, made opaque over black; otherwise an overlay.
class CAuthoringEffect final : public IEffect
{
public:
    std::string_view id() const override { return "authoring"; }
    ERole role(const CParams& params) const override
    {
        return params.flag("noalpha", false) ? ERole::Source : ERole::Overlay;
    }
    std::shared_ptr<IEffectInstance> prepare(const CParams& params, const PrepareContext& context) const override
    {
        DocumentRequest request;
        request.width = context.width;
        request.height = context.height;
        // The same flag decides the role, what the painter is asked for and whether the instance
        // fills with black, so these three must stay in step.
        request.noAlpha = params.flag("noalpha", false);
        request.skinPath = params.text("skinpath");
        request.attachments = params.text("attachments");
        request.state = params.text("state");
        return std::make_shared<CDocumentInstance>(paintDocument(context, params, "plugindata", request),
                                                   request.noAlpha);
    }
};

// --- credits ----------------------------------------------------------------------------------------------------

enum class EBackground { Image, Colour, Gradient, Transparent };

// A missing or unknown type falls back to a plain colour. Both the role and the drawing go by this
// result.
EBackground backgroundOf(const CParams& params)
{
    const std::string type = params.text("backgroundtype");
    if (type == "bt_transparent")
        return EBackground::Transparent;
    if (type == "bt_image")
        return EBackground::Image;
    if (type == "bt_gradient")
        return EBackground::Gradient;
    return EBackground::Colour;
}

// The picture scaled to cover width x height, centred (equal crops on both sides), opaque.
media::CBgraFrame coverPicture(const std::string& path, int width, int height)
{
    // The larger of the two ratios makes the picture cover both sides. For 3840 x 2880 into 1920 x
    // 1080 they are 0.5 and 0.375, so 0.5 is taken and 1920 x 1440 is asked for. Rounding up keeps
    // the request from falling short of the target.
    const media::PictureInfo info = media::readPictureInfo(path);
    const double cover = std::max(static_cast<double>(width) / info.width, static_cast<double>(height) / info.height);
    media::PictureLoadOptions options;
    options.fitWidth = static_cast<int>(std::ceil(info.width * cover));
    options.fitHeight = static_cast<int>(std::ceil(info.height * cover));
    const media::CBgraFrame picture = media::loadPicture(path, options);
    // Worked out again from the size actually loaded, which need not be the one asked for.
    const double scale =
        std::max(static_cast<double>(width) / picture.width(), static_cast<double>(height) / picture.height());
    const double step = 1.0 / scale;
    media::CBgraFrame out = media::CBgraFrame::allocate(width, height);
    // The start is half the surplus plus half a step, the centre of the first output pixel. A
    // loaded 1920 x 1440 picture for 1920 x 1080 has step 1 and starts at (0.5, 180.5), so 180
    // rows are cut off at the top and at the bottom.
    kernels::resampleView(out.data(), out.stride(), width, height, kernels::ImageView(picture),
                          (picture.width() - width * step) / 2 + step / 2,
                          (picture.height() - height * step) / 2 + step / 2, step, step);
    // Premultiplied over black: the colour stays, the coverage becomes full.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.row(y)[x * 4 + 3] = 255;
    return out;
}

// Draws a background and the painted pages over it. Apart from the backdrop, which is made on
// demand under the mutex, the members are const, so render threads share them without locking. It
// does not report itself static, as the pages move or fade with time.
class CCreditsInstance final : public IEffectInstance
{
public:
    CCreditsInstance(EBackground background, uint32_t rgb, std::string imagePath, bool scrolling,
                     std::vector<std::shared_ptr<const DocumentRaster>> pages)
        : m_background(background), m_rgb(rgb), m_imagePath(std::move(imagePath)), m_scrolling(scrolling),
          m_pages(std::move(pages))
    {}

    void render(media::CBgraFrame& dst, const ItemTime& time) const override
    {
        // Comes first because it writes the whole frame, whose pixels are undefined on entry; the
        // pages are then composited over it. With no pages the background is the result.
        drawBackground(dst);
        if (m_pages.empty())
            return;
        if (m_scrolling)
            drawScrolling(dst, *m_pages.front(), time);
        else
            drawFading(dst, time);
    }
    // Compositing over an opaque background leaves it opaque, so the background alone decides.
    bool isOpaque() const override { return m_background != EBackground::Transparent; }
    void release() override
    {
        // A render in progress has taken its own share of the backdrop and is not disturbed; the
        // next one that needs the image decodes it again.
        std::lock_guard lock(m_mutex);
        m_backdrop = {};
    }
    bool holdsResources() const override
    {
        std::lock_guard lock(m_mutex);
        return !m_backdrop.empty();
    }

private:
    void drawBackground(media::CBgraFrame& dst) const
    {
        // Three kinds are finished within the switch; only the image goes on to the cached
        // backdrop below.
        switch (m_background) {
        case EBackground::Transparent:
            dst.fill(0);
            return;
        case EBackground::Colour:
            dst.fill(0xFF000000u | m_rgb);
            return;
        case EBackground::Gradient:
            kernels::fillTintedGradient(dst, m_rgb);
            return;
        case EBackground::Image:
            break;
        }
        media::CBgraFrame backdrop;
        {
            // Render threads of neighbouring frames wait here for the one decode.
            std::lock_guard lock(m_mutex);
            // Built at the first use, after release, or when a frame of another size is asked for.
            if (m_backdrop.empty() || m_backdrop.width() != dst.width() || m_backdrop.height() != dst.height()) {
                try {
                    const std::string path = media::resolveFileReference(m_imagePath);
                    // Thrown so that an unresolved path ends in the same handler as a picture that
                    // cannot be decoded.
                    if (path.empty())
                        throw media::CMediaError("no file");
                    m_backdrop = coverPicture(path, dst.width(), dst.height());
                } catch (const media::CMediaError& error) {
                    media::mediaLog(media::LOG_ERROR, "the credits picture \"%s\" shows as black: %s",
                                    m_imagePath.c_str(), error.what());
                    // The black frame is kept as the backdrop, so a bad picture is logged and
                    // tried once, not at each frame, until the backdrop is released or the size
                    // changes.
                    m_backdrop = media::CBgraFrame::allocate(dst.width(), dst.height());
                    m_backdrop.fill(0xFF000000u);
                }
            }
            // Only this share is taken under the lock. The rows are copied after it is released,
            // so threads do not wait for each other's copying.
            backdrop = m_backdrop.share();
        }
        for (int y = 0; y < dst.height(); ++y)
            std::copy_n(backdrop.row(y), static_cast<size_t>(dst.width()) * 4, dst.row(y));
    }

    // The page's top at y = H - (H + Hc) tau / d: it enters at the bottom and leaves at the top. Rows between
    // source rows are interpolated, so the page moves by fractions of a pixel and the speed is even.
    static void drawScrolling(media::CBgraFrame& dst, const DocumentRaster& page, const ItemTime& time)
    {
        const int width = dst.width();
        const int height = dst.height();
        const double d = time.duration;
        // With H = 1080, a page 2000 high and d = 10, top is 1080 at tau 0, -460 at tau 5 and
        // -2000 at tau 10. A duration of zero leaves the page just below the frame.
        const double top = d > 0 ? height - (height + page.height) * (time.tau / d) : height;
        std::vector<uint8_t> a(static_cast<size_t>(width) * 4), b(a.size()), mix(a.size());
        for (int j = 0; j < height; ++j) {
            // The row of the page that falls on output row j, usually between two whole rows.
            const double s = j - top;
            const double whole = std::floor(s);
            // Clamped before the cast, so that a distant position cannot overflow an int. The
            // limits lie far enough outside the page that neither row i nor the one after it is
            // visible there.
            int i = static_cast<int>(std::clamp(whole, -2.0, static_cast<double>(page.height) + 1));
            // The share of the lower row in 256ths: s = 10.25 gives i = 10 and weight 64, three
            // quarters of row 10 and one quarter of row 11. With s = 10.999 the weight rounds to
            // 256, which is carried over as row 11 with weight 0.
            int weight = static_cast<int>(std::lround((s - whole) * 256.0));
            if (weight >= 256) {
                ++i;
                weight = 0;
            }
            // Where neither row has visible pixels, the background stays as it is and no blending
            // is done.
            const bool upper = page.rowVisible(i);
            const bool lower = weight > 0 && page.rowVisible(i + 1);
            if (!upper && !lower)
                continue;
            // Either row may lie outside the visible box; copyRow then gives transparent pixels,
            // so the page's edge fades by the fraction of a row.
            page.copyRow(i, a.data(), width);
            if (weight == 0) {
                kernels::over(dst.row(j), a.data(), width);
                continue;
            }
            page.copyRow(i + 1, b.data(), width);
            kernels::lerp(mix.data(), a.data(), b.data(), width * 4, weight);
            kernels::over(dst.row(j), mix.data(), width);
        }
    }

    // Page k during [k d / N, (k + 1) d / N), crossfading into the next one around each boundary.
    void drawFading(media::CBgraFrame& dst, const ItemTime& time) const
    {
        // The caller returns early when there are no pages, so count is at least 1 in the
        // divisions below.
        const int count = static_cast<int>(m_pages.size());
        // Stands in for a duration of zero, which would otherwise be divided by.
        const double d = time.duration > 0 ? time.duration : 1.0;
        const double pageLength = d / count;
        // The crossfade is cut to the page length when pages are shorter than it, so the fades at
        // both ends of a page can meet in its middle but not overlap.
        const double half = std::min(kPageCrossfade, pageLength) / 2;
        const double position = time.tau / pageLength;
        // At tau = d the quotient equals count; the clamp holds the last page.
        int from = std::clamp(static_cast<int>(std::floor(position)), 0, count - 1);
        int to = from;
        int weight = 0;
        // The nearest page boundary. Boundaries 0 and count are left out, so the first page does
        // not fade in and the last does not fade out.
        const int boundary = static_cast<int>(std::lround(position));
        if (boundary > 0 && boundary < count) {
            const double offset = time.tau - boundary * pageLength; // -half .. half around the boundary
            if (std::fabs(offset) < half) {
                // Set from the boundary, because in the second half of the fade the floor above
                // has already moved on to the next page.
                from = boundary - 1;
                to = boundary;
                // For d = 12 and 3 pages, a page lasts 4 s and half is 0.25. At tau = 3.875 the
                // offset is -0.125 and the weight 64: a quarter of page 1 over three quarters of
                // page 0.
                weight = static_cast<int>(std::lround((offset + half) / (2 * half) * 256.0));
            }
        }
        const DocumentRaster& a = *m_pages[static_cast<size_t>(from)];
        const DocumentRaster& b = *m_pages[static_cast<size_t>(to)];
        const int width = dst.width();
        std::vector<uint8_t> rowA(static_cast<size_t>(width) * 4), rowB(rowA.size()), mix(rowA.size());
        for (int y = 0; y < dst.height(); ++y) {
            // Outside a crossfade, or where its weight rounds to either end, a single page is
            // drawn without mixing.
            if (weight == 0 || weight >= 256) {
                const DocumentRaster& only = weight == 0 ? a : b;
                if (!only.rowVisible(y))
                    continue;
                only.copyRow(y, rowA.data(), width);
                kernels::over(dst.row(y), rowA.data(), width);
                continue;
            }
            if (!a.rowVisible(y) && !b.rowVisible(y))
                continue;
            // A page with nothing visible in this row gives transparent pixels, so the other one
            // fades against nothing. The two are mixed first and composited once; compositing them
            // one after the other would let the background show through where both are opaque.
            a.copyRow(y, rowA.data(), width);
            b.copyRow(y, rowB.data(), width);
            kernels::lerp(mix.data(), rowA.data(), rowB.data(), width * 4, weight);
            kernels::over(dst.row(y), mix.data(), width);
        }
    }

    const EBackground m_background;
    const uint32_t m_rgb;
    const std::string m_imagePath;
    const bool m_scrolling;
    const std::vector<std::shared_ptr<const DocumentRaster>> m_pages;
    // Guards m_backdrop. Both are mutable because the const render fills the backdrop when it is
    // first needed.
    mutable std::mutex m_mutex;
    mutable media::CBgraFrame m_backdrop;
};

class CCreditsEffect final : public IEffect
{
public:
    std::string_view id() const override { return "credits"; }
    ERole role(const CParams& params) const override
    {
        // Uses the same rule as the instance's isOpaque, so a source role goes with an opaque
        // result.
        return backgroundOf(params) == EBackground::Transparent ? ERole::Overlay : ERole::Source;
    }
    std::shared_ptr<IEffectInstance> prepare(const CParams& params, const PrepareContext& context) const override
    {
        const bool scrolling = params.text("type") == "ct_scrolling";
        std::vector<std::shared_ptr<const DocumentRaster>> pages;
        // Pages are numbered from 0 without gaps: with plugindata_0, plugindata_1 and plugindata_3
        // present, the list ends after two pages.
        for (int i = 0;; ++i) {
            const std::string name = "plugindata_" + std::to_string(i);
            if (!params.find(name))
                break;
            DocumentRequest request;
            request.width = context.width;
            request.height = context.height;
            // A scrolling page is painted with all its elements, so it may be taller than the
            // frame; the scroll goes by the height of the painted raster.
            request.extentMode = scrolling ? 1 : 0;
            request.skinPath = params.text("skinpath");
            // A page that cannot be decoded still enters the list as a transparent one, so the
            // other pages keep their times.
            pages.push_back(paintDocument(context, params, name.c_str(), request));
            // A scrolling show has one page.
            if (scrolling)
                break;
        }
        return std::make_shared<CCreditsInstance>(backgroundOf(params), parseHexColour(params.text("color")),
                                                  params.text("imagepath"), scrolling, std::move(pages));
    }
};

} // namespace

// These carry the ids overlay, authoring and credits, and must come after the pending entries of
// those ids to replace them in the registry.
std::vector<std::shared_ptr<const IEffect>> documentEffects()
{
    return {std::make_shared<COverlayEffect>(), std::make_shared<CAuthoringEffect>(),
            std::make_shared<CCreditsEffect>()};
}

} // namespace kestrel::render
