#include "engine/include/kestrel_pictures.h"

#include <FreeImage.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/include/kestrel_files.h"

namespace kestrel::pictures {

namespace {

// An icon's directory points anywhere in the file, and every image it lists is looked at: icons are small.
constexpr std::uint64_t kMaxIconBytes = std::uint64_t{16} << 20;

void initialiseFreeImage()
{
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

class CFileSource final : public CPictureSource
{
public:
    CFileSource(std::FILE* file, std::uint64_t size) : m_file(file), m_size(size) {}
    ~CFileSource() override { std::fclose(m_file); }
    std::size_t Read(void* to, std::size_t count) override { return std::fread(to, 1, count, m_file); }
    bool Seek(std::uint64_t offset) override
    {
        return offset <= m_size && ::fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0;
    }
    std::uint64_t Tell() const override
    {
        const off_t at = ::ftello(m_file);
        return at < 0 ? m_size : static_cast<std::uint64_t>(at);
    }
    std::uint64_t Size() const override { return m_size; }

private:
    std::FILE* m_file;
    std::uint64_t m_size;
};

class CMemorySource final : public CPictureSource
{
public:
    CMemorySource(const void* data, std::size_t size) : m_data(static_cast<const unsigned char*>(data)), m_size(size) {}
    std::size_t Read(void* to, std::size_t count) override
    {
        const std::size_t n = std::min(count, m_size - m_at);
        if (n > 0)
            std::memcpy(to, m_data + m_at, n);
        m_at += n;
        return n;
    }
    bool Seek(std::uint64_t offset) override
    {
        if (offset > m_size)
            return false;
        m_at = static_cast<std::size_t>(offset);
        return true;
    }
    std::uint64_t Tell() const override { return m_at; }
    std::uint64_t Size() const override { return m_size; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A Photoshop picture as FreeImage is shown it: without its image resources (thumbnails, colour profiles, metadata,
// none of which the program uses), their section read as empty. FreeImage sizes buffers from the lengths the
// resources state and decodes their thumbnails at whatever size those claim, and its walk through the blocks can
// lose step with them, so that a few bytes of file made it allocate gigabytes.
class CPsdWithoutResources final : public CPictureSource
{
public:
    // Null when the sections before the pixels do not fit in the file.
    static std::unique_ptr<CPictureSource> Open(CPictureSource& source)
    {
        constexpr std::uint64_t kHeader = 26;
        unsigned char length[4];
        const auto lengthAt = [&](std::uint64_t offset, std::uint64_t& value) {
            if (!source.Seek(offset) || source.Read(length, 4) != 4)
                return false;
            value = bigEndian(length, 4);
            return true;
        };
        const std::uint64_t size = source.Size();
        if (!headerFitsFormat(source))
            return nullptr;
        std::uint64_t colours = 0, resources = 0;
        if (!lengthAt(kHeader, colours) || colours > size - kHeader - 4)
            return nullptr;
        const std::uint64_t resourcesAt = kHeader + 4 + colours;
        if (!lengthAt(resourcesAt, resources) || resources > size - resourcesAt - 4)
            return nullptr;
        if (!packedRowsFit(source, resourcesAt + 4 + resources))
            return nullptr;
        return std::unique_ptr<CPictureSource>(
            new CPsdWithoutResources(source, resourcesAt, resourcesAt + 4 + resources));
    }

    std::size_t Read(void* to, std::size_t count) override
    {
        auto* out = static_cast<unsigned char*>(to);
        std::size_t done = 0;
        while (done < count && m_at < Size()) {
            std::size_t n = 0;
            if (m_at < m_keep) {
                m_source.Seek(m_at);
                n = m_source.Read(out + done,
                                  static_cast<std::size_t>(std::min<std::uint64_t>(count - done, m_keep - m_at)));
            } else if (m_at < m_keep + 4) {
                n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, m_keep + 4 - m_at));
                std::memset(out + done, 0, n);
            } else {
                m_source.Seek(m_rest + (m_at - m_keep - 4));
                n = m_source.Read(out + done, count - done);
            }
            if (n == 0)
                break;
            done += n;
            m_at += n;
        }
        return done;
    }
    bool Seek(std::uint64_t offset) override
    {
        if (offset > Size())
            return false;
        m_at = offset;
        return true;
    }
    std::uint64_t Tell() const override { return m_at; }
    std::uint64_t Size() const override { return m_keep + 4 + (m_source.Size() - m_rest); }

private:
    static std::uint64_t bigEndian(const unsigned char* p, int bytes)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | p[i];
        return value;
    }

    // The channels (1 to 56) and the bits per channel the format knows, for the colour mode stated: FreeImage sizes a
    // row by the depth but makes the picture 8 bits deep for any depth it has no pixel type for (40 bits, 24 bits of
    // grey), then copies whole rows into it; it fills a 256-colour table into a 1-bit indexed picture's table of two;
    // and it reads the channel count as a signed number. Sides are 1 to 300,000 pixels (the large document's
    // limit): FreeImage makes the picture as wide as a side read as a signed number says, made positive, but sizes
    // and walks the rows by the side as stated, so a side of 2^32 - 3 took it to rows of four gigabytes.
    static bool headerFitsFormat(CPictureSource& source)
    {
        constexpr std::uint64_t kLargestSide = 300000;
        unsigned char header[26];
        if (!source.Seek(0) || source.Read(header, sizeof header) != sizeof header)
            return false;
        const std::uint64_t channels = bigEndian(header + 12, 2);
        const std::uint64_t height = bigEndian(header + 14, 4), width = bigEndian(header + 18, 4);
        const std::uint64_t depth = bigEndian(header + 22, 2), mode = bigEndian(header + 24, 2);
        if (channels < 1 || channels > 56)
            return false;
        if (width < 1 || width > kLargestSide || height < 1 || height > kLargestSide)
            return false;
        switch (mode) {
        case 0: // bitmap
            return depth == 1;
        case 2: // indexed
            return depth == 8;
        case 1: // grey
        case 8: // duotone
            return depth == 1 || depth == 8 || depth == 16 || depth == 32;
        case 3: // RGB
        case 4: // CMYK
        case 7: // multichannel
        case 9: // Lab
            return depth == 8 || depth == 16 || depth == 32;
        default:
            return false;
        }
    }

    // Rows packed in runs must unpack within their row from the bytes stated for them: FreeImage's unpacking moves on
    // by a run's whole length after cutting what it writes to the row, and then copies a negative length. Raw rows,
    // and anything FreeImage refuses itself, pass.
    static bool packedRowsFit(CPictureSource& source, std::uint64_t layersAt)
    {
        unsigned char header[26];
        if (!source.Seek(0) || source.Read(header, sizeof header) != sizeof header)
            return false;
        const auto big = bigEndian;
        const std::uint64_t version = big(header + 4, 2), channels = big(header + 12, 2);
        const std::uint64_t height = big(header + 14, 4), width = big(header + 18, 4), depth = big(header + 22, 2);
        const int lengthBytes = version == 2 ? 8 : 4;
        unsigned char field[8];
        if (!source.Seek(layersAt) || source.Read(field, lengthBytes) != std::size_t(lengthBytes))
            return false;
        const std::uint64_t size = source.Size(), layers = big(field, lengthBytes);
        if (layers > size - layersAt - lengthBytes)
            return false;
        const std::uint64_t dataAt = layersAt + lengthBytes + layers;
        if (!source.Seek(dataAt) || source.Read(field, 2) != 2)
            return false;
        if (big(field, 2) != 1 || depth > 16 || (depth != 1 && depth % 8 != 0))
            return true;
        const std::uint64_t rowBytes = depth == 1 ? (width + 7) / 8 : width * (depth / 8);
        const int countBytes = version == 2 ? 4 : 2;
        const std::uint64_t rows = channels * height;
        if (rows > (size - dataAt - 2) / countBytes)
            return false;
        std::vector<unsigned char> counts(static_cast<std::size_t>(rows * countBytes));
        if (source.Read(counts.data(), counts.size()) != counts.size())
            return false;
        std::vector<unsigned char> packed;
        for (std::uint64_t r = 0; r < rows; ++r) {
            const std::uint64_t count = big(counts.data() + r * countBytes, countBytes);
            if (count > size - source.Tell())
                return false;
            packed.resize(static_cast<std::size_t>(count));
            if (source.Read(packed.data(), packed.size()) != packed.size())
                return false;
            std::uint64_t at = 0, left = count;
            const unsigned char* p = packed.data();
            while (left > 0) {
                const unsigned run = *p++;
                --left;
                if (run < 128) {
                    if (run + 1u > left || at + run + 1 > rowBytes)
                        return false;
                    at += run + 1;
                    p += run + 1;
                    left -= run + 1;
                } else if (run > 128) {
                    if (left < 1 || at + 257 - run > rowBytes)
                        return false;
                    at += 257 - run;
                    ++p;
                    --left;
                }
            }
        }
        return true;
    }

    CPsdWithoutResources(CPictureSource& source, std::uint64_t keep, std::uint64_t rest)
        : m_source(source), m_keep(keep), m_rest(rest)
    {}

    CPictureSource& m_source;
    std::uint64_t m_keep; // the header and the colour table, as they are
    std::uint64_t m_rest; // where the layers begin: from there on, as it is
    std::uint64_t m_at = 0;
};

FreeImageIO sourceIo()
{
    FreeImageIO io{};
    io.read_proc = [](void* buffer, unsigned size, unsigned count, fi_handle handle) -> unsigned {
        if (size == 0 || count == 0)
            return 0;
        auto* source = static_cast<CPictureSource*>(handle);
        return static_cast<unsigned>(source->Read(buffer, std::size_t{size} * count) / size);
    };
    io.write_proc = [](void*, unsigned, unsigned, fi_handle) -> unsigned { return 0; };
    io.seek_proc = [](fi_handle handle, long offset, int origin) -> int {
        auto* source = static_cast<CPictureSource*>(handle);
        const std::int64_t base = origin == SEEK_SET   ? 0
                                  : origin == SEEK_CUR ? static_cast<std::int64_t>(source->Tell())
                                                       : static_cast<std::int64_t>(source->Size());
        const std::int64_t target = base + offset;
        if (target < 0)
            return -1;
        // Past the end succeeds as on a file, reads then find nothing: the library's block loops rely on it.
        const std::uint64_t size = source->Size();
        return source->Seek(std::min(static_cast<std::uint64_t>(target), size)) ? 0 : -1;
    };
    io.tell_proc = [](fi_handle handle) -> long {
        return static_cast<long>(static_cast<CPictureSource*>(handle)->Tell());
    };
    return io;
}

// The source as the GIF block reader reads it.
class CSourceBytes final : public IByteReader
{
public:
    explicit CSourceBytes(CPictureSource& source) : m_source(source) { m_source.Seek(0); }
    std::size_t Read(unsigned char* to, std::size_t count) override { return m_source.Read(to, count); }
    bool Skip(std::uint64_t count) override
    {
        const std::uint64_t at = m_source.Tell(), size = m_source.Size();
        if (count > size - std::min(at, size)) {
            m_source.Seek(size);
            return false;
        }
        return m_source.Seek(at + count);
    }
    std::uint64_t Offset() const override { return m_source.Tell(); }

private:
    CPictureSource& m_source;
};

} // namespace

std::unique_ptr<CPictureSource> CPictureSource::OpenFile(const std::string& nativePath)
{
    std::FILE* file = common::openRegularFileStream(nativePath);
    if (!file)
        return nullptr;
    struct stat status;
    if (::fstat(::fileno(file), &status) != 0) {
        const int problem = errno;
        std::fclose(file);
        errno = problem;
        return nullptr;
    }
    return std::make_unique<CFileSource>(file, static_cast<std::uint64_t>(status.st_size));
}

std::unique_ptr<CPictureSource> CPictureSource::FromMemory(const void* data, std::size_t size)
{
    return std::make_unique<CMemorySource>(data, data ? size : 0);
}

int CPictureSource::DetectFormat()
{
    initialiseFreeImage();
    if (!Seek(0))
        return FIF_UNKNOWN;
    FreeImageIO io = sourceIo();
    return FreeImage_GetFileTypeFromHandle(&io, this, 0);
}

FIBITMAP* CPictureSource::LoadFreeImage(int format, int flags)
{
    initialiseFreeImage();
    if (format == FIF_PSD) {
        const std::unique_ptr<CPictureSource> pixels = CPsdWithoutResources::Open(*this);
        return pixels ? pixels->loadFreeImageHere(format, flags) : nullptr;
    }
    return loadFreeImageHere(format, flags);
}

FIBITMAP* CPictureSource::loadFreeImageHere(int format, int flags)
{
    if (!Seek(0))
        return nullptr;
    FreeImageIO io = sourceIo();
    return FreeImage_LoadFromHandle(static_cast<FREE_IMAGE_FORMAT>(format), &io, this, flags);
}

bool ReadGifLayout(const unsigned char* data, std::size_t size, CGifLayout& layout)
{
    CMemorySource memory(data, size);
    CSourceBytes bytes(memory);
    return ReadGifLayout(bytes, layout);
}

int ExifOrientation(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag)
        return 1;
    if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1)
        return 1;
    std::uint16_t value = 1;
    std::memcpy(&value, FreeImage_GetTagValue(tag), sizeof value);
    return value >= 1 && value <= 8 ? value : 1;
}

CPicturePlan PlanPicture(CPictureSource& source, int format)
{
    CPicturePlan plan;
    plan.format = format >= 0 ? format : source.DetectFormat();
    std::uint64_t width = 0, height = 0;
    if (plan.format == FIF_GIF) {
        CSourceBytes bytes(source);
        CGifLayout layout;
        if (!ReadGifLayout(bytes, layout) || layout.frames == 0)
            return plan;
        plan.gif = layout;
        if (!layout.IsWithinBudget())
            return plan;
        plan.width = std::max(layout.canvasWidth, layout.firstWidth);
        plan.height = std::max(layout.canvasHeight, layout.firstHeight);
        plan.stillBytes = layout.firstImageEnd;
        plan.stillTrailer = !layout.firstImageCutShort;
        plan.denominator = plan.width > 0 && plan.height > 0 ? 1 : 0;
        return plan;
    }
    if (plan.format == FIF_ICO) {
        // The toolkit decodes the largest image an icon holds; FreeImage's header tells the first one only.
        if (source.Size() > kMaxIconBytes || !source.Seek(0))
            return plan;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(source.Size()));
        if (source.Read(bytes.data(), bytes.size()) != bytes.size() ||
            !ReadPictureHeaderSize(bytes.data(), bytes.size(), width, height))
            return plan;
    } else if (plan.format == FIF_PCX) {
        unsigned char header[128];
        if (!source.Seek(0) || source.Read(header, sizeof header) != sizeof header ||
            !ReadPcxHeaderSize(header, source.Size(), width, height))
            return plan;
    } else if (plan.format != FIF_UNKNOWN &&
               FreeImage_FIFSupportsNoPixels(static_cast<FREE_IMAGE_FORMAT>(plan.format))) {
        FIBITMAP* header = source.LoadFreeImage(plan.format, FIF_LOAD_NOPIXELS);
        if (!header)
            return plan;
        width = FreeImage_GetWidth(header);
        height = FreeImage_GetHeight(header);
        plan.freeImageHeader = true;
        plan.orientation = ExifOrientation(header);
        FreeImage_Unload(header);
    } else {
        return plan;
    }
    if (width == 0 || height == 0)
        return plan;
    plan.width = width;
    plan.height = height;
    plan.denominator = IsWithinPixelBudget(width, height) ? 1
                       : plan.format == FIF_JPEG          ? JpegBudgetDenominator(width, height)
                                                          : 0;
    return plan;
}

} // namespace kestrel::pictures
