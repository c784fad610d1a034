#include "graphics/editor/modal_frame.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/xml/xml.h>

namespace graphics::components {

void CDialogModalData::EndModal(int code)
{
    m_returnCode = code;
    m_finished = true;
    if (m_loop.IsInsideModalRun())
        m_loop.ScheduleExit(0);
}

void CDialogModalData::StopModal()
{
    m_finished = true;
    if (m_loop.IsInsideModalRun())
        m_loop.ScheduleExit(0);
}

void createModalData(peru::P<CDialogModalData>& out, wxWindow* frame)
{
    peru::createInto<CModalFrameModalData>(out, frame);
}

wxIMPLEMENT_DYNAMIC_CLASS(CModalFrame, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(CModalFrame, wxFrame)
    EVT_BUTTON(wxID_ANY, CModalFrame::OnButton)
    EVT_CHAR_HOOK(CModalFrame::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

CModalFrame::CModalFrame() = default;

CModalFrame::CModalFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                         const wxSize& size, long style, const wxString& name)
{
    Create(parent, id, title, position, size, style, name);
}

CModalFrame::~CModalFrame() = default;

bool CModalFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                         const wxSize& size, long style, const wxString& name)
{
    // Set before the window exists: the toolkit makes a dialog-like window of it only then, one that the window
    // manager keeps in front of its parent. A frame without a parent is a program's main window: a dialog-like
    // window without a parent would be kept in front of every window of the program, its own dialogs included.
    if (wxGetTopLevelParent(parent))
        SetExtraStyle(GetExtraStyle() | wxTOPLEVEL_EX_DIALOG);
    m_focusWindow = wxWindow::FindFocus();
    m_hadFocusWindow = m_focusWindow.get() != nullptr;
    if (!wxFrame::Create(parent, id, title, position, size, style | wxTAB_TRAVERSAL, name))
        return false;
    if (!m_hasFont)
        SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    return true;
}

int CModalFrame::ShowModal()
{
    m_modal = true;
    Show(true);
    wxWeakRef<wxWindow> focusBack = m_hadFocusWindow ? m_focusWindow.get() : GetParent();
    createModalData(m_modalData, this);
    const peru::P<CDialogModalData> data = m_modalData;
    // A run ended at idle time (a deferred call) closes the frame, and the pending deletion of the
    // closed frame may happen before the loop returns.
    const wxWeakRef<CModalFrame> self(this);
    RunModalLoop();
    if (focusBack && focusBack.get() != self.get())
        focusBack->SetFocus();
    if (self)
        m_modal = false;
    return data->GetReturnCode();
}

void CModalFrame::RunModalLoop()
{
    if (m_modalData)
        m_modalData->GetLoop().Run();
}

void CModalFrame::EndModal(int code)
{
    if (Close(false) && m_modalData)
        m_modalData->EndModal(code);
}

bool CModalFrame::Show(bool show)
{
    if (!show && m_modalData)
        m_modalData->StopModal();
    return wxFrame::Show(show);
}

bool CModalFrame::Destroy()
{
    wxFrame::Destroy();
    Hide();
    return true;
}

bool CModalFrame::EmulateButtonClickIfPresent(int id)
{
    auto* button = wxDynamicCast(FindWindow(id), wxButton);
    if (!button || !button->IsEnabled() || !button->IsShown())
        return false;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

void CModalFrame::AcceptAndClose()
{
    if (!Validate() || !TransferDataFromWindow())
        return;
    if (!m_modal)
        Hide();
    else
        EndModal(m_affirmativeId);
}

void CModalFrame::OnButton(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (id == m_affirmativeId) {
        AcceptAndClose();
    } else if (id == wxID_APPLY) {
        if (Validate())
            TransferDataFromWindow();
    } else if (id == m_escapeId) {
        if (!m_modal)
            Hide();
        else
            EndModal(m_escapeId);
    } else {
        event.Skip();
    }
}

void CModalFrame::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && EmulateButtonClickIfPresent(m_escapeId))
        return;
    event.Skip();
}

wxIMPLEMENT_DYNAMIC_CLASS(CModalFrameXmlHandler, wxXmlResourceHandler);

CModalFrameXmlHandler::CModalFrameXmlHandler()
{
    // The layouts name the frame styles as older toolkits spelled them; each gets today's value, and
    // names that no longer mean anything add nothing.
    AddStyle("wxSTAY_ON_TOP", wxSTAY_ON_TOP);
    AddStyle("wxCAPTION", wxCAPTION);
    AddStyle("wxDEFAULT_DIALOG_STYLE", wxDEFAULT_DIALOG_STYLE);
    AddStyle("wxSYSTEM_MENU", wxSYSTEM_MENU);
    AddStyle("wxRESIZE_BORDER", wxRESIZE_BORDER);
    AddStyle("wxCLOSE_BOX", wxCLOSE_BOX);
    AddStyle("wxDIALOG_NO_PARENT", wxDIALOG_NO_PARENT);
    AddStyle("wxTAB_TRAVERSAL", wxTAB_TRAVERSAL);
    AddStyle("wxWS_EX_VALIDATE_RECURSIVELY", 0);
    AddStyle("wxDIALOG_EX_METAL", wxDIALOG_EX_METAL);
    AddStyle("wxMAXIMIZE_BOX", wxMAXIMIZE_BOX);
    AddStyle("wxMINIMIZE_BOX", wxMINIMIZE_BOX);
    AddStyle("wxFRAME_SHAPED", wxFRAME_SHAPED);
    AddStyle("wxDIALOG_EX_CONTEXTHELP", wxDIALOG_EX_CONTEXTHELP);
    AddStyle("wxDIALOG_MODAL", 0);
    AddStyle("wxTHICK_FRAME", wxRESIZE_BORDER);
    AddStyle("wxRESIZE_BOX", wxMAXIMIZE_BOX);
    AddStyle("wxDIALOG_MODELESS", 0);
    AddStyle("wxNO_3D", 0);
    AddWindowStyles();
}

bool CModalFrameXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "wxFrame") && node->GetAttribute("subclass") == "CModalFrame";
}

wxObject* CModalFrameXmlHandler::DoCreateResource()
{
    XRC_MAKE_INSTANCE(frame, CModalFrame)
    frame->Create(m_parentAsWindow, GetID(), GetText("title"), wxDefaultPosition, wxDefaultSize,
                  GetStyle("style", wxDEFAULT_DIALOG_STYLE), GetName());
    if (HasParam("size"))
        frame->SetClientSize(GetSize("size", frame));
    if (HasParam("pos"))
        frame->Move(GetPosition());
    if (HasParam("icon"))
        frame->SetIcon(GetIcon("icon", wxART_FRAME_ICON));
    SetupWindow(frame);
    CreateChildren(frame);
    if (GetBool("centered", false))
        frame->Centre();
    return frame;
}

// clang-format off
wxBEGIN_EVENT_TABLE(CCustomWindow, wxWindow)
    EVT_PAINT(CCustomWindow::OnPaint)
wxEND_EVENT_TABLE()
// clang-format on

CCustomWindow::CCustomWindow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                             const wxString& name)
    : wxWindow(parent, id, position, size, style, name)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void CCustomWindow::Paint(wxDC&) {}

void CCustomWindow::OnPaint(wxPaintEvent&)
{
    wxPaintDC target(this);
    const wxSize size = GetClientSize();
    if (size.x < 1 || size.y < 1)
        return;
    wxBitmap buffer(size.x, size.y);
    wxMemoryDC dc(buffer);
    Paint(dc);
    target.Blit(0, 0, size.x, size.y, &dc, 0, 0);
}

} // namespace graphics::components
