/*
 * Turns a theme package into settings, tags, thumbnails and graphic documents. Reading runs
 * through CTheme::loadContent, which opens the zip, parses "theme.xml" and hands the root to
 * readHeader or readDocuments; these read the settings and pass the "formats" element to the two
 * format objects. loadFrom must come first, as it stores the file name that a later lock opens
 * again. The first lockContent brings in the documents, and the unlock that returns the count to
 * zero replaces them with empty ones.
 */
#include "authoring/themes/theme.h"

#include <memory>
#include <vector>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/zipstrm.h>

#include "framework/core/error/error.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/file_input.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/core/toolkit/xml_load.h"
#include "graphics/document/zip_resources.h"

namespace med::theme {

namespace {

// 160 wide, 160 divided by the aspect high, truncated.
constexpr double kPageWidth = 160;

} // namespace

// Formats

CThemeFormat::~CThemeFormat()
{
    // The slots are raw owning pointers, so the bitmaps are freed here by putting null in their
    // place.
    for (int index = 0; index < kThumbnailCount; ++index)
        setThumbnail(index, nullptr);
}

void CThemeFormat::setThumbnail(int index, wxBitmap* bitmap)
{
    // Frees the slot's earlier bitmap, so a pointer obtained from getThumbnail is dead after this.
    // The index is not checked here: callers must pass 0 to 2.
    delete m_thumbnails[index];
    m_thumbnails[index] = bitmap;
}

wxBitmap* CThemeFormat::getThumbnail(int index) const
{
    return index >= 0 && index < kThumbnailCount ? m_thumbnails[index] : nullptr;
}

bool CThemeFormat::hasTag(const wxString& tag) const
{
    for (const wxString& own : m_tags)
        if (own.CmpNoCase(tag) == 0)
            return true;
    return false;
}

peru::P<graphics::CGraphicDocument> CThemeFormat::getDocument()
{
    if (!m_document)
        resetDocument();
    return m_document;
}

// Puts a new document in place instead of emptying the current one. getPageRect is pure virtual in
// this class, so this must not be called from the CThemeFormat constructor.
void CThemeFormat::resetDocument()
{
    m_document = graphics::CGraphicDocument::Create();
    m_document->SetContentBox(getPageRect());
}

void CThemeFormat::loadHeader(wxXmlNode* formats, graphics::IResourceInputStore* store)
{
    wxXmlNode* format = wxutil::findChildElement(formats, getElementName());
    m_tags.clear();
    if (!format) {
        // A package without this format's element must not keep showing the pictures of an earlier
        // read.
        for (int index = 0; index < kThumbnailCount; ++index)
            setThumbnail(index, nullptr);
        return;
    }
    if (wxXmlNode* tags = wxutil::findChildElement(format, "tags")) {
        std::vector<wxXmlNode*> children;
        wxutil::findChildElements(tags, "tag", children);
        for (wxXmlNode* tag : children)
            m_tags.push_back(tag->GetAttribute("name", wxString()));
    }
    if (wxXmlNode* thumbnails = wxutil::findChildElement(format, "thumbnails")) {
        std::vector<wxXmlNode*> children;
        wxutil::findChildElements(thumbnails, "thumbnail", children);
        for (wxXmlNode* thumbnail : children) {
            // A missing index becomes -1 and is skipped by the range check. When two thumbnails
            // name the same slot, the later one wins and setThumbnail frees the earlier.
            const int index = wxutil::getIntAttribute(thumbnail, "index", -1);
            if (index < 0 || index >= kThumbnailCount)
                continue;
            setThumbnail(index, store->GetBitmap(thumbnail, "imagedata", nullptr));
        }
    }
}

void CThemeFormat::loadDocument(wxXmlNode* formats, graphics::IResourceInputStore* store)
{
    // Document and tags go first, so each early return below leaves an empty format and not a mix
    // of old and new.
    m_document = nullptr;
    m_tags.clear();
    wxXmlNode* format = wxutil::findChildElement(formats, getElementName());
    wxXmlNode* content = format ? wxutil::findChildElement(format, "graphicdocument") : nullptr;
    // Comes before the content check, so that a format without content still gets its empty page
    // and LoadXml has a document to fill.
    resetDocument();
    if (!content)
        return;
    try {
        m_document->LoadXml(content, store);
    } catch (const std::exception&) {
        // Content the document cannot read leaves the format as empty as a package without it.
        resetDocument();
        return;
    }
    // Reached only after a full read; after a failed one the tags stay empty, even if the header
    // had named some.
    m_tags = m_document->GetAllTags();
}

graphics::CDoubleRect CThemeFormat_169::getPageRect() const
{
    // 160 / (16 / 9) gives 90, so this page is 160 by 90.
    return graphics::CDoubleRect(0.0, 0.0, kPageWidth,
                                 static_cast<double>(static_cast<int>(kPageWidth / (16.0 / 9.0))));
}

graphics::CDoubleRect CThemeFormat_43::getPageRect() const
{
    // 160 / (4 / 3) gives 120, so this page is 160 by 120.
    return graphics::CDoubleRect(0.0, 0.0, kPageWidth, static_cast<double>(static_cast<int>(kPageWidth / (4.0 / 3.0))));
}

// Themes

peru::P<CTheme> CTheme::create()
{
    return peru::adoptPtr(new CTheme());
}

CTheme::CTheme()
{
    // getFormat goes by position alone, so swapping these two lines would swap the formats for its
    // callers.
    m_formats.push_back(peru::adoptPtr<CThemeFormat>(new CThemeFormat_43()));
    m_formats.push_back(peru::adoptPtr<CThemeFormat>(new CThemeFormat_169()));
}

bool CTheme::loadFrom(const wxFileName& file)
{
    // The name is kept even if the read fails, and the result is true in that case too, because
    // loadContent reports nothing back.
    m_file = file;
    loadContent(false);
    return true;
}

peru::P<CTheme> CTheme::duplicate() const
{
    peru::P<CTheme> copy = create();
    copy->loadFrom(m_file);
    return copy;
}

wxString CTheme::getTitle() const
{
    // For "blue.medtheme" the key is "med.file.blue.medtheme" and the plain text beside it is
    // "blue".
    return peru::localizeWx(peru::fromWxString("med.file." + m_file.GetFullName()),
                            peru::fromWxString(m_file.GetName()));
}

peru::P<CThemeFormat> CTheme::getFormat(int index) const
{
    return index >= 0 && index < getFormatCount() ? m_formats[index] : nullptr;
}

void CTheme::lockContent()
{
    if (m_lockCount == 0)
        loadContent(true);
    // Counts the lock even when the package could not be read, so an unlock is due either way.
    ++m_lockCount;
}

void CTheme::unlockContent()
{
    // An unlock without its lock would leave the count below zero, and the next lock without documents.
    if (m_lockCount <= 0)
        return;
    if (--m_lockCount == 0)
        for (const peru::P<CThemeFormat>& format : m_formats)
            format->resetDocument();
}

void CTheme::loadContent(bool documents)
{
    const wxLogNull quiet; // a package is read without a word to the user
    // The zip reads from this stream, so it is declared first and destroyed last.
    const std::unique_ptr<wxInputStream> file = peru::openRegularFileInput(m_file.GetFullPath());
    if (!file)
        return;
    wxZipInputStream zip(*file, wxConvUTF8);
    const peru::P<graphics::CZipCatalogue> catalogue = graphics::CZipCatalogue::CreateForPackage(&zip);
    std::vector<char> bytes;
    if (!catalogue->ReadXmlEntry("theme.xml", bytes))
        return;
    // The stream reads the vector's own buffer without copying it, so bytes must stay untouched
    // until the XML is parsed.
    wxMemoryInputStream text(bytes.data(), bytes.size());
    wxXmlDocument xml;
    if (!peru::loadXmlWithinNesting(xml, text, graphics::kMaxArchiveXmlBytes) || !xml.GetRoot())
        return;
    // Nothing in the theme has changed up to here, which is why the early returns above leave it
    // as it was.
    if (documents)
        readDocuments(xml.GetRoot(), catalogue.get());
    else
        readHeader(xml.GetRoot(), catalogue.get());
}

void CTheme::readSettings(wxXmlNode* root)
{
    wxXmlNode* settings = wxutil::findChildElement(root, "settings");
    if (!settings)
        return;
    try {
        m_fadeDuration =
            peru::number_rule::duration(wxutil::getDoubleAttribute(settings, "fadeduration", 1.0), m_fadeDuration);
    } catch (const peru::CException&) {
        // A duration that is no number keeps the one the theme has.
    }
    // Still reached when the duration was refused. A missing attribute means categoryTheme, not
    // the earlier category, and codes outside the enum are stored as they come.
    m_category = wxutil::getIntAttribute(settings, "category", categoryTheme);
}

void CTheme::readHeader(wxXmlNode* root, graphics::IResourceInputStore* store)
{
    readSettings(root);
    if (wxXmlNode* formats = wxutil::findChildElement(root, "formats"))
        for (const peru::P<CThemeFormat>& format : m_formats)
            format->loadHeader(formats, store);
}

void CTheme::readDocuments(wxXmlNode* root, graphics::IResourceInputStore* store)
{
    // Done before looking for "formats", so a package without that element ends with empty
    // documents.
    for (const peru::P<CThemeFormat>& format : m_formats)
        format->resetDocument();
    readSettings(root);
    if (wxXmlNode* formats = wxutil::findChildElement(root, "formats"))
        for (const peru::P<CThemeFormat>& format : m_formats)
            format->loadDocument(formats, store);
}

// Categories

wxString getCategoryDisplayName(std::int32_t category)
{
    switch (category) {
    case categoryTheme:
        return peru::localizeWx(u"med.theme.CTHemeCategories.theme", u"Theme");
    case categoryLogo:
        return peru::localizeWx(u"med.theme.CThemeCategories.logo", u"Logos");
    case categorySubtitle:
        return peru::localizeWx(u"med.theme.CThemeCategories.subtitle", u"Subtitle");
    default:
        return peru::localizeWx(u"med.theme.CThemeCategories.unknown", u"Unknown");
    }
}

wxString getCategoryTextKey(std::int32_t category)
{
    switch (category) {
    case categoryLogo:
        return "med.CThemeCategory.logo";
    case categorySubtitle:
        return "med.CThemeCategory.tc_subtitle";
    // categoryTheme and unknown codes both end here, so an empty key does not tell them apart.
    default:
        return wxString();
    }
}

} // namespace med::theme
