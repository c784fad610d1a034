/*
 * Joins pieces, some held in memory and some ranges of one file, into a single seekable stream for
 * FFmpeg. openFileView hands the open descriptor and the pieces to a CFileView, which becomes the
 * opaque of an AVIOContext. FFmpeg then calls read and seek, which share one position in the
 * joined stream. closeFileView knows such a context by its read callback and releases view, buffer
 * and context.
 */
#include "engine/media/file_view.h"

#include "engine/include/kestrel_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace kestrel::media {

namespace {

constexpr int kBufferBytes = 64 << 10;

class CFileView
{
public:
    CFileView(int fd, std::vector<FilePiece> pieces) : m_fd(fd), m_pieces(std::move(pieces))
    {
        // A piece with bytes counts those and ignores its length, as readAt does; the two must
        // agree, or SEEK_END misses the end of the data.
        for (const FilePiece& piece : m_pieces)
            m_size += piece.bytes.empty() ? piece.length : piece.bytes.size();
    }
    ~CFileView() { ::close(m_fd); }
    CFileView(const CFileView&) = delete;
    CFileView& operator=(const CFileView&) = delete;

    static int read(void* opaque, uint8_t* into, int wanted)
    {
        return static_cast<CFileView*>(opaque)->readAt(into, wanted);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* view = static_cast<CFileView*>(opaque);
        const int64_t size = static_cast<int64_t>(view->m_size);
        // AVSEEK_FORCE is a flag that may be set on top of the mode; AVSEEK_SIZE only asks and
        // leaves the position alone.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += static_cast<int64_t>(view->m_position);
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // An offset past the end is accepted; the next read then answers AVERROR_EOF.
        if (offset < 0)
            return AVERROR(EINVAL);
        view->m_position = static_cast<uint64_t>(offset);
        return offset;
    }

private:
    int readAt(uint8_t* into, int wanted)
    {
        uint64_t start = 0;
        for (const FilePiece& piece : m_pieces) {
            const uint64_t length = piece.bytes.empty() ? piece.length : piece.bytes.size();
            // With pieces of 44 and 1000 bytes, position 50 skips the first (50 >= 44) and reads
            // the second from byte 6. Empty pieces are skipped too.
            if (m_position >= start + length) {
                start += length;
                continue;
            }
            const uint64_t within = m_position - start;
            // A read stops at its piece's end, so it may return fewer bytes than wanted.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(wanted), length - within));
            if (!piece.bytes.empty()) {
                std::memcpy(into, piece.bytes.data() + within, n);
            } else {
                const ssize_t got =
                    ::pread(m_fd, into, n, static_cast<off_t>(piece.from + static_cast<int64_t>(within)));
                if (got < 0)
                    return AVERROR(errno);
                if (got == 0)
                    return AVERROR_EOF; // the file was cut short since
                m_position += static_cast<uint64_t>(got);
                return static_cast<int>(got);
            }
            m_position += n;
            return static_cast<int>(n);
        }
        return AVERROR_EOF;
    }

    int m_fd;
    std::vector<FilePiece> m_pieces;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
};

} // namespace

AVIOContext* openFileView(const std::string& path, std::vector<FilePiece> pieces)
{
    const int fd = common::openRegularFile(path);
    if (fd < 0)
        return nullptr;
    CFileView* view = nullptr;
    try {
        // Once built, the view owns fd and its destructor closes it.
        view = new CFileView(fd, std::move(pieces));
    } catch (...) {
        ::close(fd);
        return nullptr;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    AVIOContext* io =
        buffer ? avio_alloc_context(buffer, kBufferBytes, 0, view, &CFileView::read, nullptr, &CFileView::seek)
               : nullptr;
    if (!io) {
        av_free(buffer);
        delete view;
    }
    return io;
}

void closeFileView(AVIOContext*& io) noexcept
{
    if (!io || io->read_packet != &CFileView::read)
        return;
    delete static_cast<CFileView*>(io->opaque);
    // Freed through io, since FFmpeg may have replaced the buffer allocated at opening.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

} // namespace kestrel::media
