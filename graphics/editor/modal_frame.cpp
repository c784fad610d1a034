#include "graphics/editor/modal_frame.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <vector>

#include <wx/button.h>
#include <wx/containr.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/xml/xml.h>

#include "framework/core/toolkit/key_stand_in.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/platform/toolkit/window_state.h"
#include "graphics/document/picture_read_aside.h"

namespace graphics::components {

void CDialogModalData::EndModal(int code)
{
    m_returnCode = code;
    StopModal();
}

void CDialogModalData::StopModal()
{
    m_finished = true;
    if (m_loop && m_loop->IsInsideModalRun())
        m_loop->ScheduleExit(0);
}

CModalEventLoop& CDialogModalData::GetLoop()
{
    if (!m_loop)
        m_loop = std::make_unique<CModalEventLoop>(m_window, this);
    return *m_loop;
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
    EVT_CHILD_FOCUS(CModalFrame::OnChildFocus)
wxEND_EVENT_TABLE()
// clang-format on

namespace {
int redirectKey(void* grabWidget, void* event, void*);
} // namespace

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
    peru::installKeySnooper(&redirectKey);
    if (!m_hasFont)
        SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    return true;
}

namespace {

// Whether a window manager runs on the display: only one gives a new window the keyboard by itself.
bool windowManagerRuns()
{
    using GetDisplay = void* (*)();
    using GetType = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using GetScreen = void* (*)(void*);
    using GetName = const char* (*)(void*);
    static const auto getDisplay = reinterpret_cast<GetDisplay>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    static const auto x11Type = reinterpret_cast<GetType>(::dlsym(RTLD_DEFAULT, "gdk_x11_display_get_type"));
    static const auto isA = reinterpret_cast<IsA>(::dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    static const auto getScreen = reinterpret_cast<GetScreen>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default_screen"));
    static const auto getName =
        reinterpret_cast<GetName>(::dlsym(RTLD_DEFAULT, "gdk_x11_screen_get_window_manager_name"));
    if (!getDisplay || !x11Type || !isA || !getScreen || !getName)
        return false;
    void* display = getDisplay();
    if (!display || !isA(display, x11Type()))
        return false;
    void* screen = getScreen(display);
    const char* name = screen ? getName(screen) : nullptr;
    return name && std::strcmp(name, "unknown") != 0;
}

// Whether the window manager has put the frame on the screen.
bool mappedOnScreen(wxWindow& frame)
{
    using Test = int (*)(void*);
    static const auto mapped = reinterpret_cast<Test>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    return mapped && frame.GetHandle() && mapped(frame.GetHandle()) != 0;
}

// The frames of the modal runs under way, innermost last.
std::vector<wxWeakRef<CModalFrame>>& runningFrames()
{
    static std::vector<wxWeakRef<CModalFrame>> frames;
    return frames;
}

// A run disables the program's other windows, and the toolkit drops a key for a disabled window. But the window
// manager gives a new frame the keyboard only a moment after it shows, later on a busy machine, and a user types on
// meanwhile: what is typed into a window the run disabled goes to the frame of the innermost run instead, at once,
// in the order typed. Windows that take their keys (a toolkit dialog over the frame) keep them, and clicks are left
// alone: a disabled window takes none.
int redirectKey(void* grabWidget, void* event, void*)
{
    const peru::ToolkitKeyCalls& toolkit = peru::toolkitKeyCalls();
    const auto toplevelOf = toolkit.toplevelOf;
    const auto sensitive = toolkit.sensitive;
    const auto send = toolkit.send;
    const auto focusOf = toolkit.focusOf;
    if (!toolkit.found() || !grabWidget)
        return 0;
    // A frame in which no window has the keyboard drops the key, as when the button that had it was disabled by
    // what the user did last (an undo); the frame gives it back before the key goes on.
    if (void* toplevel = toplevelOf(grabWidget); toplevel && sensitive(toplevel) && !focusOf(toplevel))
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* frame = wxDynamicCast(window, CModalFrame); frame && frame->GetHandle() == toplevel) {
                frame->TakeKeyboardBack();
                break;
            }
    std::vector<wxWeakRef<CModalFrame>>& frames = runningFrames();
    if (frames.empty())
        return 0;
    CModalFrame* frame = frames.back().get();
    if (!frame || !frame->IsShown() || !frame->GetHandle() || !sensitive(frame->GetHandle()))
        return 0;
    void* target = toplevelOf(grabWidget);
    if (!target || target == frame->GetHandle() || sensitive(target))
        return 0;
    const bool ours = std::any_of(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                                  [target](const wxWindow* window) { return window->GetHandle() == target; });
    if (!ours)
        return 0;
    send(frame->GetHandle(), event);
    return 1;
}

} // namespace

int CModalFrame::ShowModal()
{
    m_modal = true;
    wxWeakRef<wxWindow> focusBack = m_hadFocusWindow ? m_focusWindow.get() : GetParent();
    createModalData(m_modalData, this);
    const peru::P<CDialogModalData> data = m_modalData;
    // A run ended at idle time (a deferred call) closes the frame, and the pending deletion of the
    // closed frame may happen before the loop returns.
    const wxWeakRef<CModalFrame> self(this);
    peru::installKeySnooper(&redirectKey);
    runningFrames().emplace_back(this);
    Show(true);
    RunShownModal(*data);
    std::vector<wxWeakRef<CModalFrame>>& frames = runningFrames();
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [this](const wxWeakRef<CModalFrame>& frame) { return !frame || frame.get() == this; }),
                 frames.end());
    if (self)
        m_modal = false;
    if (focusBack && focusBack.get() != self.get())
        focusBack->SetFocus();
    return data->GetReturnCode();
}

void CModalFrame::RunShownModal(CDialogModalData& data)
{
    const wxWeakRef<CModalFrame> self(this);
    if (IsActive() || !IsShown() || !windowManagerRuns()) {
        OnShownForRun();
        if (self && !data.IsFinished())
            RunModalLoop();
        return;
    }
    // With a window manager the frame's place on the screen is known only once the manager has framed it and given
    // it the keyboard, or, with a manager that does not give it, once it has shown the frame a while. The run starts
    // at once all the same: keys typed meanwhile reach this frame anyway.
    bool told = false;
    const auto tell = [&] {
        if (told || !self || data.IsFinished())
            return;
        told = true;
        OnShownForRun();
    };
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(10);
    std::optional<Clock::time_point> mappedAt;
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Also when the activation told it: a check left running would wake the program a hundred times a second.
        if (!told && self) {
            const auto now = Clock::now();
            if (!mappedAt && mappedOnScreen(*self))
                mappedAt = now;
            if (self->IsActive() || (mappedAt && now >= *mappedAt + std::chrono::milliseconds(500)) || now >= until)
                tell();
        }
        if (told || !self)
            check.Stop();
    });
    const auto activated = [&](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive())
            tell();
    };
    Bind(wxEVT_ACTIVATE, activated);
    check.Start(10);
    RunModalLoop();
    check.Stop();
    if (self)
        Unbind(wxEVT_ACTIVATE, activated);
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
    if (show)
        makeWindowAtItsPlace();
    return wxFrame::Show(show);
}

void CModalFrame::makeWindowAtItsPlace()
{
    peru::makeWindowAtItsPlace(*this);
}

bool CModalFrame::Destroy()
{
    wxFrame::Destroy();
    Hide();
    return true;
}

bool CModalFrame::Enable(bool enable)
{
    // The toolkit takes the keyboard from a window it disables and gives it to no one when the window is enabled
    // again: the frame's keys (its menus' shortcuts, undo and redo) would reach nothing until a click after every
    // save, load or dialog.
    if (!enable && IsThisEnabled()) {
        // Another program's window may have the keyboard now; then the one this frame gave it to last gets it back.
        wxWindow* focus = wxWindow::FindFocus();
        if (!focus || focus == this || wxGetTopLevelParent(focus) != this)
            focus = m_lastFocus.get();
        m_focusWhileEnabled = focus;
    }
    const bool changed = wxFrame::Enable(enable);
    if (enable && changed)
        if (wxWindow* focus = m_focusWhileEnabled.get();
            focus && wxGetTopLevelParent(focus) == this && focus->IsShownOnScreen() && focus->IsEnabled())
            focus->SetFocus();
    return changed;
}

void CModalFrame::TakeKeyboardBack()
{
    wxWindow* last = m_lastFocus.get();
    if (last && (wxGetTopLevelParent(last) != this || !last->IsShownOnScreen() || !last->CanAcceptFocus()))
        last = nullptr;
    wxSetFocusToChild(this, &last);
}

void CModalFrame::OnChildFocus(wxChildFocusEvent& event)
{
    if (wxWindow* focus = wxWindow::FindFocus(); focus && focus != this && wxGetTopLevelParent(focus) == this)
        m_lastFocus = focus;
    event.Skip();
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
    // A modal run's keys are its own, as a dialog's are: they reach its controls, never the window it runs over
    // (whose keys would quit, save or edit the project behind the user's back).
    if (m_modal)
        event.StopPropagation();
    event.Skip();
}

bool modalRunUnderWay()
{
    for (const wxWeakRef<CModalFrame>& frame : runningFrames())
        if (frame && frame->IsModal())
            return true;
    for (wxWindow* window : wxTopLevelWindows)
        if (const auto* dialog = wxDynamicCast(window, wxDialog); dialog && dialog->IsModal())
            return true;
    return false;
}

bool endInnermostModalRun()
{
    if (peru::win32::cancelToolkitDialogs())
        return true;
    // A read of the user's file waits inside the run that asked for it, its windows disabled.
    if (CancelFileReadAside())
        return true;
    std::vector<wxWindow*> runs;
    for (const wxWeakRef<CModalFrame>& frame : runningFrames())
        if (frame && frame->IsModal())
            runs.push_back(frame.get());
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = wxDynamicCast(window, wxDialog); dialog && dialog->IsModal())
            runs.push_back(dialog);
    if (runs.empty())
        return false;
    // A run disables every other window of the program; ending one that is not innermost would end the loop of the
    // innermost instead.
    wxWindow* innermost = runs.back();
    for (wxWindow* run : runs)
        if (run->IsEnabled())
            innermost = run;
    if (auto* frame = dynamic_cast<CModalFrame*>(innermost))
        frame->EndModal(wxID_CANCEL);
    else
        static_cast<wxDialog*>(innermost)->EndModal(wxID_CANCEL);
    return true;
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
        peru::centreOnOwner(*frame);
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
