#include "graphics/document/graphic_text.h"

#include <cmath>

#include <wx/richtext/richtextbuffer.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/rich_text.h"
#include "graphics/document/skin_manager.h"

namespace graphics {

CGraphicText::CGraphicText()
{
    AddFlags(kFlagPlaceholder | kFlagClickToEdit);
}

CGraphicText::~CGraphicText()
{
    delete m_richText;
}

peru::P<CGraphicElement> CGraphicText::Create()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicText()));
}

void CGraphicText::replaceBuffer(wxRichTextBuffer* buffer)
{
    if (buffer == m_richText)
        return;
    delete m_richText;
    m_richText = buffer;
    if (m_richText)
        m_richText->Invalidate(wxRICHTEXT_ALL);
}

void CGraphicText::SetRichTextBuffer(const wxRichTextBuffer* buffer)
{
    replaceBuffer(CopyRichTextBuffer(buffer));
}

void CGraphicText::SetText(const wxString& text, bool bold)
{
    wxRichTextBuffer* buffer = CopyRichTextBuffer(nullptr);
    if (bold)
        buffer->BeginBold();
    buffer->InsertTextWithUndo(0, text, nullptr);
    replaceBuffer(buffer);
}

wxString CGraphicText::GetPlainText() const
{
    if (!m_richText)
        return wxString();
    wxString text = m_richText->GetTextForRange(m_richText->GetOwnRange());
    text.Replace("\n", " ");
    return text;
}

void CGraphicText::SetSize(double width, double height)
{
    CGraphicElement::SetSize(width, height);
    if (m_richText)
        m_richText->Invalidate(wxRICHTEXT_ALL);
}

wxString CGraphicText::GetHint() const
{
    const wxString& own = GetOwnHint();
    if (!own.empty() || !GetFlagBit5())
        return own;
    return peru::toWxString(peru::localize("graphics.CGraphicText.ClickToEditText", "Double click to edit text"));
}

void CGraphicText::ClearContent()
{
    if (!m_richText)
        return;
    delete m_richText;
    m_richText = nullptr;
    SetName(wxString());
}

void CGraphicText::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    const auto* text = other ? peru::interfaceCast<CGraphicText>(static_cast<const peru::IBase*>(other)) : nullptr;
    if (text && text != this && text->m_richText)
        SetRichTextBuffer(text->m_richText);
}

peru::P<CGraphicElement> CGraphicText::Clone() const
{
    peru::P<CGraphicElement> copy = Create();
    copy->Assign(this);
    return copy;
}

void CGraphicText::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    if (m_richText)
        store->AddRichText(node, "attachment-richtextbuffer", m_richText);
}

void CGraphicText::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicElement::Load(node, store);
    delete m_richText;
    m_richText = store->GetRichText(node, "attachment-richtextbuffer");
}

void CGraphicText::paintText(CPaintContext& context, const CDoubleRect& outer)
{
    double fx = 1, fy = 1;
    if (context.unitMode == 0) {
        const wxSize ppi = context.target->GetPPI();
        fx = ppi.x / 25.4;
        fy = ppi.y / 25.4;
    } else if (context.unitMode == 1) {
        fx = fy = context.zoom;
    }
    const CDoubleSize size = GetSize();
    const wxRect layout(0, 0, static_cast<int>(size.width * fx), static_cast<int>(size.height * fy));
    if (layout.width <= 0 || layout.height <= 0 || fx <= 0 || fy <= 0)
        return;

    CEffectNestedDC dc(*context.target);
    dc.SetFontCaching(true);
    if (!IsColoured())
        dc.SetGreyMode(true);
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (!gc)
        return;
    wxGraphicsMatrix m = gc->GetTransform();
    const CDoublePoint centre = outer.getCenter();
    m.Translate(centre.x, centre.y);
    m.Scale(context.matrix.GetScaleX() / fx * (GetFlagByte(1) ? -1 : 1),
            context.matrix.GetScaleY() / fy * (GetFlagByte(0) ? -1 : 1));
    if (std::fabs(GetRotation()) > 0.001)
        m.Rotate(GetRotation() * M_PI / 180.0);
    m.Translate(-layout.width / 2.0, -layout.height / 2.0);
    gc->SetTransform(m);
    dc.SetClippingRegion(layout);

    wxRichTextDrawingContext drawing(m_richText);
    if (m_richText->IsDirty() || layout != m_lastLayoutRect) {
        m_lastLayoutRect = layout;
        m_richText->Invalidate(wxRICHTEXT_ALL);
        m_richText->SetMargins(0);
        m_richText->Layout(dc, drawing, layout, layout, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
        m_overflow = static_cast<int>(m_richText->GetCachedSize().y / fy) > size.height;
    }
    m_richText->Draw(dc, drawing, m_richText->GetOwnRange(), wxRichTextSelection(), wxRect(), 0,
                     wxRICHTEXT_DRAW_IGNORE_CACHE);
    dc.SetUserScale(1, 1);
}

void CGraphicText::Paint(CPaintContext& context)
{
    const CDoubleRect outer =
        CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetRotatedExtent()))
            .getEnclosingRect();
    if (m_richText)
        paintText(context, outer);

    wxDC& dc = *context.target;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (context.paintMode != 1 && context.paintMode != 2)
        return;
    CSkinManager* skin = CSkinManager::GetInstance().get();
    auto frame = [skin](int index) { return skin ? skin->GetFrameColour(index) : *wxBLACK; };
    const CBoxOutline outline = CMatrix::TransformBox(context.matrix, GetRotatedBox()).GetOutline();
    if (!GetFlagBit2()) {
        dc.SetPen(wxPen(frame(0), 1, wxPENSTYLE_SOLID));
        if (IsEmpty())
            dc.DrawPolygon(outline.GetCount(), outline.wxPoints);
    } else {
        dc.SetPen(wxPen(frame(1), 1, wxPENSTYLE_SOLID));
        dc.DrawPolygon(outline.GetCount(), outline.wxPoints);
    }
    if (m_overflow) {
        const CDoubleRect device =
            CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetSize())).getEnclosingRect();
        const int bottom = static_cast<int>(std::floor(device.y + device.height));
        dc.SetPen(wxPen(*wxRED, 2, wxPENSTYLE_SOLID));
        dc.DrawLine(static_cast<int>(std::floor(device.x)), bottom,
                    static_cast<int>(std::floor(device.x + device.width)), bottom);
    }
    if (!IsEmpty())
        return;
    const wxString caption = peru::toWxString(peru::localize("graphics.Text.ClickToEdit", "Double click to edit!"));
    const wxBitmap* icon = skin ? skin->GetBitmap("22x22_ClickText.png", true) : nullptr;
    DrawPlaceholder(dc, caption, outer, GetFlagBit2(), icon);
}

CGraphicText* castToGraphicText(peru::IBase* object)
{
    return peru::checkedInterfaceCast<CGraphicText>(object);
}

} // namespace graphics
