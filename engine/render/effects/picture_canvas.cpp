#include "engine/render/effects/picture_canvas.h"

#include "engine/media/file_reference.h"
#include "engine/media/kernels.h"
#include "engine/media/media_error.h"
#include "engine/media/media_log.h"
#include "engine/media/picture_loader.h"
#include "engine/render/render_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <numbers>
#include <optional>
#include <semaphore>
#include <tuple>
#include <unistd.h>

namespace kestrel::render {

namespace kernels = media::kernels;

namespace {

constexpr int kMargin = 16;
constexpr int kMaxCanvasSide = 8192;
// The rows of a photo held at once where a canvas is drawn while the photo decodes (more where one band reads more).
constexpr int kStreamedRows = 512;
// The canvas of a picture decoded reduced against the decoded picture (see canvasScaleFor).
constexpr double kReducedCanvasShare = 0.99;

// --- decoded pictures -------------------------------------------------------------------------------------------

// Decoded pictures by file and decode size. A decode made for a smaller box never serves a larger one, so a
// preview-size picture cannot end up in an export.
class CDecodeCache
{
public:
    static CDecodeCache& instance()
    {
        static CDecodeCache* cache = new CDecodeCache();
        return *cache;
    }

    // keep: false takes a decode made for another canvas, but keeps none of its own.
    media::CBgraFrame get(const std::string& path, int fitWidth, int fitHeight, bool keep)
    {
        const Stamp stamp = stampOf(path);
        if (media::CBgraFrame kept = find(path, stamp, fitWidth, fitHeight); !kept.empty())
            return kept;
        media::PictureLoadOptions options;
        options.fitWidth = fitWidth;
        options.fitHeight = fitHeight;
        media::CBgraFrame frame;
        {
            // Only two decodes at once: a 12 MP PNG needs about 100 MB while it decodes.
            const DecodeSlot slot(m_decodes);
            frame = media::loadPicture(path, options);
        }
        ++m_decoded;
        m_pixels += static_cast<int64_t>(frame.width()) * frame.height();
        if (!keep)
            return frame;
        std::lock_guard lock(m_mutex);
        m_entries.push_front({path, stamp.time, stamp.size, fitWidth, fitHeight, frame.share()});
        m_bytes += bytesOf(frame);
        while (m_bytes > limit() && m_entries.size() > 1) {
            m_bytes -= bytesOf(m_entries.back().frame);
            m_entries.pop_back();
        }
        return frame;
    }

    // The picture as get(path, fitWidth, fitHeight, false) would give it, handed to `use` a band of rows at a time
    // instead of whole, where nothing kept serves it and it decodes row by row. False, without calling `use`, where
    // it does not; also where `use` gives false (a damaged file: the caller then takes the whole picture).
    bool stream(const std::string& path, int fitWidth, int fitHeight,
                const std::function<bool(media::CPictureRows&)>& use)
    {
        if (!find(path, stampOf(path), fitWidth, fitHeight, false).empty())
            return false;
        media::PictureLoadOptions options;
        options.fitWidth = fitWidth;
        options.fitHeight = fitHeight;
        const DecodeSlot slot(m_decodes);
        std::unique_ptr<media::CPictureRows> rows;
        try {
            rows = media::openPictureRows(path, options);
        } catch (const media::CMediaError&) {
            return false; // the whole decode says why
        }
        if (!rows || !use(*rows))
            return false;
        ++m_decoded;
        ++m_streamed;
        m_pixels += static_cast<int64_t>(rows->width()) * rows->height();
        return true;
    }

    PictureDecodeCounts counts() const { return {m_decoded, m_fromCache, m_pixels, m_streamed}; }

private:
    struct Stamp
    {
        int64_t time = 0;
        uintmax_t size = 0;
    };
    static Stamp stampOf(const std::string& path)
    {
        std::error_code error;
        const auto modified = std::filesystem::last_write_time(path, error);
        const auto size = error ? 0 : std::filesystem::file_size(path, error);
        return {error ? 0 : static_cast<int64_t>(modified.time_since_epoch().count()), size};
    }

    // The decode kept for the file that serves the box, or none; `take` counts it as taken.
    media::CBgraFrame find(const std::string& path, const Stamp& stamp, int fitWidth, int fitHeight, bool take = true)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->path == path && it->stamp == stamp.time && it->size == stamp.size &&
                covers(*it, fitWidth, fitHeight)) {
                if (!take)
                    return it->frame.share();
                m_entries.splice(m_entries.begin(), m_entries, it);
                ++m_fromCache;
                return it->frame.share();
            }
        return {};
    }

    struct DecodeSlot
    {
        explicit DecodeSlot(std::counting_semaphore<2>& s) : semaphore(s) { semaphore.acquire(); }
        ~DecodeSlot() { semaphore.release(); }
        DecodeSlot(const DecodeSlot&) = delete;
        DecodeSlot& operator=(const DecodeSlot&) = delete;
        std::counting_semaphore<2>& semaphore;
    };

    struct Entry
    {
        std::string path;
        int64_t stamp;
        uintmax_t size;
        int fitWidth;
        int fitHeight;
        media::CBgraFrame frame;
    };

    static bool covers(const Entry& entry, int fitWidth, int fitHeight)
    {
        if (entry.fitWidth == 0 && entry.fitHeight == 0)
            return true;
        if (fitWidth == 0 && fitHeight == 0)
            return false;
        return entry.fitWidth >= fitWidth && entry.fitHeight >= fitHeight;
    }

    static size_t bytesOf(const media::CBgraFrame& frame)
    {
        return static_cast<size_t>(frame.stride()) * static_cast<size_t>(frame.height());
    }

    static size_t limit()
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        const size_t ram = pages > 0 && pageSize > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(pageSize) : 0;
        const size_t cap = size_t(512) << 20;
        return ram > 0 ? std::min(cap, ram / 16) : cap;
    }

    std::mutex m_mutex;
    std::list<Entry> m_entries; // most recent first
    size_t m_bytes = 0;
    std::counting_semaphore<2> m_decodes{2};
    std::atomic<int64_t> m_decoded{0}, m_fromCache{0}, m_pixels{0}, m_streamed{0};
};

// --- turning ----------------------------------------------------------------------------------------------------

// The number of quarter turns when `rotation` is within 0.001 rad of one (the writers print pi/2 as 1.5708).
std::optional<int> quarterTurns(double rotation)
{
    const double quarters = rotation / (std::numbers::pi / 2);
    const double nearest = std::round(quarters);
    if (std::fabs(rotation - nearest * std::numbers::pi / 2) > 0.001 || std::fabs(nearest) > 1e6)
        return std::nullopt;
    return static_cast<int>((static_cast<long long>(nearest) % 4 + 4) % 4);
}

int32_t fixed(double value)
{
    return static_cast<int32_t>(std::lround(value * 65536.0));
}

// Rotated clockwise by `angle` about the centre, bilinearly, in a box grown to hold all of it. The corners
// are transparent and the edges anti-aliased (the source is sampled against a transparent border).
media::CBgraFrame rotateFree(const media::CBgraFrame& src, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double w = src.width();
    const double h = src.height();
    const int outW = std::max(1, static_cast<int>(std::ceil(std::fabs(w * c) + std::fabs(h * s) - 1e-6)));
    const int outH = std::max(1, static_cast<int>(std::ceil(std::fabs(w * s) + std::fabs(h * c) - 1e-6)));
    media::CBgraFrame padded = media::CBgraFrame::allocate(src.width() + 2, src.height() + 2);
    padded.fill(0);
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(padded.row(y + 1) + 4, src.row(y), static_cast<size_t>(src.width()) * 4);
    media::CBgraFrame out = media::CBgraFrame::allocate(outW, outH);
    const kernels::ImageView view(padded);
    for (int j = 0; j < outH; ++j) {
        // Output point relative to the centre, turned back into the source (counter-clockwise).
        const double dx = 0.5 - outW / 2.0;
        const double dy = j + 0.5 - outH / 2.0;
        const double u = c * dx + s * dy + w / 2.0 + 1.0;
        const double v = -s * dx + c * dy + h / 2.0 + 1.0;
        kernels::sampleBilinear(out.row(j), view, fixed(u), fixed(v), fixed(c), fixed(-s), outW);
    }
    return out;
}

// Turned counter-clockwise by `rotation`: a positive angle is a turn to the left on the screen.
media::CBgraFrame turned(const media::CBgraFrame& picture, double rotation)
{
    if (const auto quarters = quarterTurns(-rotation))
        return *quarters == 0 ? picture.share()
                              : media::orientFrame(picture, media::orientationForQuarterTurns(*quarters));
    return rotateFree(picture, -rotation);
}

} // namespace

PictureDecodeCounts pictureDecodeCounts()
{
    return CDecodeCache::instance().counts();
}

std::optional<int> snappedQuarterTurns(double rotation)
{
    return quarterTurns(rotation);
}

media::CBgraFrame turnedPicture(const media::CBgraFrame& picture, double rotation)
{
    return turned(picture, rotation);
}

uint32_t parseHexColour(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#')
        return 0;
    uint32_t value = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

namespace {

// The reduction (1, 2, 4 or 8) at which a moving view may decode its picture: the smallest decode that still has a
// little more than the narrowest view shows of it on each axis.
int decodeReductionFor(double largestZoom, double pictureScale, bool reducible)
{
    const double narrowest = 1.0 - 2.0 * largestZoom / 1.1; // view width over frame width
    if (!reducible || narrowest <= 0 || !std::isfinite(pictureScale))
        return 1;
    // A third more than the screen shows (less leaves fine detail visibly softer and aliased); and no less than the
    // smallest canvas (2), which would enlarge it.
    const double needed = std::max(1.3 / narrowest, 2.0 / kReducedCanvasShare);
    int reduction = 1;
    while (reduction < 8 && pictureScale / (2 * reduction) >= needed)
        reduction *= 2;
    return reduction;
}

} // namespace

double canvasScaleFor(double largestZoom, double pictureScale, bool reducible)
{
    const double narrowest = 1.0 - 2.0 * largestZoom / 1.1; // view width over frame width
    const double wanted = narrowest > 0.5 ? 2.0 / narrowest : 4.0;
    double scale = std::min(wanted, 2.0 * pictureScale);
    // A picture decoded reduced is held at its decoded size (a hair under, so that the canvas's rounding to whole
    // pixels never asks the decoder for more): more canvas would only enlarge it.
    if (const int reduction = decodeReductionFor(largestZoom, pictureScale, reducible); reduction > 1)
        scale = std::min(scale, kReducedCanvasShare * pictureScale / reduction);
    return std::clamp(scale, 2.0, 4.0);
}

namespace {

double canvasScaleOf(const CanvasSpec& spec)
{
    double scale = std::clamp(spec.scale, 1.0, 4.0);
    scale = std::min(scale, static_cast<double>(kMaxCanvasSide) / std::max(spec.frameWidth, spec.frameHeight));
    return std::max(scale, 1.0);
}

} // namespace

CanvasGeometry canvasGeometry(const CanvasSpec& spec)
{
    const double scale = canvasScaleOf(spec);
    CanvasGeometry g;
    g.width = std::max(1, static_cast<int>(std::lround(spec.frameWidth * scale))) + 2 * kMargin;
    g.height = std::max(1, static_cast<int>(std::lround(spec.frameHeight * scale))) + 2 * kMargin;
    g.margin = kMargin;
    g.frameWidth = spec.frameWidth;
    g.frameHeight = spec.frameHeight;
    return g;
}

std::shared_ptr<const PictureCanvas> buildCanvas(const CanvasSpec& spec)
{
    auto canvas = std::make_shared<PictureCanvas>();
    canvas->frameWidth = spec.frameWidth;
    canvas->frameHeight = spec.frameHeight;
    const double scale = canvasScaleOf(spec);
    canvas->scale = scale;
    const int width = std::max(1, static_cast<int>(std::lround(spec.frameWidth * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(spec.frameHeight * scale)));
    canvas->margin = kMargin;
    canvas->fullWidth = width + 2 * kMargin;
    canvas->fullHeight = height + 2 * kMargin;
    // The part made: even origins, and even ends but at the canvas's edge, so that the part halves as the whole does.
    // Only the canvas of a moving view, which has no pyramid, is made in part.
    CanvasCrop crop{0, 0, canvas->fullWidth, canvas->fullHeight};
    if (!spec.crop.empty() && spec.scale > 1.0) {
        const auto edges = [](int from, int to, int size) {
            from = std::clamp(from, 0, size) & ~1;
            to = std::clamp(to, from, size);
            if (to < size)
                to = std::min(size, to + (to & 1));
            return std::pair{from, to};
        };
        std::tie(crop.x0, crop.x1) = edges(spec.crop.x0, spec.crop.x1, canvas->fullWidth);
        std::tie(crop.y0, crop.y1) = edges(spec.crop.y0, spec.crop.y1, canvas->fullHeight);
        if (crop.empty())
            crop = {0, 0, canvas->fullWidth, canvas->fullHeight};
    }
    canvas->originX = crop.x0;
    canvas->originY = crop.y0;

    // The canvas is taken before the picture decodes: the larger block first takes the idle block that fits it best,
    // and the decode, of a size the pictures before it had, usually finds theirs.
    media::CBgraFrame image = media::CBgraFrame::allocate(crop.x1 - crop.x0, crop.y1 - crop.y0);

    // The box the picture is decoded for.
    const auto quarters = quarterTurns(spec.rotation);
    int fitW = width;
    int fitH = height;
    if (!quarters)
        fitW = fitH = std::max(width, height);
    else if (*quarters % 2 == 1)
        std::swap(fitW, fitH);

    media::CBgraFrame column = media::CBgraFrame::allocate(1, height);
    kernels::fillTintedGradient(column, spec.rgb);

    // Contain-fit, centred, of a picture of pw x ph (none: 0 x 0).
    bool hasPicture = false;
    int fw = 0, fh = 0, fx = 0, fy = 0;
    double du = 1.0, dv = 1.0;
    enum class EDraw { Filter, Bilinear, Trilinear } draw = EDraw::Filter;
    double level = 0.0;
    const auto fitPicture = [&](int pw, int ph) {
        hasPicture = pw > 0 && ph > 0;
        if (!hasPicture) {
            fw = fh = fx = fy = 0;
            du = dv = 1.0;
            level = 0.0;
            draw = EDraw::Filter;
            canvas->pictureX = canvas->pictureY = canvas->pictureWidth = canvas->pictureHeight = 0;
            return;
        }
        const double fit = std::min(static_cast<double>(width) / pw, static_cast<double>(height) / ph);
        fw = std::clamp(static_cast<int>(std::lround(pw * fit)), 1, width);
        fh = std::clamp(static_cast<int>(std::lround(ph * fit)), 1, height);
        fx = (width - fw) / 2;
        fy = (height - fh) / 2;
        canvas->pictureX = fx;
        canvas->pictureY = fy;
        canvas->pictureWidth = fw;
        canvas->pictureHeight = fh;
        du = static_cast<double>(pw) / fw;
        dv = static_cast<double>(ph) / fh;
        level = std::max(0.0, std::log2(std::max(du, dv)));
        // The canvas of a moving view is only ever seen through the view filter: reduced with the same filter, it
        // holds no moire of its own for the motion to sweep. Enlarged (or kept) it is sampled bilinearly, and the
        // picture of a view that does not move is sampled trilinearly from the levels it reads.
        if (spec.scale > 1.0 && std::max(du, dv) > 1.0)
            draw = EDraw::Filter;
        else if (level == 0.0)
            draw = EDraw::Bilinear;
        else
            draw = EDraw::Trilinear;
    };
    std::vector<media::CBgraFrame> levels;

    // The background template (its rows clamped into the margin) with the picture over it, in bands of rows on the
    // pool: the renders that wait for this canvas would otherwise wait for one thread, and each band is drawn while
    // its rows are still in the cache. `source` holds the picture's rows the band reads, its row 0 being the
    // picture's row sourceRow (or a part of the picture that says where it lies).
    constexpr int kBand = 64;
    const int bands = (image.height() + kBand - 1) / kBand;
    const auto fixed16 = [](double value) { return static_cast<int32_t>(std::lround(value * 65536.0)); };
    // The picture's rows j0 .. j1 - 1 that lie in a band (none where j0 >= j1).
    const auto pictureRows = [&](int band) {
        const int first = crop.y0 + band * kBand;
        const int last = std::min(crop.y1, first + kBand);
        return std::pair{std::max(first - kMargin - fy, 0), std::min(last - kMargin - fy, fh)};
    };
    const auto drawBand = [&](int band, const kernels::ImageView& source, int sourceRow) {
        // Rows first .. last - 1 of the whole canvas.
        const int first = crop.y0 + band * kBand;
        const int last = std::min(crop.y1, first + kBand);
        for (int y = first; y < last; ++y) {
            const uint32_t pixel = column.pixel(0, std::clamp(y - kMargin, 0, height - 1));
            auto* row = reinterpret_cast<uint32_t*>(image.row(y - crop.y0));
            std::fill(row, row + image.width(), pixel);
        }
        if (!hasPicture)
            return;
        // The picture's rows j0 .. j1 - 1 and columns i0 .. i1 - 1 that lie in the band.
        const auto [j0, j1] = pictureRows(band);
        const int i0 = std::max(crop.x0 - kMargin - fx, 0);
        const int i1 = std::min(crop.x1 - kMargin - fx, fw);
        if (j0 >= j1 || i0 >= i1)
            return;
        // The drawn rows start at column i0 (bilinear) or 0 (the others draw whole rows).
        int drawnFrom = 0;
        media::CBgraFrame drawn = media::CBgraFrame::allocate(fw, j1 - j0);
        switch (draw) {
        case EDraw::Filter:
            kernels::resampleViewRows(drawn.data(), drawn.stride(), fw, fh, source, 0.5 * du, 0.5 * dv, du, dv, j0, j1);
            break;
        case EDraw::Bilinear: {
            // Column i samples at u + i du as sampleBilinear steps there: the first drawn column starts further on.
            std::vector<int32_t> rowV(static_cast<size_t>(j1 - j0));
            for (int j = j0; j < j1; ++j)
                rowV[static_cast<size_t>(j - j0)] = fixed16((j + 0.5) * dv) - (sourceRow << 16);
            const int32_t step = fixed16(du);
            const int32_t start = static_cast<int32_t>(static_cast<uint32_t>(fixed16(0.5 * du)) +
                                                       static_cast<uint32_t>(i0) * static_cast<uint32_t>(step));
            kernels::sampleBilinearRows(drawn.data(), drawn.stride(), source, start, step, i1 - i0, rowV.data(),
                                        j1 - j0);
            drawnFrom = i0;
            break;
        }
        case EDraw::Trilinear:
            for (int j = j0; j < j1; ++j)
                kernels::sampleTrilinear(drawn.row(j - j0), levels, level, 0.5 * du, (j + 0.5) * dv, du, 0.0, fw);
            break;
        }
        for (int j = j0; j < j1; ++j)
            kernels::over(image.row(kMargin + fy + j - crop.y0) + (kMargin + fx + i0 - crop.x0) * 4,
                          drawn.row(j - j0) + (i0 - drawnFrom) * 4, i1 - i0, 255);
    };

    // An export's moving view of a photo as it is stored draws its canvas while the photo decodes, from a window of
    // its rows: the whole decoded photo (48 MB at 12 MP) would be held only to be drawn once, beside this canvas and
    // the one the frames still draw from.
    const bool streamed =
        !spec.path.empty() && !spec.keepDecoded && spec.scale > 1.0 && quarters && *quarters == 0 &&
        CDecodeCache::instance().stream(spec.path, fitW, fitH, [&](media::CPictureRows& rows) {
            const int pw = rows.width();
            const int ph = rows.height();
            fitPicture(pw, ph);
            if (!hasPicture || draw == EDraw::Trilinear)
                return false;
            // The picture's rows a band reads, [lo, hi): a tap lies at most 1.5 steps and 4 pixels from its centre
            // (cropForViews), with room to spare; lo even, and hi even or the picture's end, as a part of it must be.
            const double reach = 3.0 * std::max(dv, 1.0) + 12.0;
            const auto readRows = [&](int band) {
                const auto [j0, j1] = pictureRows(band);
                if (j0 >= j1)
                    return std::pair{0, 0};
                const int lo = static_cast<int>(std::clamp(std::floor((j0 + 0.5) * dv - reach), 0.0, double(ph))) & ~1;
                int hi = static_cast<int>(std::clamp(std::ceil((j1 - 0.5) * dv + reach) + 1.0, double(lo), double(ph)));
                if (hi < ph)
                    hi = std::min(ph, hi + (hi & 1));
                return std::pair{lo, hi};
            };
            int windowRows = std::min(ph, kStreamedRows);
            for (int band = 0; band < bands; ++band) {
                const auto [lo, hi] = readRows(band);
                windowRows = std::max(windowRows, hi - lo);
            }
            media::CBgraFrame window = media::CBgraFrame::allocate(pw, windowRows);
            // The window holds the picture's rows held .. rows.nextRow() - 1.
            int held = 0;
            const auto hold = [&](int from, int to) {
                if (from >= rows.nextRow()) {
                    // Rows no band reads: read past them.
                    while (rows.nextRow() < from)
                        if (!rows.read(window.data(), window.stride(), std::min(from - rows.nextRow(), windowRows)))
                            return false;
                    held = from;
                } else if (from > held) {
                    std::memmove(window.data(), window.row(from - held),
                                 static_cast<size_t>(rows.nextRow() - from) * window.stride());
                    held = from;
                }
                return to <= rows.nextRow() ||
                       rows.read(window.row(rows.nextRow() - held), window.stride(), to - rows.nextRow());
            };
            for (int band = 0; band < bands;) {
                // The bands whose rows fit in the window together.
                int end = band, lo = ph, hi = 0;
                for (; end < bands; ++end) {
                    const auto [l, h] = readRows(end);
                    if (l >= h)
                        continue;
                    if (std::max(hi, h) - std::min(lo, l) > windowRows && end > band)
                        break;
                    lo = std::min(lo, l);
                    hi = std::max(hi, h);
                }
                if (lo < hi && !hold(lo, hi))
                    return false;
                kernels::ImageView part(window.data(), pw, rows.nextRow() - held, window.stride());
                part.y0 = held;
                part.wholeWidth = pw;
                part.wholeHeight = ph;
                const int from = band;
                CRenderPool::shared().parallelFor(static_cast<size_t>(end - from),
                                                  [&](size_t i) { drawBand(from + static_cast<int>(i), part, held); });
                band = end;
            }
            // The rest of the file, as the whole picture's decode reads it: a damaged end sends it that way.
            while (rows.nextRow() < ph)
                if (!rows.read(window.data(), window.stride(), std::min(ph - rows.nextRow(), windowRows)))
                    return false;
            return rows.finish();
        });

    // Otherwise the picture, decoded for the box it will fill, turned.
    media::CBgraFrame picture;
    if (!streamed) {
        if (!spec.path.empty()) {
            try {
                picture = turned(CDecodeCache::instance().get(spec.path, fitW, fitH, spec.keepDecoded), spec.rotation);
            } catch (const media::CMediaError& error) {
                media::mediaLog(media::LOG_ERROR, "picture \"%s\" shows as its background: %s", spec.path.c_str(),
                                error.what());
            }
        } else {
            media::mediaLog(media::LOG_ERROR, "a picture without a file shows as its background");
        }
        fitPicture(picture.width(), picture.height());
        if (draw == EDraw::Trilinear && hasPicture) {
            const double whole = std::floor(level);
            levels = kernels::buildPyramid(picture, static_cast<int>(whole) + (level > whole ? 2 : 1));
        }
        const kernels::ImageView source = picture.empty() ? kernels::ImageView() : kernels::ImageView(picture);
        CRenderPool::shared().parallelFor(static_cast<size_t>(bands),
                                          [&](size_t band) { drawBand(static_cast<int>(band), source, 0); });
    }

    if (hasPicture) {
        // Edge shadows: a ten-step ramp of black, its dark end against the picture.
        if (spec.shadow) {
            const int band = std::max(
                1, static_cast<int>(std::lround(std::max(1L, std::lround(10.0 * spec.frameWidth / 720.0)) * scale)));
            const auto alphaAt = [&](int distance) { return 162 - 18 * std::min(9, distance * 10 / band); };
            const auto shade = [&](int x, int y, int alpha) {
                if (x < 0 || y < 0 || x >= width || y >= height || kMargin + x < crop.x0 || kMargin + x >= crop.x1 ||
                    kMargin + y < crop.y0 || kMargin + y >= crop.y1)
                    return;
                uint8_t* p = image.row(kMargin + y - crop.y0) + (kMargin + x - crop.x0) * 4;
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>((p[c] * (255 - alpha) + 127) / 255);
            };
            if (fw < width) {
                for (int d = 0; d < band; ++d)
                    for (int y = fy; y < fy + fh; ++y) {
                        shade(fx - 1 - d, y, alphaAt(d));
                        shade(fx + fw + d, y, alphaAt(d));
                    }
            } else {
                for (int d = 0; d < band; ++d)
                    for (int x = fx; x < fx + fw; ++x) {
                        shade(x, fy - 1 - d, alphaAt(d));
                        shade(x, fy + fh + d, alphaAt(d));
                    }
            }
        }
    }
    // Only views that do not move sample the pyramid (see renderView).
    if (scale <= 1.0)
        canvas->pyramid = kernels::buildPyramid(image);
    canvas->image = std::move(image);
    return canvas;
}

kernels::ImageView PictureCanvas::view() const
{
    kernels::ImageView v(image);
    if (image.width() != fullWidth || image.height() != fullHeight) {
        v.x0 = originX;
        v.y0 = originY;
        v.wholeWidth = fullWidth;
        v.wholeHeight = fullHeight;
    }
    return v;
}

View kenBurnsView(double x, double y, double z, int width, int height)
{
    View view;
    view.width = width - 2.0 * z * width / 1.1;
    view.height = view.width * height / width;
    const double cx = width / 2.0 - x * width / 2.0;
    const double cy = height / 2.0 + y * height;
    view.left = cx - view.width / 2.0;
    view.top = cy - view.height / 2.0;
    return view;
}

namespace {

// Where a view samples the canvas: the centre of output pixel (0, 0) and the step between output pixels, in canvas
// pixels (the canvas size was rounded, so each axis has its own scale).
struct ViewSampling
{
    double sx, sy, du, dv, left, top;
};

ViewSampling viewSampling(int canvasWidth, int canvasHeight, int margin, int frameWidth, int frameHeight,
                          const View& view, int w, int h)
{
    ViewSampling s{};
    s.sx = static_cast<double>(canvasWidth - 2 * margin) / std::max(1, frameWidth);
    s.sy = static_cast<double>(canvasHeight - 2 * margin) / std::max(1, frameHeight);
    s.du = s.sx * view.width / w;
    s.dv = s.sy * view.height / h;
    s.left = margin + s.sx * (view.left + 0.5 * view.width / w);
    s.top = margin + s.sy * (view.top + 0.5 * view.height / h);
    return s;
}

ViewSampling viewSampling(const PictureCanvas& canvas, const View& view, int w, int h)
{
    return viewSampling(canvas.fullWidth, canvas.fullHeight, canvas.margin, canvas.frameWidth, canvas.frameHeight, view,
                        w, h);
}

ViewSampling viewSampling(const KeptViewPass& kept, const View& view, int w, int h)
{
    return viewSampling(kept.canvasWidth, kept.canvasHeight, kept.margin, kept.frameWidth, kept.frameHeight, view, w,
                        h);
}

ViewSampling viewSampling(const KeptDownPass& kept, const View& view, int w, int h)
{
    return viewSampling(kept.canvasWidth, kept.canvasHeight, kept.margin, kept.frameWidth, kept.frameHeight, view, w,
                        h);
}

ViewSampling viewSampling(const CanvasGeometry& g, const View& view, int w, int h)
{
    return viewSampling(g.width, g.height, g.margin, g.frameWidth, g.frameHeight, view, w, h);
}

} // namespace

std::shared_ptr<const KeptViewPass> keepViewPass(const PictureCanvas& canvas, const View& view, int width, int height)
{
    auto kept = std::make_shared<KeptViewPass>();
    kept->width = width;
    kept->height = height;
    kept->canvasWidth = canvas.fullWidth;
    kept->canvasHeight = canvas.fullHeight;
    kept->margin = canvas.margin;
    kept->frameWidth = canvas.frameWidth;
    kept->frameHeight = canvas.frameHeight;
    if (width <= 0 || height <= 0 || canvas.image.empty())
        return kept;
    const ViewSampling s = viewSampling(canvas, view, width, height);
    constexpr int kBand = 64;
    CRenderPool& pool = CRenderPool::shared();
    const kernels::ImageView source = canvas.view();
    kept->rows.prepare(source, width, s.left, s.du);
    pool.parallelFor(static_cast<size_t>((source.height + kBand - 1) / kBand), [&](size_t band) {
        const int first = static_cast<int>(band) * kBand;
        kept->rows.filter(source, first, std::min(source.height, first + kBand));
    });
    return kept;
}

bool keptPassServes(const KeptViewPass& kept, const View& view, int width, int height)
{
    // Rows kept at full size serve only views that do not filter from the halved canvas.
    const ViewSampling s = viewSampling(kept, view, std::max(1, width), std::max(1, height));
    return width == kept.width && height == kept.height && kept.rows.width() > 0 &&
           !kernels::resampleHalves(s.du, s.dv);
}

std::shared_ptr<const KeptDownPass> keepDownPass(const PictureCanvas& canvas, const View& view, int width, int height)
{
    auto kept = std::make_shared<KeptDownPass>();
    kept->width = width;
    kept->height = height;
    kept->canvasWidth = canvas.fullWidth;
    kept->canvasHeight = canvas.fullHeight;
    kept->margin = canvas.margin;
    kept->frameWidth = canvas.frameWidth;
    kept->frameHeight = canvas.frameHeight;
    if (width <= 0 || height <= 0 || canvas.image.empty())
        return kept;
    const ViewSampling s = viewSampling(canvas, view, width, height);
    constexpr int kBand = 64;
    const kernels::ImageView source = canvas.view();
    kept->rows.prepare(source, height, s.top, s.dv);
    CRenderPool::shared().parallelFor(static_cast<size_t>((height + kBand - 1) / kBand), [&](size_t band) {
        const int first = static_cast<int>(band) * kBand;
        kept->rows.filter(source, first, std::min(height, first + kBand));
    });
    return kept;
}

bool keptPassServes(const KeptDownPass& kept, const View& view, int width, int height)
{
    // Rows kept at full size serve only views that do not filter from the halved canvas, and only at their own top
    // edge and height.
    const ViewSampling s = viewSampling(kept, view, std::max(1, width), std::max(1, height));
    return width == kept.width && height == kept.height && kept.rows.columns() > 0 && s.top == kept.rows.v() &&
           s.dv == kept.rows.dv() && !kernels::resampleHalves(s.du, s.dv);
}

bool renderView(const ViewRows& dst, const KeptDownPass& kept, const View& view)
{
    if (!keptPassServes(kept, view, dst.width, dst.height))
        return false;
    const ViewSampling s = viewSampling(kept, view, dst.width, dst.height);
    kernels::resampleViewRows(dst.data, dst.stride, dst.width, kept.rows, s.left, s.du, dst.begin, dst.end);
    return true;
}

ViewRows ViewRows::of(media::CBgraFrame& frame)
{
    return {frame.data(), frame.stride(), frame.width(), frame.height(), 0, frame.height()};
}

bool renderView(media::CBgraFrame& dst, const KeptViewPass& kept, const View& view)
{
    return renderView(ViewRows::of(dst), kept, view);
}

bool renderView(const ViewRows& dst, const KeptViewPass& kept, const View& view)
{
    if (!keptPassServes(kept, view, dst.width, dst.height))
        return false;
    const ViewSampling s = viewSampling(kept, view, dst.width, dst.height);
    kernels::resampleViewRows(dst.data, dst.stride, dst.height, kept.rows, s.top, s.dv, dst.begin, dst.end);
    return true;
}

void renderView(media::CBgraFrame& dst, const PictureCanvas& canvas, const View& view, bool moving)
{
    renderView(ViewRows::of(dst), canvas, view, moving);
}

void renderView(const ViewRows& dst, const PictureCanvas& canvas, const View& view, bool moving)
{
    const int w = dst.width;
    const int h = dst.height;
    const ViewSampling sampling = viewSampling(canvas, view, w, h);
    const double sy = sampling.sy;
    const double du = sampling.du;
    const double dv = sampling.dv;
    const double left = sampling.left;
    if (!moving && !canvas.pyramid.empty()) {
        // A view that does not move is drawn once; on a canvas of its own size it is an exact copy.
        const double level = std::max(0.0, std::log2(std::max(std::fabs(du), std::fabs(dv))));
        for (int j = dst.begin; j < dst.end; ++j) {
            const double v = canvas.margin + sy * (view.top + (j + 0.5) * view.height / h);
            kernels::sampleTrilinear(dst.data + static_cast<ptrdiff_t>(j - dst.begin) * dst.stride, canvas.pyramid,
                                     level, left, v, du, 0.0, w);
        }
        return;
    }
    // A moving view is filtered with a footprint that follows its scale continuously, from one canvas built with
    // two canvas pixels per output pixel: point samples (or a pyramid level chosen per frame) would let fine
    // texture beat against the output grid, so its sharpness would pulse and pop while the view moves.
    kernels::resampleViewRows(dst.data, dst.stride, w, h, canvas.view(), left, sampling.top, du, dv, dst.begin,
                              dst.end);
}

std::shared_ptr<const HalvedCanvas> halveCanvas(const PictureCanvas& canvas)
{
    auto halved = std::make_shared<HalvedCanvas>();
    halved->geometry = {canvas.fullWidth, canvas.fullHeight, canvas.margin, canvas.frameWidth, canvas.frameHeight};
    const kernels::ImageView source = canvas.view();
    halved->canvasShape = source;
    halved->canvasShape.data = nullptr;
    if (canvas.image.empty())
        return halved;
    halved->image = media::CBgraFrame::allocate((source.width + 1) / 2, (source.height + 1) / 2);
    media::CBgraFrame& image = halved->image;
    constexpr int kBand = 64;
    CRenderPool::shared().parallelFor(static_cast<size_t>((image.height() + kBand - 1) / kBand), [&](size_t band) {
        const int first = static_cast<int>(band) * kBand;
        kernels::halveImage(source, image.data(), image.stride(), first, first + kBand);
    });
    return halved;
}

bool viewHalves(const CanvasGeometry& geometry, const View& view, int width, int height)
{
    const ViewSampling s = viewSampling(geometry, view, std::max(1, width), std::max(1, height));
    return kernels::resampleHalves(s.du, s.dv);
}

bool renderView(media::CBgraFrame& dst, const HalvedCanvas& halved, const View& view)
{
    return renderView(ViewRows::of(dst), halved, view);
}

bool renderView(const ViewRows& dst, const HalvedCanvas& halved, const View& view)
{
    const int w = dst.width;
    const int h = dst.height;
    if (halved.image.empty() || !viewHalves(halved.geometry, view, w, h))
        return false;
    const ViewSampling s = viewSampling(halved.geometry, view, w, h);
    // The canvas only by its size: a halving view reads nothing else of it.
    const kernels::ImageView& shape = halved.canvasShape;
    kernels::ImageView image(halved.image);
    if (shape.wholeWidth > 0) {
        image.x0 = shape.x0 / 2;
        image.y0 = shape.y0 / 2;
        image.wholeWidth = (shape.fullWidth() + 1) / 2;
        image.wholeHeight = (shape.fullHeight() + 1) / 2;
    }
    kernels::resampleViewRows(dst.data, dst.stride, w, h, shape, s.left, s.top, s.du, s.dv, dst.begin, dst.end, &image);
    return true;
}

CanvasCrop cropForViews(const CanvasGeometry& geometry, const View& first, const View& last, int width, int height)
{
    width = std::max(1, width);
    height = std::max(1, height);
    const ViewSampling a = viewSampling(geometry, first, width, height);
    const ViewSampling b = viewSampling(geometry, last, width, height);
    // A tap lies at most 1.5 steps and 4 pixels from its centre, halved or not; twice that and more is room to spare.
    const auto span = [](double startA, double stepA, double startB, double stepB, int count, int size) {
        const double reach = 3.0 * std::max({std::fabs(stepA), std::fabs(stepB), 1.0}) + 12.0;
        const double low = std::min({startA, startA + (count - 1) * stepA, startB, startB + (count - 1) * stepB});
        const double high = std::max({startA, startA + (count - 1) * stepA, startB, startB + (count - 1) * stepB});
        if (!std::isfinite(low - reach) || !std::isfinite(high + reach))
            return std::pair{0, size};
        const double top = static_cast<double>(size);
        return std::pair{static_cast<int>(std::clamp(std::floor(low - reach), 0.0, top)),
                         static_cast<int>(std::clamp(std::ceil(high + reach) + 1.0, 0.0, top))};
    };
    CanvasCrop crop;
    std::tie(crop.x0, crop.x1) = span(a.left, a.du, b.left, b.du, width, geometry.width);
    std::tie(crop.y0, crop.y1) = span(a.top, a.dv, b.top, b.dv, height, geometry.height);
    return crop;
}

} // namespace kestrel::render
