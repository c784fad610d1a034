#pragma once
// Clickable menu buttons (a rounded box with a centred caption) whose colours show the pressed and
// hovered states outside the editor, and mirrors that paint the faded reflection of the strip of a
// document directly above them.
#include <wx/image.h>
#include <wx/string.h>

#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_element.h"

namespace graphics {

class CGraphicStateButton : public CGraphicElement
{
public:
    CGraphicStateButton();
    static peru::P<CGraphicElement> Create();

    wxString GetLabel() const { return m_label; }
    void SetLabel(const wxString& label) { m_label = label; }
    // Kept apart from the element's common hint.
    wxString GetButtonHint() const { return m_buttonHint; }
    void SetButtonHint(const wxString& hint) { m_buttonHint = hint; }

    // A state button never turns.
    void SetRotation(double) override {}
    void Paint(CPaintContext& context) override;
    int GetCursor() const override { return 6; }
    peru::P<CGraphicElement> Clone() const override;
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 15; }
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

private:
    wxString m_label = "StateButton";
    wxString m_buttonHint;
};

class CGraphicMirror : public CGraphicElement
{
public:
    CGraphicMirror();
    static peru::P<CGraphicElement> Create();

    peru::P<CGraphicDocument> GetDocument() const { return m_document; }
    // Shared, not copied.
    void SetDocument(const peru::P<CGraphicDocument>& document) { m_document = document; }

    void Paint(CPaintContext& context) override;
    bool IsEmpty() const override { return !m_document; }
    wxString GetHint() const override { return CGraphicElement::GetHint(); }
    // The clone owns a document of its own; Assign shares the other's.
    peru::P<CGraphicElement> Clone() const override;
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 17; }
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

    // Lowers each row's alpha to a limit falling from 100 at the top to 0 at the bottom.
    static void FadeAlpha(wxImage& image);

private:
    peru::P<CGraphicDocument> m_document;
    // A mirror inside the document it shows would otherwise paint itself without end.
    bool m_painting = false;
};

CGraphicStateButton* AsGraphicStateButton(peru::IBase* object);
CGraphicMirror* AsGraphicMirror(peru::IBase* object);

} // namespace graphics
