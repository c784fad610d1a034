#pragma once
// The skin button ("skin-button"): a state button whose look comes from a button skin, painting the
// state its flags or its owner choose, with its label as the skin's text and its picture as the
// skin's picture.
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_state_button.h"
#include "graphics/document/skin/skin.h"

namespace graphics::skin {

class CGraphicSkinButton : public CGraphicStateButton, public ITextSource, public IAnimationSource
{
public:
    CGraphicSkinButton();
    // Labelled "SkinButton", 200 by 40 at the top-left corner of the document.
    explicit CGraphicSkinButton(const peru::P<CSkin>& skin);

    void Paint(CPaintContext& context) override;
    peru::P<CGraphicElement> Clone() const override;
    // Shares the other's skin and copies its picture; the state name stays.
    void Assign(const CGraphicElement* other) override;
    wxString GetCustomTypeName() const override { return "skin-button"; }
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

    // The forced state when one is named, else "normal", or in paint mode 6 "hover" or "down" by the
    // hover and pressed bits; null without skin or without that state.
    virtual peru::P<CState> GetStateFor(int paintMode);
    // An empty name returns to the automatic choice.
    virtual void SetStateName(const wxString& name) { m_stateName = name; }
    const wxString& GetStateName() const { return m_stateName; }

    wxString GetText(const wxString& property) override;
    wxBitmap* GetSourceBitmap(const wxString& property) override;

    peru::P<CSkin> GetSkin() const { return m_skin; }
    void SetSkin(const peru::P<CSkin>& skin) { m_skin = skin; }
    // An invalid bitmap leaves the button without picture.
    void SetAttachmentBitmap(const wxBitmap& bitmap);
    const wxBitmap& GetAttachmentBitmap() const { return m_bitmap; }
    CStatePainter* GetPainter() const { return m_painter.get(); }

private:
    peru::P<CSkin> m_skin;
    peru::P<CStatePainter> m_painter;
    wxString m_stateName;
    wxBitmap m_bitmap;
};

// Makes "skin-button" elements, without skin.
class CGraphicElementSkinFactory : public peru::CObject, public IGraphicElementFactory
{
public:
    static peru::P<CGraphicElementSkinFactory> Create();
    peru::P<CGraphicElement> CreateElement(const wxString& name) override;
};

} // namespace graphics::skin

namespace graphics {
// The object as a skin button; null when it is another kind.
skin::CGraphicSkinButton* AsGraphicSkinButton(peru::IBase* object);
} // namespace graphics
