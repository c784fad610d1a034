#pragma once
// Slideshow theme packages ("*.medtheme"): zip archives with "theme.xml" and the resources it names. The
// light part (fade duration, category, tags and thumbnails of each aspect format) is read once for the
// theme list; the graphic documents of the formats are loaded only while the theme is locked for use.
#include <array>
#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/resource_store.h"

namespace med::theme {

class CThemeFormat : public peru::CObject
{
public:
    static constexpr int kThumbnailCount = 3;

    ~CThemeFormat() override;
    CThemeFormat(const CThemeFormat&) = delete;
    CThemeFormat& operator=(const CThemeFormat&) = delete;

    virtual wxString getAspectText() const = 0;
    virtual graphics::CDoubleRect getPageRect() const = 0;
    // The format's element in "theme.xml".
    virtual wxString getElementName() const = 0;

    // Owned by the format; null for an empty slot or an index outside 0 to 2.
    wxBitmap* getThumbnail(int index) const;
    // Ignoring case.
    bool hasTag(const wxString& tag) const;
    const std::vector<wxString>& getTags() const { return m_tags; }
    // Never null: an empty document of the page size when none is loaded.
    peru::P<graphics::CGraphicDocument> getDocument();
    void resetDocument();

    // The format's tags and thumbnails from the "formats" element.
    void loadHeader(wxXmlNode* formats, graphics::IResourceInputStore* store);
    // The format's graphic document from the "formats" element; the tags then come from the document.
    void loadDocument(wxXmlNode* formats, graphics::IResourceInputStore* store);

protected:
    CThemeFormat() = default;

private:
    void setThumbnail(int index, wxBitmap* bitmap);

    std::array<wxBitmap*, kThumbnailCount> m_thumbnails{};
    peru::P<graphics::CGraphicDocument> m_document;
    std::vector<wxString> m_tags;
};

class CThemeFormat_169 : public CThemeFormat
{
public:
    static wxString aspectName() { return "16:9"; }
    wxString getAspectText() const override { return aspectName(); }
    graphics::CDoubleRect getPageRect() const override;
    wxString getElementName() const override { return "format_169"; }
};

class CThemeFormat_43 : public CThemeFormat
{
public:
    static wxString aspectName() { return "4:3"; }
    wxString getAspectText() const override { return aspectName(); }
    graphics::CDoubleRect getPageRect() const override;
    wxString getElementName() const override { return "format_43"; }
};

// Category codes of "settings".
enum ThemeCategory : std::int32_t { categoryTheme = 0, categoryLogo = 1, categorySubtitle = 2 };

class CTheme : public peru::CObject
{
public:
    // Format 0 is 4:3, format 1 is 16:9.
    static peru::P<CTheme> create();

    // Stores the package and reads its header; a package that cannot be read leaves the theme as it was.
    bool loadFrom(const wxFileName& file);
    // A fresh copy of the same package with its header read, for applying the theme.
    peru::P<CTheme> duplicate() const;

    wxFileName getFile() const { return m_file; }
    wxString getTitle() const;
    int getFormatCount() const { return static_cast<int>(m_formats.size()); }
    // Null for an index out of range.
    peru::P<CThemeFormat> getFormat(int index) const;
    double getFadeDuration() const { return m_fadeDuration; }
    std::int32_t getCategory() const { return m_category; }

    // Nested locks share one load of the documents; the last unlock drops them.
    void lockContent();
    void unlockContent();
    std::int32_t getLockCount() const { return m_lockCount; }

private:
    CTheme();
    void loadContent(bool documents);
    void readSettings(wxXmlNode* root);
    void readHeader(wxXmlNode* root, graphics::IResourceInputStore* store);
    void readDocuments(wxXmlNode* root, graphics::IResourceInputStore* store);

    wxFileName m_file;
    std::vector<peru::P<CThemeFormat>> m_formats;
    std::int32_t m_lockCount = 0;
    double m_fadeDuration = 1.0;
    std::int32_t m_category = categoryTheme;
};

// The localized name of a category for the user.
wxString getCategoryDisplayName(std::int32_t category);
// The tag by which the format 0 of a theme of that category is known; empty for plain themes.
wxString getCategoryTextKey(std::int32_t category);

} // namespace med::theme
