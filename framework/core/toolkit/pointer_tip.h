#pragma once
// The tooltip of a window that names what lies under the pointer (an item of a list, an element of a page). The
// toolkit shows a window's tooltip wherever the pointer rests on the window, also after it has left what the tip
// names and while a modal dialog holds the window, which then hears of no move: such a tip stands only while the
// pointer is over its enabled window and no modal dialog runs, and goes as soon as either ends.
#include <vector>

#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/weakref.h>

class wxDialog;
class wxMouseEvent;
class wxWindow;

namespace peru {

class CPointerTip : private wxModalDialogHook
{
public:
    explicit CPointerTip(wxWindow& window);
    ~CPointerTip() override;
    CPointerTip(const CPointerTip&) = delete;
    CPointerTip& operator=(const CPointerTip&) = delete;

    // The tip of what lies under the pointer now; an empty text takes the tip away.
    void show(const wxString& tip);
    void hide();

private:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
    void onLeave(wxMouseEvent& event);
    // Whether the window may show a tip now: enabled, and no modal dialog of another window runs.
    bool mayShow();

    wxWindow& m_window;
    // The modal dialogs of other windows that began and have not ended yet. The toolkit's message boxes run a loop
    // of their own that tells no dialog it is modal; one whose run another hook answered never ends here, but goes.
    std::vector<wxWeakRef<wxDialog>> m_running;
};

} // namespace peru
