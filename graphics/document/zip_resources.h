#pragma once
// Resource stores over zip archives: each picture, rich text and byte block becomes an entry of
// its own beside the caller's XML entry. Entries are read into memory only; their names are
// lookup keys and never become paths. Streams are made with wxConvUTF8 for entry names so that
// nothing written depends on the locale.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <wx/zipstrm.h>

#include "graphics/document/resource_store.h"

namespace graphics {

// Entries larger than this (uncompressed) are refused.
constexpr std::uint64_t kMaxZipEntryBytes = std::uint64_t(256) << 20;

// What one package (a theme or skin package: a zip from outside the program) may make the program do, whatever its
// entries declare. A package that lists more entries is refused before anything is read; beyond the other limits,
// what it still asks for is refused. Each is far above what the program's own packages need (at most 7 entries,
// 150,000 pixels, and descriptions of 5 KB and 90 elements).
constexpr int kMaxArchiveEntries = 10000;
// Read from all its entries together, an entry read twice counting twice.
constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t(256) << 20;
// One XML entry (a description, a rich text), and the elements it may hold: a few kilobytes of a package unpack to
// megabytes of XML, whose tree takes far more memory than its text, and the toolkit's reader takes time that grows
// with the square of a text's length (12 s for a text of 1 MiB).
constexpr std::uint64_t kMaxArchiveXmlBytes = std::uint64_t(256) << 10;
constexpr std::uint64_t kMaxArchiveXmlElements = 20000;
// Decoded from all its pictures together: 32 MB of pixels, and as much again for the toolkit's bitmaps.
constexpr std::uint64_t kMaxArchivePixels = std::uint64_t(8) << 20;

// Whether XML from a package is within the limits above and declares no entities: none of the program's formats
// has any, and expanded they make a small text a large one.
bool IsArchiveXmlAcceptable(const char* text, std::size_t size);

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
    // The bytes as they were read (JPEG, PNG or BMP) in an entry of their own kind.
    void AddBitmapAsRead(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap, const wxFileName* file,
                         const CPictureBytes& read) override;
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
    // The same for a package, held to the package limits above.
    static peru::P<CZipCatalogue> CreateForPackage(wxZipInputStream* zip);
    ~CZipCatalogue() override;

    wxRichTextBuffer* GetRichText(wxXmlNode* node, const wxString& name) override;
    wxBitmap* GetBitmap(wxXmlNode* node, const wxString& name, wxFileName* file) override;
    // A picture of a JPEG, PNG or BMP entry with the entry's bytes.
    wxBitmap* GetBitmapAsRead(wxXmlNode* node, const wxString& name, wxFileName* file, CPictureBytes& read) override;
    // The name is the entry name itself.
    wxBitmap* GetBitmapWithFile(wxXmlNode* node, const wxString& name, wxBitmapType type, wxFileName* file) override;
    // At most the bytes the entry really holds, even when the node claims more.
    wxMemoryBuffer* GetMemory(wxXmlNode* node, const wxString& name) override;
    wxString GetTypeName(wxXmlNode* node) override;
    peru::P<IReusableResource> GetReusable(wxXmlNode* node, const wxString& typeName,
                                           const peru::P<IReusableResource>& fresh) override;

    bool OpenEntry(const wxString& name);
    // The whole XML entry of that name; of a package, only when it is acceptable (IsArchiveXmlAcceptable) and
    // within what the package may still read.
    bool ReadXmlEntry(const wxString& name, std::vector<char>& bytes);
    bool OpenEntryObject(wxZipEntry* entry);
    int GetEntryCount();
    wxZipEntry* GetEntry(int index);
    // The picture of the entry the stream stands on, fitted into the size when either dimension is
    // 0 or more (a negative dimension is unbounded); null when it does not load.
    wxBitmap* LoadEntryBitmap(const wxString& name, const wxSize& maxSize);
    // Whether the archive could not be read to its end (the entries found before stay usable), or, a package, is
    // refused for listing too many entries (none is).
    bool IsDamaged();

private:
    CZipCatalogue(wxZipInputStream* zip, bool package) : m_zip(zip), m_package(package) {}
    void buildIndex();
    // The whole current entry; false when it is larger than `limit`, beyond what a package may still read, or
    // cannot be read.
    bool readEntry(std::vector<unsigned char>& bytes, bool partialOk, std::uint64_t limit = kMaxZipEntryBytes);
    // The picture of the bytes, within what a package may still decode.
    bool decodePicture(const std::vector<unsigned char>& bytes, wxBitmapType type, wxImage& image);
    // The picture of the entry the child of that name names; its bytes go to `read` when asked for.
    wxBitmap* decodeChild(wxXmlNode* node, const wxString& name, wxFileName* file, CPictureBytes* read);
    // The picture of the entry of that name; its bytes go to `read` when asked for.
    wxBitmap* decodeEntry(wxXmlNode* node, const wxString& name, wxBitmapType type, wxFileName* file,
                          CPictureBytes* read);

    wxZipInputStream* m_zip;
    const bool m_package;
    bool m_indexed = false;
    bool m_damaged = false;
    bool m_tooManyEntries = false;
    std::uint64_t m_bytesRead = 0;
    std::uint64_t m_pixelsDecoded = 0;
    wxZipEntry* m_current = nullptr;
    std::map<wxString, wxZipEntry*> m_byName;
    std::vector<wxZipEntry*> m_entries;
    CReusableReadTable m_read;
};

// The picture fitted into the box, keeping its proportions (up or down); a negative dimension of
// the box is unbounded.
wxSize FitPictureSize(const wxSize& picture, const wxSize& box);

} // namespace graphics
