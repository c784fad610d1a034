#pragma once
// A disc-menu theme: a package file (".authedtheme", a zip archive) with a thumbnail, a document of its
// own and one page template per aspect ratio and menu kind. Its buttons name skins of the program's
// skin packages, which are looked up while the package is read.
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "authoring/data/theme_format.h"
#include "graphics/document/skin/skin_packages.h"
#include "graphics/document/zip_resources.h"

namespace authed::data {

class CTheme : public peru::CObject
{
public:
    // The package's resource store: the zip catalogue's answers, except that skins come from the skin
    // packages by the id the element's node names.
    class CMyZipCatalogue : public peru::CObject, public graphics::IResourceInputStore
    {
    public:
        // Neither is owned; the stream must outlive the catalogue and sit on a seekable stream.
        CMyZipCatalogue(wxZipInputStream* zip, const peru::P<graphics::skin::CPackages>& packages);

        wxRichTextBuffer* GetRichText(wxXmlNode* node, const wxString& name) override;
        wxBitmap* GetBitmap(wxXmlNode* node, const wxString& name, wxFileName* file) override;
        wxBitmap* GetBitmapWithFile(wxXmlNode* node, const wxString& name, wxBitmapType type,
                                    wxFileName* file) override;
        wxMemoryBuffer* GetMemory(wxXmlNode* node, const wxString& name) override;
        wxString GetTypeName(wxXmlNode* node) override;
        // A skin prototype: the packages' skin named by "skin-id" (their "Could not find skin" when none).
        peru::P<graphics::IReusableResource> GetReusable(
            wxXmlNode* node, const wxString& typeName, const peru::P<graphics::IReusableResource>& fresh) override;

        graphics::CZipCatalogue& zip() { return *m_zip; }

    private:
        peru::P<graphics::CZipCatalogue> m_zip;
        peru::P<graphics::skin::CPackages> m_packages;
        // Shared objects are read here, not by the zip's catalogue, so the skins inside them come
        // from the packages too.
        graphics::CReusableReadTable m_read;
    };

    static peru::P<CTheme> create();

    // False, with the theme unchanged, when the file cannot be read as a package; skin and document
    // errors are raised. Toolkit logging is off meanwhile.
    bool load(const peru::P<graphics::skin::CPackages>& packages, const wxFileName& file, bool thumbnailOnly);
    void readFormats(wxXmlNode* root, graphics::IResourceInputStore* store, bool thumbnailOnly);
    // Chapter pages use the submenu format; null when there is none.
    peru::P<CThemeFormat> findFormat(std::int32_t aspectRatio, std::int32_t usage) const;
    // The file name without folder and extension.
    wxString getName() const { return m_file.GetName(); }

    const wxFileName& getFileName() const { return m_file; }
    bool isThumbnailOnly() const { return m_thumbnailOnly; }
    // Null when the theme has none.
    const wxBitmap* getThumbnail() const { return m_thumbnail.get(); }
    peru::P<graphics::CGraphicDocument> getDocument() const { return m_document; }
    const std::vector<peru::P<CThemeFormat>>& getFormats() const { return m_formats; }

private:
    CTheme();

    wxFileName m_file;
    bool m_thumbnailOnly = false;
    std::unique_ptr<wxBitmap> m_thumbnail;
    peru::P<graphics::CGraphicDocument> m_document;
    std::vector<peru::P<CThemeFormat>> m_formats;
};

} // namespace authed::data
