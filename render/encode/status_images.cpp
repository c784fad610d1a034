/*
 * Moves pictures to and from a stream as width, height and then tightly packed rows, one plane
 * after another. A picture either borrows the caller's pixels or, after read(), points into
 * buffers it owns; write() uses only the pointers and strides, so both kinds go out the same way.
 * read() and write() have to agree on the plane order and the rounding of chroma sizes.
 */
#include "render/encode/status_images.h"

#include "framework/core/error/error.h"

namespace kestrel::nvxstatus {

namespace {

// Shifts the unsigned form, so negative values have a defined layout: -2 goes out as FE FF FF FF.
void writeInt32(peru::IOutStream& stream, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    stream.write(bytes, 4);
}

std::int32_t readInt32(peru::IInStream& stream)
{
    std::uint8_t bytes[4];
    stream.readFully(bytes, 4);
    // Each byte is widened to 32 unsigned bits first; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<std::int32_t>(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                     std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
}

void writeRows(peru::IOutStream& stream, const std::uint8_t* data, std::int32_t stride, std::int32_t rowBytes,
               std::int32_t rows)
{
    if (rowBytes <= 0 || rows <= 0)
        return;
    // Writing row by row drops the padding: 3 RGB pixels with a stride of 16 send 12 bytes a row.
    // The offset is signed, so a negative stride walks upwards from data.
    for (std::int32_t y = 0; y < rows; ++y)
        stream.write(data + static_cast<std::ptrdiff_t>(y) * stride, rowBytes);
}

// A plane of rows x rowBytes bytes read into its own buffer.
void readPlane(peru::IInStream& stream, std::vector<std::uint8_t>& out, std::int32_t rowBytes, std::int32_t rows)
{
    out.assign(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(rows), 0);
    for (std::int32_t y = 0; y < rows; ++y)
        stream.readFully(out.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
}

} // namespace

void CImage::readSize(peru::IInStream& stream)
{
    const std::int32_t width = readInt32(stream);
    const std::int32_t height = readInt32(stream);
    // Zero sides are accepted. The pixel limit binds before both sides reach theirs: 16384 x 4096
    // is exactly 2^26 and passes, 16384 x 4097 does not.
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide ||
        std::int64_t{width} * height > kMaxImagePixels)
        throw peru::CError(peru::String("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                        " pixels cannot be read"),
                           peru::String());
    // Assigned only after the check, so a refused header leaves the old size in place.
    m_width = width;
    m_height = height;
}

void CImage::writeSize(peru::IOutStream& stream) const
{
    writeInt32(stream, m_width);
    writeInt32(stream, m_height);
}

void CRGBImage::read(peru::IInStream& stream)
{
    readSize(stream);
    readPlane(stream, m_owned, m_width * 4, m_height);
    // Taken after readPlane(), whose assign() may move the buffer. The stride is the bare row
    // length, as the stream carries no padding.
    m_data = m_owned.data();
    m_lineDelta = m_width * 4;
}

void CRGBImage::write(peru::IOutStream& stream) const
{
    writeSize(stream);
    if (m_data)
        writeRows(stream, m_data, m_lineDelta, m_width * 4, m_height);
}

CYUV420Image::CYUV420Image(std::int32_t width, std::int32_t height, const std::uint8_t* y, std::int32_t yStride,
                           const std::uint8_t* u, std::int32_t uStride, const std::uint8_t* v, std::int32_t vStride)
    : CImage(width, height), m_planes{y, u, v}, m_strides{yStride, uStride, vStride}
{}

void CYUV420Image::read(peru::IInStream& stream)
{
    readSize(stream);
    // For 5 x 3 this gives 3 rows of 5 bytes for Y and 2 rows of 3 for U and for V, 27 bytes in
    // all.
    const std::int32_t rowBytes[3] = {m_width, chromaSize(m_width), chromaSize(m_width)};
    const std::int32_t rows[3] = {m_height, chromaSize(m_height), chromaSize(m_height)};
    for (int p = 0; p < 3; ++p) {
        readPlane(stream, m_owned[p], rowBytes[p], rows[p]);
        m_planes[p] = m_owned[p].data();
        m_strides[p] = rowBytes[p];
    }
}

void CYUV420Image::write(peru::IOutStream& stream) const
{
    writeSize(stream);
    const std::int32_t rowBytes[3] = {m_width, chromaSize(m_width), chromaSize(m_width)};
    const std::int32_t rows[3] = {m_height, chromaSize(m_height), chromaSize(m_height)};
    // A plane with a null pointer is left out without a marker in the stream.
    for (int p = 0; p < 3; ++p)
        if (m_planes[p])
            writeRows(stream, m_planes[p], m_strides[p], rowBytes[p], rows[p]);
}

// The picture starts as 0 x 0 without pixels and is meant to be filled by read().
peru::P<IRGBImage> createRGBImage()
{
    return peru::adoptPtr<IRGBImage>(new CRGBImage());
}

peru::P<IYUV420Image> createYUV420Image()
{
    return peru::adoptPtr<IYUV420Image>(new CYUV420Image());
}

} // namespace kestrel::nvxstatus
