#include "graphics/document/animation/gif_frames.h"

#include <algorithm>

#include <wx/anidecod.h>
#include <wx/gifdecod.h>
#include <wx/log.h>

#include "graphics/document/pixel_budget.h"

namespace graphics::animation {

namespace {

// The frame's opaque pixels onto the canvas at its position; whatever lies outside the canvas is cut. Transparent
// as the toolkit tells it: the mask colour, or alpha below its threshold. Through the pixel arrays: a frame can hold
// tens of millions of pixels. The canvas has alpha.
void drawFrame(wxImage& canvas, const wxImage& frame, const wxPoint& at)
{
    const int cw = canvas.GetWidth(), ch = canvas.GetHeight();
    const int fw = frame.GetWidth(), fh = frame.GetHeight();
    const unsigned char* from = frame.GetData();
    const unsigned char* fromAlpha = frame.HasAlpha() ? frame.GetAlpha() : nullptr;
    const bool masked = frame.HasMask();
    const unsigned char mr = masked ? frame.GetMaskRed() : 0, mg = masked ? frame.GetMaskGreen() : 0,
                        mb = masked ? frame.GetMaskBlue() : 0;
    unsigned char* to = canvas.GetData();
    unsigned char* toAlpha = canvas.GetAlpha();
    for (int y = std::max(0, -at.y); y < fh && at.y + y < ch; ++y)
        for (int x = std::max(0, -at.x); x < fw && at.x + x < cw; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(fw) + std::size_t(x);
            const unsigned char* p = from + 3 * i;
            if ((masked && p[0] == mr && p[1] == mg && p[2] == mb) ||
                (fromAlpha && fromAlpha[i] < wxIMAGE_ALPHA_THRESHOLD))
                continue;
            const std::size_t j = std::size_t(at.y + y) * std::size_t(cw) + std::size_t(at.x + x);
            to[3 * j] = p[0];
            to[3 * j + 1] = p[1];
            to[3 * j + 2] = p[2];
            toAlpha[j] = 255;
        }
}

// The canvas has alpha.
void fillRect(wxImage& canvas, const wxRect& rect, const wxColour& colour)
{
    const wxRect clipped = rect.Intersect(wxRect(canvas.GetSize()));
    if (clipped.IsEmpty())
        return;
    const unsigned char alpha = colour.IsOk() ? 255 : 0;
    const unsigned char r = colour.IsOk() ? colour.Red() : 0;
    const unsigned char g = colour.IsOk() ? colour.Green() : 0;
    const unsigned char b = colour.IsOk() ? colour.Blue() : 0;
    const std::size_t width = std::size_t(canvas.GetWidth());
    unsigned char* data = canvas.GetData();
    unsigned char* alphas = canvas.GetAlpha();
    for (int y = clipped.y; y < clipped.GetBottom() + 1; ++y)
        for (int x = clipped.x; x < clipped.GetRight() + 1; ++x) {
            const std::size_t j = std::size_t(y) * width + std::size_t(x);
            data[3 * j] = r;
            data[3 * j + 1] = g;
            data[3 * j + 2] = b;
            alphas[j] = alpha;
        }
}

} // namespace

namespace {

// A seekable stream as the GIF block reader reads it.
class CStreamBytes final : public IByteReader
{
public:
    explicit CStreamBytes(wxInputStream& stream) : m_stream(stream), m_start(stream.TellI()) {}
    std::size_t Read(unsigned char* to, std::size_t count) override
    {
        m_stream.Read(to, count);
        return m_stream.LastRead();
    }
    bool Skip(std::uint64_t count) override
    {
        const wxFileOffset length = m_stream.GetLength(), at = m_stream.TellI();
        if (length == wxInvalidOffset || at == wxInvalidOffset || count > std::uint64_t(length - at))
            return false;
        return m_stream.SeekI(static_cast<wxFileOffset>(count), wxFromCurrent) != wxInvalidOffset;
    }
    std::uint64_t Offset() const override { return std::uint64_t(m_stream.TellI() - m_start); }

private:
    wxInputStream& m_stream;
    wxFileOffset m_start;
};

} // namespace

bool ComposeGifFrames(wxInputStream& stream, CGifFrames& out)
{
    wxLogNull quiet;
    if (!stream.IsOk() || !stream.IsSeekable())
        return false;
    // The decoder holds every image before it tells the canvas: the file's blocks are read first.
    const wxFileOffset start = stream.TellI();
    CStreamBytes bytes(stream);
    CGifLayout layout;
    if (start == wxInvalidOffset || !ReadGifLayout(bytes, layout) || !layout.IsWithinBudget() ||
        layout.frames > kMaxAnimationFrames)
        return false;
    stream.Reset();
    if (stream.SeekI(start) != start)
        return false;
    wxGIFDecoder decoder;
    if (decoder.LoadGIF(stream) != wxGIF_OK)
        return false;
    const wxSize size = decoder.GetAnimationSize();
    const unsigned count = decoder.GetFrameCount();
    // The decoder widens the canvas to frames that reach past it.
    if (!IsWithinPixelBudget(std::uint64_t(std::max(0, size.x)), std::uint64_t(std::max(0, size.y)), count))
        return false;
    const std::uint64_t canvasPixels = std::uint64_t(std::max(0, size.x)) * std::uint64_t(std::max(0, size.y));
    CGifFrames result;
    result.size = size;
    if (count > 0 && canvasPixels > 0) {
        const wxColour background = decoder.GetBackgroundColour();
        // The canvas before frame f: the background, then every earlier frame as its disposal leaves it.
        // Kept from frame to frame, which gives the pictures of replaying all earlier frames each time.
        wxImage base(size.x, size.y, false);
        base.SetAlpha();
        fillRect(base, wxRect(size), background);
        for (unsigned f = 0; f < count; ++f) {
            wxImage frame;
            if (!decoder.ConvertToImage(f, &frame))
                frame = wxImage();
            const wxPoint position = decoder.GetFramePosition(f);
            wxImage composed = base.Copy();
            if (frame.IsOk())
                drawFrame(composed, frame, position);
            result.frames.push_back(composed);
            result.delays.push_back(static_cast<std::int32_t>(decoder.GetDelay(f)));
            switch (decoder.GetDisposalMethod(f)) {
            case wxANIM_UNSPECIFIED:
            case wxANIM_DONOTREMOVE:
                if (frame.IsOk())
                    drawFrame(base, frame, position);
                break;
            case wxANIM_TOBACKGROUND:
                fillRect(base, wxRect(position, decoder.GetFrameSize(f)), background);
                break;
            default:
                break;
            }
        }
    }
    out = std::move(result);
    return true;
}

} // namespace graphics::animation
