// A render description prepared for one output size and frame rate: the timeline (tracks snapped to the frame
// grid, loops, nested lists) and the compositor of the layer stack. Frames are pure functions of the frame
// number: any thread, any order, any number of threads give the same bytes.
#pragma once

#include "engine/media/bgra_frame.h"
#include "engine/render/description.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kestrel::render {

class CDocumentSource;

struct RenderFormat
{
    int width = 320;
    int height = 240;
    int rateNum = 25;
    int rateDen = 1;
    double fps() const { return static_cast<double>(rateNum) / rateDen; }
};

// Descriptions that `video` items and theme movies name by `infile-id`, their effects resolved.
using InfileRegistry = std::map<std::string, std::shared_ptr<const Description>>;

struct RenderOptions
{
    // The plain scalar kernels instead of the fast ones (the tests hold the fast path to them).
    bool referenceKernels = false;
    InfileRegistry infiles;
    // Where graphic documents are painted; none: they render transparent (logged).
    std::shared_ptr<CDocumentSource> documents;
    // Whether decoded pictures stay in the process's picture cache for later canvases of the same picture. A
    // preview seeks and shows pictures again; an export shows each once, in order, and keeps only the canvases
    // of the tracks around its position, so its memory does not grow with the show.
    bool keepDecodedPictures = true;
};

class CComposition;

// Process-wide counts of the compositor's short cuts, for the benchmark: static layers rendered and reused,
// frames that started from an opaque full-frame layer instead of clearing, tracks prepared ahead.
struct RenderCounters
{
    int64_t staticRendered = 0;
    int64_t staticReused = 0;
    int64_t opaqueBottoms = 0;
    int64_t clearedBottoms = 0;
    int64_t preparedAhead = 0;
    int64_t picturesDecoded = 0;      // pictures decoded for canvases
    int64_t picturesFromCache = 0;    // canvases built from a picture another canvas had decoded
    int64_t picturePixelsDecoded = 0; // the pixels of those decodes (a JPEG decoded reduced has fewer)
    int64_t bandedBlends = 0;         // transitions that drew their arriving picture band by band into the blend
    int64_t picturesStreamed = 0;     // pictures decoded row by row into an export's canvas
};
RenderCounters renderCounters();

class CRenderer
{
public:
    // `description` must have its effects resolved. Prepares every effect; throws CRenderError(1) for a
    // format without pixels or rate, and what effects throw while they are prepared.
    CRenderer(std::shared_ptr<const Description> description, const RenderFormat& format,
              const RenderOptions& options = {});
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    const RenderFormat& format() const { return m_format; }
    // round(length x fps): the show's length is the list's duration, or its last track's end when that is 0.
    int64_t frameCount() const { return m_frameCount; }

    // The opaque frame n (A = 255). Thread-safe. Frames past the end are black.
    media::CBgraFrame renderFrame(int64_t n) const;

    // Frees the canvases and static layers of tracks that do not touch frames [first, last] (an encode passes
    // the frames it may still render). A later render of such a track makes them again, byte for byte the same.
    // Thread-safe; renders in flight keep what they use.
    void releaseOutside(int64_t first, int64_t last);
    // The number of tracks that keep a canvas or a static layer.
    int residentTracks() const;
    // Starts, on the render pool, what the tracks that begin within frames [first, last] make at their first
    // render (decoded pictures), so that the renders of those frames do not wait for it. Thread-safe.
    void prepareAhead(int64_t first, int64_t last);

private:
    std::shared_ptr<const Description> m_description;
    RenderFormat m_format;
    RenderOptions m_options;
    std::unique_ptr<media::CFramePool> m_pool;
    std::unique_ptr<CComposition> m_composition;
    int64_t m_frameCount = 0;
};

} // namespace kestrel::render
