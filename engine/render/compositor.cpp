// The timeline and the compositor of the layer stack.
#include "engine/media/kernels.h"
#include "engine/media/media_log.h"
#include "engine/render/documents.h"
#include "engine/render/effects.h"
#include "engine/render/effects/picture_canvas.h"
#include "engine/render/render_error.h"
#include "engine/render/render_pool.h"
#include "engine/render/renderer.h"
#include "engine/render/video_source.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace kestrel::render {

namespace kernels = media::kernels;

namespace {

// Nested track lists deeper than this render black: each level keeps a frame of its own per render.
constexpr int kMaxNesting = 16;

// A rectangle in output pixels. trackRect clamps its edges to the output, so the row copies and
// blends further down can index by it without checks of their own; w or h of 0 means there is
// nothing to draw.
struct PixelRect
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

// Seconds to the nearest frame of the output grid.
int64_t toFrame(double seconds, double fps)
{
    // Clamping first keeps huge or infinite values inside what llround can return as int64_t.
    // Halves round away from zero: 1.5 s at 25 fps is 37.5 and becomes frame 38.
    const double frames = std::clamp(seconds * fps, -1e15, 1e15);
    return std::llround(frames);
}

// Rounds the edges, not the size, so rectangles that meet at the same fraction meet at the same
// pixel. With x 0.25 and width 0.5 on 101 pixels the edges are 25 and 76, giving w = 51, and a
// neighbour starting at 0.75 also begins at 76. A width or height of 0 or less reaches to the
// right or bottom border.
PixelRect trackRect(const TrackRect& rect, int width, int height)
{
    const auto edge = [](double fraction, int size) {
        return static_cast<int>(
            std::clamp(std::lround(std::clamp(fraction, -1e6, 1e6) * size), 0L, static_cast<long>(size)));
    };
    const int x0 = edge(rect.x, width);
    const int y0 = edge(rect.y, height);
    const int x1 = rect.width > 0 ? edge(rect.x + rect.width, width) : width;
    const int y1 = rect.height > 0 ? edge(rect.y + rect.height, height) : height;
    return {x0, y0, x1 - x0, y1 - y0};
}

// Tallies read by renderCounters. There is one set for the whole process, so the numbers add up
// over all renderers and nested compositions; atomics let concurrent renders bump them without a
// lock.
struct Counters
{
    std::atomic<int64_t> staticRendered{0}, staticReused{0}, opaqueBottoms{0}, clearedBottoms{0}, preparedAhead{0},
        bandedBlends{0};
};
Counters g_counters;

// The two pixel routines a composition blends with, chosen once by CRenderer and copied into every
// nested composition, so one render never mixes the reference and the regular versions.
struct Kernels
{
    void (*over)(uint8_t*, const uint8_t*, int, int);
    void (*lerp)(uint8_t*, const uint8_t*, const uint8_t*, int, int);
};

} // namespace

// An item made ready to draw. For a source, apply looks at `nested` first, then `instance`; with
// neither it paints opaque black, which is how everything that could not be prepared shows. Loops
// use `child` and themes use `movies` instead, and both recurse until they reach an item that
// draws.
struct PreparedItem
{
    EItemKind kind = EItemKind::Filter;
    ERole role = ERole::None;
    std::shared_ptr<IEffectInstance> instance;
    bool opaque = false;
    bool isStatic = false;
    bool fadeIn = false;
    // Read only when this item is the child of a loop. It comes from the item's own duration, not
    // from the span of the track around it.
    int64_t frames = 0; // the item's own length on the grid (what a loop repeats)
    std::unique_ptr<PreparedItem> child;
    std::unique_ptr<CComposition> nested;
    int64_t nestedOffset = 0; // a nested description's frame at the item's start
    // theme: its movies, each played for its own length, in turn
    std::vector<std::unique_ptr<PreparedItem>> movies;
    // Runs parallel to `movies`; each entry is above 0 and themeFrames is their sum, which the
    // search in apply depends on to find a movie for every frame.
    std::vector<int64_t> movieFrames;
    int64_t themeFrames = 0;

    // Guards staticFrame, which is filled on first use during a render and emptied by releaseItem.
    std::mutex staticMutex;
    media::CBgraFrame staticFrame;
    // Set when a prepare-ahead job has been posted, so that repeated calls post it once;
    // releaseItem clears it and the item can be prepared again.
    std::atomic<bool> preparedAhead{false};
};

// A track on the frame grid, covering the half-open range from start up to but not including end,
// so a track ending at frame 50 and one starting there never overlap.
struct PreparedTrack
{
    int64_t start = 0;
    int64_t end = 0;
    PixelRect rect;
    std::unique_ptr<PreparedItem> item;
};

// One picture on the stack while a frame is composed. `frame` has the size of `rect`, not of the
// output, unless the two coincide, and it may share its pixels with an item's static cache, so it
// must go through writable before being changed.
struct Layer
{
    media::CBgraFrame frame;
    PixelRect rect;
    bool opaque = false; // opaque over the whole output
    // Tells a transition that finds only one layer whether that layer is leaving or arriving.
    int64_t trackStart = 0;
    // A source not drawn yet (no frame): the transition that comes next may draw it band by band straight into its
    // blend; anything else draws it first (materialize).
    const PreparedItem* deferred = nullptr;
    ItemTime time;
};

// One track list prepared for a fixed size and rate. The constructor does all preparation; compose
// then walks the active tracks as a small stack machine in which sources push layers and
// transitions, merges and alpha fades work on the top ones. Nested lists are compositions of their
// own, with the same pool, kernels and document source.
class CComposition
{
public:
    // `chain`: the ids of the registered descriptions this one is nested in (and its own), to stop cycles.
    CComposition(const TrackList& list, int width, int height, double fps, media::CFramePool& pool,
                 const Kernels& kernels, int depth, const InfileRegistry* infiles, std::vector<std::string> chain,
                 CDocumentSource* documents, bool keepDecodedPictures);

    int64_t frameCount() const { return m_frameCount; }
    media::CBgraFrame compose(int64_t n) const;
    void releaseOutside(int64_t first, int64_t last);
    int residentTracks() const;
    void prepareAhead(int64_t first, int64_t last);

private:
    std::unique_ptr<PreparedItem> prepareItem(const Item& item, const PixelRect& rect, int64_t frames);
    // Sets `prepared.nested` to the registered description `id`, or leaves it black (logged).
    void prepareInfile(PreparedItem& prepared, const std::string& id, const PixelRect& rect);
    void prepareTheme(PreparedItem& prepared, const Item& item, const PixelRect& rect);
    // `deferrable`: the track applied next is a transition that blends in place, which may draw this source itself.
    void apply(const PreparedItem& item, const PreparedTrack& track, int64_t k, int64_t span,
               std::vector<Layer>& layers, double& fade, bool deferrable = false) const;
    void materialize(Layer& layer) const;
    media::CBgraFrame fullFrame(const Layer& layer) const;
    media::CBgraFrame writable(const media::CBgraFrame& frame) const;
    void scale(media::CBgraFrame& frame, int weight) const;

    const int m_width;
    const int m_height;
    const double m_fps;
    media::CFramePool& m_pool;
    const Kernels m_kernels;
    const int m_depth;
    const InfileRegistry* m_infiles;
    // Grows only when a registered description is entered; plain nested track lists have no id and
    // pass it on unchanged.
    const std::vector<std::string> m_chain;
    CDocumentSource* const m_documents;
    const bool m_keepDecodedPictures;
    std::vector<PreparedTrack> m_tracks; // by (index, document order)
    int64_t m_frameCount = 0;
};

CComposition::CComposition(const TrackList& list, int width, int height, double fps, media::CFramePool& pool,
                           const Kernels& kernels, int depth, const InfileRegistry* infiles,
                           std::vector<std::string> chain, CDocumentSource* documents, bool keepDecodedPictures)
    : m_width(width), m_height(height), m_fps(fps), m_pool(pool), m_kernels(kernels), m_depth(depth),
      m_infiles(infiles), m_chain(std::move(chain)), m_documents(documents), m_keepDecodedPictures(keepDecodedPictures)
{
    std::vector<const Track*> order;
    for (const Track& track : list.tracks)
        order.push_back(&track);
    // The order is the stacking order, bottom first. Stability matters: tracks with the same index
    // must keep document order, since a transition or merge takes the layers pushed just before
    // it.
    std::stable_sort(order.begin(), order.end(), [](const Track* a, const Track* b) { return a->index < b->index; });
    int64_t lastEnd = 0;
    for (const Track* track : order) {
        const int64_t start = toFrame(track->start, fps);
        // The end is rounded from start plus duration rather than adding a rounded length. At 25
        // fps a track from 0.5 s lasting 0.5 s runs from frame 13 to 25, which is 12 frames,
        // although 0.5 s alone rounds to 13.
        const int64_t end = toFrame(track->start + track->duration, fps);
        // Taken before the skip below, so a disabled track or one without an item still counts
        // towards the length of the show.
        lastEnd = std::max(lastEnd, end);
        if (!track->enabled || !track->item || end <= start)
            continue;
        PreparedTrack prepared;
        prepared.start = start;
        prepared.end = end;
        prepared.rect = trackRect(track->rect, width, height);
        prepared.item = prepareItem(*track->item, prepared.rect, end - start);
        m_tracks.push_back(std::move(prepared));
    }
    m_frameCount = list.duration > 0 ? toFrame(list.duration, fps) : lastEnd;
    m_frameCount = std::max<int64_t>(m_frameCount, 0);
}

// Builds the item for a track area of `rect` that is `frames` long, recursing into loop children.
// An empty rectangle leaves it without an instance, which is harmless because apply pushes no
// layer for such a track.
std::unique_ptr<PreparedItem> CComposition::prepareItem(const Item& item, const PixelRect& rect, int64_t frames)
{
    auto prepared = std::make_unique<PreparedItem>();
    prepared->kind = item.kind;
    prepared->frames = toFrame(item.duration, m_fps);
    switch (item.kind) {
    case EItemKind::Filter:
    case EItemKind::Effect:
    case EItemKind::Picture: {
        if (!item.effect)
            throw CRenderError(RENDER_ERR_RENDER, "the effect of \"" + item.src + "\" was not resolved");
        const CParams& params = item.effectiveParams;
        // The role depends on the parameters as well as the effect, and it decides the size to
        // prepare for, or whether an instance is needed at all.
        prepared->role = item.effect->role(params);
        prepared->fadeIn = params.flag("fadein", false);
        PrepareContext context;
        context.fps = m_fps;
        context.duration = static_cast<double>(frames) / m_fps;
        context.pool = &m_pool;
        context.documents = m_documents;
        context.keepDecodedPictures = m_keepDecodedPictures;
        if (prepared->role == ERole::Source || prepared->role == ERole::Overlay) {
            if (rect.empty())
                break;
            context.width = rect.w;
            context.height = rect.h;
        } else if (prepared->role == ERole::Transition) {
            // Transitions blend whole output frames, so they are prepared at output size whatever
            // rectangle their track has.
            context.width = m_width;
            context.height = m_height;
        } else {
            // Fades, alpha fades and merges are carried out by apply itself and need no instance.
            break;
        }
        prepared->instance = item.effect->prepare(params, context);
        prepared->isStatic = prepared->instance->isStatic();
        prepared->opaque = prepared->role == ERole::Source && prepared->instance->isOpaque();
        break;
    }
    case EItemKind::Loop:
        if (item.child) {
            const int64_t inner = toFrame(item.child->duration, m_fps);
            // A child without a length of its own is prepared for the whole span, matching apply,
            // which then plays it through once instead of repeating it.
            prepared->child = prepareItem(*item.child, rect, inner > 0 ? inner : frames);
            prepared->role = prepared->child->role;
        }
        break;
    case EItemKind::TrackList:
        prepared->role = ERole::Source;
        // Holds for a nested list and for the black fallback alike, since compose returns frames
        // with full alpha.
        prepared->opaque = true;
        if (rect.empty() || !item.list)
            break;
        if (m_depth >= kMaxNesting)
            media::mediaLog(media::LOG_WARNING, "track lists nested deeper than %d levels render black", kMaxNesting);
        else
            prepared->nested =
                std::make_unique<CComposition>(*item.list, rect.w, rect.h, m_fps, m_pool, m_kernels, m_depth + 1,
                                               m_infiles, m_chain, m_documents, m_keepDecodedPictures);
        break;
    case EItemKind::Video:
        prepared->role = ERole::Source;
        if (rect.empty())
            break;
        if (!item.infileId.empty()) {
            prepareInfile(*prepared, item.infileId, rect);
            // Added to the local frame in apply, so a start time of 2 s at 25 fps makes the item's
            // first frame show frame 50 of the nested description.
            prepared->nestedOffset = toFrame(item.startTime, m_fps);
        } else if (!item.src.empty()) {
            prepared->instance = prepareVideoClip(item, rect.w, rect.h, m_fps);
        } else {
            media::mediaLog(media::LOG_WARNING, "a video item names neither a file nor a description; it shows black");
        }
        // Black stands in for what cannot be shown; a clip has transparent bars.
        prepared->opaque = !prepared->instance;
        break;
    case EItemKind::Theme:
        prepared->role = ERole::Source;
        if (!rect.empty())
            prepareTheme(*prepared, item, rect);
        prepared->opaque = prepared->movies.empty();
        break;
    case EItemKind::Audio:
        break;
    }
    return prepared;
}

// Each early return leaves `nested` null, and apply turns that into black, so a bad reference
// costs one item and not the render.
void CComposition::prepareInfile(PreparedItem& prepared, const std::string& id, const PixelRect& rect)
{
    // The chain holds the ids from the outermost description inwards. If A shows B and B shows A
    // again, the chain is A, B when the second A is looked up, and it stops there instead of
    // recursing without end.
    if (std::find(m_chain.begin(), m_chain.end(), id) != m_chain.end()) {
        media::mediaLog(media::LOG_WARNING, "the nested description \"%s\" contains itself; the repeat shows black",
                        id.c_str());
        return;
    }
    // The default iterator is only a placeholder for a missing registry; the test below checks
    // m_infiles first, so it is never compared.
    const auto found = m_infiles ? m_infiles->find(id) : InfileRegistry::const_iterator{};
    if (!m_infiles || found == m_infiles->end() || !found->second) {
        media::mediaLog(media::LOG_WARNING, "the nested description \"%s\" is not registered; it shows black",
                        id.c_str());
        return;
    }
    if (m_depth >= kMaxNesting) {
        media::mediaLog(media::LOG_WARNING, "the nested description \"%s\" lies deeper than %d levels; it shows black",
                        id.c_str(), kMaxNesting);
        return;
    }
    if (!found->second->video)
        return; // an empty show: black
    std::vector<std::string> chain = m_chain;
    chain.push_back(id);
    prepared.nested =
        std::make_unique<CComposition>(*found->second->video, rect.w, rect.h, m_fps, m_pool, m_kernels, m_depth + 1,
                                       m_infiles, std::move(chain), m_documents, m_keepDecodedPictures);
}

// Collects the movies that have a length and plays them back to back; apply finds the current one
// by subtracting lengths.
void CComposition::prepareTheme(PreparedItem& prepared, const Item& item, const PixelRect& rect)
{
    for (const Movie& movie : item.movies) {
        auto part = std::make_unique<PreparedItem>();
        part->kind = EItemKind::Video;
        part->role = ERole::Source;
        int64_t frames = 0;
        if (!movie.infileId.empty()) {
            prepareInfile(*part, movie.infileId, rect);
            frames = part->nested ? part->nested->frameCount() : 0;
        } else if (!movie.src.empty()) {
            frames = toFrame(videoFileLength(movie.src), m_fps);
            part->instance = prepareMovieClip(movie.src, rect.w, rect.h, m_fps);
        }
        part->opaque = !part->instance;
        // A movie of no length is dropped, which also covers unresolved descriptions and entries
        // naming nothing. If none remain, themeFrames stays 0 and the theme draws as a plain black
        // source.
        if (frames <= 0)
            continue;
        prepared.movieFrames.push_back(frames);
        prepared.themeFrames += frames;
        prepared.movies.push_back(std::move(part));
    }
    if (prepared.movies.empty())
        media::mediaLog(media::LOG_WARNING, "the theme \"%s\" has no movie that plays; it shows black",
                        item.src.c_str());
}

// Returns the layer at output size. A layer that already covers the output comes back as a share
// of its own pixels, so the result is for reading only; otherwise it is copied into a transparent
// canvas. A layer without a frame yields a fully transparent picture.
media::CBgraFrame CComposition::fullFrame(const Layer& layer) const
{
    if (layer.rect.x == 0 && layer.rect.y == 0 && layer.rect.w == m_width && layer.rect.h == m_height &&
        !layer.frame.empty())
        return layer.frame.share();
    media::CBgraFrame frame = m_pool.acquire(m_width, m_height);
    // Pool frames are reused and may hold old pixels, and the copy below fills only the layer's
    // rectangle.
    frame.fill(0);
    if (!layer.frame.empty())
        for (int y = 0; y < layer.rect.h; ++y)
            std::memcpy(frame.row(layer.rect.y + y) + layer.rect.x * 4, layer.frame.row(y),
                        static_cast<size_t>(layer.rect.w) * 4);
    return frame;
}

// Gives a frame that may be written to: the same pixels if nobody else holds them, otherwise a
// copy. Callers assign the result over the handle they passed in. Without this, an alpha fade or
// merge would alter a static frame kept for later renders.
media::CBgraFrame CComposition::writable(const media::CBgraFrame& frame) const
{
    if (!frame.isShared())
        return frame.share();
    media::CBgraFrame copy = m_pool.acquire(frame.width(), frame.height());
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(copy.row(y), frame.row(y), static_cast<size_t>(frame.width()) * 4);
    return copy;
}

// Every byte times weight / 256 (premultiplied, so colour and coverage scale together).
void CComposition::scale(media::CBgraFrame& frame, int weight) const
{
    const std::vector<uint8_t> zero(static_cast<size_t>(frame.width()) * 4, 0);
    for (int y = 0; y < frame.height(); ++y)
        m_kernels.lerp(frame.row(y), zero.data(), frame.row(y), frame.width() * 4, weight);
}

// Draws a deferred source into a frame of its own, at the time noted when it was pushed. A layer
// that already has its frame is left as it is, so calling it again costs nothing.
void CComposition::materialize(Layer& layer) const
{
    if (!layer.deferred)
        return;
    layer.frame = m_pool.acquire(layer.rect.w, layer.rect.h);
    layer.deferred->instance->render(layer.frame, layer.time);
    layer.deferred = nullptr;
}

// Carries out one item on the layer stack. `k` is the frame within the item and `span` the length
// it plays over; loops and themes only remap these two and recurse. `fade` gathers the fades for
// compose to apply at the end.
void CComposition::apply(const PreparedItem& item, const PreparedTrack& track, int64_t k, int64_t span,
                         std::vector<Layer>& layers, double& fade, bool deferrable) const
{
    if (item.kind == EItemKind::Loop) {
        if (!item.child)
            return;
        const int64_t inner = item.child->frames;
        // A child of 50 frames at k = 120 shows its frame 20 with a span of 50, so fades and
        // progress inside it restart with every round.
        if (inner > 0)
            apply(*item.child, track, k % inner, inner, layers, fade, deferrable);
        else
            apply(*item.child, track, k, span, layers, fade, deferrable);
        return;
    }
    if (item.kind == EItemKind::Theme && item.themeFrames > 0) {
        // The theme repeats as a whole. With movies of 100 and 50 frames, k = 270 gives 120, which
        // is past the first movie and lands on frame 20 of the second.
        int64_t local = k % item.themeFrames;
        for (size_t i = 0; i < item.movies.size(); ++i) {
            if (local < item.movieFrames[i]) {
                apply(*item.movies[i], track, local, item.movieFrames[i], layers, fade, deferrable);
                return;
            }
            local -= item.movieFrames[i];
        }
        return;
    }
    ItemTime time;
    time.tau = static_cast<double>(k) / m_fps;
    time.duration = static_cast<double>(span) / m_fps;
    // Progress is sampled at the middle of the frame, so no frame of a transition is a pure copy
    // of either side: a span of 4 gives 0.125, 0.375, 0.625 and 0.875.
    time.p = std::clamp((static_cast<double>(k) + 0.5) / static_cast<double>(span), 0.0, 1.0);
    // Fades instead reach both ends: a span of 4 gives 0, 1/3, 2/3 and 1. A span of one frame
    // counts as finished, which also avoids dividing by zero.
    const double q = span > 1 ? std::clamp(static_cast<double>(k) / static_cast<double>(span - 1), 0.0, 1.0) : 1.0;

    switch (item.role) {
    case ERole::Source:
    case ERole::Overlay: {
        if (track.rect.empty())
            return;
        Layer layer;
        layer.rect = track.rect;
        layer.trackStart = track.start;
        // An opaque item in a smaller rectangle does not hide what lies around it, so the flag
        // needs the full output area too.
        layer.opaque = item.opaque && track.rect.x == 0 && track.rect.y == 0 && track.rect.w == m_width &&
                       track.rect.h == m_height;
        if (item.nested) {
            layer.frame = item.nested->compose(k + item.nestedOffset);
        } else if (!item.instance) {
            layer.frame = m_pool.acquire(track.rect.w, track.rect.h);
            layer.frame.fill(0xFF000000u);
        } else if (item.isStatic) {
            // The cast is valid because items are created non-const; only the path through the
            // const compose makes them look const. The lock is kept until the frame has been
            // shared below, so releaseItem cannot empty it in between.
            auto& shared = const_cast<PreparedItem&>(item);
            std::lock_guard lock(shared.staticMutex);
            if (shared.staticFrame.empty()) {
                // Allocated on its own and not taken from m_pool, because it stays with the item
                // from render to render until releaseItem drops it.
                media::CBgraFrame frame = media::CBgraFrame::allocate(track.rect.w, track.rect.h);
                item.instance->render(frame, time);
                shared.staticFrame = std::move(frame);
                ++g_counters.staticRendered;
            } else {
                ++g_counters.staticReused;
            }
            layer.frame = item.staticFrame.share();
        } else if (deferrable && item.role == ERole::Source && track.rect.x == 0 && track.rect.y == 0 &&
                   track.rect.w == m_width && track.rect.h == m_height) {
            // Only the item and its time are noted. The pointer stays valid because the prepared
            // items outlive the layers of one compose call.
            layer.deferred = &item;
            layer.time = time;
        } else {
            layer.frame = m_pool.acquire(track.rect.w, track.rect.h);
            item.instance->render(layer.frame, time);
        }
        layers.push_back(std::move(layer));
        return;
    }
    case ERole::Transition: {
        // With nothing on the stack or no instance the transition does nothing, and the layers
        // stay as they were.
        if (layers.empty() || !item.instance)
            return;
        Layer a;
        Layer b;
        if (layers.size() == 1) {
            // A lone layer that began before the transition is the one leaving; otherwise it is arriving.
            (layers.back().trackStart >= track.start ? b : a) = std::move(layers.back());
            layers.pop_back();
        } else {
            // The top layer is the arriving picture B and the one beneath it the leaving picture
            // A.
            b = std::move(layers.back());
            layers.pop_back();
            a = std::move(layers.back());
            layers.pop_back();
        }
        // A has to exist as pixels before wholeA can be judged, while B may stay undrawn for the
        // banded blend.
        materialize(a);
        Layer result;
        result.rect = {0, 0, m_width, m_height};
        result.opaque = a.opaque && b.opaque;
        // A later transition that finds this result alone on the stack judges it by the start of
        // this transition, not by those of its two sources.
        result.trackStart = track.start;
        // A can serve as the destination only if it covers the output and nobody else holds its
        // pixels; blending into a shared static frame would spoil it for later frames.
        const bool wholeA = !a.frame.empty() && !a.frame.isShared() && a.rect.x == 0 && a.rect.y == 0 &&
                            a.rect.w == m_width && a.rect.h == m_height && a.frame.width() == m_width &&
                            a.frame.height() == m_height;
        if (b.deferred && wholeA && item.instance->blendsInPlace()) {
            // B drawn band by band straight into its blend over A: it needs no frame of its own. Whether the two can
            // work by bands shows at the first band, before either writes anything.
            constexpr int kBand = 64;
            // One small buffer is reused for all bands. At a height of 1080 there are 17 of them,
            // the last covering the 56 rows from 1024.
            media::CBgraFrame band = m_pool.acquire(m_width, std::min(kBand, m_height));
            bool banded = true;
            for (int y0 = 0; y0 < m_height && banded; y0 += kBand) {
                const int y1 = std::min(m_height, y0 + kBand);
                banded =
                    b.deferred->instance->renderRows(band.data(), band.stride(), m_width, m_height, y0, y1, b.time) &&
                    item.instance->transitionRows(a.frame.row(y0), a.frame.stride(), a.frame.row(y0), a.frame.stride(),
                                                  band.data(), band.stride(), m_width, m_height, y0, y1, time.p);
            }
            if (banded) {
                ++g_counters.bandedBlends;
                result.frame = std::move(a.frame);
                layers.push_back(std::move(result));
                return;
            }
        }
        materialize(b);
        // May still share B's pixels with its static cache, which is fine because the blend only
        // reads it.
        const media::CBgraFrame fb = fullFrame(b);
        if (wholeA && item.instance->blendsInPlace()) {
            // The leaving picture takes the blend: one frame less per transition being drawn.
            result.frame = std::move(a.frame);
            item.instance->transition(result.frame, result.frame, fb, time.p);
        } else {
            // If the lone layer was the arriving one, A has no frame and this is a transparent
            // picture, so the transition brings B in from nothing.
            const media::CBgraFrame fa = fullFrame(a);
            result.frame = m_pool.acquire(m_width, m_height);
            item.instance->transition(result.frame, fa, fb, time.p);
        }
        layers.push_back(std::move(result));
        return;
    }
    case ERole::Fade:
        // Fades multiply and touch no layer here; compose applies the product to the finished
        // picture, so a fade track darkens layers above it as well as below.
        fade *= item.fadeIn ? q : 1.0 - q;
        return;
    case ERole::AlphaFade: {
        if (layers.empty())
            return;
        // Weights run from 0 to 256, and 256 leaves the picture unchanged, hence the early return
        // that spares drawing and copying. At half a fade the weight is 128.
        const int weight = static_cast<int>(std::lround((item.fadeIn ? q : 1.0 - q) * 256.0));
        if (weight >= 256)
            return;
        Layer& top = layers.back();
        materialize(top);
        top.frame = writable(top.frame);
        scale(top.frame, weight);
        // Once scaled, the layer lets what lies beneath show through, so compose may no longer
        // start from it.
        top.opaque = false;
        return;
    }
    case ERole::Merge: {
        if (layers.size() < 2)
            return;
        Layer upper = std::move(layers.back());
        layers.pop_back();
        Layer& lower = layers.back();
        materialize(upper);
        materialize(lower);
        // If the lower layer contains the upper one it can take the blend at its present size;
        // otherwise it is first widened to the whole output so that no part of the upper layer is
        // cut off.
        const bool inside = upper.rect.x >= lower.rect.x && upper.rect.y >= lower.rect.y &&
                            upper.rect.x + upper.rect.w <= lower.rect.x + lower.rect.w &&
                            upper.rect.y + upper.rect.h <= lower.rect.y + lower.rect.h;
        if (inside) {
            lower.frame = writable(lower.frame);
        } else {
            lower.frame = writable(fullFrame(lower));
            lower.rect = {0, 0, m_width, m_height};
        }
        // The upper layer's position within the lower frame, whose origin is lower.rect and not
        // the output's corner.
        const int dx = upper.rect.x - lower.rect.x;
        const int dy = upper.rect.y - lower.rect.y;
        for (int y = 0; y < upper.rect.h; ++y)
            m_kernels.over(lower.frame.row(dy + y) + dx * 4, upper.frame.row(y), upper.rect.w, 255);
        return;
    }
    case ERole::None:
        return;
    }
}

// Renders frame n in three steps: run the active tracks over the layer stack, blend the remaining
// layers from the bottom up, then apply the gathered fade. It does not check n against frameCount;
// where no track is active the result is opaque black.
media::CBgraFrame CComposition::compose(int64_t n) const
{
    std::vector<Layer> layers;
    double fade = 1.0;
    std::vector<const PreparedTrack*> active;
    for (const PreparedTrack& track : m_tracks)
        if (track.start <= n && n < track.end)
            active.push_back(&track);
    for (size_t i = 0; i < active.size(); ++i) {
        const PreparedTrack& track = *active[i];
        const PreparedItem* next = i + 1 < active.size() ? active[i + 1]->item.get() : nullptr;
        // Deferring pays only if the very next active track is a transition that can blend in
        // place. A loop is left out because its instance sits in its child.
        const bool deferrable = next && next->kind != EItemKind::Loop && next->role == ERole::Transition &&
                                next->instance && next->instance->blendsInPlace();
        apply(*track.item, track, n - track.start, track.end - track.start, layers, fade, deferrable);
    }
    for (Layer& layer : layers)
        materialize(layer);

    // Nothing below the highest opaque full-frame layer can show: start there instead of clearing, with its
    // own pixels when no one else holds them.
    media::CBgraFrame out;
    size_t first = 0;
    for (size_t i = layers.size(); i-- > 0;)
        if (layers[i].opaque) {
            first = i;
            break;
        }
    if (!layers.empty() && layers[first].opaque) {
        ++g_counters.opaqueBottoms;
        media::CBgraFrame& bottom = layers[first].frame;
        if (!bottom.isShared() && bottom.width() == m_width && bottom.height() == m_height) {
            out = std::move(bottom);
        } else {
            out = m_pool.acquire(m_width, m_height);
            for (int y = 0; y < m_height; ++y)
                std::memcpy(out.row(y), bottom.row(y), static_cast<size_t>(m_width) * 4);
        }
        // The bottom layer is already in `out`, and its frame may have been moved away, so
        // blending has to start with the one above it.
        ++first;
    } else {
        ++g_counters.clearedBottoms;
        out = m_pool.acquire(m_width, m_height);
        out.fill(0xFF000000u);
        first = 0;
    }
    for (size_t i = first; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        for (int y = 0; y < layer.rect.h; ++y)
            m_kernels.over(out.row(layer.rect.y + y) + layer.rect.x * 4, layer.frame.row(y), layer.rect.w, 255);
    }
    const int weight = static_cast<int>(std::lround(std::clamp(fade, 0.0, 1.0) * 256.0));
    if (weight < 256) {
        scale(out, weight);
        // Scaling reduced alpha along with the colours. Setting it back to 255 keeps the output
        // opaque, so the fade goes to black and not to transparency, also when this frame is a
        // layer of an outer composition.
        for (int y = 0; y < m_height; ++y) {
            uint8_t* row = out.row(y);
            for (int x = 0; x < m_width; ++x)
                row[x * 4 + 3] = 255;
        }
    }
    return out;
}

namespace {

// Drops what an item holds, through loops, themes and nested lists, while keeping it usable: the
// static frame is drawn again when next needed, and clearing preparedAhead lets a new job be
// posted.
void releaseItem(PreparedItem& item)
{
    if (item.child)
        releaseItem(*item.child);
    for (auto& movie : item.movies)
        releaseItem(*movie);
    if (item.nested)
        item.nested->releaseOutside(INT64_MAX, INT64_MIN); // all of it
    if (item.instance)
        item.instance->release();
    item.preparedAhead = false;
    std::lock_guard lock(item.staticMutex);
    item.staticFrame = {};
}

// Whether the item or anything below it still holds a static frame or resources of its instance;
// residentTracks counts tracks by it.
bool holds(PreparedItem& item)
{
    for (auto& movie : item.movies)
        if (holds(*movie))
            return true;
    std::lock_guard lock(item.staticMutex);
    return !item.staticFrame.empty() || (item.instance && item.instance->holdsResources()) ||
           (item.child && holds(*item.child)) || (item.nested && item.nested->residentTracks() > 0);
}

} // namespace

// Posts background preparation for tracks that start within first to last, both included. Tracks
// already running at `first` are passed over, as are items without an instance of their own, such
// as nested lists and themes.
void CComposition::prepareAhead(int64_t first, int64_t last)
{
    for (PreparedTrack& track : m_tracks) {
        if (track.start < first || track.start > last)
            continue;
        const PreparedItem* item = track.item.get();
        while (item && item->kind == EItemKind::Loop)
            item = item->child.get();
        if (!item || !item->instance)
            continue;
        auto& flag = const_cast<PreparedItem*>(item)->preparedAhead;
        // The exchange tests and sets in one step, so even simultaneous calls post a single job
        // per item.
        if (flag.exchange(true))
            continue;
        ++g_counters.preparedAhead;
        // The job holds its own reference to the instance, so the instance lives until the job is
        // done even if the composition goes first.
        CRenderPool::shared().post([instance = item->instance] { instance->prepareAhead(); });
    }
}

// Releases tracks that ended by `first` or start after `last`. Since `end` is exclusive, a track
// over frames 10 to 19 has end 20 and is released when first is 20.
void CComposition::releaseOutside(int64_t first, int64_t last)
{
    for (PreparedTrack& track : m_tracks)
        if (track.end <= first || track.start > last)
            releaseItem(*track.item);
}

int CComposition::residentTracks() const
{
    int count = 0;
    for (const PreparedTrack& track : m_tracks)
        count += holds(*track.item) ? 1 : 0;
    return count;
}

// --- renderer -------------------------------------------------------------------------------------------------

RenderCounters renderCounters()
{
    // Each counter is loaded separately, so while frames are being rendered the values need not
    // belong to the same instant.
    const PictureDecodeCounts decodes = pictureDecodeCounts();
    return {g_counters.staticRendered, g_counters.staticReused, g_counters.opaqueBottoms, g_counters.clearedBottoms,
            g_counters.preparedAhead,  decodes.decoded,         decodes.fromCache,        decodes.pixels,
            g_counters.bandedBlends,   decodes.streamed};
}

CRenderer::CRenderer(std::shared_ptr<const Description> description, const RenderFormat& format,
                     const RenderOptions& options)
    : m_description(std::move(description)), m_format(format), m_options(options),
      m_pool(std::make_unique<media::CFramePool>(8))
{
    // Rejects bad formats before any composition is built, so the code above can rely on positive
    // sizes and a positive rate.
    if (format.width <= 0 || format.height <= 0 || format.width > 16384 || format.height > 16384 ||
        format.rateNum <= 0 || format.rateDen <= 0)
        throw CRenderError(RENDER_ERR_INVALID_ARGUMENT, "a render needs a size of 1 to 16384 pixels and a frame rate");
    const Kernels chosen =
        options.referenceKernels ? Kernels{kernels::overRef, kernels::lerpRef} : Kernels{kernels::over, kernels::lerp};
    // Makes sure there is a document source; m_options owns it and the compositions only borrow
    // the raw pointer.
    if (!m_options.documents)
        m_options.documents = std::make_shared<CDocumentSource>();
    if (m_description && m_description->video) {
        // Starting the chain with the description's own id catches one that nests itself directly.
        std::vector<std::string> chain;
        if (!m_description->id.empty())
            chain.push_back(m_description->id);
        m_composition = std::make_unique<CComposition>(*m_description->video, format.width, format.height, format.fps(),
                                                       *m_pool, chosen, 0, &m_options.infiles, std::move(chain),
                                                       m_options.documents.get(), m_options.keepDecodedPictures);
        m_frameCount = m_composition->frameCount();
    }
}

CRenderer::~CRenderer() = default;

void CRenderer::releaseOutside(int64_t first, int64_t last)
{
    if (m_composition)
        m_composition->releaseOutside(first, last);
}

void CRenderer::prepareAhead(int64_t first, int64_t last)
{
    if (m_composition)
        m_composition->prepareAhead(first, last);
}

int CRenderer::residentTracks() const
{
    return m_composition ? m_composition->residentTracks() : 0;
}

media::CBgraFrame CRenderer::renderFrame(int64_t n) const
{
    // A missing composition or a frame outside the show gives opaque black at the output size, so
    // callers always get a full picture.
    if (!m_composition || n < 0 || n >= m_frameCount) {
        media::CBgraFrame frame = m_pool->acquire(m_format.width, m_format.height);
        frame.fill(0xFF000000u);
        return frame;
    }
    return m_composition->compose(n);
}

} // namespace kestrel::render
