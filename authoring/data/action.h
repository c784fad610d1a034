#pragma once
// What a menu button does: play a movie from a chapter, play all movies, or change the menu page.
#include <cstdint>

#include <wx/string.h>
#include <wx/xml/xml.h>

#include "framework/core/object/object.h"

namespace authed::data {

class CAction : public peru::CObject
{
public:
    enum Type : std::int32_t {
        kUndefined = 0,
        kChangePage = 1,
        kPlay = 2,
        kPlayAll = 3,
    };
    enum ChangePage : std::int32_t {
        kGotoMainPage = 0,
        kGoBack = 1,
        kGotoPage = 2,
    };

    static peru::P<CAction> create();

    std::int32_t getMovieId() const { return m_movieId; }
    void setMovieId(std::int32_t id) { m_movieId = id; }
    const wxString& getPage() const { return m_page; }
    void setPage(const wxString& name) { m_page = name; }
    std::int32_t getType() const { return m_type; }
    void setType(std::int32_t type) { m_type = type; }
    std::int32_t getChapter() const { return m_chapter; }
    void setChapter(std::int32_t chapter) { m_chapter = chapter; }
    std::int32_t getChangePageType() const { return m_changePage; }
    void setChangePageType(std::int32_t kind) { m_changePage = kind; }

    void copyFrom(const CAction& other);

    // Other codes and texts throw peru::CException "Unknown Action type" / "Unknown Change page type".
    static wxString typeToText(std::int32_t type);
    static std::int32_t typeFromText(const wxString& text);
    static wxString changePageTypeToText(std::int32_t kind);
    static std::int32_t changePageTypeFromText(const wxString& text);

    void write(wxXmlNode* node) const;
    // An unreadable type keeps the current one; an unreadable page change throws.
    void read(wxXmlNode* node);

    // The button's hint in the editor.
    wxString getDisplayText() const;

private:
    CAction() = default;

    std::int32_t m_movieId = 0;
    wxString m_page;
    std::int32_t m_type = kUndefined;
    std::int32_t m_chapter = 0;
    std::int32_t m_changePage = kGoBack;
};

} // namespace authed::data
