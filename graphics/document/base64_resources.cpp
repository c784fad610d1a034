#include "graphics/document/base64_resources.h"

#include <algorithm>
#include <memory>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextxml.h>

#include "framework/core/error/error.h"
#include "framework/core/text/xml_nesting.h"
#include "graphics/document/rich_text.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextetOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

void ensureImageHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG) || !wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxInitAllImageHandlers();
}

std::uint32_t bigEndian(const unsigned char* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

std::int32_t littleEndian32(const unsigned char* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

// Width and height from the picture's header; false when there is no header to read.
bool pictureSize(const unsigned char* d, std::size_t n, std::uint64_t& width, std::uint64_t& height)
{
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 24 && std::equal(png, png + 8, d)) {
        width = bigEndian(d + 16, 4);
        height = bigEndian(d + 20, 4);
        return true;
    }
    if (n >= 26 && d[0] == 'B' && d[1] == 'M') {
        const std::int64_t w = littleEndian32(d + 18), h = littleEndian32(d + 22);
        width = static_cast<std::uint64_t>(w < 0 ? -w : w);
        height = static_cast<std::uint64_t>(h < 0 ? -h : h);
        return true;
    }
    // Icons: the largest image of the directory, looking inside images stored as PNG.
    if (n >= 22 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0) {
        const std::size_t count = bigEndian(d + 5, 1) << 8 | bigEndian(d + 4, 1);
        if (count == 0 || 6 + 16 * count > n)
            return false;
        width = height = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* entry = d + 6 + 16 * i;
            std::uint64_t w = entry[0] ? entry[0] : 256, h = entry[1] ? entry[1] : 256;
            const std::uint64_t offset = static_cast<std::uint32_t>(littleEndian32(entry + 12));
            if (offset < n) {
                std::uint64_t iw = 0, ih = 0;
                if (n - offset >= 8 && std::equal(png, png + 8, d + offset)) {
                    if (!pictureSize(d + offset, n - offset, iw, ih))
                        return false;
                    w = std::max(w, iw);
                    h = std::max(h, ih);
                }
            }
            width = std::max(width, w);
            height = std::max(height, h);
        }
        return true;
    }
    if (n >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
        std::size_t i = 2;
        while (i + 4 <= n) {
            if (d[i] != 0xFF) {
                ++i;
                continue;
            }
            const unsigned char marker = d[i + 1];
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            const std::size_t length = bigEndian(d + i + 2, 2);
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                if (i + 9 > n)
                    return false;
                height = bigEndian(d + i + 5, 2);
                width = bigEndian(d + i + 7, 2);
                return true;
            }
            i += 2 + length;
        }
    }
    return false;
}

} // namespace

std::string Base64Encode(const unsigned char* data, std::size_t size)
{
    std::string text;
    text.reserve((8 * size + 5) / 6);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            text += kAlphabet[(v >> shift) & 0x3F];
    }
    if (size - i == 1) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16;
        text += kAlphabet[(v >> 18) & 0x3F];
        text += kAlphabet[(v >> 12) & 0x3F];
    } else if (size - i == 2) {
        const std::uint32_t v = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8;
        text += kAlphabet[(v >> 18) & 0x3F];
        text += kAlphabet[(v >> 12) & 0x3F];
        text += kAlphabet[(v >> 6) & 0x3F];
    }
    return text;
}

std::vector<unsigned char> Base64Decode(const std::string& text)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() * 6 / 8);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int sextet = sextetOf(static_cast<unsigned char>(c));
        if (sextet < 0)
            continue;
        bits = (bits << 6) | static_cast<std::uint32_t>(sextet);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<unsigned char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

bool IsAcceptablePicture(const unsigned char* data, std::size_t size)
{
    std::uint64_t width = 0, height = 0;
    if (!pictureSize(data, size, width, height))
        return false;
    return width * height <= kMaxPicturePixels;
}

bool LoadPictureData(const unsigned char* data, std::size_t size, wxBitmapType type, wxImage& image)
{
    if (!IsAcceptablePicture(data, size)) {
        wxLogWarning("A picture in the document data is not read: it is damaged or too large.");
        return false;
    }
    ensureImageHandlers();
    wxMemoryInputStream in(data, size);
    wxLogNull quiet;
    return image.LoadFile(in, type) && image.IsOk();
}

peru::P<CBase64Resources> CBase64Resources::Create()
{
    return peru::adoptPtr(new CBase64Resources());
}

wxXmlNode* CBase64Resources::writeItem(wxXmlNode* node, const wxString& name, const void* data, std::size_t size)
{
    wxXmlNode* child = NewXmlChild(node, name);
    const std::string text = Base64Encode(static_cast<const unsigned char*>(data), size);
    child->AddChild(new wxXmlNode(wxXML_CDATA_SECTION_NODE, wxString(), wxString::FromAscii(text.c_str())));
    return child;
}

std::vector<unsigned char> CBase64Resources::readItem(wxXmlNode* node, const wxString& name)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return {};
    for (wxXmlNode* content = child->GetChildren(); content; content = content->GetNext()) {
        if (content->GetType() != wxXML_TEXT_NODE && content->GetType() != wxXML_CDATA_SECTION_NODE)
            continue;
        wxString text = content->GetContent();
        text.Trim(true);
        return Base64Decode(text.ToStdString(wxConvISO8859_1));
    }
    return {};
}

void CBase64Resources::AddRichText(wxXmlNode* node, const wxString& name, wxRichTextBuffer* buffer)
{
    if (!buffer)
        return;
    wxRichTextXMLHandler handler("XML", "xml", wxRICHTEXT_TYPE_XML);
    wxMemoryOutputStream out;
    handler.SaveFile(buffer, out);
    const wxStreamBuffer* bytes = out.GetOutputStreamBuffer();
    writeItem(node, name, bytes->GetBufferStart(), out.GetLength());
}

void CBase64Resources::AddBitmap(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap, const wxFileName* file)
{
    if (m_useFiles && file && file->IsOk() && file->FileExists())
        return;
    if (!bitmap || !bitmap->IsOk())
        return;
    ensureImageHandlers();
    const wxImage image = bitmap->ConvertToImage();
    const bool png = image.HasMask() || image.HasAlpha();
    wxMemoryOutputStream out;
    image.SaveFile(out, png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG);
    wxXmlNode* child = writeItem(node, name, out.GetOutputStreamBuffer()->GetBufferStart(), out.GetLength());
    SetXmlProperty(child, "extension", png ? "png" : "jpg");
}

void CBase64Resources::AddReusable(wxXmlNode* node, const wxString& typeName, IReusableResource* object)
{
    m_written.Add(node, typeName, object, this);
}

void CBase64Resources::AddMemory(wxXmlNode* node, const wxString& name, const wxMemoryBuffer* buffer)
{
    if (!buffer)
        return;
    writeItem(node, name, buffer->GetData(), buffer->GetDataLen());
}

wxRichTextBuffer* CBase64Resources::GetRichText(wxXmlNode* node, const wxString& name)
{
    const std::vector<unsigned char> bytes = readItem(node, name);
    if (bytes.empty())
        return nullptr;
    // The handler builds and frees its tree one call per level.
    if (!peru::isXmlNestingWithin(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return nullptr;
    std::unique_ptr<wxRichTextBuffer> buffer(CopyRichTextBuffer(nullptr));
    wxRichTextXMLHandler handler("XML", "xml", wxRICHTEXT_TYPE_XML);
    wxMemoryInputStream in(bytes.data(), bytes.size());
    wxLogNull quiet;
    if (!handler.LoadFile(buffer.get(), in))
        return nullptr;
    LimitRichTextFontSizes(*buffer);
    return buffer.release();
}

wxBitmap* CBase64Resources::loadFile(const wxFileName& file)
{
    ensureImageHandlers();
    wxImage image;
    wxLogNull quiet;
    if (!image.LoadFile(file.GetFullPath(), wxBITMAP_TYPE_ANY) || !image.IsOk())
        return nullptr;
    return new wxBitmap(image);
}

wxBitmap* CBase64Resources::GetBitmap(wxXmlNode* node, const wxString& name, wxFileName* file)
{
    if (m_useFiles && file && file->IsOk())
        if (wxBitmap* bitmap = loadFile(*file))
            return bitmap;
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return nullptr;
    const wxString extension = child->GetAttribute("extension");
    wxBitmapType type;
    if (extension.CmpNoCase("bmp") == 0)
        type = wxBITMAP_TYPE_BMP;
    else if (extension.CmpNoCase("jpg") == 0)
        type = wxBITMAP_TYPE_JPEG;
    else if (extension.CmpNoCase("png") == 0)
        type = wxBITMAP_TYPE_PNG;
    else
        return nullptr;
    return GetBitmapWithFile(node, name, type, file);
}

wxBitmap* CBase64Resources::GetBitmapWithFile(wxXmlNode* node, const wxString& name, wxBitmapType type,
                                              wxFileName* file)
{
    // A file that can no longer be read falls back to the data saved while it was missing.
    if (m_useFiles && file && file->IsOk())
        if (wxBitmap* bitmap = loadFile(*file))
            return bitmap;
    const std::vector<unsigned char> bytes = readItem(node, name);
    if (bytes.empty())
        return nullptr;
    wxImage image;
    if (!LoadPictureData(bytes.data(), bytes.size(), type, image))
        return nullptr;
    if (file)
        file->Clear();
    return new wxBitmap(image);
}

wxMemoryBuffer* CBase64Resources::GetMemory(wxXmlNode* node, const wxString& name)
{
    const std::vector<unsigned char> bytes = readItem(node, name);
    if (bytes.empty())
        return nullptr;
    auto* buffer = new wxMemoryBuffer(0);
    buffer->AppendData(bytes.data(), bytes.size());
    return buffer;
}

wxString CBase64Resources::GetTypeName(wxXmlNode* node)
{
    return node ? node->GetAttribute("type") : wxString();
}

peru::P<IReusableResource> CBase64Resources::GetReusable(wxXmlNode* node, const wxString& typeName,
                                                         const peru::P<IReusableResource>& fresh)
{
    return m_read.Get(node, typeName, fresh, this);
}

} // namespace graphics
