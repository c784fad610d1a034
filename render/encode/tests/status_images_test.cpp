// The stream forms of the status pictures that the encoding worker's link carries.
#include "render/encode/status_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/io/memory_stream.h"

namespace {

using namespace kestrel::nvxstatus;

// Returns all that was written, whatever the current position, and leaves the stream at its start
// so that the caller can go on to read the image from it.
std::vector<std::uint8_t> bytesOf(peru::CMemoryIOStream& stream)
{
    const std::int64_t size = stream.getSize();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    stream.seekFromStart(0);
    stream.readFully(out.data(), static_cast<std::int32_t>(size));
    stream.seekFromStart(0);
    return out;
}

TEST(StatusImages, RgbRowsAreTakenLineDeltaApartAndReadBack)
{
    // 3 x 2 pixels in rows of 16 bytes: the last 4 bytes of each row are not the picture's.
    std::vector<std::uint8_t> pixels(32);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 16 < 12 ? i + 1 : 0xEE);
    // The line delta of 16 is wider than the 12 bytes of three pixels, so a writer that took the
    // buffer as one block would pick up 0xEE bytes.
    const CRGBImage image(3, 2, pixels.data(), 16);
    peru::P<peru::CMemoryIOStream> stream = peru::adoptPtr(new peru::CMemoryIOStream());
    image.write(*stream);
    const std::vector<std::uint8_t> written = bytesOf(*stream);
    // Two four-byte sizes, then two rows of 12 bytes without the padding.
    ASSERT_EQ(written.size(), 8u + 24);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + 8),
              (std::vector<std::uint8_t>{3, 0, 0, 0, 2, 0, 0, 0}));
    // The source's second row begins at index 16 with the value 17; in the stream it follows right
    // after the 8 header bytes and the 12 of the first row.
    EXPECT_EQ(written[8 + 12], 17) << "the second row starts a line delta on";

    peru::P<IRGBImage> read = createRGBImage();
    read->read(*stream);
    EXPECT_EQ(read->width(), 3);
    EXPECT_EQ(read->height(), 2);
    // The padding isn't restored: an image that was read has its rows packed, whatever the line
    // delta of the one written.
    EXPECT_EQ(read->lineDelta(), 12);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(read->data() + y * 12, pixels.data() + y * 16, 12), 0) << "row " << y;
}

TEST(StatusImages, YuvPlanesWriteAndReadBack)
{
    // chroma is the byte count of one chroma plane, with both sides halved and rounded up: 5 x 3
    // gives 3 x 2 = 6. The empty picture has to pass too.
    const struct
    {
        int width, height;
        std::size_t chroma;
    } cases[] = {{4, 2, 2}, {5, 3, 6}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<std::uint8_t> planes[3];
        const int widths[3] = {c.width, (c.width + 1) / 2, (c.width + 1) / 2};
        const int heights[3] = {c.height, (c.height + 1) / 2, (c.height + 1) / 2};
        for (int p = 0; p < 3; ++p) {
            // Strides two bytes wider than the rows.
            planes[p].assign(static_cast<std::size_t>(widths[p] + 2) * heights[p], 0xEE);
            // The values stay below 0xEE and the planes start 64 apart, so swapped planes, a wrong
            // stride or copied padding all show up in the comparison.
            for (int y = 0; y < heights[p]; ++y)
                for (int x = 0; x < widths[p]; ++x)
                    planes[p][y * (widths[p] + 2) + x] = static_cast<std::uint8_t>(p * 64 + y * 8 + x);
        }
        const CYUV420Image image(c.width, c.height, planes[0].data(), widths[0] + 2, planes[1].data(), widths[1] + 2,
                                 planes[2].data(), widths[2] + 2);
        peru::P<peru::CMemoryIOStream> stream = peru::adoptPtr(new peru::CMemoryIOStream());
        image.write(*stream);
        const std::vector<std::uint8_t> written = bytesOf(*stream);
        // 4 x 2 gives 8 + 8 + 4 = 20 bytes, 5 x 3 gives 8 + 15 + 12 = 35, and the empty picture is
        // its header alone.
        EXPECT_EQ(written.size(), 8 + static_cast<std::size_t>(c.width * c.height) + 2 * c.chroma);

        peru::P<IYUV420Image> read = createYUV420Image();
        read->read(*stream);
        // These must stop the test on a mismatch, as the comparisons below would otherwise run
        // past the planes that were read.
        ASSERT_EQ(read->width(), c.width);
        ASSERT_EQ(read->height(), c.height);
        const std::uint8_t* got[3] = {read->yPlane(), read->uPlane(), read->vPlane()};
        const int strides[3] = {read->yStride(), read->uStride(), read->vStride()};
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(strides[p], widths[p]);
            for (int y = 0; y < heights[p]; ++y)
                EXPECT_EQ(std::memcmp(got[p] + y * strides[p], planes[p].data() + y * (widths[p] + 2), widths[p]), 0)
                    << "plane " << p << " row " << y;
        }
    }
}

TEST(StatusImages, ImpossibleSizesAndShortStreamsAreRefused)
{
    // Negative sides, one side of 16385 that is refused even with a height of 1, and 16384 x
    // 16384, which would need 1 GiB as RGB.
    const std::int32_t sizes[][2] = {{-1, 2}, {2, -5}, {16385, 1}, {16384, 16384}};
    for (const auto& size : sizes) {
        peru::P<peru::CMemoryIOStream> stream = peru::adoptPtr(new peru::CMemoryIOStream());
        stream->write(size, 8);
        stream->seekFromStart(0);
        EXPECT_THROW(createRGBImage()->read(*stream), peru::CError) << size[0] << " x " << size[1];
        // The RGB reader has consumed the header, so the YUV reader needs the stream back at its
        // start.
        stream->seekFromStart(0);
        EXPECT_THROW(createYUV420Image()->read(*stream), peru::CError) << size[0] << " x " << size[1];
    }
    // Pixels missing at the end.
    peru::P<peru::CMemoryIOStream> stream = peru::adoptPtr(new peru::CMemoryIOStream());
    // A valid size this time: 2 x 2 RGB needs 16 bytes of pixels, and only 4 follow.
    const std::int32_t size[] = {2, 2};
    stream->write(size, 8);
    stream->write("abcd", 4);
    stream->seekFromStart(0);
    EXPECT_THROW(createRGBImage()->read(*stream), peru::CException);
}

} // namespace
