/*
 * Declares the base class that holds the shape dialog's controls and leaves the behaviour to a
 * class derived from it. The constructor creates every control, so the pointers can be used as
 * soon as the base part is built.
 */
#pragma once
// The layout of the shape dialog, as the layout tool writes it: controls and sizers only, every label a
// translated placeholder that the dialog replaces.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace graphics::components {

// The pointers do not own the controls: each belongs to its parent window and is destroyed with
// it, so no one may delete them through these members.
class CEditShapeDialogBaseFB : public wxDialog
{
public:
    // Fixed ids let handlers name the radio buttons and check boxes. The derived dialog uses ids
    // from 1100 on, so additions here must not run into those.
    enum {
        kRectangleRadio = 1000,
        kRoundedRectangleRadio = 1001,
        kEllipseRadio = 1002,
        kStarRadio = 1003,
        kTrapezeRadio = 1004,
        kParallelogramRadio = 1005,
        kTriangleRadio = 1006,
        kNoPenCheckbox = 1007,
        kNoBrushCheckbox = 1008,
    };

    // The default style has no resize border, so the user cannot change the size; the code has to
    // make the dialog large enough.
    CEditShapeDialogBaseFB(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(576, 390),
                           long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~CEditShapeDialogBaseFB() override;

    // Public as the layout tool leaves them, so the dialog's owner and tests reach the controls.
    wxRadioButton* m_pRectangleRadio;
    // The icon controls start without a bitmap and show nothing until one is set.
    wxStaticBitmap* m_pRectangleIcon;
    wxRadioButton* m_pRoundedRectangleRadio;
    wxStaticBitmap* m_pRoundedRectangleIcon;
    wxRadioButton* m_pEllipseRadio;
    wxStaticBitmap* m_pEllipseIcon;
    wxRadioButton* m_pStarRadio;
    wxStaticBitmap* m_pStarIcon;
    wxRadioButton* m_pTrapezeRadio;
    wxStaticBitmap* m_pTrapezeIcon;
    wxRadioButton* m_pParallelogramRadio;
    wxStaticBitmap* m_pParallelogramIcon;
    wxRadioButton* m_pTriangleRadio;
    wxStaticBitmap* m_pTriangleIcon;
    wxStaticText* m_pChangePenLabel;
    // An empty host with a horizontal sizer, as is the brush panel; the preview panel has a
    // vertical one.
    wxPanel* m_pPenPanel;
    wxCheckBox* m_pNoPenCheckbox;
    wxStaticText* m_pChangeBrushLabel;
    wxPanel* m_pBrushPanel;
    wxCheckBox* m_pNoBrushCheckbox;
    wxStaticText* m_pTransparencyLabel;
    wxSlider* m_pTransparencySlider;
    wxStaticText* m_pTransparencyValueLabel;
    wxStaticText* m_pCornerRadiusLabel;
    wxSlider* m_pCornerRadiusSlider;
    wxStaticText* m_pCornerRadiusValueLabel;
    wxPanel* m_pPreviewPanel;
    wxStaticLine* m_pStaticLine;
    wxButton* m_pHelpButton;
    wxButton* m_pOKButton;
    wxButton* m_pAbortButton;

protected:
    // Skipping passes the event on to further handlers. The handler is bound as a pointer to a
    // virtual member, so an override in a derived class is what gets called.
    virtual void OnHelpButton(wxCommandEvent& event) { event.Skip(); }
};

} // namespace graphics::components
