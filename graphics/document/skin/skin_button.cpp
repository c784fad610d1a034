/*
 * Paints a button by choosing one state of its skin and handing it to the state painter the button
 * owns, with the button itself as source of text and picture. The state is chosen anew at each
 * paint, and the base state button paints when there is none. Clones share the skin but get their
 * own picture. Saving passes the skin to the store as a reusable resource, and loading takes it
 * back only as a button skin.
 */
#include "graphics/document/skin/skin_button.h"

#include <wx/graphics.h>

#include "graphics/document/effect_dc.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/xml_helpers.h"

namespace graphics::skin {

namespace {

// The interactive paint mode, in which buttons follow the pointer.
constexpr int kInteractiveMode = 6;

} // namespace

CGraphicSkinButton::CGraphicSkinButton() : m_painter(CStatePainter::Create()) {}

CGraphicSkinButton::CGraphicSkinButton(const peru::P<CSkin>& skin) : CGraphicSkinButton()
{
    m_skin = skin;
    SetLabel("SkinButton");
    SetSize(200, 40);
    SetTopLeft(0, 0);
}

peru::P<CState> CGraphicSkinButton::GetStateFor(int paintMode)
{
    if (!m_skin)
        return {};
    // A forced name the skin lacks gives null, not "normal", so Paint then falls back to the base
    // class.
    if (!m_stateName.empty())
        return m_skin->GetState(m_stateName);
    wxString name = "normal";
    // Pressed counts only together with hot: in mode 6 both bits give "down", hot alone "hover",
    // and pressed alone stays "normal".
    if (paintMode == kInteractiveMode && (GetFlags() & kFlagHot))
        name = (GetFlags() & kFlagPressed) ? "down" : "hover";
    return m_skin->GetState(name);
}

wxString CGraphicSkinButton::GetText(const wxString&)
{
    return GetLabel();
}

wxBitmap* CGraphicSkinButton::GetSourceBitmap(const wxString&)
{
    // Points at the member, so the button keeps ownership and callers must not delete it.
    return m_bitmap.IsOk() ? &m_bitmap : nullptr;
}

void CGraphicSkinButton::SetAttachmentBitmap(const wxBitmap& bitmap)
{
    m_bitmap = bitmap.IsOk() ? wxBitmap(bitmap) : wxBitmap();
}

void CGraphicSkinButton::Paint(CPaintContext& context)
{
    const peru::P<CState> state = GetStateFor(context.paintMode);
    if (!state) {
        CGraphicStateButton::Paint(context);
        return;
    }
    CEffectNestedDC dc(*context.target);
    const peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&dc);
    if (!gc)
        return;
    m_painter->Paint(state.get(), context, gc.get(), CDoubleRect::fromCentre(GetCenter(), GetSize()), this, this,
                     nullptr);
    // Pushes out drawing still buffered in the graphics context before the nested context ends
    // with this method.
    gc->GetContext()->Flush();
}

peru::P<CGraphicElement> CGraphicSkinButton::Clone() const
{
    peru::P<CGraphicElement> copy(peru::adoptPtr(new CGraphicSkinButton()));
    copy->Assign(this);
    return copy;
}

void CGraphicSkinButton::Assign(const CGraphicElement* other)
{
    CGraphicStateButton::Assign(other);
    auto* button = other ? peru::interfaceCast<CGraphicSkinButton>(const_cast<CGraphicElement*>(other)) : nullptr;
    // Another kind of element hands over only its base part; skin and picture here stay as they
    // were.
    if (!button)
        return;
    SetSkin(button->m_skin);
    // The full-size sub-bitmap has pixels of its own, where a plain wxBitmap copy would share
    // them.
    SetAttachmentBitmap(button->m_bitmap.IsOk() ? button->m_bitmap.GetSubBitmap(wxRect(button->m_bitmap.GetSize()))
                                                : wxBitmap());
}

void CGraphicSkinButton::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicStateButton::Save(node, store);
    if (m_skin)
        store->AddReusable(NewXmlChild(node, "skin"), m_skin->GetKindName(), m_skin.get());
    const wxFileName none;
    if (m_bitmap.IsOk())
        store->AddBitmap(node, "attachment-bitmap", &m_bitmap, &none);
}

void CGraphicSkinButton::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicStateButton::Load(node, store);
    if (wxXmlNode* child = FindXmlChild(node, "skin")) {
        const wxString type = store->GetTypeName(child);
        peru::P<CSkin> skin;
        if (const peru::P<CSkin> prototype = CreateSkin(type)) {
            const peru::P<IReusableResource> read =
                store->GetReusable(child, type, peru::P<IReusableResource>(prototype));
            // A resource of another kind fails the cast and leaves the button without skin; only a
            // missing "skin" child keeps the present one.
            if (auto* button = peru::interfaceCast<CButtonSkin>(read.get()))
                skin = button;
        }
        SetSkin(skin);
    }
    std::unique_ptr<wxBitmap> bitmap(store->GetBitmap(node, "attachment-bitmap", nullptr));
    SetAttachmentBitmap(bitmap ? *bitmap : wxBitmap());
}

// Factory

peru::P<CGraphicElementSkinFactory> CGraphicElementSkinFactory::Create()
{
    return peru::adoptPtr(new CGraphicElementSkinFactory());
}

peru::P<CGraphicElement> CGraphicElementSkinFactory::CreateElement(const wxString& name)
{
    // The constructor with a skin argument is used, though the skin is null, because it also sets
    // the label and the size.
    if (name.CmpNoCase("skin-button") == 0)
        return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicSkinButton(peru::P<CSkin>())));
    return {};
}

} // namespace graphics::skin

namespace graphics {

skin::CGraphicSkinButton* AsGraphicSkinButton(peru::IBase* object)
{
    return object ? peru::interfaceCast<skin::CGraphicSkinButton>(object) : nullptr;
}

} // namespace graphics
