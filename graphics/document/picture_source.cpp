/*
 * Presents a picture source to wxWidgets as a seekable input stream: a leading part of the source
 * followed by bytes held in memory. Both factories build the same stream class, one over the whole
 * source with no tail, the other over a GIF's still frame with an optional closing byte. Reads and
 * seeks share one position that runs across both parts.
 */
#include "graphics/document/picture_source.h"

#include <algorithm>
#include <string>

#include <wx/stream.h>

namespace graphics {

namespace {

// The source's first `length` bytes, then the bytes of `tail`.
class CSourceStream final : public wxInputStream
{
public:
    // The length is cut to the source's size, so a plan that asks for more cannot push the tail
    // past the real bytes.
    CSourceStream(CPictureSource& source, std::uint64_t length, std::string tail)
        : m_source(source), m_length(std::min(length, source.Size())), m_tail(std::move(tail))
    {
        m_source.Seek(0);
    }
    wxFileOffset GetLength() const override { return static_cast<wxFileOffset>(m_length + m_tail.size()); }
    bool IsSeekable() const override { return true; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override
    {
        auto* out = static_cast<char*>(buffer);
        std::size_t done = 0;
        if (m_at < m_length) {
            // OnSysSeek moves only m_at, so the source has to be brought to that position before
            // each read.
            m_source.Seek(m_at);
            // The request is cut at the end of the source part: with 100 bytes there, m_at at 90
            // and a size of 64, it asks for 10 and leaves the rest to the tail.
            done = m_source.Read(out, static_cast<std::size_t>(std::min<std::uint64_t>(size, m_length - m_at)));
            m_at += done;
            if (m_at < m_length && done < size) {
                // The file is shorter than it was.
                m_lasterror = wxSTREAM_READ_ERROR;
                return done;
            }
        }
        while (done < size && m_at >= m_length && m_at - m_length < m_tail.size())
            out[done++] = m_tail[static_cast<std::size_t>(m_at++ - m_length)];
        // The end is reported only when nothing was delivered, so a last read that comes up short
        // still hands over its bytes.
        if (done == 0)
            m_lasterror = wxSTREAM_EOF;
        return done;
    }
    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override
    {
        const wxFileOffset base = mode == wxFromStart     ? 0
                                  : mode == wxFromCurrent ? static_cast<wxFileOffset>(m_at)
                                                          : GetLength();
        const wxFileOffset target = base + offset;
        // The end itself is a valid target, and a refused one leaves m_at as it was. With 100
        // source bytes and a tail of one, wxFromEnd and -1 give 100, the tail byte.
        if (target < 0 || target > GetLength())
            return wxInvalidOffset;
        m_at = static_cast<std::uint64_t>(target);
        return target;
    }
    wxFileOffset OnSysTell() const override { return static_cast<wxFileOffset>(m_at); }

private:
    CPictureSource& m_source;
    std::uint64_t m_length;
    std::string m_tail;
    std::uint64_t m_at = 0;
};

} // namespace

std::unique_ptr<wxInputStream> ToolkitStream(CPictureSource& source)
{
    return std::make_unique<CSourceStream>(source, source.Size(), std::string());
}

std::unique_ptr<wxInputStream> StillGifStream(CPictureSource& source, const CPicturePlan& plan)
{
    return std::make_unique<CSourceStream>(source, plan.stillBytes,
                                           plan.stillTrailer ? std::string(1, '\x3B') : std::string());
}

} // namespace graphics
