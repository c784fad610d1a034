#pragma once
// The layouts of the move-resize and scale-margins dialogs, as the layout tool writes them: a header, four rows
// of label, number box and unit, and Help, OK and Abort; every label a translated placeholder.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace graphics::components {

// The controls both layouts hold; rows top to bottom.
struct CValueRowsForm
{
    wxStaticText* m_pHeaderLabel = nullptr;
    wxStaticText* m_pRowLabels[4] = {};
    wxTextCtrl* m_pRowTexts[4] = {};
    wxStaticText* m_pUnitLabels[4] = {};
    wxStaticLine* m_pStaticLine = nullptr;
    wxButton* m_pHelpButton = nullptr;
    wxButton* m_pOKButton = nullptr;
    wxButton* m_pAbortButton = nullptr;
};

class CMoveResizeDialogBaseFB : public wxDialog, public CValueRowsForm
{
public:
    CMoveResizeDialogBaseFB(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(359, 191),
                            long style = wxDEFAULT_DIALOG_STYLE);
    ~CMoveResizeDialogBaseFB() override;

protected:
    virtual void OnHelp(wxCommandEvent& event) { event.Skip(); }
};

class CScaleMarginsDialogBaseFB : public wxDialog, public CValueRowsForm
{
public:
    CScaleMarginsDialogBaseFB(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(347, 203),
                              long style = wxDEFAULT_DIALOG_STYLE);
    ~CScaleMarginsDialogBaseFB() override;

protected:
    virtual void OnHelp(wxCommandEvent& event) { event.Skip(); }
};

} // namespace graphics::components
