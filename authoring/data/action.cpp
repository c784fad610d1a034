/*
 * Converts a menu button's action to XML attributes and back, and to a localized hint. The type
 * and the kind of page change are held as plain integers but stored as words, and the two tables
 * below serve both directions. Setters accept any integer, so a code is checked only when it
 * becomes text: write throws on an unknown one, while getDisplayText returns an empty string for
 * an unknown type.
 */
#include "authoring/data/action.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "framework/core/error/error.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/text_helpers.h"
#include "graphics/document/xml_helpers.h"

namespace authed::data {

namespace {

// Indexed by the Type codes, so the order has to follow the enum: code 2 must find "play". The
// loops and range checks below use kUndefined and kPlayAll as the table's bounds, so a new type
// needs both a text here and an adjusted bound.
const char* const kTypeTexts[] = {"undefined", "change-page", "play", "play-all"};
const char* const kChangePageTexts[] = {"goto-mainpage", "go-back", "goto-page"};

[[noreturn]] void throwUnknownType()
{
    throw peru::CException("Unknown Action type", peru::String());
}

[[noreturn]] void throwUnknownChangePage()
{
    throw peru::CException("Unknown Change page type", peru::String());
}

// The attribute's leading decimal number; the field keeps its value when there is none.
void readInt(wxXmlNode* node, const wxString& name, std::int32_t& field)
{
    wxString text;
    if (!graphics::GetXmlProperty(node, name, text))
        return;
    const std::string utf8 = text.utf8_string();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a leftover value from an
    // earlier call would make a good number look bad.
    errno = 0;
    const long value = std::strtol(utf8.c_str(), &end, 10);
    // An end pointer still at the start means no digits were found. The range check matters where
    // long has 64 bits: 3000000000 parses there but does not fit the field. Text after the digits
    // is ignored, so "12abc" gives 12.
    if (end == utf8.c_str() || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return;
    field = static_cast<std::int32_t>(value);
}

} // namespace

peru::P<CAction> CAction::create()
{
    return peru::adoptPtr(new CAction());
}

void CAction::copyFrom(const CAction& other)
{
    m_page = other.m_page;
    m_type = other.m_type;
    m_movieId = other.m_movieId;
    m_chapter = other.m_chapter;
    m_changePage = other.m_changePage;
}

wxString CAction::typeToText(std::int32_t type)
{
    // Guards the array index as well as the meaning: code 4 would read past the table.
    if (type < kUndefined || type > kPlayAll)
        throwUnknownType();
    return kTypeTexts[type];
}

std::int32_t CAction::typeFromText(const wxString& text)
{
    for (std::int32_t type = kUndefined; type <= kPlayAll; ++type)
        if (text.CmpNoCase(kTypeTexts[type]) == 0)
            return type;
    throwUnknownType();
}

wxString CAction::changePageTypeToText(std::int32_t kind)
{
    if (kind < kGotoMainPage || kind > kGotoPage)
        throwUnknownChangePage();
    return kChangePageTexts[kind];
}

std::int32_t CAction::changePageTypeFromText(const wxString& text)
{
    for (std::int32_t kind = kGotoMainPage; kind <= kGotoPage; ++kind)
        if (text.CmpNoCase(kChangePageTexts[kind]) == 0)
            return kind;
    throwUnknownChangePage();
}

void CAction::write(wxXmlNode* node) const
{
    graphics::SetXmlProperty(node, "page", m_page);
    graphics::SetXmlProperty(node, "type", typeToText(m_type));
    graphics::SetXmlInt(node, "movie-id", m_movieId);
    graphics::SetXmlInt(node, "chapter", m_chapter);
    graphics::SetXmlProperty(node, "change-page", changePageTypeToText(m_changePage));
}

void CAction::read(wxXmlNode* node)
{
    readInt(node, "movie-id", m_movieId);
    wxString type;
    graphics::GetXmlProperty(node, "type", type);
    try {
        // Text matching none of the four names throws inside this try, so m_type keeps its value
        // and the remaining attributes are still read.
        m_type = typeFromText(type);
    } catch (const peru::CException&) {
        // Buttons of older documents may name a type this version does not know.
    }
    wxString changePage;
    // Empty text is skipped because it would match no name and throw. Other unknown text does
    // throw out of read, at which point movie-id and type may already have changed while page and
    // chapter have not.
    if (graphics::GetXmlProperty(node, "change-page", changePage) && !changePage.empty())
        m_changePage = changePageTypeFromText(changePage);
    graphics::GetXmlProperty(node, "page", m_page);
    readInt(node, "chapter", m_chapter);
}

wxString CAction::getDisplayText() const
{
    switch (m_type) {
    case kUndefined:
        return peru::localizeWx("aedCAction.Undefined", "Undefined");
    case kChangePage:
        switch (m_changePage) {
        case kGotoMainPage:
            return peru::localizeWx("aedCAction.GotoMainPage", "Goto mainpage");
        case kGoBack:
            return peru::localizeWx("aedCAction.GoBack", "Go back");
        case kGotoPage: {
            // The name is only worked into the hint when there is one; a page called "Intro" gives
            // "Goto page 'Intro'" in the default wording.
            if (m_page.empty())
                return peru::localizeWx("aedCAction.GotoPage", "Goto page");
            wxString text = peru::localizeWx("aedCAction.GotoPageX", "Goto page '%PAGE%'");
            graphics::ReplacePlaceholder(text, "PAGE", m_page);
            return text;
        }
        default:
            return wxString();
        }
    case kPlay:
        return peru::localizeWx("aedCAction.Play", "Play Movie");
    case kPlayAll:
        return peru::localizeWx("aedCAction.PlayAll", "Play All");
    default:
        return wxString();
    }
}

} // namespace authed::data
