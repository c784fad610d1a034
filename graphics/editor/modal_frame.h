#pragma once
// A frame that can also run modally like a dialog (OK, Apply, Cancel and Escape), its XRC handler,
// and the double-buffered window base of the small self-painting widgets.
#include <memory>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "framework/core/object/object.h"

namespace graphics::components {

class CDialogModalData;

// The toolkit's modal loop disables the application's other top-level windows for the run.
class CModalEventLoop : public wxModalEventLoop
{
public:
    CModalEventLoop(wxWindow* window, CDialogModalData* data) : wxModalEventLoop(window), m_data(data) {}
    CDialogModalData* GetModalData() const { return m_data; }
    // Also while a nested loop (a message box of a handler) is the active one.
    bool IsInsideModalRun() const { return IsInsideRun(); }

private:
    CDialogModalData* m_data;
};

// One modal run: its loop and the code it ended with.
class CDialogModalData : public peru::CObject
{
public:
    explicit CDialogModalData(wxWindow* window) : m_window(window) {}

    void EndModal(int code);
    // Ends the run and keeps the return code.
    void StopModal();
    void EndModalWithoutCode() { StopModal(); }
    int GetReturnCode() const { return m_returnCode; }
    // Set by either end, also for a run whose loop never started.
    bool IsFinished() const { return m_finished; }
    // Made on first use: making it disables the application's other windows, and only its run enables them again.
    CModalEventLoop& GetLoop();

private:
    wxWindow* m_window;
    std::unique_ptr<CModalEventLoop> m_loop;
    int m_returnCode = -1;
    bool m_finished = false;
};

class CModalFrameModalData : public CDialogModalData
{
public:
    using CDialogModalData::CDialogModalData;
};

void createModalData(peru::P<CDialogModalData>& out, wxWindow* frame);

class CModalFrame : public wxFrame
{
public:
    // For two-step creation from XRC.
    CModalFrame();
    CModalFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
                const wxString& name = wxFrameNameStr);
    ~CModalFrame() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE,
                const wxString& name = wxFrameNameStr);

    virtual int ShowModal();
    virtual void RunModalLoop();
    // Called once the frame is on the screen: without a window manager before its run, with one during the run,
    // once the manager has given it the keyboard or has shown it for half a second.
    virtual void OnShownForRun() {}
    void EndModal(int code);

    bool Show(bool show = true) override;
    bool Destroy() override;
    // Enabled again, the frame gives the keyboard back to the window of its own that had it when it was disabled.
    bool Enable(bool enable = true) override;
    // A key came while no window of the frame has the keyboard (the one that had it was disabled or hidden): the
    // window that had it last gets it again if it can take it, otherwise the frame's first that can.
    void TakeKeyboardBack();

    bool EmulateButtonClickIfPresent(int id);
    // Whether the frame runs modally now (ShowModal has not returned).
    bool IsModal() const { return m_modal; }

private:
    // The run of the shown frame, told to OnShownForRun once the frame is in its place on the screen.
    void RunShownModal(CDialogModalData& data);
    void makeWindowAtItsPlace();
    void AcceptAndClose();
    void OnButton(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    peru::P<CDialogModalData> m_modalData;
    // Whether a window had the focus at creation; the weak reference tells whether it still lives.
    bool m_hadFocusWindow = false;
    wxWeakRef<wxWindow> m_focusWindow;
    void OnChildFocus(wxChildFocusEvent& event);

    // The window of this frame that had the keyboard last, and the one that had it when the frame was last disabled.
    wxWeakRef<wxWindow> m_lastFocus;
    wxWeakRef<wxWindow> m_focusWhileEnabled;
    int m_affirmativeId = wxID_OK;
    int m_escapeId = wxID_CANCEL;
    bool m_modal = false;

    wxDECLARE_DYNAMIC_CLASS(CModalFrame);
    wxDECLARE_EVENT_TABLE();
};

// Whether a modal frame or a modal dialog of the program runs now: the windows under it take no commands meanwhile.
bool modalRunUnderWay();
// Ends the innermost modal run as its Cancel: a box GTK runs itself, else the wait for a read of the user's file
// (ReadFileAside), else the one modal frame or dialog the runs left enabled. Whether there was one. The runs around it
// are ended one at a time, each once the one inside has returned.
bool endInnermostModalRun();

// Answers for "wxFrame" nodes of subclass "CModalFrame". It must sit before the stock frame handler,
// which would otherwise take those nodes and skip the frame's own Create.
class CModalFrameXmlHandler : public wxXmlResourceHandler
{
public:
    CModalFrameXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CModalFrameXmlHandler);
};

// Paints through Paint into an off-screen bitmap, so that nothing flickers.
class CCustomWindow : public wxWindow
{
public:
    CCustomWindow(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxPanelNameStr);

    virtual void Paint(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);

    wxDECLARE_EVENT_TABLE();
};

} // namespace graphics::components
