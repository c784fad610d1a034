/*
 * Loads a theme package: load opens the zip, parses "theme.xml" and hands its root to readFormats,
 * which takes the thumbnail, the theme's document and the page templates. Resources named in the
 * XML are resolved through CMyZipCatalogue, which reads from the zip but takes skins from the
 * installed packages. A new theme starts with a default template for each supported pair of aspect
 * ratio and usage, and reading replaces the matching ones. findFormat then picks a template for a
 * page.
 */
#include "authoring/data/theme.h"

#include <memory>

#include <wx/log.h>
#include <wx/mstream.h>

#include "authoring/data/disc_codes.h"
#include "authoring/data/graphic_elements.h"
#include "framework/core/toolkit/file_input.h"
#include "framework/core/toolkit/xml_load.h"
#include "graphics/document/skin/skin.h"
#include "graphics/document/wx_error.h"
#include "graphics/document/xml_helpers.h"

namespace authed::data {

// Catalogue

CTheme::CMyZipCatalogue::CMyZipCatalogue(wxZipInputStream* zip, const peru::P<graphics::skin::CPackages>& packages)
    : m_zip(graphics::CZipCatalogue::CreateForPackage(zip)), m_packages(packages)
{}

wxRichTextBuffer* CTheme::CMyZipCatalogue::GetRichText(wxXmlNode* node, const wxString& name)
{
    return m_zip->GetRichText(node, name);
}

wxBitmap* CTheme::CMyZipCatalogue::GetBitmap(wxXmlNode* node, const wxString& name, wxFileName* file)
{
    return m_zip->GetBitmap(node, name, file);
}

wxBitmap* CTheme::CMyZipCatalogue::GetBitmapWithFile(wxXmlNode* node, const wxString& name, wxBitmapType type,
                                                     wxFileName* file)
{
    return m_zip->GetBitmapWithFile(node, name, type, file);
}

wxMemoryBuffer* CTheme::CMyZipCatalogue::GetMemory(wxXmlNode* node, const wxString& name)
{
    return m_zip->GetMemory(node, name);
}

wxString CTheme::CMyZipCatalogue::GetTypeName(wxXmlNode* node)
{
    return m_zip->GetTypeName(node);
}

// The type of the fresh object decides the route. Anything but a skin goes through m_read with
// this catalogue as the store, so that resources nested in a shared object come back here as well.
// A skin is not read from the zip at all but looked up by id.
peru::P<graphics::IReusableResource>
CTheme::CMyZipCatalogue::GetReusable(wxXmlNode* node, const wxString& typeName,
                                     const peru::P<graphics::IReusableResource>& fresh)
{
    if (!graphics::skin::AsSkin(fresh.get()))
        return m_read.Get(node, typeName, fresh, this);
    wxString id;
    graphics::GetXmlProperty(node, "skin-id", id);
    // Missing packages and an unknown id both raise an error, which load does not catch, so its
    // caller sees the failure.
    if (!m_packages)
        throw peru::CError("Could not find skin", peru::String());
    const peru::P<graphics::skin::CSkin> skin = m_packages->FindSkin(id);
    if (!skin)
        throw wxutil::CWXError(wxString("Could not load skin"));
    return peru::P<graphics::IReusableResource>(skin.get());
}

// Theme

peru::P<CTheme> CTheme::create()
{
    return peru::adoptPtr(new CTheme());
}

// Two aspect ratios times three usages make six slots. readFormats replaces slots but adds none,
// so a package that leaves a template out still has the default one.
CTheme::CTheme() : m_document(graphics::CGraphicDocument::Create())
{
    for (const std::int32_t aspect : {kAspect4To3, kAspect16To9})
        for (const std::int32_t usage : {kMenuNone, kMenuMain, kMenuSub})
            m_formats.push_back(CThemeFormat::create(aspect, usage));
}

bool CTheme::load(const peru::P<graphics::skin::CPackages>& packages, const wxFileName& file, bool thumbnailOnly)
{
    const wxLogNull quiet; // a package is read without a word to the user
    if (!file.FileExists())
        return false;
    // The zip stream reads from this stream and the catalogue from the zip. Declared in this
    // order, they are destroyed in reverse, and none outlives what it reads from.
    const std::unique_ptr<wxInputStream> in = peru::openRegularFileInput(file.GetFullPath());
    if (!in)
        return false;
    // Our packages carry ASCII entry names; UTF-8 keeps any others the same on every locale.
    wxZipInputStream zip(*in, wxConvUTF8);
    const peru::P<CMyZipCatalogue> catalogue = peru::adoptPtr(new CMyZipCatalogue(&zip, packages));
    std::vector<char> bytes;
    if (!catalogue->zip().ReadXmlEntry("theme.xml", bytes))
        return false;
    // The memory stream reads the vector's buffer in place, so bytes must stay alive and unchanged
    // until the XML is parsed.
    wxMemoryInputStream text(bytes.data(), bytes.size());
    wxXmlDocument xml;
    if (!peru::loadXmlWithinNesting(xml, text, graphics::kMaxArchiveXmlBytes) || !xml.GetRoot())
        return false;
    // Every return of false lies above this call, which is what leaves the theme unchanged in
    // those cases.
    readFormats(xml.GetRoot(), catalogue.get(), thumbnailOnly);
    // Set only after reading has succeeded, so a load that raises an error keeps the earlier file
    // name.
    m_file = file;
    return true;
}

namespace {

// A theme brings pages, not movies: the disc's own movies take their places when a page is built. A movie a package
// names (a file on the user's disk, a theme's source) would be read from outside the package into the menu, so the
// theme's movie pictures are kept without one.
void themeLeavesOutMovies(graphics::CGraphicContainer& document)
{
    // The picture elements stay where they are and lose only their movie, so a page built from
    // them still has the places to fill.
    for (int i = 0; i < document.GetCount(); ++i)
        if (auto* image = dynamic_cast<CGraphicMovieImage*>(document.GetElement(i).get()))
            image->setMovie(nullptr);
}

} // namespace

void CTheme::readFormats(wxXmlNode* root, graphics::IResourceInputStore* store, bool thumbnailOnly)
{
    m_thumbnailOnly = thumbnailOnly;
    // The theme takes ownership of the bitmap, and the earlier thumbnail is deleted even when the
    // new one is null.
    m_thumbnail.reset(store->GetBitmap(root, "attachment-thumbnail", nullptr));
    // A load for the thumbnail alone stops here and leaves the document and templates as they
    // were.
    if (thumbnailOnly)
        return;
    if (wxXmlNode* document = graphics::FindXmlChild(root, "document"))
        m_document->LoadXml(document, store);
    themeLeavesOutMovies(*m_document);
    wxXmlNode* formats = nullptr;
    // Takes the first element named "formats" and skips text and comment nodes.
    for (wxXmlNode* child = root->GetChildren(); child && !formats; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == "formats")
            formats = child;
    if (!formats)
        return;
    for (wxXmlNode* child = formats->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "format")
            continue;
        const peru::P<CThemeFormat> format = CThemeFormat::create();
        // Must come before the search for a slot, because the aspect ratio and usage compared
        // there are read from the node.
        format->read(child, store);
        themeLeavesOutMovies(*format->getDocument());
        // When two formats share a pair, the later one wins. A format whose pair matches no slot
        // is dropped.
        for (peru::P<CThemeFormat>& slot : m_formats)
            if (slot->getAspectRatio() == format->getAspectRatio() && slot->getUsage() == format->getUsage()) {
                slot = format;
                break;
            }
    }
}

// No slot is ever made for chapter menus in the constructor, so the kind is mapped to the submenu
// before the search.
peru::P<CThemeFormat> CTheme::findFormat(std::int32_t aspectRatio, std::int32_t usage) const
{
    const std::int32_t kind = usage == kMenuChapter ? kMenuSub : usage;
    for (const peru::P<CThemeFormat>& format : m_formats)
        if (format->getAspectRatio() == aspectRatio && format->getUsage() == kind)
            return format;
    return nullptr;
}

} // namespace authed::data
