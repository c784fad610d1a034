/*
 * Builds a minimal EXIF segment in memory and splices such a segment into a JPEG on disk. The two
 * functions share no state: the bytes returned by the first can be passed to the second, which
 * reads the whole file, inserts them and rewrites it in place.
 */
#include "tests/support/jpeg_segments.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

std::vector<std::uint8_t> exifOrientationSegment(int orientation)
{
    // Multi-byte numbers inside the TIFF part are little-endian, as "II" declares, so tag 0x0112
    // is stored as 0x12, 0x01. Only the low byte of orientation is kept, and its range is not
    // checked.
    const std::uint8_t body[] = {'E',
                                 'x',
                                 'i',
                                 'f',
                                 0,
                                 0, // identifier
                                 'I',
                                 'I',
                                 42,
                                 0,
                                 8,
                                 0,
                                 0,
                                 0, // TIFF header, IFD at 8
                                 1,
                                 0, // one entry
                                 0x12,
                                 0x01,
                                 3,
                                 0,
                                 1,
                                 0,
                                 0,
                                 0, // Orientation, SHORT, count 1
                                 static_cast<std::uint8_t>(orientation),
                                 0,
                                 0,
                                 0, // value
                                 0,
                                 0,
                                 0,
                                 0}; // no next IFD
    // A JPEG segment length counts its own two bytes but not the marker: 32 body bytes give 34,
    // stored high byte first as 0x00, 0x22, in a segment of 36 bytes.
    const std::size_t length = sizeof body + 2;
    std::vector<std::uint8_t> segment(4 + sizeof body);
    segment[0] = 0xFF;
    segment[1] = 0xE1;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    std::copy(body, body + sizeof body, segment.begin() + 4);
    return segment;
}

void insertJpegSegment(const std::string& path, const std::vector<std::uint8_t>& segment)
{
    std::vector<std::uint8_t> bytes;
    {
        // The inner scope closes the input before the same path is opened for truncation. A file
        // that cannot be opened leaves bytes empty and is rejected below, before anything is
        // written.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        throw std::runtime_error("not a JPEG file: " + path);
    // Offset 2 is just past SOI. An APP0 length of 16 moves it to 4 + 16 = 20, the first byte
    // after that segment.
    std::size_t at = 2;
    if (bytes[2] == 0xFF && bytes[3] == 0xE0)
        at = 4 + (static_cast<std::size_t>(bytes[4]) << 8 | bytes[5]);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace testsupport
