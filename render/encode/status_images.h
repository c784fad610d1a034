#pragma once
// Pictures of an encode in progress, as the status nodes hand them to the encode's listener and as the
// encoding worker's link carries them: interleaved RGB (4 bytes a pixel) and planar YUV 4:2:0.
#include <cstdint>
#include <vector>

#include "framework/core/io/stream.h"
#include "framework/core/object/object.h"

namespace kestrel::nvxstatus {

struct IImage : public virtual peru::IBase
{
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    // The stream forms: width and height (int32, little endian), then the pixel rows. A read that finds
    // a size no picture can have raises peru::CError.
    virtual void read(peru::IInStream& stream) = 0;
    virtual void write(peru::IOutStream& stream) const = 0;
};

struct IRGBImage : public virtual IImage
{
    virtual const std::uint8_t* data() const = 0;
    virtual std::int32_t lineDelta() const = 0;
};

struct IYUV420Image : public virtual IImage
{
    virtual const std::uint8_t* yPlane() const = 0;
    virtual const std::uint8_t* uPlane() const = 0;
    virtual const std::uint8_t* vPlane() const = 0;
    virtual std::int32_t yStride() const = 0;
    virtual std::int32_t uStride() const = 0;
    virtual std::int32_t vStride() const = 0;
};

// Pictures read from the link are refused above this many pixels a side or in all.
inline constexpr std::int32_t kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;

class CImage : public peru::CObject, public virtual IImage
{
public:
    std::int32_t width() const override { return m_width; }
    std::int32_t height() const override { return m_height; }

protected:
    CImage(std::int32_t width, std::int32_t height) : m_width(width), m_height(height) {}
    // Reads width and height and checks them.
    void readSize(peru::IInStream& stream);
    void writeSize(peru::IOutStream& stream) const;

    std::int32_t m_width;
    std::int32_t m_height;
};

class CRGBImage : public CImage, public virtual IRGBImage
{
public:
    // Empty, to read into.
    CRGBImage() : CImage(0, 0) {}
    // Over the caller's pixels, which must outlive the image.
    CRGBImage(std::int32_t width, std::int32_t height, const std::uint8_t* data, std::int32_t lineDelta)
        : CImage(width, height), m_data(data), m_lineDelta(lineDelta)
    {}

    const std::uint8_t* data() const override { return m_data; }
    std::int32_t lineDelta() const override { return m_lineDelta; }
    void read(peru::IInStream& stream) override;
    void write(peru::IOutStream& stream) const override;

private:
    const std::uint8_t* m_data = nullptr;
    std::int32_t m_lineDelta = 0;
    std::vector<std::uint8_t> m_owned;
};

// The chroma planes are half the picture's size rounded up, also for odd sizes.
class CYUV420Image : public CImage, public virtual IYUV420Image
{
public:
    CYUV420Image() : CImage(0, 0) {}
    // Over the caller's planes, which must outlive the image.
    CYUV420Image(std::int32_t width, std::int32_t height, const std::uint8_t* y, std::int32_t yStride,
                 const std::uint8_t* u, std::int32_t uStride, const std::uint8_t* v, std::int32_t vStride);

    const std::uint8_t* yPlane() const override { return m_planes[0]; }
    const std::uint8_t* uPlane() const override { return m_planes[1]; }
    const std::uint8_t* vPlane() const override { return m_planes[2]; }
    std::int32_t yStride() const override { return m_strides[0]; }
    std::int32_t uStride() const override { return m_strides[1]; }
    std::int32_t vStride() const override { return m_strides[2]; }
    void read(peru::IInStream& stream) override;
    void write(peru::IOutStream& stream) const override;

    static std::int32_t chromaSize(std::int32_t size) { return (size + 1) / 2; }

private:
    const std::uint8_t* m_planes[3] = {};
    std::int32_t m_strides[3] = {};
    std::vector<std::uint8_t> m_owned[3];
};

peru::P<IRGBImage> createRGBImage();
peru::P<IYUV420Image> createYUV420Image();

} // namespace kestrel::nvxstatus
