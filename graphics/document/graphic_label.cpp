/*
 * Draws a single plain string and copies, saves and loads it together with its font and colour.
 * Paint measures the text in a copy of the font, lowers the point size until the text fits the
 * transformed box, and then centres it. In Assign, Save and Load the base class handles its own
 * part first.
 */
#include "graphics/document/graphic_label.h"

#include <wx/dc.h>

#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

CGraphicLabel::CGraphicLabel() : m_font(*wxNORMAL_FONT), m_colour(*wxBLACK)
{
    AddFlags(kFlagPlaceholder | kFlagClickToEdit);
}

peru::P<CGraphicElement> CGraphicLabel::Create()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicLabel()));
}

void CGraphicLabel::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    const auto* label = other ? peru::interfaceCast<CGraphicLabel>(static_cast<const peru::IBase*>(other)) : nullptr;
    // A null or an element of another kind hands over the base part only.
    if (!label)
        return;
    m_text = label->m_text;
    m_font = label->m_font;
    m_colour = label->m_colour;
}

peru::P<CGraphicElement> CGraphicLabel::Clone() const
{
    peru::P<CGraphicElement> copy = Create();
    copy->Assign(this);
    return copy;
}

void CGraphicLabel::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    SetXmlProperty(node, "text", m_text);
    SetXmlFont(node, "font", m_font);
    SetXmlColour(node, "color", m_colour);
}

void CGraphicLabel::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicElement::Load(node, store);
    GetXmlProperty(node, "text", m_text);
    GetXmlFont(node, "font", m_font);
    GetXmlColour(node, "color", m_colour);
}

void CGraphicLabel::Paint(CPaintContext& context)
{
    // Rotation only changes the box that the text has to fit; the text itself is drawn level.
    wxDC& dc = *context.target;
    const CDoubleRect box =
        CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetRotatedExtent()))
            .getEnclosingRect();
    wxFont font = m_font;
    dc.SetFont(font);
    dc.SetTextForeground(m_colour);
    wxSize extent = dc.GetTextExtent(m_text);
    // The last step goes from 5 to 4 points, so the loop ends even for a box that no size fits.
    while ((extent.x > box.width || extent.y > box.height) && font.GetPointSize() >= 5) {
        font.SetPointSize(font.GetPointSize() - 1);
        dc.SetFont(font);
        extent = dc.GetTextExtent(m_text);
    }
    // Text that is still too large starts at the box's corner, so that its beginning stays in
    // view.
    int x = static_cast<int>(box.x);
    int y = static_cast<int>(box.y);
    if (extent.x <= box.width && extent.y <= box.height) {
        // With a box from 10, 100 wide, and a text 40 wide, x becomes 10 + 50 - 20 = 40.
        x = static_cast<int>(box.x + box.width / 2 - extent.x / 2);
        y = static_cast<int>(box.y + box.height / 2 - extent.y / 2);
    }
    dc.DrawText(m_text, x, y);
}

} // namespace graphics
