#pragma once
// The resource store that keeps every item inline in the XML: pictures, rich texts and byte
// blocks as unpadded Base64 in CDATA, shared objects once under their identity. Project files,
// render descriptions and credits results use it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/document/pixel_budget.h"
#include "graphics/document/resource_store.h"

class wxImage;

namespace graphics {

// Unpadded: n bytes give (8n + 5) div 6 characters.
std::string Base64Encode(const unsigned char* data, std::size_t size);
// Lenient: characters outside the alphabet (padding "=", line breaks) are skipped.
std::vector<unsigned char> Base64Decode(const std::string& text);

// Reads the picture's header; false when the data is not a picture within the pixel budget (pixel_budget.h).
bool IsAcceptablePicture(const unsigned char* data, std::size_t size);
// Decodes picture bytes of the given type as LoadPictureBytes (picture_file.h) does (logged when refused).
// Refused, too, when it would decode to more than `mostPixels`.
bool LoadPictureData(const unsigned char* data, std::size_t size, wxBitmapType type, wxImage& image,
                     std::uint64_t mostPixels = kMaxDecodedPixels);

class CBase64Resources : public peru::CObject, public IResourceOutputStore, public IResourceInputStore
{
public:
    static peru::P<CBase64Resources> Create();
    // Pictures that exist as files are referenced by their file names instead of being embedded.
    void SetUseFiles(bool on) { m_useFiles = on; }
    // Pictures are left out whole, as if a file held every one: for a copy of documents whose pictures another part
    // of the same file stores already.
    void SetLeaveOutPictures(bool on) { m_leaveOutPictures = on; }

    void AddRichText(wxXmlNode* node, const wxString& name, wxRichTextBuffer* buffer) override;
    void AddBitmap(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap, const wxFileName* file) override;
    // The bytes as they were read (JPEG, PNG or BMP); a picture whose file serves is left out as in AddBitmap.
    void AddBitmapAsRead(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap, const wxFileName* file,
                         const CPictureBytes& read) override;
    void AddReusable(wxXmlNode* node, const wxString& typeName, IReusableResource* object) override;
    void AddMemory(wxXmlNode* node, const wxString& name, const wxMemoryBuffer* buffer) override;
    void SetForcePng(bool) override {}
    bool IsForcePng() const override { return false; }

    wxRichTextBuffer* GetRichText(wxXmlNode* node, const wxString& name) override;
    wxBitmap* GetBitmap(wxXmlNode* node, const wxString& name, wxFileName* file) override;
    wxBitmap* GetBitmapWithFile(wxXmlNode* node, const wxString& name, wxBitmapType type, wxFileName* file) override;
    wxBitmap* GetBitmapAsRead(wxXmlNode* node, const wxString& name, wxFileName* file, CPictureBytes& read) override;
    wxMemoryBuffer* GetMemory(wxXmlNode* node, const wxString& name) override;
    wxString GetTypeName(wxXmlNode* node) override;
    peru::P<IReusableResource> GetReusable(wxXmlNode* node, const wxString& typeName,
                                           const peru::P<IReusableResource>& fresh) override;

private:
    CBase64Resources() = default;
    wxXmlNode* writeItem(wxXmlNode* node, const wxString& name, const void* data, std::size_t size);
    // The decoded bytes of the item; empty when there is none.
    std::vector<unsigned char> readItem(wxXmlNode* node, const wxString& name);
    wxBitmap* loadFile(const wxFileName& file);
    // The embedded picture of the item, decoded in the given format; its bytes go to `read` when asked for.
    wxBitmap* decodeItem(wxXmlNode* node, const wxString& name, wxBitmapType type, wxFileName* file,
                         CPictureBytes* read);

    bool m_useFiles = false;
    bool m_leaveOutPictures = false;
    CReusableReadTable m_read;
    CReusableWriteTable m_written;
};

} // namespace graphics
