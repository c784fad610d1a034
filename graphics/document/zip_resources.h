#pragma once
// Resource stores over zip archives: each picture, rich text and byte block becomes an entry of
// its own beside the caller's XML entry. Entries are read into memory only; their names are
// lookup keys and never become paths. Streams are made with wxConvUTF8 for entry names so that
// nothing written depends on the locale.
#include <cstdint>
#include <map>
#include <vector>

#include <wx/zipstrm.h>

#include "graphics/document/resource_store.h"

namespace graphics {

// Entries larger than this (uncompressed) are refused.
constexpr std::uint64_t kMaxZipEntryBytes = std::uint64_t(256) << 20;

// Reads the rest of the entry a zip stream stands on into bytes (appended); false when it grows past
// `limit` bytes or the stream fails before the entry's end. The entry's declared size is not trusted.
bool ReadBoundedZipEntry(wxInputStream& zip, std::vector<char>& bytes, std::uint64_t limit = kMaxZipEntryBytes);

// The picture type an entry's name gives by its extension (png, jpg, bmp, and ico where allowed); false for any
// other entry.
bool ZipPictureType(const wxString& entryName, bool icoAllowed, wxBitmapType& type);

class CIdGenerator : public peru::CObject
{
public:
    std::int32_t Next() { return m_next++; }

private:
    std::int32_t m_next = 0;
};

class CZipResources : public peru::CObject, public IResourceOutputStore
{
public:
    // The stream is not owned and must outlive the store.
    static peru::P<CZipResources> Create(wxZipOutputStream* zip);

    void AddRichText(wxXmlNode* node, const wxString& name, wxRichTextBuffer* buffer) override;
    void AddBitmap(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap, const wxFileName* file) override;
    void AddReusable(wxXmlNode* node, const wxString& typeName, IReusableResource* object) override;
    void AddMemory(wxXmlNode* node, const wxString& name, const wxMemoryBuffer* buffer) override;
    void SetForcePng(bool on) override { m_forcePng = on; }
    bool IsForcePng() const override { return m_forcePng; }
    // Forgets what was written, so shared objects are written in full again.
    void Reset() { m_written.Clear(); }

private:
    explicit CZipResources(wxZipOutputStream* zip) : m_zip(zip) {}
    wxXmlNode* startEntry(wxXmlNode* node, const wxString& name, const wxString& entryName);

    wxZipOutputStream* m_zip;
    CIdGenerator m_ids;
    bool m_forcePng = false;
    CReusableWriteTable m_written;
};

class CZipCatalogue : public peru::CObject, public IResourceInputStore
{
public:
    // The stream is not owned, must outlive the catalogue and must sit on a seekable stream.
    static peru::P<CZipCatalogue> Create(wxZipInputStream* zip);
    ~CZipCatalogue() override;

    wxRichTextBuffer* GetRichText(wxXmlNode* node, const wxString& name) override;
    wxBitmap* GetBitmap(wxXmlNode* node, const wxString& name, wxFileName* file) override;
    // The name is the entry name itself.
    wxBitmap* GetBitmapWithFile(wxXmlNode* node, const wxString& name, wxBitmapType type, wxFileName* file) override;
    // At most the bytes the entry really holds, even when the node claims more.
    wxMemoryBuffer* GetMemory(wxXmlNode* node, const wxString& name) override;
    wxString GetTypeName(wxXmlNode* node) override;
    peru::P<IReusableResource> GetReusable(wxXmlNode* node, const wxString& typeName,
                                           const peru::P<IReusableResource>& fresh) override;

    bool OpenEntry(const wxString& name);
    bool OpenEntryObject(wxZipEntry* entry);
    int GetEntryCount();
    wxZipEntry* GetEntry(int index);
    // The picture of the entry the stream stands on, fitted into the size when either dimension is
    // 0 or more (a negative dimension is unbounded); null when it does not load.
    wxBitmap* LoadEntryBitmap(const wxString& name, const wxSize& maxSize);
    // Whether the archive could not be read to its end (the entries found before stay usable).
    bool IsDamaged();

private:
    explicit CZipCatalogue(wxZipInputStream* zip) : m_zip(zip) {}
    void buildIndex();
    // The whole current entry; false when it is too large or cannot be read.
    bool readEntry(std::vector<unsigned char>& bytes, bool partialOk);

    wxZipInputStream* m_zip;
    bool m_indexed = false;
    bool m_damaged = false;
    wxZipEntry* m_current = nullptr;
    std::map<wxString, wxZipEntry*> m_byName;
    std::vector<wxZipEntry*> m_entries;
    CReusableReadTable m_read;
};

// The picture fitted into the box, keeping its proportions (up or down); a negative dimension of
// the box is unbounded.
wxSize FitPictureSize(const wxSize& picture, const wxSize& box);

} // namespace graphics
