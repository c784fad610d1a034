/*
 * Stores pictures, rich texts and byte blocks as Base64 text in child nodes of an XML node, and
 * reads them back. The Add methods turn an item into bytes and pass them to writeItem; the Get
 * methods fetch them through readItem and decode them. Embedded pictures also carry an extension
 * attribute, from which GetBitmap and GetBitmapAsRead choose the decoder. With files in use, a
 * picture whose file exists is not embedded, and reading tries the file before the embedded data.
 * The pointers returned by the Get methods for bitmaps, rich texts and memory belong to the
 * caller.
 */
#include "graphics/document/base64_resources.h"

#include <algorithm>
#include <memory>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextxml.h>

#include "framework/core/error/error.h"
#include "graphics/document/picture_file.h"
#include "graphics/document/pixel_budget.h"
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
    // A negative value marks a character outside the alphabet, which the decoder skips.
    return -1;
}

void ensureImageHandlers()
{
    // wxImage reads and writes only formats whose handlers are registered, so this has to run
    // before a picture is saved. Registration is skipped when both formats used for embedding are
    // already there.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG) || !wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxInitAllImageHandlers();
}

} // namespace

std::string Base64Encode(const unsigned char* data, std::size_t size)
{
    std::string text;
    // The exact length without padding: 1 byte needs 2 characters, 2 bytes need 3 and 3 bytes need
    // 4.
    text.reserve((8 * size + 5) / 6);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // Three bytes form one 24-bit number that is cut into four groups of 6 bits, highest
        // first. The bytes of "Man" (4D 61 6E) give the groups 19, 22, 5 and 46, which is "TWFu".
        const std::uint32_t v = std::uint32_t(data[i]) << 16 | std::uint32_t(data[i + 1]) << 8 | data[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            text += kAlphabet[(v >> shift) & 0x3F];
    }
    // A remainder of one or two bytes is filled up with zero bits on the right and gives two or
    // three characters: "M" becomes "TQ" and "Ma" becomes "TWE". No padding follows.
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
        // At most 6 bits wait here before a character adds 6 more, so one character completes at
        // most one byte. Bits already written out stay in the upper part of the number and are
        // masked off or shifted out. Bits left at the end are dropped: "TQ" holds 12 bits, of
        // which 8 make the byte and 4 are filler.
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
    // Only the size in the header is judged, so true does not mean that the pixels can be decoded.
    if (!ReadPictureHeaderSize(data, size, width, height))
        return false;
    return IsWithinPixelBudget(width, height);
}

bool LoadPictureData(const unsigned char* data, std::size_t size, wxBitmapType type, wxImage& image,
                     std::uint64_t mostPixels)
{
    // The refusal is logged here, so callers only have to deal with the false result.
    if (!LoadPictureBytes(data, size, image, type, mostPixels)) {
        wxLogWarning("A picture in the document data is not read: it is damaged or too large.");
        return false;
    }
    return true;
}

peru::P<CBase64Resources> CBase64Resources::Create()
{
    return peru::adoptPtr(new CBase64Resources());
}

wxXmlNode* CBase64Resources::writeItem(wxXmlNode* node, const wxString& name, const void* data, std::size_t size)
{
    // The child is returned so that picture writers can attach the extension to it.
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
    // Only the first text or CDATA node counts; comments and other nodes before it are passed
    // over. A missing child and an item without text give the same empty result.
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
    // The length of the stream counts the bytes written, while its buffer may be larger. The
    // buffer belongs to the stream, so the item is written while the stream still exists.
    writeItem(node, name, bytes->GetBufferStart(), out.GetLength());
}

void CBase64Resources::AddBitmap(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap, const wxFileName* file)
{
    // When the file serves, no child node is written at all; the reader then depends on the file
    // name, which the caller has to store itself.
    if (m_leaveOutPictures || (m_useFiles && file && file->IsOk() && file->FileExists()))
        return;
    if (!bitmap || !bitmap->IsOk())
        return;
    ensureImageHandlers();
    const wxImage image = bitmap->ConvertToImage();
    // JPEG cannot hold transparency, so a picture with a mask or alpha goes out as PNG and any
    // other as JPEG.
    const bool png = image.HasMask() || image.HasAlpha();
    wxMemoryOutputStream out;
    image.SaveFile(out, png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG);
    wxXmlNode* child = writeItem(node, name, out.GetOutputStreamBuffer()->GetBufferStart(), out.GetLength());
    SetXmlProperty(child, "extension", png ? "png" : "jpg");
}

void CBase64Resources::AddBitmapAsRead(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap,
                                       const wxFileName* file, const CPictureBytes& read)
{
    // Bytes in a format that can be kept are stored unchanged, which spares a JPEG another lossy
    // encoding. Without such a format the picture is encoded anew by AddBitmap.
    const char* extension = read.keptExtension();
    if (!extension) {
        AddBitmap(node, name, bitmap, file);
        return;
    }
    if (m_leaveOutPictures || (m_useFiles && file && file->IsOk() && file->FileExists()))
        return;
    wxXmlNode* child = writeItem(node, name, read.data.data(), read.data.size());
    SetXmlProperty(child, "extension", extension);
}

void CBase64Resources::AddReusable(wxXmlNode* node, const wxString& typeName, IReusableResource* object)
{
    // The tables for written and read objects are members, so sharing by identity holds within one
    // store and not across two.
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
    std::vector<unsigned char> bytes = readItem(node, name);
    if (bytes.empty())
        return nullptr;
    // Held by a smart pointer until the text has been read, so a failed read frees the buffer.
    std::unique_ptr<wxRichTextBuffer> buffer(CopyRichTextBuffer(nullptr));
    if (!ReadOutsideRichText(*buffer, std::move(bytes)))
        return nullptr;
    return buffer.release();
}

wxBitmap* CBase64Resources::loadFile(const wxFileName& file)
{
    wxImage image;
    // Null on failure lets the callers go on to the embedded data.
    if (!LoadPictureFile(file.GetFullPath(), image))
        return nullptr;
    return new wxBitmap(image);
}

namespace {

// The format an embedded picture's "extension" names; invalid for any other.
wxBitmapType embeddedPictureType(wxXmlNode* child)
{
    // A missing child gives an empty extension and thus the invalid type. Case does not matter,
    // but the spelling does: "JPG" is accepted, "jpeg" is not.
    const wxString extension = child ? child->GetAttribute("extension") : wxString();
    if (extension.CmpNoCase("bmp") == 0)
        return wxBITMAP_TYPE_BMP;
    if (extension.CmpNoCase("jpg") == 0)
        return wxBITMAP_TYPE_JPEG;
    if (extension.CmpNoCase("png") == 0)
        return wxBITMAP_TYPE_PNG;
    return wxBITMAP_TYPE_INVALID;
}

} // namespace

wxBitmap* CBase64Resources::GetBitmap(wxXmlNode* node, const wxString& name, wxFileName* file)
{
    // The file comes before the extension check, because a picture left to its file has no
    // embedded child and would be turned down below.
    if (m_useFiles && file && file->IsOk())
        if (wxBitmap* bitmap = loadFile(*file))
            return bitmap;
    const wxBitmapType type = embeddedPictureType(FindXmlChild(node, name));
    if (type == wxBITMAP_TYPE_INVALID)
        return nullptr;
    return GetBitmapWithFile(node, name, type, file);
}

wxBitmap* CBase64Resources::GetBitmapWithFile(wxXmlNode* node, const wxString& name, wxBitmapType type,
                                              wxFileName* file)
{
    return decodeItem(node, name, type, file, nullptr);
}

wxBitmap* CBase64Resources::GetBitmapAsRead(wxXmlNode* node, const wxString& name, wxFileName* file,
                                            CPictureBytes& read)
{
    if (m_useFiles && file && file->IsOk())
        if (wxBitmap* bitmap = loadFile(*file))
            return bitmap;
    const wxBitmapType type = embeddedPictureType(FindXmlChild(node, name));
    if (type == wxBITMAP_TYPE_INVALID)
        return nullptr;
    return decodeItem(node, name, type, file, &read);
}

wxBitmap* CBase64Resources::decodeItem(wxXmlNode* node, const wxString& name, wxBitmapType type, wxFileName* file,
                                       CPictureBytes* read)
{
    // A file that can no longer be read falls back to the data saved while it was missing.
    if (m_useFiles && file && file->IsOk())
        if (wxBitmap* bitmap = loadFile(*file))
            return bitmap;
    std::vector<unsigned char> bytes = readItem(node, name);
    if (bytes.empty())
        return nullptr;
    wxImage image;
    if (!LoadPictureData(bytes.data(), bytes.size(), type, image))
        return nullptr;
    // The file name is cleared once the embedded picture has been decoded, also when files are not
    // in use, so the caller does not go on pairing the picture with that file. After a failure the
    // name and the read bytes stay as they were.
    if (file)
        file->Clear();
    if (read) {
        // Moved only after decoding, which still needed the bytes. A picture loaded from its file
        // returns earlier and leaves this output untouched.
        read->data = std::move(bytes);
        read->type = type;
    }
    return new wxBitmap(image);
}

wxMemoryBuffer* CBase64Resources::GetMemory(wxXmlNode* node, const wxString& name)
{
    const std::vector<unsigned char> bytes = readItem(node, name);
    // An empty block therefore comes back as null, not as a buffer of length 0.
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
