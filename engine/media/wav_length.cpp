#include "engine/media/wav_length.h"

#include "engine/include/kestrel_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel::media {

namespace {

constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr int64_t kMaxSampleRate = 10'000'000;

// Chunks the demuxer walks one by one before it comes to the samples: a few in any recording. The samples of a file
// with more before them are read as such.
constexpr int kMaxWalkedChunks = 4096;

// Chunks the demuxer reads into memory whole (bext) or walks inside, eight bytes at a time (a list of texts): a few
// kilobytes in any real file, gigabytes of zeros in a made one.
constexpr uint32_t kMaxReadChunk = 16u << 20;

// A header chunk shown again in a view of the file: the largest format chunk holds a few dozen bytes and 64 KiB of
// codec setup.
constexpr uint32_t kMaxViewedChunk = 1u << 20;

// Our own walk skips bodies by their sizes and reads only headers; so that a made file still ends quickly, it ends
// after this many chunks, this many bytes read for their headers, or this long a stretch of zeros where headers
// should be (a recording cut short in a file made long before it).
constexpr int kMaxChunks = 4'194'304;
constexpr int64_t kMaxHeaderBytesRead = 32 << 20;
constexpr int64_t kMaxZeroHeaderBytes = 32 << 10;

// The most a plain RIFF's 32-bit size can tell: a larger file is no whole RIFF, whatever its sizes say.
constexpr int64_t kMaxRiffFileBytes = int64_t(0xFFFFFFFFu) + 8;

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

struct ChunkHead
{
    int64_t at = 0;
    uint8_t name[4] = {};
    uint32_t size = 0;

    bool is(const char* tag) const { return std::memcmp(name, tag, 4) == 0; }
    int64_t body() const { return at + 8; }
    // Chunks are padded to an even size: the next one begins here.
    int64_t next() const { return body() + static_cast<int64_t>(size) + (size & 1u); }
};

// The headers of a file's chunks, read through a small buffer: chunks packed one after another cost a read per block,
// and no body is read to get past it.
class CChunkHeads
{
public:
    CChunkHeads(const CFile& file, int64_t fileSize) : m_file(file), m_fileSize(fileSize) {}

    // The header at `at`; nothing at the file's end, where it does not read, or once the walk has gone as far as it
    // may (then bounded()).
    std::optional<ChunkHead> at(int64_t at)
    {
        if (at + 8 > m_fileSize)
            return std::nullopt;
        if (++m_chunks > kMaxChunks)
            return stop(at);
        if (at < m_from || at + 8 > m_from + m_held) {
            if (m_read >= kMaxHeaderBytesRead)
                return stop(at);
            const int64_t n = std::min<int64_t>(sizeof m_block, m_fileSize - at);
            if (!m_file.read(at, m_block, static_cast<size_t>(n)))
                return std::nullopt;
            m_from = at;
            m_held = n;
            m_read += n;
        }
        ChunkHead head;
        head.at = at;
        const uint8_t* p = m_block + (at - m_from);
        std::memcpy(head.name, p, 4);
        head.size = le32(p + 4);
        if (head.size != 0 || le32(head.name) != 0) {
            m_zerosFrom = -1;
        } else {
            if (m_zerosFrom < 0)
                m_zerosFrom = at;
            if (at + 8 - m_zerosFrom > kMaxZeroHeaderBytes)
                return stop(m_zerosFrom);
        }
        return head;
    }

    // The four bytes after the header at `at` (a list's type), from the block where it holds them.
    bool listType(const ChunkHead& head, uint8_t out[4])
    {
        if (head.body() + 4 > m_fileSize)
            return false;
        if (head.body() >= m_from && head.body() + 4 <= m_from + m_held) {
            std::memcpy(out, m_block + (head.body() - m_from), 4);
            return true;
        }
        m_read += 4;
        return m_file.read(head.body(), out, 4);
    }

    // Where the walk stopped short of the file's end, having gone as far as it may; nothing when it did not.
    std::optional<int64_t> bounded() const { return m_stoppedAt; }
    int chunks() const { return m_chunks; }

private:
    std::optional<ChunkHead> stop(int64_t at)
    {
        m_stoppedAt = at;
        return std::nullopt;
    }

    const CFile& m_file;
    int64_t m_fileSize;
    uint8_t m_block[4096];
    int64_t m_from = 0;
    int64_t m_held = 0;
    int64_t m_read = 0;
    int m_chunks = 0;
    int64_t m_zerosFrom = -1;
    std::optional<int64_t> m_stoppedAt;
};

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

// Any coding but integer or float PCM, A-law and mu-law only where `anyCode`: the demuxer's decoders read those.
std::optional<Format> readFormat(const CFile& file, int64_t at, uint32_t size, bool anyCode = false)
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
    if (format.channels <= 0 || format.sampleRate <= 0 || format.sampleRate > kMaxSampleRate)
        return std::nullopt;
    if (anyCode && !isPcmCode(code))
        return format.blockAlign > 0 ? std::optional<Format>(format) : std::nullopt;
    const int bits = le16(fmt + 14);
    if (!isPcmCode(code) || bits <= 0 || format.blockAlign != format.channels * ((bits + 7) / 8))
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

// A chunk the demuxer reads through, and too long to be read so: texts of broadcast (read whole) or a list of texts
// (walked eight bytes at a time), in either case of the list's name.
bool isReadThrough(const CFile& file, const ChunkHead& head)
{
    if (head.size <= kMaxReadChunk)
        return false;
    if (head.is("bext"))
        return true;
    uint8_t listType[4] = {};
    return (head.is("LIST") || head.is("list")) && file.read(head.body(), listType, 4) &&
           std::memcmp(listType, "INFO", 4) == 0;
}

// A list of texts the demuxer reads, small enough to be read here too.
bool isTexts(CChunkHeads& heads, const ChunkHead& head)
{
    uint8_t listType[4] = {};
    return (head.is("LIST") || head.is("list")) && head.size >= 4 && head.size <= kMaxReadChunk &&
           heads.listType(head, listType) && std::memcmp(listType, "INFO", 4) == 0;
}

// What the walk of a WAV's chunks finds by its samples: where they lie, the chunks a view of them shows again, and its
// first list of texts before them.
struct Walk
{
    bool riff64 = false;
    Format format;
    std::optional<ChunkHead> ds64, fmt, fact, texts;
    ChunkHead data;
    uint64_t dataBytes = 0;
    bool beyondDeclaredSize = false;
    bool beyondDemuxerWalk = false;
};

// Samples of any coding where `anyCode`, else of PCM, A-law or mu-law only.
std::optional<Walk> walkToSamples(const CFile& file, int64_t fileSize, CChunkHeads& heads, bool anyCode)
{
    const std::optional<bool> header = readRiffHeader(file, fileSize);
    if (!header)
        return std::nullopt;
    Walk walk;
    walk.riff64 = *header;
    std::optional<uint64_t> dataSize64;
    bool readThrough = false;
    std::optional<Format> format;
    for (int64_t at = 12;;) {
        const std::optional<ChunkHead> head = heads.at(at);
        if (!head)
            return std::nullopt;
        const uint32_t size = head->size;
        const int64_t body = head->body();
        if (head->is("ds64") && walk.riff64) {
            uint8_t ds64[16];
            if (size < 16 || !file.read(body, ds64, sizeof ds64))
                return std::nullopt;
            dataSize64 = le64(ds64 + 8);
            walk.ds64 = head;
        } else if (head->is("fmt ")) {
            format = readFormat(file, body, size, anyCode);
            if (!format)
                return std::nullopt;
            walk.fmt = head;
        } else if (head->is("data")) {
            if (!format)
                return std::nullopt;
            const uint64_t rest = static_cast<uint64_t>(fileSize - body);
            uint64_t bytes = size;
            if (size == kUnknownSize)
                bytes = walk.riff64 && dataSize64 ? *dataSize64 : rest;
            // Sizes the recorder never wrote, or wrote for more than the file holds: the samples are what is there.
            if (bytes == 0 || bytes > rest)
                bytes = rest;
            // Past 4 GiB a plain RIFF's sizes are cut to 32 bits (held just below their end, or wrapped): the samples
            // run to the file's end.
            walk.beyondDeclaredSize = !walk.riff64 && fileSize > kMaxRiffFileBytes && bytes < rest;
            if (walk.beyondDeclaredSize)
                bytes = rest;
            walk.format = *format;
            walk.data = *head;
            walk.dataBytes = bytes;
            walk.beyondDemuxerWalk = readThrough || heads.chunks() > kMaxWalkedChunks;
            return walk;
        } else if (isReadThrough(file, *head)) {
            readThrough = true;
        } else if (head->is("fact") && !walk.fact) {
            walk.fact = head;
        } else if (!walk.texts && isTexts(heads, *head)) {
            walk.texts = head;
        }
        at = head->next();
    }
}

WavTextsPlace textsPlace(const Walk& walk)
{
    return {walk.texts ? walk.texts->at : -1,
            walk.data.body() + static_cast<int64_t>(walk.dataBytes + (walk.dataBytes & 1u))};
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
    CChunkHeads heads(file, fileSize);
    std::optional<uint64_t> dataSize64;
    for (int64_t at = 12;;) {
        const std::optional<ChunkHead> head = heads.at(at);
        if (!head)
            return heads.bounded();
        if (isReadThrough(file, *head))
            return at;
        // The demuxer looks no further than a video's chunk.
        if (head->is("SMV0"))
            return std::nullopt;
        uint64_t size = head->size;
        if (head->is("ds64") && riff64) {
            uint8_t ds64[16];
            if (size >= 16 && file.read(head->body(), ds64, sizeof ds64))
                dataSize64 = le64(ds64 + 8);
        } else if (head->is("data")) {
            // An RF64's size is in its ds64 chunk; samples whose size was never written run to the end, and the
            // demuxer looks no further.
            if (riff64 && !dataSize64)
                return std::nullopt;
            if (riff64)
                size = *dataSize64;
            else if (size == 0 || size == kUnknownSize)
                return std::nullopt;
        }
        const uint64_t rest = static_cast<uint64_t>(fileSize - head->body());
        if (size >= rest || size + (size & 1u) >= rest)
            return std::nullopt;
        at = head->body() + static_cast<int64_t>(size + (size & 1u));
    }
}

std::optional<WavLayout> readWavLayout(const std::string& path)
{
    const CFile file(path);
    if (!file.open())
        return std::nullopt;
    const int64_t fileSize = file.size();
    CChunkHeads heads(file, fileSize);
    const std::optional<Walk> walk = walkToSamples(file, fileSize, heads, false);
    if (!walk)
        return std::nullopt;
    WavLayout layout;
    layout.formatCode = walk->format.code;
    layout.sampleRate = static_cast<int>(walk->format.sampleRate);
    layout.channels = walk->format.channels;
    layout.blockAlign = walk->format.blockAlign;
    layout.sampleBytes = walk->format.blockAlign / walk->format.channels;
    layout.dataOffset = walk->data.body();
    layout.dataBytes = walk->dataBytes;
    layout.beyondDeclaredSize = walk->beyondDeclaredSize;
    layout.beyondDemuxerWalk = walk->beyondDemuxerWalk;
    layout.texts = textsPlace(*walk);
    return layout;
}

std::optional<WavSoundView> readWavSoundView(const std::string& path)
{
    const CFile file(path);
    if (!file.open())
        return std::nullopt;
    const int64_t fileSize = file.size();
    CChunkHeads heads(file, fileSize);
    const std::optional<Walk> walk = walkToSamples(file, fileSize, heads, true);
    if (!walk || walk->fmt->size > kMaxViewedChunk || (walk->ds64 && walk->ds64->size > kMaxViewedChunk))
        return std::nullopt;
    WavSoundView view;
    view.beyondDeclaredSize = walk->beyondDeclaredSize;
    view.beyondDemuxerWalk = walk->beyondDemuxerWalk;
    view.texts = textsPlace(*walk);
    const auto put = [](std::string& bytes, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string riff(4, '\0');
    if (!file.read(0, riff.data(), 4))
        return std::nullopt;
    view.pieces.push_back({});
    uint64_t size = 12;
    for (const std::optional<ChunkHead>& chunk : {walk->ds64, walk->fmt, walk->fact})
        if (chunk && chunk->size <= kMaxViewedChunk) {
            const uint64_t length = static_cast<uint64_t>(chunk->next() - chunk->at);
            view.pieces.push_back({{}, chunk->at, length});
            size += length;
        }
    std::string data = "data";
    put(data, walk->riff64 || walk->dataBytes > kUnknownSize ? kUnknownSize : static_cast<uint32_t>(walk->dataBytes));
    size += data.size() + walk->dataBytes;
    view.pieces.push_back({std::move(data), 0, 0});
    view.pieces.push_back({{}, walk->data.body(), walk->dataBytes});
    put(riff, walk->riff64 || size - 8 > kUnknownSize ? kUnknownSize : static_cast<uint32_t>(size - 8));
    view.pieces.front().bytes = riff + "WAVE";
    return view;
}

namespace {

// The demuxer's names of the texts it knows.
const char* textName(const std::string& code)
{
    static const char* const names[][2] = {
        {"IART", "artist"},   {"ICMT", "comment"},  {"ICOP", "copyright"},  {"ICRD", "date"},  {"IGNR", "genre"},
        {"ILNG", "language"}, {"INAM", "title"},    {"IPRD", "album"},      {"IPRT", "track"}, {"ITRK", "track"},
        {"ISFT", "encoder"},  {"ISMP", "timecode"}, {"ITCH", "encoded_by"},
    };
    for (const auto& name : names)
        if (strcasecmp(name[0], code.c_str()) == 0)
            return name[1];
    return nullptr;
}

// The texts of a list's body past its type, one after another, each a C string; a later one of a name replaces an
// earlier.
std::vector<std::pair<std::string, std::string>> parseTexts(const std::vector<uint8_t>& body)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (size_t at = 0; body.size() - at >= 8;) {
        const uint8_t* head = body.data() + at;
        const uint32_t size = le32(head + 4);
        at += 8;
        if (size > body.size() - at)
            break;
        const char* value = reinterpret_cast<const char*>(body.data() + at);
        at += std::min<size_t>(size + (size & 1u), body.size() - at);
        std::string code(reinterpret_cast<const char*>(head), ::strnlen(reinterpret_cast<const char*>(head), 4));
        if (code.empty())
            continue;
        const char* name = textName(code);
        std::string key = name ? name : code;
        std::string text(value, ::strnlen(value, size));
        const auto same = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.first == key; });
        if (same != texts.end())
            same->second = std::move(text);
        else
            texts.emplace_back(std::move(key), std::move(text));
    }
    return texts;
}

} // namespace

std::vector<std::pair<std::string, std::string>> readWavInfoTags(const std::string& path, const WavTextsPlace& place)
{
    const CFile file(path);
    if (!file.open())
        return {};
    const int64_t fileSize = file.size();
    CChunkHeads heads(file, fileSize);
    std::optional<ChunkHead> texts;
    if (place.before >= 0) {
        texts = heads.at(place.before);
        if (!texts || !isTexts(heads, *texts))
            return {};
    } else {
        // The demuxer walks on past the samples for texts too, as far as our walk may go.
        for (int64_t at = place.samplesEnd; at >= 12;) {
            const std::optional<ChunkHead> head = heads.at(at);
            if (!head)
                return {};
            if (isTexts(heads, *head)) {
                texts = head;
                break;
            }
            at = head->next();
        }
    }
    if (!texts)
        return {};
    std::vector<uint8_t> body(
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(texts->size) - 4, fileSize - texts->body() - 4)));
    if (!file.read(texts->body() + 4, body.data(), body.size()))
        return {};
    return parseTexts(body);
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
