/*
 * Moves pictures, rich text and byte blocks in and out of a zip archive, one entry each, while the
 * caller's XML tree keeps only a small child whose "name" attribute points to the entry. The
 * writer starts an entry and streams the data straight into it, so an entry has to be filled
 * before the next one is started. The reader lists the archive once, on first need, then opens an
 * entry, reads it whole into memory under size limits and only then decodes it. Its totals of
 * bytes read and pixels decoded only grow, which makes the package limits hold across calls.
 */
#include "graphics/document/zip_resources.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include <wx/datetime.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextxml.h>

#include "framework/core/error/error.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/rich_text.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

namespace {

void ensureImageHandlers()
{
    // BMP is not tested because wxImage installs that handler by itself.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG) || !wxImage::FindHandler(wxBITMAP_TYPE_JPEG) ||
        !wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxInitAllImageHandlers();
}

} // namespace

bool ZipPictureType(const wxString& entryName, bool icoAllowed, wxBitmapType& type)
{
    // Only the text after the last dot counts, in any case: "a.b.PNG" is a PNG. A name without a
    // dot has an empty extension, matches nothing and leaves type untouched, as does "x.jpeg".
    const int dot = entryName.Find('.', true);
    const wxString extension = dot == wxNOT_FOUND ? wxString() : entryName.Mid(dot + 1);
    if (extension.CmpNoCase("png") == 0)
        type = wxBITMAP_TYPE_PNG;
    else if (extension.CmpNoCase("jpg") == 0)
        type = wxBITMAP_TYPE_JPEG;
    else if (extension.CmpNoCase("bmp") == 0)
        type = wxBITMAP_TYPE_BMP;
    else if (icoAllowed && extension.CmpNoCase("ico") == 0)
        type = wxBITMAP_TYPE_ICO;
    else
        return false;
    return true;
}

// Writing

peru::P<CZipResources> CZipResources::Create(wxZipOutputStream* zip)
{
    return peru::adoptPtr(new CZipResources(zip));
}

wxXmlNode* CZipResources::startEntry(wxXmlNode* node, const wxString& name, const wxString& entryName)
{
    // The stream takes ownership of the new entry and closes the one before it, so whatever is
    // written next lands in this entry.
    m_zip->PutNextEntry(new wxZipEntry(entryName, wxDateTime::Now(), wxInvalidOffset));
    wxXmlNode* child = NewXmlChild(node, name);
    SetXmlProperty(child, "name", entryName);
    return child;
}

void CZipResources::AddRichText(wxXmlNode* node, const wxString& name, wxRichTextBuffer* buffer)
{
    if (!buffer)
        return;
    // All kinds of entry draw on one counter, so names cannot clash: a rich text may be text0.xml
    // and the picture after it image1.png. Reset does not restart the counter.
    startEntry(node, name, wxString::Format("text%d.xml", m_ids.Next()));
    wxRichTextXMLHandler handler("XML", "xml", wxRICHTEXT_TYPE_XML);
    handler.SaveFile(buffer, *m_zip);
}

void CZipResources::AddMemory(wxXmlNode* node, const wxString& name, const wxMemoryBuffer* buffer)
{
    if (!buffer)
        return;
    wxXmlNode* child = startEntry(node, name, wxString::Format("memory%d", m_ids.Next()));
    // GetMemory needs this size to be above zero, so an empty block is written but reads back as
    // null.
    SetXmlInt(child, "size", static_cast<int>(buffer->GetDataLen()));
    m_zip->Write(buffer->GetData(), buffer->GetDataLen());
}

void CZipResources::AddBitmap(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap, const wxFileName* file)
{
    if (!bitmap || !bitmap->IsOk())
        return;
    ensureImageHandlers();
    const wxImage image = bitmap->ConvertToImage();
    // JPEG is the default, but it cannot hold a mask or alpha, so such pictures become PNG. The
    // ico extension of the source file is tested first and therefore wins even when PNG is forced.
    wxBitmapType type = wxBITMAP_TYPE_JPEG;
    wxString extension = "jpg";
    if (file && file->GetExt().CmpNoCase("ico") == 0) {
        type = wxBITMAP_TYPE_ICO;
        extension = "ico";
    } else if (m_forcePng || image.HasMask() || image.HasAlpha()) {
        type = wxBITMAP_TYPE_PNG;
        extension = "png";
    }
    // The extension must match the format saved below, since ZipPictureType chooses the decoder
    // from it on reading.
    startEntry(node, name, wxString::Format("image%d.%s", m_ids.Next(), extension));
    image.SaveFile(*m_zip, type);
}

void CZipResources::AddBitmapAsRead(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap,
                                    const wxFileName* file, const CPictureBytes& read)
{
    const char* extension = read.keptExtension();
    // Copying the original bytes spares a JPEG another lossy encoding at each save. Without a kept
    // format, or when PNG is forced, the picture is encoded afresh instead.
    if (!extension || m_forcePng) {
        AddBitmap(node, name, bitmap, file);
        return;
    }
    startEntry(node, name, wxString::Format("image%d.%s", m_ids.Next(), extension));
    m_zip->Write(read.data.data(), read.data.size());
}

void CZipResources::AddReusable(wxXmlNode* node, const wxString& typeName, IReusableResource* object)
{
    m_written.Add(node, typeName, object, this);
}

// Reading

peru::P<CZipCatalogue> CZipCatalogue::Create(wxZipInputStream* zip)
{
    return peru::adoptPtr(new CZipCatalogue(zip, false));
}

peru::P<CZipCatalogue> CZipCatalogue::CreateForPackage(wxZipInputStream* zip)
{
    return peru::adoptPtr(new CZipCatalogue(zip, true));
}

CZipCatalogue::~CZipCatalogue()
{
    // m_entries owns the entries, while m_byName and m_current merely point to them. Pointers
    // handed out by GetEntry die here too.
    for (wxZipEntry* entry : m_entries)
        delete entry;
}

void CZipCatalogue::buildIndex()
{
    if (m_indexed)
        return;
    // Set before the scan, so a damaged or refused archive is not scanned a second time.
    m_indexed = true;
    while (wxZipEntry* entry = m_zip->GetNextEntry()) {
        // Exactly 10000 entries are accepted; the next one empties the whole list. That entry is
        // not in the list yet, so it is deleted separately.
        if (m_package && m_entries.size() >= static_cast<std::size_t>(kMaxArchiveEntries)) {
            delete entry;
            for (wxZipEntry* listed : m_entries)
                delete listed;
            m_entries.clear();
            m_byName.clear();
            m_tooManyEntries = m_damaged = true;
            wxLogWarning("The package lists more than %d entries; none of them is read.", kMaxArchiveEntries);
            return;
        }
        // The zip's own form of the name is the key; OpenEntry converts the name it is asked for
        // to the same form, or lookups would miss.
        const wxString key = entry->GetInternalName();
        auto it = m_byName.find(key);
        if (it != m_byName.end())
            it->second = entry; // a later entry of the same name wins, as in an unzipped copy
        else
            m_byName[key] = entry;
        // Both entries of a repeated name stay listed, for counting and for deletion, though only
        // the later one can be found by name.
        m_entries.push_back(entry);
    }
    // GetNextEntry returns null at the end and on failure alike; the stream's error state tells
    // the two apart.
    const wxStreamError state = m_zip->GetLastError();
    if (state != wxSTREAM_EOF && state != wxSTREAM_NO_ERROR) {
        m_damaged = true;
        wxLogWarning("The archive is damaged; only %d of its entries can be read.", int(m_entries.size()));
    } else if (m_entries.empty() && !m_zip->IsOk() && state != wxSTREAM_EOF) {
        m_damaged = true;
    }
}

bool CZipCatalogue::IsDamaged()
{
    buildIndex();
    return m_damaged;
}

bool CZipCatalogue::OpenEntryObject(wxZipEntry* entry)
{
    if (!entry)
        return false;
    // Cleared before the attempt, so a failed open leaves no stale entry for readEntry to take its
    // name and size from.
    m_current = nullptr;
    if (!m_zip->OpenEntry(*entry))
        return false;
    m_current = entry;
    return true;
}

bool CZipCatalogue::OpenEntry(const wxString& name)
{
    buildIndex();
    const auto it = m_byName.find(wxZipEntry::GetInternalName(name, wxPATH_NATIVE));
    return it != m_byName.end() && OpenEntryObject(it->second);
}

int CZipCatalogue::GetEntryCount()
{
    buildIndex();
    return static_cast<int>(m_entries.size());
}

wxZipEntry* CZipCatalogue::GetEntry(int index)
{
    buildIndex();
    return index >= 0 && index < static_cast<int>(m_entries.size()) ? m_entries[index] : nullptr;
}

bool ReadBoundedZipEntry(wxInputStream& zip, std::vector<char>& bytes, std::uint64_t limit)
{
    char chunk[65536];
    // The limit applies to what this call appends, not to bytes already in the vector.
    const std::size_t start = bytes.size();
    for (;;) {
        zip.Read(chunk, sizeof chunk);
        const std::size_t got = zip.LastRead();
        // Tested before the chunk is stored, so the vector never outgrows the limit. On failure it
        // keeps the chunks read so far.
        if (bytes.size() - start + got > limit)
            return false;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got == 0 || !zip.IsOk())
            break;
    }
    const wxStreamError state = zip.GetLastError();
    return state == wxSTREAM_EOF || state == wxSTREAM_NO_ERROR;
}

bool CZipCatalogue::readEntry(std::vector<unsigned char>& bytes, bool partialOk, std::uint64_t limit)
{
    bytes.clear();
    const wxString entryName = m_current ? m_current->GetName() : wxString();
    // A package has one allowance for all entries: after 200 MiB read, 56 MiB are left. The inner
    // min keeps the unsigned subtraction from wrapping once the total has passed the limit. Other
    // archives get the full limit for each entry.
    const std::uint64_t left =
        m_package ? kMaxArchiveBytes - std::min(m_bytesRead, kMaxArchiveBytes) : kMaxZipEntryBytes;
    const auto tooLarge = [&] {
        wxLogWarning("The archive entry \"%s\" is not read: it is too large.", entryName);
        bytes.clear();
        return false;
    };
    // A declared size that is already too big is refused without unpacking anything. The loop
    // still counts the real bytes, because the size may be absent or wrong.
    if (m_current && m_current->GetSize() != wxInvalidOffset &&
        static_cast<std::uint64_t>(m_current->GetSize()) > std::min(limit, left))
        return tooLarge();
    unsigned char chunk[65536];
    for (;;) {
        m_zip->Read(chunk, sizeof chunk);
        const std::size_t got = m_zip->LastRead();
        // Counted before the size test, so a read that is refused also uses up the package's
        // allowance.
        m_bytesRead += got;
        if (bytes.size() + got > std::min(limit, left))
            return tooLarge();
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got == 0 || !m_zip->IsOk())
            break;
    }
    const wxStreamError state = m_zip->GetLastError();
    if (state == wxSTREAM_EOF || state == wxSTREAM_NO_ERROR)
        return true;
    wxLogWarning("The archive entry \"%s\" is damaged.", entryName);
    // With partialOk the bytes before the damage are kept and the call succeeds; otherwise the
    // caller gets an empty vector.
    if (!partialOk)
        bytes.clear();
    return partialOk;
}

bool CZipCatalogue::ReadXmlEntry(const wxString& name, std::vector<char>& bytes)
{
    std::vector<unsigned char> read;
    // The order matters: the entry must be open before it is read, and the size limit stops an
    // oversized text before it is scanned. The caller's vector changes only on success.
    if (!OpenEntry(name) || !readEntry(read, false, m_package ? kMaxArchiveXmlBytes : kMaxZipEntryBytes) ||
        (m_package && !IsArchiveXmlAcceptable(reinterpret_cast<const char*>(read.data()), read.size())))
        return false;
    bytes.assign(read.begin(), read.end());
    return true;
}

bool CZipCatalogue::decodePicture(const std::vector<unsigned char>& bytes, wxBitmapType type, wxImage& image)
{
    // The pixels still allowed: one 2048 x 2048 picture takes 4194304 of a package's 8388608 and
    // leaves half for the rest.
    const std::uint64_t left =
        m_package ? kMaxArchivePixels - std::min(m_pixelsDecoded, kMaxArchivePixels) : kMaxDecodedPixels;
    if (!LoadPictureData(bytes.data(), bytes.size(), type, image, left))
        return false;
    // Widened before multiplying so that the product cannot overflow an int. Only pictures that
    // loaded are counted.
    m_pixelsDecoded += static_cast<std::uint64_t>(image.GetWidth()) * static_cast<std::uint64_t>(image.GetHeight());
    return true;
}

bool IsArchiveXmlAcceptable(const char* text, std::size_t size)
{
    if (size > kMaxArchiveXmlBytes)
        return false;
    const std::string_view xml(text, size);
    if (xml.find("<!ENTITY") != std::string_view::npos)
        return false;
    std::uint64_t elements = 0;
    // Counts each "<" that does not begin an end tag, a declaration or comment, or a processing
    // instruction: "<a><b/></a>" counts 2. One inside a comment or CDATA counts as well, so the
    // result can exceed the true number of elements but needs no parsing.
    for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1))
        if (at + 1 < size && xml[at + 1] != '/' && xml[at + 1] != '!' && xml[at + 1] != '?' &&
            ++elements > kMaxArchiveXmlElements)
            return false;
    return true;
}

wxRichTextBuffer* CZipCatalogue::GetRichText(wxXmlNode* node, const wxString& name)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child || !OpenEntry(child->GetAttribute("name")))
        return nullptr;
    std::vector<unsigned char> bytes;
    if (!readEntry(bytes, false, m_package ? kMaxArchiveXmlBytes : kMaxZipEntryBytes) ||
        (m_package && !IsArchiveXmlAcceptable(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return nullptr;
    // Held by a unique_ptr so that a failed parse frees it; on success release hands it to the
    // caller.
    std::unique_ptr<wxRichTextBuffer> buffer(CopyRichTextBuffer(nullptr));
    if (!ReadOutsideRichText(*buffer, std::move(bytes)))
        return nullptr;
    return buffer.release();
}

wxMemoryBuffer* CZipCatalogue::GetMemory(wxXmlNode* node, const wxString& name)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return nullptr;
    int size = 0;
    GetXmlInt(child, "size", size);
    if (size <= 0 || !OpenEntry(child->GetAttribute("name")))
        return nullptr;
    std::vector<unsigned char> bytes;
    if (!readEntry(bytes, false))
        return nullptr;
    // The smaller size wins: a node claiming 100 bytes for an entry of 60 gives 60, and one
    // claiming 10 gives 10.
    const std::size_t used = std::min(bytes.size(), static_cast<std::size_t>(size));
    auto* buffer = new wxMemoryBuffer(0);
    buffer->AppendData(bytes.data(), used);
    return buffer;
}

wxBitmap* CZipCatalogue::GetBitmap(wxXmlNode* node, const wxString& name, wxFileName* file)
{
    return decodeChild(node, name, file, nullptr);
}

wxBitmap* CZipCatalogue::GetBitmapWithFile(wxXmlNode* node, const wxString& name, wxBitmapType type, wxFileName* file)
{
    return decodeEntry(node, name, type, file, nullptr);
}

wxBitmap* CZipCatalogue::GetBitmapAsRead(wxXmlNode* node, const wxString& name, wxFileName* file, CPictureBytes& read)
{
    return decodeChild(node, name, file, &read);
}

wxBitmap* CZipCatalogue::decodeChild(wxXmlNode* node, const wxString& name, wxFileName* file, CPictureBytes* read)
{
    wxXmlNode* child = FindXmlChild(node, name);
    if (!child)
        return nullptr;
    // Cleared only once the child is found, so an absent child leaves the caller's file name as it
    // was.
    if (file)
        file->Clear();
    const wxString entryName = child->GetAttribute("name");
    wxBitmapType type;
    if (!ZipPictureType(entryName, true, type))
        return nullptr;
    // An icon's bytes are not kept: a document's store writes none of its kind.
    return decodeEntry(node, entryName, type, file, type == wxBITMAP_TYPE_ICO ? nullptr : read);
}

// The node is not used; the entry is found by name alone.
wxBitmap* CZipCatalogue::decodeEntry(wxXmlNode*, const wxString& name, wxBitmapType type, wxFileName* file,
                                     CPictureBytes* read)
{
    // A package whose pictures have taken all it may decode is not read for more.
    if ((m_package && m_pixelsDecoded >= kMaxArchivePixels) || !OpenEntry(name))
        return nullptr;
    if (file)
        file->Clear();
    std::vector<unsigned char> bytes;
    if (!readEntry(bytes, false))
        return nullptr;
    ensureImageHandlers();
    wxImage image;
    if (!decodePicture(bytes, type, image))
        return nullptr;
    if (read) {
        // Handed over only after decoding has succeeded, so a picture that fails to load leaves
        // the caller's record unchanged. The bytes are moved, as nothing below needs them.
        read->data = std::move(bytes);
        read->type = type;
    }
    return new wxBitmap(image);
}

wxSize FitPictureSize(const wxSize& picture, const wxSize& box)
{
    // Avoids dividing by zero; an empty picture keeps its size.
    if (picture.x <= 0 || picture.y <= 0)
        return picture;
    const double a = double(picture.x) / picture.y;
    double w, h;
    if (box.x < 0) {
        h = box.y;
        w = a * h;
    } else if (box.y < 0) {
        w = box.x;
        h = w / a;
    } else if (box.y < box.x / a) {
        h = box.y;
        w = a * h;
    } else {
        w = box.x;
        h = w / a;
    }
    // Adding 0.5 rounds to the nearest pixel, and a very flat picture can reach 0: 1000 x 1 in a
    // width of 100 gives a height of 0.1, hence 0.
    return wxSize(static_cast<int>(w + 0.5), static_cast<int>(h + 0.5));
}

// Opens nothing itself: the entry must have been opened just before with OpenEntry or
// OpenEntryObject, and the name serves only to choose the decoder. Icons are refused here. The
// caller owns the bitmap.
wxBitmap* CZipCatalogue::LoadEntryBitmap(const wxString& name, const wxSize& maxSize)
{
    wxBitmapType type;
    if (!ZipPictureType(name, false, type))
        return nullptr;
    std::vector<unsigned char> bytes;
    if (!readEntry(bytes, false))
        return nullptr;
    wxImage image;
    if (!decodePicture(bytes, type, image))
        return nullptr;
    // With both dimensions negative there is no box, and FitPictureSize must not be called, since
    // it would take the negative height as a real one.
    if (maxSize.x >= 0 || maxSize.y >= 0) {
        const wxSize fitted = FitPictureSize(image.GetSize(), maxSize);
        // A box that leaves nothing to show still gives a picture of one pixel.
        image.Rescale(std::max(1, fitted.x), std::max(1, fitted.y), wxIMAGE_QUALITY_HIGH);
    }
    return new wxBitmap(image);
}

wxString CZipCatalogue::GetTypeName(wxXmlNode* node)
{
    // A null node and a node without the attribute both give an empty name.
    return node ? node->GetAttribute("type") : wxString();
}

peru::P<IReusableResource> CZipCatalogue::GetReusable(wxXmlNode* node, const wxString& typeName,
                                                      const peru::P<IReusableResource>& fresh)
{
    return m_read.Get(node, typeName, fresh, this);
}

} // namespace graphics
