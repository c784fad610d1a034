/*
 * Small text services: building and filling placeholders, measuring text of several lines, and
 * wrapping text to a width. The placeholder functions all end in ReplacePlaceholder().
 * CTextWrapper keeps a memory DC with the font selected so that it can measure words without a
 * window.
 */
#include "graphics/document/text_helpers.h"

#include <wx/dc.h>
#include <wx/tokenzr.h>

namespace graphics {

wxString MakeImageTag(const wxString& name)
{
    return wxString::Format("img[%s]", name);
}

wxSize MeasureMultilineText(wxDC& dc, const wxString& text)
{
    wxSize size(0, 0);
    wxStringTokenizer lines(text, "\n");
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        if (line.empty())
            continue;
        const wxSize extent = dc.GetTextExtent(line);
        size.x = std::max(size.x, extent.x);
        size.y += extent.y;
    }
    return size;
}

// The caller owns the returned string and must delete it.
wxString* StringFrom(const wxString& text)
{
    return new wxString(text);
}

// The name is given without percent signs, and the match is case-sensitive.
bool ReplacePlaceholder(wxString& text, const wxString& name, const wxString& value)
{
    return text.Replace("%" + name + "%", value) > 0;
}

bool ReplacePlaceholderInt(wxString& text, const wxString& name, int number)
{
    return ReplacePlaceholder(text, name, wxString::Format("%d", number));
}

wxString FormatPlaceholder(const wxString& text, const wxString& name, const wxString& value)
{
    wxString copy = text;
    ReplacePlaceholder(copy, name, value);
    return copy;
}

CTextWrapper::CTextWrapper(const wxFont& font) : m_bitmap(200, 200), m_dc(m_bitmap)
{
    // A memory DC needs a bitmap selected before it can be used; its 200x200 size sets no limit on
    // the text measured.
    m_dc.SetFont(font);
}

CTextWrapper::~CTextWrapper()
{
    m_dc.SelectObject(wxNullBitmap);
}

// Delimiters stay attached to the word before them and count towards its width. Measured in
// characters with a width of 8, "one two three" gives "one " and "two ", which fill exactly 8,
// then a break before "three".
wxString CTextWrapper::Wrap(const wxString& text, int maxWidth)
{
    wxString result;
    wxStringTokenizer lines(text, "\n", wxTOKEN_RET_DELIMS);
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        int running = 0;
        wxStringTokenizer words(line, " ,:-?.", wxTOKEN_RET_DELIMS);
        while (words.HasMoreTokens()) {
            const wxString word = words.GetNextToken();
            const int w = m_measurer ? m_measurer(word) : m_dc.GetTextExtent(word).x;
            if (maxWidth < running + w) {
                result += "\n";
                running = 0;
            }
            result += word;
            running += w;
        }
    }
    return result;
}

} // namespace graphics
