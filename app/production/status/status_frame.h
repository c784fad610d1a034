#pragma once
// The small progress window of long project work (loading, saving, adding files): an animation, a
// bar with a "3 of 7 (42%)" label, two status lines and an Abort button that the worker polls. The
// same progress goes to the taskbar button of the application's top window.
//
// The frame belongs to the GUI thread. Progress, titles and status texts reported from a worker
// thread are carried over to the GUI thread and shown when it next dispatches its events; the
// abort flag may be read from any thread.
#include <atomic>

#include <wx/frame.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include "framework/core/object/object.h"
#include "framework/platform/taskbar_list.h"

class wxCloseEvent;
class wxCommandEvent;

namespace med {

// Vetoes a close that can be vetoed; a forced close goes on to destroy the window.
void vetoCloseEvent(wxCloseEvent& event);

// The taskbar progress of a top window (its native handle).
peru::P<peru::win32::CTaskbarList> createTaskbarList(void* window);
// Replaces what createTaskbarList makes (a test's recording list); null restores the default.
using TaskbarListCreator = peru::P<peru::win32::CTaskbarList> (*)(void* window);
void setTaskbarListCreator(TaskbarListCreator creator);

class CStatusFrame : public wxFrame
{
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 280;

    // animation: the skin animation shown while the work runs.
    CStatusFrame(wxWindow* parent, const wxString& animation);
    ~CStatusFrame() override;

    // A count of 0 or less makes the bar pulse. Any thread.
    void setProgress(int current, int count);
    // Keeps the label empty and the taskbar where it is. Any thread.
    void setHideProgressText(bool hide);
    // Any thread.
    bool isAbortRequested() const { return m_abortRequested.load(); }
    // What Abort does, for a command that ends the work as the user's click would (Quit). GUI thread.
    void requestAbort();
    // On the GUI thread both also dispatch the pending events, so the frame repaints in the middle
    // of work; from a worker they are only posted.
    void setTitleAndPump(const wxString& title);
    void setStatusText2(const wxString& text);

    const peru::P<peru::win32::CTaskbarList>& getTaskbarList() const { return m_taskbarList; }

protected:
    void setStatusText3(const wxString& text);

private:
    void onAbort(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void showProgress(int current, int count);
    void centreOnParent();
    void onParentPlaced(wxEvent& event);

    // The window the progress stands over, while it lives.
    wxWeakRef<wxWindow> m_followed;
    std::atomic<bool> m_abortRequested{false};
    std::atomic<bool> m_hideProgressText{false};
    peru::P<peru::win32::CTaskbarList> m_taskbarList;
};

} // namespace med
