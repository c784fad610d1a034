#pragma once
// A one-line plain text in one font and colour, centred in its box and shrunk until it fits.
#include <wx/colour.h>
#include <wx/font.h>

#include "graphics/document/graphic_element.h"

namespace graphics {

class CGraphicLabel : public CGraphicElement
{
public:
    CGraphicLabel();
    static peru::P<CGraphicElement> Create();

    const wxString& GetText() const { return m_text; }
    void SetText(const wxString& text) { m_text = text; }
    wxFont GetFont() const { return m_font; }
    void SetFont(const wxFont& font) { m_font = font; }
    wxColour GetColour() const { return m_colour; }
    void SetColour(const wxColour& colour) { m_colour = colour; }

    // Shrinks a copy of the font to fit the box; the label's own font keeps its size.
    void Paint(CPaintContext& context) override;
    bool IsEmpty() const override { return m_text.empty(); }
    wxString GetHint() const override { return wxString(); }
    peru::P<CGraphicElement> Clone() const override;
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 18; }
    void ClearContent() override { m_text.clear(); }
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

private:
    wxString m_text;
    wxFont m_font;
    wxColour m_colour;
};

} // namespace graphics
