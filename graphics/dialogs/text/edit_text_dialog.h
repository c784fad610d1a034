#pragma once
// The modal text editor of text elements, texts on a circle and table cells. It edits a copy: the caller's
// buffer is rewritten only when the user confirms, and the caller builds its own undo steps from it.
#include <vector>

#include <wx/button.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/richtext/richtextsymboldlg.h>
#include <wx/toolbar.h>

#include "framework/core/object/object.h"
#include "framework/platform/help.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_element.h"
#include "graphics/document/graphic_text.h"
#include "graphics/editor/color_combo_box.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/modal_frame.h"
#include "graphics/editor/view.h"

namespace graphics::components {

class CRichTextCtrl;

// The toolkit's symbol picker with a subset chosen by its name.
class CSymbolPickerDialog : public wxSymbolPickerDialog
{
public:
    using wxSymbolPickerDialog::wxSymbolPickerDialog;

    // Selects the subset entry whose text is the name, now and again when the dialog fills its controls;
    // nothing when no entry has that text.
    void SelectSubsetByName(const wxString& name);
    bool TransferDataToWindow() override;

private:
    void applySubset();

    wxString m_subsetName;
};

class CEditTextDialog : public CModalFrame
{
public:
    enum {
        kBold = 1200,
        kItalic = 1201,
        kUnderline = 1202,
        kFont = 1203,
        kSymbol = 1206,
        kUrl = 1207,
        kAlignLeft = 1208,
        kAlignCentre = 1209,
        kAlignRight = 1210,
        kIndentMore = 1211,
        kIndentLess = 1212,
        kParagraphSpacingMore = 1213,
        kParagraphSpacingLess = 1214,
        kLineSpacingOneHalf = 1215,
        kLineSpacingDouble = 1216,
        kLineSpacingNormal = 1217,
        kTextCtrl = 1231,
        kOk = 1234,
        kHelp = 1235,
        kColourBox = 1236,
        kConvex = 5102,
        kConcave = 5103,
    };

    // A given element is edited as a clone; its clone must be a text element (else the cast error is raised).
    CEditTextDialog(const peru::P<peru::IHelp>& help, wxWindow* parent, long style, bool withMenuBar, bool withToolBar,
                    CGraphicElement* element);
    ~CEditTextDialog() override;

    void SetContentId(const wxString& id) { m_contentId = id; }
    void SetBackgroundDocument(const peru::P<CGraphicDocument>& document) { m_background = document; }
    void SetPreviewPainter(const peru::P<IPainter>& painter) { m_previewPainter = painter; }
    CView* GetPreviewView() const { return m_preview; }
    void SetCircleType(int type) { m_circleType = type; }
    int GetCircleType() const { return m_circleType; }

    // True when the user confirmed; only then is the buffer rewritten. A screen rectangle of width 0 means
    // none; the start event, when given, and then the keys typed after it go to the text area before the dialog runs.
    bool Edit(int mode, wxRichTextBuffer& buffer, const wxRect& screenRect, wxEvent* startEvent,
              const std::vector<wxKeyEvent>& typedAfter = {});
    bool Edit(int mode, wxRichTextBuffer& buffer) { return Edit(mode, buffer, wxRect(), nullptr); }

    bool ProcessEvent(wxEvent& event) override;

    CRichTextCtrl* GetTextCtrl() const { return m_text; }
    wxButton* GetFontButton() const { return m_fontButton; }
    CColorComboBox* GetColourBox() const { return m_colourBox; }
    CGraphicText* GetWorkingElement() const { return m_element.get(); }
    // Writes the character format at the selection into the font button.
    void UpdateFontInfo();

protected:
    void OnShownForRun() override;
    void CreateControls(bool withMenuBar, bool withToolBar, bool withPreview, bool withCircleTools);
    void UpdateElement();
    void BuildPreview();
    // A shown dialog grows downwards, within the screen, until its text area holds the whole text.
    void FitTextAreaToContent();

private:
    void OnBold(wxCommandEvent& event);
    void OnItalic(wxCommandEvent& event);
    void OnUnderline(wxCommandEvent& event);
    void OnAlign(wxCommandEvent& event);
    void OnParagraphStep(wxCommandEvent& event);
    void OnFont(wxCommandEvent& event);
    void OnColour(wxCommandEvent& event);
    void OnSymbol(wxCommandEvent& event);
    void OnUrl(wxCommandEvent& event);
    void OnCircleType(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnTextUrl(wxTextUrlEvent& event);
    void OnTextChanged(wxCommandEvent& event);
    // A press on the text in the preview puts the caret at the letter pressed.
    void OnPreviewPress(wxMouseEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnUpdateBold(wxUpdateUIEvent& event);
    void OnUpdateItalic(wxUpdateUIEvent& event);
    void OnUpdateUnderline(wxUpdateUIEvent& event);
    void OnUpdateAlign(wxUpdateUIEvent& event);
    void OnUpdateCircleType(wxUpdateUIEvent& event);
    void OnUpdateFont(wxUpdateUIEvent& event);

    peru::P<CGraphicText> m_element;
    CRichTextCtrl* m_text = nullptr;
    CView* m_preview = nullptr;
    CColorComboBox* m_colourBox = nullptr;
    peru::P<peru::IHelp> m_help;
    wxString m_contentId;
    bool m_updating = false;
    int m_circleType = 0;
    wxToolBarToolBase* m_convexTool = nullptr;
    wxToolBarToolBase* m_concaveTool = nullptr;
    CCommandEventForwarder m_forwarder;
    peru::P<CGraphicDocument> m_background;
    peru::P<IPainter> m_previewPainter;
    wxButton* m_fontButton = nullptr;
    // Where the text area was asked to lie on the screen; empty when the dialog is centred instead.
    wxRect m_textPlace;

    wxDECLARE_EVENT_TABLE();
};

} // namespace graphics::components
