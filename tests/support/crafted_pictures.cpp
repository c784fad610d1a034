/*
 * Makes picture files for tests, most of them built byte by byte in a string, and measures how
 * much memory a piece of work needs. The format builders append fixed-order integers through small
 * helpers, so headers can state any size whatever pixel data follows. Large pictures stay cheap
 * because their compressed data is made once and repeated, or describes one colour. The functions
 * that return lists combine these builders and then patch header bytes at fixed offsets, so a
 * change to a builder's layout moves those offsets. The memory probes are independent of the
 * builders: one reads this process's peak, the other runs the work in a forked child.
 */
#include "tests/support/crafted_pictures.h"

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace testsupport {

namespace {

void putBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The type must have four characters, as exactly four bytes are read from it.
void putChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum below covers the type as well; a reader
    // rejects or skips the chunk if either is computed over the other's range.
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    putBigEndian(out, static_cast<std::uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

void putLittle16(std::string& out, int value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Linux gives this figure in KiB. It is a high-water mark that never falls when memory is freed,
// so a difference of two readings shows only growth past the earlier peak.
long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

std::string blackPng(int width, int height, int colourType)
{
    // Colour type 6 is RGBA, 2 is RGB; other values are taken as one channel of 8 bits.
    const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : 1;
    // The extra byte at the start of each row is PNG's filter type, zero for none, so a whole row
    // is zeros.
    const std::size_t row = 1 + static_cast<std::size_t>(width) * channels;
    // Rows of zeros come out of a full flush as the same bytes every time, so one block, repeated, is the stream.
    int rows = 1;
    // Doubles the block while it still divides the height, up to 64 rows, so that whole blocks
    // make up the picture exactly: 16384 rows give 256 blocks of 64, 30000 rows give 1875 blocks
    // of 16, and an odd height gives blocks of one row.
    while (rows < 64 && height % (rows * 2) == 0)
        rows *= 2;
    std::vector<unsigned char> zeros(row * rows, 0);
    z_stream z{};
    // The negative window size asks for raw deflate data without header or checksum. Both are
    // written by hand below, since they must appear once around all the repeated blocks.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The spare bytes leave room for the marker that a flush adds, so a single call can finish it.
    std::vector<unsigned char> block(deflateBound(&z, zeros.size()) + 64);
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    // A full flush ends on a byte boundary and forgets earlier data, so copies of the block can
    // simply be joined. It does not mark the stream's end, which is why an empty last block is
    // appended later.
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);

    // The two-byte zlib header that the raw stream lacks.
    std::string data("\x78\x01", 2);
    for (int i = 0; i < height / rows; ++i)
        data.append(reinterpret_cast<const char*>(block.data()), block.size());
    data += std::string("\x03\x00", 2); // the last, empty block
    // Adler-32 of zeros: a stays 1, b adds 1 per byte.
    const std::uint64_t length = static_cast<std::uint64_t>(row) * height;
    // The sum b is the byte count modulo 65521. For 16384 x 16384 RGBA a row has 65537 bytes,
    // which leaves 16, and 16 times 16384 leaves 60, so the checksum is 0x003C0001.
    putBigEndian(data, static_cast<std::uint32_t>((length % 65521) << 16 | 1));

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    // Eight bits a sample, the colour type, then the standard compression and filter methods and
    // no interlacing.
    header += std::string{8, static_cast<char>(colourType), 0, 0, 0};
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", data);
    putChunk(png, "IEND", "");
    return png;
}

// The header claims an RGBA picture of the given size, but no IDAT chunk follows: a reader can
// learn the size and finds no pixels.
std::string headerOnlyPng(int width, int height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string{8, 6, 0, 0, 0};
    putChunk(png, "IHDR", header);
    putChunk(png, "IEND", "");
    return png;
}

// Each frame covers a single pixel of the canvas and costs 23 bytes, so the canvas size has no
// effect on the file's length: eight frames on 4096 x 4096 take 204 bytes.
std::string tinyFramesGif(int width, int height, int frames)
{
    std::string gif = "GIF89a";
    putLittle16(gif, width);
    putLittle16(gif, height);
    gif += std::string("\x80\x00\x00", 3);             // a global table of two colours
    gif += std::string("\xff\x00\x00\x00\x00\xff", 6); // red, blue
    for (int i = 0; i < frames; ++i) {
        gif += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // 100 ms
        gif += ',';
        // The dot moves one column right with each frame and starts again at the left edge, which
        // keeps it inside the canvas.
        putLittle16(gif, i % width);
        putLittle16(gif, 0);
        putLittle16(gif, 1);
        putLittle16(gif, 1);
        gif += '\0';
        // Code size 2, then two bytes of data. Read from the low bit in threes, 0x44 0x01 gives 4
        // (clear), 0 (the colour) and 5 (end).
        gif += std::string("\x02\x02\x44\x01\x00", 5); // one pixel of colour 0
    }
    gif += ';';
    return gif;
}

namespace {

// The LZW data of a GIF image of `pixels` pixels of one colour index, with a code size of 2, compressed as GIF
// encoders do: a clear code first; codes one bit wider each time the table outgrows them; a clear code and a new
// table once it is full; the end code last; packed from the low bit up into sub-blocks of at most 255 bytes.
std::string solidLzwData(std::uint64_t pixels, unsigned colour)
{
    // The clear code is 4 and the end code 5, so table entries start at 6. The table is restarted
    // when the next entry would be 4095, which keeps codes within GIF's 12 bits.
    constexpr unsigned kMinCodeSize = 2, kClear = 1u << kMinCodeSize, kEnd = kClear + 1, kFull = 4095;
    std::string packed;
    std::uint32_t bits = 0;
    unsigned bitCount = 0, width = kMinCodeSize + 1, next = kEnd + 1;
    const auto put = [&](unsigned code) {
        bits |= std::uint32_t(code) << bitCount;
        bitCount += width;
        while (bitCount >= 8) {
            packed += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            bitCount -= 8;
        }
        // Runs before the caller adds its entry, because a decoder's table lags one entry behind.
        // The third code after a clear is written with next at 8, still in 3 bits, and the code
        // after it takes 4. Widening earlier or later would put the decoder out of step.
        if (next >= (1u << width) && code <= kFull)
            ++width;
    };
    std::unordered_map<std::uint32_t, unsigned> table;
    put(kClear);
    unsigned current = colour;
    for (std::uint64_t i = 1; i < pixels; ++i) {
        // The key joins the code of the run so far with the next pixel. With one colour, each new
        // entry is a run one pixel longer: four pixels of colour 0 become the codes 4, 0, 6, 0, 5,
        // where 6 stands for two pixels.
        const std::uint32_t key = current << 8 | colour;
        if (const auto found = table.find(key); found != table.end()) {
            current = found->second;
            continue;
        }
        put(current);
        current = colour;
        if (next >= kFull) {
            // The clear code goes out at the old width; only then do the width and the numbering
            // start again, as they do in the decoder.
            put(kClear);
            table.clear();
            width = kMinCodeSize + 1;
            next = kEnd + 1;
        } else {
            table[key] = next++;
        }
    }
    put(current);
    put(kEnd);
    // The last bits are padded with zeros to a whole byte.
    if (bitCount > 0)
        packed += static_cast<char>(bits & 0xFF);
    std::string data(1, static_cast<char>(kMinCodeSize));
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, packed.size() - at);
        data += static_cast<char>(length);
        data.append(packed, at, length);
    }
    // A sub-block of length zero ends the image data.
    data += '\0';
    return data;
}

} // namespace

namespace {

void photoshopBigEndian(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string photoshopBytes(bool packed, const std::string& resources)
{
    PhotoshopShape shape;
    shape.packed = packed;
    shape.resources = resources;
    return photoshopBytes(shape);
}

// A flat picture of 3 x 2 pixels without layers. Version 2, the large format, widens two fields:
// the length of the layer section takes 8 bytes instead of 4, and each packed row's length 4
// instead of 2.
std::string photoshopBytes(const PhotoshopShape& shape)
{
    const bool large = shape.version == 2;
    std::string psd("8BPS", 4);
    photoshopBigEndian(psd, static_cast<std::uint32_t>(shape.version), 2);
    psd += std::string(6, '\0'); // reserved
    photoshopBigEndian(psd, static_cast<std::uint32_t>(shape.channels), 2);
    photoshopBigEndian(psd, 2, 4); // height
    photoshopBigEndian(psd, 3, 4); // width
    photoshopBigEndian(psd, static_cast<std::uint32_t>(shape.depth), 2);
    photoshopBigEndian(psd, 3, 2); // RGB
    photoshopBigEndian(psd, 0, 4); // no colour table
    photoshopBigEndian(psd, static_cast<std::uint32_t>(shape.resources.size()), 4);
    psd += shape.resources;
    photoshopBigEndian(psd, 0, large ? 8 : 4); // no layers
    photoshopBigEndian(psd, shape.packed ? 1 : 0, 2);
    // One string per channel, one byte per column, so the colours read downwards: the first pixel
    // is C8 14 3C, the second 14 C8 14, the third 3C 3C C8. Channels past the fourth start over.
    const std::string samples[4] = {"\xC8\x14\x3C", "\x14\xC8\x3C", "\x3C\x14\xC8", "\xFF\xFF\xFF"};
    std::vector<std::string> rows;
    for (int channel = 0; channel < shape.channels; ++channel) {
        // A sample of 16 bits repeats its byte: the same colour at either depth.
        std::string row;
        for (const char sample : samples[channel % 4])
            row += std::string(static_cast<std::size_t>(shape.depth / 8), sample);
        // Pushed twice because both rows of the picture are alike. The rows stay grouped by
        // channel, as the format stores one whole channel after another.
        rows.push_back(row);
        rows.push_back(row);
    }
    if (!shape.packed) {
        for (const std::string& row : rows)
            psd += row;
        return psd;
    }
    // Each row as one literal run: a count byte, then the bytes.
    for (const std::string& row : rows)
        photoshopBigEndian(psd, static_cast<std::uint32_t>(row.size() + 1), large ? 4 : 2);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // A literal run's count byte is one less than its length: 2 for three bytes, 5 for the six
        // bytes of a 16-bit row. The row chosen by overrunRow gets 0x3C, which announces 61 bytes,
        // while its entry in the length table still tells the true size.
        const int run = static_cast<int>(row) == shape.overrunRow ? 0x3C : static_cast<int>(rows[row].size()) - 1;
        psd += static_cast<char>(run) + rows[row];
    }
    return psd;
}

std::string photoshopResource(int id, const std::string& data)
{
    std::string block("8BIM", 4);
    photoshopBigEndian(block, static_cast<std::uint32_t>(id), 2);
    block += std::string(2, '\0'); // an empty name, padded to even
    // The stated size leaves out the padding byte that follows data of odd length.
    photoshopBigEndian(block, static_cast<std::uint32_t>(data.size()), 4);
    block += data;
    if (data.size() % 2 != 0)
        block += '\0';
    return block;
}

std::string solidFramesGif(int width, int height, int frames)
{
    std::string gif = "GIF89a";
    putLittle16(gif, width);
    putLittle16(gif, height);
    gif += std::string("\x81\x00\x00", 3);                                      // a global table of four colours
    gif += std::string("\xff\x00\x00\x00\x00\xff\x00\xff\x00\xff\xff\xff", 12); // red, blue, green, white
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    // Compressed once for red and once for blue; the frames alternate between the two, so more
    // frames cost no more compression.
    const std::string data[2] = {solidLzwData(pixels, 0), solidLzwData(pixels, 1)};
    for (int i = 0; i < frames; ++i) {
        gif += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // 100 ms
        gif += ',';
        putLittle16(gif, 0);
        putLittle16(gif, 0);
        putLittle16(gif, width);
        putLittle16(gif, height);
        gif += '\0';
        gif += data[i % 2];
    }
    gif += ';';
    return gif;
}

std::string pcxBytes(int width, int height, int planes, std::uint32_t rgb, int bits, bool packed)
{
    const char colour[3] = {static_cast<char>(rgb >> 16 & 0xFF), static_cast<char>(rgb >> 8 & 0xFF),
                            static_cast<char>(rgb & 0xFF)};
    // Bits are rounded up to whole bytes and then to an even count: 11 pixels of 8 bits use 11
    // bytes in a row of 12, and 10 pixels of 1 bit use 2 bytes.
    const int used = (width * bits + 7) / 8, rowBytes = used + used % 2;
    std::string pcx(128, '\0');
    pcx[0] = 0x0A; // the maker's mark
    pcx[1] = 5;    // version
    pcx[2] = packed ? 1 : 0;
    pcx[3] = static_cast<char>(bits);
    const auto word = [&pcx](int at, int value) {
        pcx[at] = static_cast<char>(value & 0xFF);
        pcx[at + 1] = static_cast<char>(value >> 8 & 0xFF);
    };
    // The window's corners are inclusive, hence one less than the size; its first column and row
    // stay zero from the fill above.
    word(8, width - 1);
    word(10, height - 1);
    word(12, 72);
    word(14, 72);
    // Colour 1 of the 16-colour table, for pictures of fewer bits.
    pcx.replace(19, 3, colour, 3);
    pcx[65] = static_cast<char>(planes);
    word(66, rowBytes);
    word(68, 1); // colour
    for (int y = 0; y < height; ++y) {
        for (int plane = 0; plane < planes; ++plane) {
            // With three planes each holds one component of the colour. A single plane holds
            // indexes: 1 in each byte at 8 bits, or eight pixels of index 1 in each byte at 1 bit.
            const char value = planes == 3 ? colour[plane] : bits == 8 ? '\x01' : '\xFF';
            std::string row(static_cast<std::size_t>(used), value);
            row.resize(static_cast<std::size_t>(rowBytes), '\0');
            if (!packed) {
                pcx += row;
                continue;
            }
            // Runs of up to 63 bytes, each a count byte and the byte.
            for (std::size_t at = 0; at < row.size();) {
                std::size_t run = 1;
                while (at + run < row.size() && run < 63 && row[at + run] == row[at])
                    ++run;
                // The two top bits mark a count, leaving six for the run, hence the limit of 63.
                // Even a single byte gets a count, since a bare byte of 0xC0 or more would be read
                // as one. Ten bytes of C8 become CA C8.
                pcx += static_cast<char>(0xC0 | run);
                pcx += row[at];
                at += run;
            }
        }
    }
    // The 256-colour table follows the pixels after a marker byte. Entry 1, which the pixels use,
    // starts at byte 3.
    if (planes == 1 && bits == 8) {
        std::string table(768, '\0');
        table.replace(3, 3, colour, 3);
        pcx += '\x0C' + table;
    }
    return pcx;
}

std::vector<CraftedPcx> pcxPicturesOfEveryShape()
{
    const std::uint32_t colour = 0xC8143C;
    // Takes the bytes by value, so each patched picture is a copy and the sound ones can be
    // reused.
    const auto word = [](std::string bytes, int at, int value) {
        bytes[static_cast<std::size_t>(at)] = static_cast<char>(value & 0xFF);
        bytes[static_cast<std::size_t>(at) + 1] = static_cast<char>(value >> 8 & 0xFF);
        return bytes;
    };
    const std::string one = pcxBytes(10, 6, 1, colour), three = pcxBytes(10, 6, 3, colour);
    const std::string oddThree = pcxBytes(11, 7, 3, colour); // rows of 11 bytes padded to 12
    // As many rows as the packed data of three planes could fill were it one plane: a run of up to 63 bytes takes two
    // bytes of the file.
    const int oneplaneRows = static_cast<int>((three.size() - 128) * 63 / 2 / 10);
    // The window runs from 5, 3 to 14, 8, both inclusive, so it is still 10 x 6 and matches the
    // unchanged pixel data.
    std::string window = word(word(three, 4, 5), 6, 3);
    window = word(word(window, 8, 14), 10, 8);
    // Entries listed with a width and height have headers that agree with their data; each of the
    // others has one header word changed so that it does not.
    return {
        {"one plane", one, 10, 6},
        {"three planes", three, 10, 6},
        {"three planes, odd width", oddThree, 11, 7},
        {"three planes, raw", pcxBytes(10, 6, 3, colour, 8, false), 10, 6},
        {"three planes, window from 5, 3", window, 10, 6},
        {"one plane, rows of 65511 bytes", word(one, 66, 65511)},
        {"three planes, rows of 65511 bytes", word(three, 66, 65511)},
        {"three planes, rows a byte short of the width", word(oddThree, 66, 10)},
        {"one plane, 65532 rows", word(one, 10, 65531)},
        {"three planes, as many rows as one plane's data fills", word(three, 10, oneplaneRows - 1)},
        {"three planes, a window that ends before it starts", word(three, 4, 10)},
    };
}

std::string iconOfPng(const std::string& png)
{
    // The directory entry says 16 x 16 whatever size the PNG's own header states. The offset at
    // its end is 0x16, or 22: six bytes of directory header and sixteen of entry.
    std::string icon("\0\0\1\0\1\0", 6);              // an icon directory of one image
    icon += std::string("\x10\x10\0\0\1\0\x20\0", 8); // 16 x 16, 32 bits
    icon += static_cast<char>(png.size() & 0xFF);
    icon += static_cast<char>(png.size() >> 8 & 0xFF);
    icon += static_cast<char>(png.size() >> 16 & 0xFF);
    icon += static_cast<char>(png.size() >> 24 & 0xFF);
    icon += std::string("\x16\0\0\0", 4); // right after the directory
    return icon + png;
}

std::vector<CraftedPicture> picturesBeyondThePixelBudget()
{
    // A GIF's first image is what is decoded: its image descriptor claims the canvas's size.
    std::string gif = tinyFramesGif(20000, 20000, 1);
    // The descriptor's width and height sit at bytes 32 to 35: 19 bytes of header and colour
    // table, 8 of frame timing, the comma, and 4 of position come first. The pixel data still
    // holds one pixel.
    gif[32] = gif[34] = static_cast<char>(20000 & 0xFF);
    gif[33] = gif[35] = static_cast<char>(20000 >> 8);
    return {
        {"square.png", blackPng(16384, 16384, 6)},
        {"vast.png", blackPng(30000, 30000, 2)},
        {"square.ico", iconOfPng(blackPng(16384, 16384, 6))},
        {"frame.gif", gif},
        // Every frame counts: 200 frames of a million pixels in 400 KB, and 8 dots on a canvas of 16 megapixels.
        {"frames.gif", solidFramesGif(1000, 1000, 200)},
        {"dots.gif", tinyFramesGif(4096, 4096, 8)},
    };
}

void writeFlatJpeg(const std::string& path, int width, int height, std::uint32_t rgb)
{
    // The holder closes the file on every return or exception; libjpeg does not close it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before the compressor is created, because creation can
    // already report an error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are derived from the input colour space, so that must be set first, and the
    // quality is set after them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 50, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    for (std::size_t i = 0; i < row.size(); i += 3) {
        row[i] = static_cast<JSAMPLE>(rgb >> 16 & 0xFF);
        row[i + 1] = static_cast<JSAMPLE>(rgb >> 8 & 0xFF);
        row[i + 2] = static_cast<JSAMPLE>(rgb & 0xFF);
    }
    // The library advances next_scanline itself. The same row is passed each time, so memory use
    // here does not grow with the height.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, as the stream has failed by then.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

long residentPeakKiB(bool reset)
{
    // Writing 5 there makes Linux reset the process's peak to its present size. The temporary
    // stream closes at the end of the statement, so the reset happens before the status is read.
    if (reset)
        std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Runs the work in a child process, so its memory goes away with the child and the caller's own
// state is unchanged. Gives -1 when the pipe, the fork or the child's report fails, and 0 when the
// work stays below the peak already reached.
long peakMemoryGrowthKiB(const std::function<void()>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const long before = peakRssKiB();
        try {
            work();
        } catch (...) {
            // A refusal is an outcome like any other; the caller checks it in its own process.
        }
        const long growth = peakRssKiB() - before;
        (void)!write(channel[1], &growth, sizeof growth);
        // Leaves without running exit handlers or flushing output buffers copied from the parent,
        // which would otherwise be written twice.
        _exit(0);
    }
    // With the parent's writing end closed, a child that dies before reporting makes the read
    // below return end of file instead of blocking for ever.
    close(channel[1]);
    long growth = -1;
    if (child < 0 || read(channel[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(channel[0]);
    int status = 0;
    // Collects the child so that it does not remain as a zombie; after a failed fork there is none
    // to wait for.
    if (child > 0)
        waitpid(child, &status, 0);
    return growth;
}

} // namespace testsupport
