#pragma once
// Everything the credits wizard produces and a credits item of the project keeps: scrolling or
// fading, where the credits stand, their background, duration and fade, and the page documents.
// The project file stores it as the body of its "credits" element; the renderer reads it to build
// the credits filter.
#include <cstdint>
#include <vector>

#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "framework/core/object/object.h"

class wxXmlNode;

namespace graphics {
class CGraphicDocument;
}

namespace med {

class CCreditsWizardResult : public peru::CObject
{
public:
    enum CreditsType : std::int32_t { ct_scrolling = 0, ct_fading = 1 };
    enum BackgroundType : std::int32_t { bt_image = 0, bt_singlecolor = 1, bt_gradient = 2, bt_transparent = 3 };
    enum Position : std::int32_t { cp_begin = 0, cp_end = 1, cp_timestamp = 2 };

    static peru::P<CCreditsWizardResult> create();
    // The copy owns clones of the source's pages: editing one never changes the other.
    static peru::P<CCreditsWizardResult> createCopy(const CCreditsWizardResult& other);
    // A copy of the values alone, no page among them, its colour its own (the toolkit's colours share their data
    // without a lock): for a reader on another thread.
    static peru::P<CCreditsWizardResult> createValuesCopy(const CCreditsWizardResult& other);
    ~CCreditsWizardResult() override;

    std::int32_t getType() const { return m_type; }
    void setType(std::int32_t type) { m_type = type; }
    std::int32_t getPosition() const { return m_position; }
    void setPosition(std::int32_t position) { m_position = position; }
    bool getFadeInOut() const { return m_fadeInOut; }
    void setFadeInOut(bool fade) { m_fadeInOut = fade; }
    double getDuration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }

    // Each background setter sets the background type with its data.
    void setBackgroundImage(const wxFileName& file);
    void setBackgroundColour(const wxColour& colour);
    void setBackgroundGradient(const wxColour& colour, const wxFileName& file);
    void setBackgroundTransparent() { m_backgroundType = bt_transparent; }
    std::int32_t getBackgroundType() const { return m_backgroundType; }
    wxFileName getBackgroundImage() const { return m_backgroundImage; }
    wxColour getBackgroundColour() const { return m_backgroundColour; }

    std::int32_t getPageCount() const { return static_cast<std::int32_t>(m_pages.size()); }
    // i from 0 to getPageCount() - 1.
    peru::P<graphics::CGraphicDocument> getPage(std::int32_t i) const;
    void addPage(const peru::P<graphics::CGraphicDocument>& document);
    void clearPages();

    static wxString creditsTypeToString(std::int32_t type);
    static wxString backgroundTypeToString(std::int32_t type);
    static wxString positionToString(std::int32_t position);
    static std::int32_t backgroundTypeFromString(const wxString& text);
    static std::int32_t positionFromString(const wxString& text);
    // A length as the project file stores it.
    static wxString formatDuration(double seconds);

    // Adds the attributes and a "documents" child to the caller's element; the pictures of the
    // pages are embedded, so the element stands on its own.
    void writeXml(wxXmlNode* node) const;
    // Throws med::CError (code 7) when a required item is missing; what was read before stays.
    void readXml(const wxXmlNode* node);

private:
    CCreditsWizardResult();

    std::int32_t m_type = ct_scrolling;
    std::int32_t m_backgroundType = bt_transparent;
    wxFileName m_backgroundImage;
    wxColour m_backgroundColour;
    double m_duration = 30.0;
    bool m_fadeInOut = true;
    std::int32_t m_position = cp_begin;
    std::vector<peru::P<graphics::CGraphicDocument>> m_pages;
};

} // namespace med
