#pragma once
// Picture files read through FreeImage: turned upright by their EXIF orientation, converted to
// 32 bits per pixel and fitted, centred on a border, into a caller's pixel buffer. Held to the pixel budget
// (pixel_budget.h): a larger JPEG is decoded reduced, any other larger picture is not loaded.
#include <cstdint>
#include <exception>
#include <string>

#include "framework/core/object/object.h"
#include "framework/core/text/string.h"

namespace freeimage {

struct IFreeImageReader : public virtual peru::IBase
{
    // Throws CError when no picture results.
    virtual void Load() = 0;
    // Reads only the tags; never throws and leaves no picture.
    virtual void ReadInfo() = 0;
    // Extra rotation in radians for the next Load.
    virtual void SetRotation(double radians) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Output size for the next Load; (0, 0) is the picture's own size.
    virtual void SetSize(int width, int height) = 0;
    // The least the next Load must keep of a JPEG: it is decoded at the smallest 1/2, 1/4 or 1/8 scale that still
    // covers width x height upright or turned a quarter; the picture keeps the size it was decoded at. (0, 0), or any
    // other format, decodes whole.
    virtual void SetDecodeSize(int width, int height) = 0;
    // Fills GetWidth() x GetHeight() pixels in B, G, R, A order; the stride may be negative.
    virtual void CopyTo(std::uint8_t* buffer, int stride) const = 0;
    virtual void Unload() = 0;
    virtual void Release() = 0;
    // The reader keeps the texts; empty when the picture has no such tag.
    virtual const char* GetDateTime() const = 0;
    virtual const char* GetModel() const = 0;
    // 1 upright, 2 a quarter turn clockwise needed, 3 a half turn, 4 a quarter turn counter-clockwise.
    virtual int GetOrientation() const = 0;
    virtual void SetBorderAlpha(int alpha) = 0;
    // (left, top, right, bottom) of the picture in the output, or zeros.
    virtual void GetImageRect(int& left, int& top, int& right, int& bottom) const = 0;
};

struct IError
{
    virtual ~IError() = default;
    virtual int GetCode() const = 0;
    virtual const char* GetMessage() const = 0;
};

class CError : public std::exception, public IError
{
public:
    CError(int code, std::string message) : m_code(code), m_message(std::move(message)) {}
    CError(const CError&) = default;
    int GetCode() const override { return m_code; }
    const char* GetMessage() const override { return m_message.c_str(); }

private:
    int m_code;
    std::string m_message;
};

// The caller ends its use with Release.
IFreeImageReader* CreateFreeImageReader(const peru::String& path);

// "file://" followed by the path in UTF-8, unencoded.
std::string FileUrl(const std::string& utf8Path);

} // namespace freeimage
