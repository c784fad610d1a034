/*
 * Paints rich text around a circle and carries the circle type along when the element is copied,
 * saved or loaded. Painting takes the shorter side of the box as diameter, lays the text out
 * unwrapped in pixels of the target, and has a nested effect DC bend the runs around the centre.
 * Frame and placeholder are then drawn straight on the target. Copying, saving and loading run the
 * base text element's step first.
 */
#include "graphics/document/graphic_text_circle.h"

#include <algorithm>
#include <cmath>

#include <wx/richtext/richtextbuffer.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

peru::P<CGraphicElement> CGraphicTextCircle::Create()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicTextCircle()));
}

void CGraphicTextCircle::Assign(const CGraphicElement* other)
{
    CGraphicText::Assign(other);
    // A null source, or one that is no text circle, leaves the circle type as it was; the base
    // part has already been handled above.
    const auto* circle =
        other ? peru::interfaceCast<CGraphicTextCircle>(static_cast<const peru::IBase*>(other)) : nullptr;
    if (circle)
        m_circleType = circle->m_circleType;
}

peru::P<CGraphicElement> CGraphicTextCircle::Clone() const
{
    peru::P<CGraphicElement> copy = Create();
    // Assign is virtual, so the text and the circle type are both copied; a new field reaches
    // clones only if Assign copies it.
    copy->Assign(this);
    return copy;
}

void CGraphicTextCircle::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicText::Save(node, store);
    SetXmlProperty(node, "circle-type", CircleTypeToXml(m_circleType));
}

void CGraphicTextCircle::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicText::Load(node, store);
    wxString type;
    // A missing or empty attribute keeps the present type, which is 0 in a new element.
    if (GetXmlProperty(node, "circle-type", type) && !type.empty())
        m_circleType = CircleTypeFromXml(type);
}

void CGraphicTextCircle::Paint(CPaintContext& context)
{
    const CDoubleSize extent = GetRotatedExtent();
    const double d = std::min(extent.width, extent.height);
    const CDoubleRect outer =
        CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), CDoubleSize{d, d}))
            .getEnclosingRect();
    const double s = std::min(GetSize().width, GetSize().height);

    if (m_richText) {
        CEffectNestedDC dc(*context.target);
        if (!IsColoured())
            dc.SetGreyMode(true);
        // Layout pixels per document unit. In mode 0 the unit is a millimetre: at 254 ppi fx is
        // 10, so a 50 mm circle is laid out 500 pixels wide with a radius of 250.
        double fx = 1, fy = 1;
        if (context.unitMode == 0) {
            const wxSize ppi = context.target->GetPPI();
            fx = ppi.x / 25.4;
            fy = ppi.y / 25.4;
        } else if (context.unitMode == 1) {
            fx = fy = context.zoom;
        }
        const wxRect square(0, 0, static_cast<int>(s * fx), static_cast<int>(s * fy));
        wxGraphicsContext* gc = dc.GetGraphicsContext();
        if (gc && fx > 0 && fy > 0) {
            wxGraphicsMatrix m = gc->GetTransform();
            const CDoublePoint centre = outer.getCenter();
            m.Translate(centre.x, centre.y);
            // Dividing by fx and fy takes the layout pixels back to document units before the
            // matrix scales them to the device. The minus signs mirror the text about the centre,
            // which the translation has made the origin.
            m.Scale(context.matrix.GetScaleX() / fx * (GetFlagByte(1) ? -1 : 1),
                    context.matrix.GetScaleY() / fy * (GetFlagByte(0) ? -1 : 1));
            gc->SetTransform(m);
            wxRichTextDrawingContext drawing(m_richText);
            if (m_richText->IsDirty()) {
                m_richText->Invalidate(wxRICHTEXT_ALL);
                m_richText->SetMargins(0);
                // Wide enough that no line wraps: the circle takes the runs one after the other.
                const wxRect wide(0, 0, 10000, 10000);
                m_richText->Layout(dc, drawing, wide, wide, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
            }
            dc.SetCircleText(true, m_circleType);
            dc.SetCircleTextCentre({0, 0});
            // With y growing downwards, -90 degrees is the top, so an unrotated element starts
            // there and a rotation of 90 starts at the right.
            dc.SetCircleTextAngle((GetRotation() - 90) * M_PI / 180.0);
            dc.SetCircleTextRadius(square.width / 2);
            m_richText->Draw(dc, drawing, m_richText->GetOwnRange(), wxRichTextSelection(), wxRect(), 0,
                             wxRICHTEXT_DRAW_IGNORE_CACHE);
            dc.SetUserScale(1, 1);
        }
    }

    wxDC& dc = *context.target;
    // DrawRectangle fills with the current brush, so an opaque one would cover the text just
    // painted.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (context.paintMode != 1 && context.paintMode != 2)
        return;
    CSkinManager* skin = CSkinManager::GetInstance().get();
    const auto frame = [skin](int index) { return skin ? skin->GetFrameColour(index) : *wxBLACK; };
    const wxRect rect = outer.toWxRect();
    // Without the flag only an empty element gets a frame; with it the frame is drawn around text
    // too.
    if (!GetFlagBit2()) {
        dc.SetPen(wxPen(frame(0), 1, wxPENSTYLE_SOLID));
        if (IsEmpty())
            dc.DrawRectangle(rect);
    } else {
        dc.SetPen(wxPen(frame(1), 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(rect);
    }
    if (!IsEmpty())
        return;
    const wxString caption =
        peru::toWxString(peru::localize("graphics.GraphicTextCircle.ClickToEdit", "Double click to edit!"));
    const wxBitmap* icon = skin ? skin->GetBitmap("22x22_ClickText.png", true) : nullptr;
    DrawPlaceholder(dc, caption, outer, GetFlagBit2(), icon);
}

CGraphicTextCircle* AsGraphicTextCircle(peru::IBase* object, bool followInner)
{
    return object ? peru::interfaceCast<CGraphicTextCircle>(object, followInner) : nullptr;
}

} // namespace graphics
