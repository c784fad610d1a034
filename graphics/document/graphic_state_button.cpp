/*
 * Paints and stores two menu elements: a button that shows its state by colour, and a mirror that
 * renders another document upside down and faded. Both copy themselves the same way: Clone creates
 * an empty element and calls Assign, which runs the common element part first and then takes the
 * own fields if the source is of the same kind. Save and Load follow that order too, with the
 * common part first. The mirror's Paint works through an off-screen bitmap that FadeAlpha changes
 * before it reaches the target, and a flag held for the duration stops the mirror from entering
 * itself.
 */
#include "graphics/document/graphic_state_button.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/image.h>

#include "graphics/document/effect_dc.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

// State button

CGraphicStateButton::CGraphicStateButton()
{
    // Only flags and the starting size are set here; the caption default comes from the member
    // initialiser in the header.
    AddFlags(kFlagPlaceholder | kFlagClickToEdit | 0x200 | 0x400);
    CGraphicBase::SetSize(60, 20);
}

peru::P<CGraphicElement> CGraphicStateButton::Create()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicStateButton()));
}

void CGraphicStateButton::Paint(CPaintContext& context)
{
    wxDC& dc = *context.target;
    // The box is built from centre and size without any rotation, then mapped to target pixels and
    // widened to whole ones.
    const wxRect box =
        CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetSize())).getEnclosingRect().toWxRect();

    wxBrush brush(wxColour(200, 200, 200), wxBRUSHSTYLE_SOLID);
    wxColour text = *wxBLACK;
    wxPen pen(*wxBLACK, 1, wxPENSTYLE_SOLID);
    // In paint modes 1 and 2 the pressed and hot flags are ignored, so the button keeps its grey
    // look while it is edited.
    const bool editor = context.paintMode == 1 || context.paintMode == 2;
    const std::uint32_t flags = GetFlags();
    const bool pressed = (flags & kFlagPressed) != 0;
    const bool hot = (flags & kFlagHot) != 0;
    if (!editor && (pressed || hot)) {
        // Pressed and hot together give blue, pressed alone green, hot alone red. All three switch
        // caption and outline to white.
        if (pressed)
            brush = wxBrush(hot ? wxColour(0, 0, 255) : wxColour(0, 255, 0), wxBRUSHSTYLE_SOLID);
        else
            brush = wxBrush(wxColour(255, 0, 0), wxBRUSHSTYLE_SOLID);
        text = wxColour(255, 255, 255);
        pen = wxPen(text, 1, wxPENSTYLE_SOLID);
    }
    dc.SetBrush(brush);
    dc.SetPen(pen);
    dc.SetTextForeground(text);
    dc.DrawRoundedRectangle(box, 5.0);

    if (m_label.empty())
        return;
    // The font has to be selected before the text is measured, since the extent depends on it.
    dc.SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
    wxCoord w = 0;
    wxCoord h = 0;
    dc.GetTextExtent(m_label, &w, &h);
    // Centring uses whole-pixel halves: a box at x 10 with width 60 and a caption 25 wide starts
    // at 10 + 30 - 12 = 28. A caption wider than the box sticks out on both sides.
    dc.DrawText(m_label, box.x + box.width / 2 - w / 2, box.y + box.height / 2 - h / 2);
}

peru::P<CGraphicElement> CGraphicStateButton::Clone() const
{
    peru::P<CGraphicElement> copy = Create();
    copy->Assign(this);
    return copy;
}

void CGraphicStateButton::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    const auto* button = other ? peru::interfaceCast<CGraphicStateButton>(static_cast<const peru::IBase*>(other))
                               : nullptr;
    // A source of another kind still passes on its common properties, while caption and hint stay
    // as they were.
    if (button) {
        m_label = button->m_label;
        m_buttonHint = button->m_buttonHint;
    }
}

void CGraphicStateButton::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    SetXmlProperty(node, "label", m_label);
    SetXmlProperty(node, "hint", m_buttonHint);
}

void CGraphicStateButton::Load(wxXmlNode* node, IResourceInputStore* store)
{
    // The common part must load before the rotation is cleared, or it could bring one back. The
    // field is written directly because SetRotation ignores its argument here.
    CGraphicElement::Load(node, store);
    // A stored rotation would turn the hit area and frame of a button that is painted upright.
    m_rotation = 0;
    GetXmlProperty(node, "label", m_label);
    GetXmlProperty(node, "hint", m_buttonHint);
}

// Mirror

CGraphicMirror::CGraphicMirror()
{
    AddFlags(kFlagPlaceholder);
}

peru::P<CGraphicElement> CGraphicMirror::Create()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicMirror()));
}

// The cap counts on the 0 to 255 alpha scale, so even the top row stays below 100 and the
// reflection is faint throughout. With a height of 4 the rows are capped at 75, 50, 25 and 0.
void CGraphicMirror::FadeAlpha(wxImage& image)
{
    // GetAlpha returns null for an image without an alpha channel, so one is created before the
    // pointer is taken.
    if (!image.HasAlpha())
        image.InitAlpha();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    unsigned char* alpha = image.GetAlpha();
    double limit = 100.0;
    // The limit drops before each row so the last row ends fully transparent.
    for (int y = 0; y < height; ++y) {
        limit = std::max(0.0, limit - 100.0 / height);
        const auto cap = static_cast<unsigned char>(static_cast<int>(limit));
        unsigned char* row = alpha + static_cast<std::size_t>(y) * width;
        // Taking the minimum means pixels that are already more transparent than the cap keep
        // their value.
        for (int x = 0; x < width; ++x)
            row[x] = std::min(row[x], cap);
    }
}

void CGraphicMirror::Paint(CPaintContext& context)
{
    wxDC& dc = *context.target;
    const CDoubleRect outer = CMatrix::TransformBox(context.matrix, GetRotatedBox()).GetBounds();
    const int w = static_cast<int>(outer.width);
    const int h = static_cast<int>(outer.height);
    // An empty box or a mirror without a document skips the reflection, as does a nested call on
    // the same mirror, but the frame code below is still reached.
    if (m_document && w > 0 && h > 0 && !m_painting) {
        m_painting = true;
        wxBitmap strip = CreateWorkBitmap(w, h);
        if (strip.IsOk()) {
            {
                // The inner block ends the drawing context before the bitmap is read, because a
                // bitmap should not be converted while it is selected into one.
                CEffectBitmapDC stripDC(strip);
                CPaintContext inner = context.CloneFor(&stripDC, nullptr);
                CMatrixStack stack;
                stack.PushMultiply(CMatrix::Translate(-outer.x, -outer.y));
                // The extra shift by the height brings the strip above the mirror into the bitmap.
                // With the top edge at 200 and a height of 50, target row 150 lands on bitmap row
                // 0.
                stack.PushMultiply(CMatrix::Translate(0, h));
                stack.PushMultiply(context.matrix);
                inner.matrix = stack.current;
                inner.graphicsContext = nullptr;
                for (int i = 0; i < m_document->GetCount(); ++i)
                    m_document->GetElement(i)->Paint(inner);
            }
            // Passing false flips top and bottom, so the part of the strip nearest to the mirror
            // appears at its top edge.
            wxImage image = strip.ConvertToImage().Mirror(false);
            FadeAlpha(image);
            dc.DrawBitmap(wxBitmap(image, 32), static_cast<int>(outer.x), static_cast<int>(outer.y), false);
        }
        m_painting = false;
    }
    if (context.paintMode != 1 && context.paintMode != 2)
        return;
    CSkinManager* skin = CSkinManager::GetInstance().get();
    // The transparent brush keeps the dotted frame from covering the reflection just drawn.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(skin ? skin->GetFrameColour(0) : *wxBLACK, 1, wxPENSTYLE_DOT));
    dc.DrawRectangle(static_cast<int>(outer.x), static_cast<int>(outer.y), w, h);
}

peru::P<CGraphicElement> CGraphicMirror::Clone() const
{
    peru::P<CGraphicElement> copy = Create();
    copy->Assign(this);
    // Assign has left both mirrors sharing one document, so the copy's pointer is replaced with a
    // separate document filled from this one.
    if (m_document) {
        peru::P<CGraphicDocument> own = CGraphicDocument::Create();
        own->Assign(*m_document);
        static_cast<CGraphicMirror*>(copy.get())->m_document = own;
    }
    return copy;
}

void CGraphicMirror::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    const auto* mirror =
        other ? peru::interfaceCast<CGraphicMirror>(static_cast<const peru::IBase*>(other)) : nullptr;
    if (mirror)
        m_document = mirror->m_document;
}

void CGraphicMirror::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    if (m_document)
        m_document->SaveXml(NewXmlChild(node, "graphic-document"), store);
}

void CGraphicMirror::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicElement::Load(node, store);
    if (wxXmlNode* child = FindXmlChild(node, "graphic-document")) {
        // The new document is loaded completely before it replaces the old one. Without a stored
        // document the current one stays.
        peru::P<CGraphicDocument> document = CGraphicDocument::Create();
        document->LoadXml(child, store);
        m_document = document;
    }
}

CGraphicStateButton* AsGraphicStateButton(peru::IBase* object)
{
    return object ? peru::interfaceCast<CGraphicStateButton>(object) : nullptr;
}

CGraphicMirror* AsGraphicMirror(peru::IBase* object)
{
    return object ? peru::interfaceCast<CGraphicMirror>(object) : nullptr;
}

} // namespace graphics
