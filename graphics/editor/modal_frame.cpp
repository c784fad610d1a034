#include "graphics/editor/modal_frame.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <vector>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/xml/xml.h>

#include "framework/core/toolkit/screen_fit.h"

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
    AwaitKeyboard(*data);
    if (self && !data->IsFinished())
        OnShownForRun();
    if (self && !data->IsFinished())
        RunModalLoop();
    if (focusBack && focusBack.get() != self.get())
        focusBack->SetFocus();
    if (self)
        m_modal = false;
    return data->GetReturnCode();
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

// The character a key press types, as the toolkit makes it for its character event: the keyboard symbol's own
// character where it has one, else the key code.
void makeCharEvent(wxKeyEvent& event)
{
    const std::uint32_t symbol = event.GetRawKeyCode();
    wxChar character = 0;
    if ((symbol >= 0x20 && symbol <= 0x7e) || (symbol >= 0xa0 && symbol <= 0xff))
        character = static_cast<wxChar>(symbol);
    else if ((symbol & 0xff000000u) == 0x01000000u)
        character = static_cast<wxChar>(symbol & 0x00ffffffu);
    event.SetEventType(wxEVT_CHAR);
    if (character == 0)
        return;
    if (event.ControlDown() && ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z'))) {
        event.m_keyCode = wxTolower(character) - 'a' + 1;
        event.m_uniChar = event.m_keyCode;
        return;
    }
    event.m_uniChar = character;
    event.m_keyCode = character < 0x80 ? static_cast<int>(character) : WXK_NONE;
}

// While a frame waits for the keyboard, keys typed into the application's other windows are kept for it, and
// presses of the mouse there do nothing: the frame is there already, only not yet given the keyboard.
class CKeyboardWait : public wxEventFilter
{
public:
    explicit CKeyboardWait(wxTopLevelWindow& frame) : m_frame(frame) { wxEvtHandler::AddFilter(this); }
    ~CKeyboardWait() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        const bool key =
            type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_CHAR;
        const bool press = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK ||
                           type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP || type == wxEVT_MIDDLE_DOWN ||
                           type == wxEVT_MOUSEWHEEL;
        if (!key && !press)
            return Event_Skip;
        auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
        if (!window || wxGetTopLevelParent(window) == &m_frame)
            return Event_Skip;
        // The first event of a key press comes here: the rest of it never follows.
        if (type == wxEVT_CHAR_HOOK)
            m_keys.push_back(static_cast<wxKeyEvent&>(event));
        return Event_Processed;
    }

    // The kept keys, in their order, to the frame's focus as the toolkit would have sent them.
    void Replay()
    {
        for (wxKeyEvent key : m_keys) {
            wxWindow* focus = wxWindow::FindFocus();
            if (!focus || wxGetTopLevelParent(focus) != &m_frame)
                focus = &m_frame;
            key.SetEventObject(focus);
            key.SetEventType(wxEVT_CHAR_HOOK);
            key.SetId(focus->GetId());
            if (focus->HandleWindowEvent(key) || !m_frame.IsShown())
                continue;
            key.SetEventType(wxEVT_KEY_DOWN);
            key.Skip(false);
            if (focus->HandleWindowEvent(key))
                continue;
            makeCharEvent(key);
            key.Skip(false);
            focus->HandleWindowEvent(key);
        }
        m_keys.clear();
    }

private:
    wxTopLevelWindow& m_frame;
    std::vector<wxKeyEvent> m_keys;
};

} // namespace

void CModalFrame::AwaitKeyboard(CDialogModalData& data)
{
    // The run disables the application's other windows, and the window manager gives this one the keyboard a
    // moment after it shows: keys typed meanwhile would reach a disabled window and be lost. So the run starts
    // once this frame has the keyboard (within a second), and what was typed before comes here.
    if (IsActive() || !IsShown() || !windowManagerRuns())
        return;
    CKeyboardWait wait(*this);
    wxGUIEventLoop loop;
    const wxWeakRef<CModalFrame> self(this);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!self || self->IsActive() || !self->IsShown() || data.IsFinished() ||
            std::chrono::steady_clock::now() >= until)
            loop.ScheduleExit();
    });
    const auto activated = [&loop](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive())
            loop.ScheduleExit();
    };
    Bind(wxEVT_ACTIVATE, activated);
    check.Start(10);
    loop.Run();
    check.Stop();
    if (!self)
        return;
    Unbind(wxEVT_ACTIVATE, activated);
    wait.Replay();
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
