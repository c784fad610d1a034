#include "engine/media/wav_length.h"

#include "engine/include/kestrel_files.h"

#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel::media {

namespace {

// A header holds its format and data chunks among the first few; a file of thousands of chunks is no recording.
constexpr int kMaxChunks = 256;
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr int64_t kMaxSampleRate = 10'000'000;

class CFile
{
public:
    explicit CFile(const std::string& path) : m_fd(common::openRegularFile(path)) {}
    ~CFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool open() const { return m_fd >= 0; }
    int64_t size() const
    {
        struct stat st;
        return ::fstat(m_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    // All `n` bytes at `offset`, or false.
    bool read(int64_t offset, void* into, size_t n) const
    {
        auto* out = static_cast<uint8_t*>(into);
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, out, n, static_cast<off_t>(offset));
            if (got <= 0)
                return false;
            out += got;
            offset += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int m_fd;
};

uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t le64(const uint8_t* p)
{
    return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

bool isPcmCode(uint16_t code)
{
    // Integer PCM, IEEE float, A-law, mu-law: every block is one sample of each channel.
    return code == 1 || code == 3 || code == 6 || code == 7;
}

struct Format
{
    int code = 0;
    int channels = 0;
    int64_t sampleRate = 0;
    int blockAlign = 0;
};

// A file's chunks as far as the demuxer is let walk them: far more than any recording holds, and 32 KiB of zeros, which
// it would walk eight bytes at a time.
constexpr int kMaxWalkedChunks = 4096;

// Chunks the demuxer reads into memory whole (bext) or walks inside (a LIST of texts): a few kilobytes in any real
// file, gigabytes of zeros in a made one.
constexpr uint32_t kMaxReadChunk = 16u << 20;

// The most a plain RIFF's 32-bit size can tell: a larger file is no whole RIFF, whatever its sizes say.
constexpr int64_t kMaxRiffFileBytes = int64_t(0xFFFFFFFFu) + 8;

std::optional<Format> readFormat(const CFile& file, int64_t at, uint32_t size)
{
    if (size < 16)
        return std::nullopt;
    uint8_t fmt[40] = {};
    if (!file.read(at, fmt, size >= 40 ? 40 : 16))
        return std::nullopt;
    uint16_t code = le16(fmt);
    if (code == 0xFFFE) {
        if (size < 40)
            return std::nullopt;
        code = le16(fmt + 24); // the sub-format's GUID begins with the format code
    }
    const Format format{code, le16(fmt + 2), le32(fmt + 4), le16(fmt + 12)};
    const int bits = le16(fmt + 14);
    if (!isPcmCode(code) || format.channels <= 0 || format.sampleRate <= 0 || format.sampleRate > kMaxSampleRate ||
        bits <= 0 || format.blockAlign != format.channels * ((bits + 7) / 8))
        return std::nullopt;
    return format;
}

// Whether the file's RIFF header is a 64-bit one (RF64, BW64); nothing when the file is no WAVE file.
std::optional<bool> readRiffHeader(const CFile& file, int64_t fileSize)
{
    uint8_t riff[12];
    if (fileSize < 12 || !file.read(0, riff, sizeof riff) || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const bool riff64 = std::memcmp(riff, "RF64", 4) == 0 || std::memcmp(riff, "BW64", 4) == 0;
    if (!riff64 && std::memcmp(riff, "RIFF", 4) != 0)
        return std::nullopt;
    return riff64;
}

} // namespace

std::optional<int64_t> readWavChunksEnd(const std::string& path)
{
    const CFile file(path);
    if (!file.open())
        return std::nullopt;
    const int64_t fileSize = file.size();
    const std::optional<bool> header = readRiffHeader(file, fileSize);
    if (!header)
        return std::nullopt;
    const bool riff64 = *header;

    // Walked as the demuxer walks them: any eight bytes are a chunk's name and size, zeros a chunk of none.
    std::optional<uint64_t> dataSize64;
    int64_t at = 12;
    for (int chunk = 0; chunk < kMaxWalkedChunks; ++chunk) {
        uint8_t head[8];
        if (at + 8 > fileSize || !file.read(at, head, sizeof head))
            return std::nullopt;
        const int64_t body = at + 8;
        uint64_t size = le32(head + 4);
        uint8_t listType[4] = {};
        if (size > kMaxReadChunk &&
            (std::memcmp(head, "bext", 4) == 0 || (std::memcmp(head, "LIST", 4) == 0 && file.read(body, listType, 4) &&
                                                   std::memcmp(listType, "INFO", 4) == 0)))
            return at;
        // The demuxer looks no further than a video's chunk.
        if (std::memcmp(head, "SMV0", 4) == 0)
            return std::nullopt;
        if (std::memcmp(head, "ds64", 4) == 0 && riff64) {
            uint8_t ds64[16];
            if (size >= 16 && file.read(body, ds64, sizeof ds64))
                dataSize64 = le64(ds64 + 8);
        } else if (std::memcmp(head, "data", 4) == 0) {
            // An RF64's size is in its ds64 chunk; samples whose size was never written run to the end, and the
            // demuxer looks no further.
            if (riff64 && !dataSize64)
                return std::nullopt;
            if (riff64)
                size = *dataSize64;
            else if (size == 0 || size == kUnknownSize)
                return std::nullopt;
        }
        // Chunks are padded to an even size.
        const uint64_t rest = static_cast<uint64_t>(fileSize - body);
        if (size >= rest || size + (size & 1u) >= rest)
            return std::nullopt;
        at = body + static_cast<int64_t>(size + (size & 1u));
    }
    return at;
}

std::optional<WavLayout> readWavLayout(const std::string& path)
{
    const CFile file(path);
    if (!file.open())
        return std::nullopt;
    const int64_t fileSize = file.size();
    const std::optional<bool> header = readRiffHeader(file, fileSize);
    if (!header)
        return std::nullopt;
    const bool riff64 = *header;

    std::optional<Format> format;
    std::optional<uint64_t> dataSize64;
    int64_t at = 12;
    for (int chunk = 0; chunk < kMaxChunks && at + 8 <= fileSize; ++chunk) {
        uint8_t head[8];
        if (!file.read(at, head, sizeof head))
            return std::nullopt;
        const uint32_t size = le32(head + 4);
        const int64_t body = at + 8;
        if (std::memcmp(head, "ds64", 4) == 0 && riff64) {
            uint8_t ds64[16];
            if (size < 16 || !file.read(body, ds64, sizeof ds64))
                return std::nullopt;
            dataSize64 = le64(ds64 + 8);
        } else if (std::memcmp(head, "fmt ", 4) == 0) {
            format = readFormat(file, body, size);
            if (!format)
                return std::nullopt;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!format)
                return std::nullopt;
            const uint64_t rest = static_cast<uint64_t>(fileSize - body);
            uint64_t bytes = size;
            if (size == kUnknownSize)
                bytes = riff64 && dataSize64 ? *dataSize64 : rest;
            // Sizes the recorder never wrote, or wrote for more than the file holds: the samples are what is there.
            if (bytes == 0 || bytes > rest)
                bytes = rest;
            // Past 4 GiB a plain RIFF's sizes are cut to 32 bits (held just below their end, or wrapped): the samples
            // run to the file's end.
            const bool beyond = !riff64 && fileSize > kMaxRiffFileBytes && bytes < rest;
            if (beyond)
                bytes = rest;
            WavLayout layout;
            layout.formatCode = format->code;
            layout.sampleRate = static_cast<int>(format->sampleRate);
            layout.channels = format->channels;
            layout.blockAlign = format->blockAlign;
            layout.sampleBytes = format->blockAlign / format->channels;
            layout.dataOffset = body;
            layout.dataBytes = bytes;
            layout.beyondDeclaredSize = beyond;
            return layout;
        }
        // Chunks are padded to an even size.
        at = body + static_cast<int64_t>(size) + (size & 1u);
    }
    return std::nullopt;
}

std::optional<WavLength> readWavLength(const std::string& path)
{
    const std::optional<WavLayout> layout = readWavLayout(path);
    if (!layout)
        return std::nullopt;
    const uint64_t frames = layout->dataBytes / static_cast<uint64_t>(layout->blockAlign);
    return WavLength{static_cast<double>(frames) / static_cast<double>(layout->sampleRate), layout->sampleRate,
                     layout->channels};
}

} // namespace kestrel::media
