#pragma once
// Toolkit conveniences of the editors: menus and tool bars with bitmaps, modifier keys, the
// top-level parent, and the pending-event pump that keeps windows alive during long work.
#include <wx/defs.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxBitmap;
class wxMenu;
class wxMenuItem;
class wxToolBar;
class wxToolBarToolBase;
class wxWindow;

namespace graphics {

wxWindow* FindTopLevelParent(wxWindow* window);

// Where the modifier keys and the pointer are read. Everything that asks the keyboard or the
// pointer outside an event goes through the installed provider, so a test can hold keys and
// place the pointer without touching the display.
class IInputState
{
public:
    virtual ~IInputState() = default;
    virtual bool IsKeyDown(wxKeyCode key) = 0;
    // Screen coordinates.
    virtual wxPoint GetPointerPosition() = 0;
};
// Installs a provider (not owned) and returns the previous one; null goes back to the toolkit's.
IInputState* SetInputState(IInputState* state);
wxPoint GetPointerPosition();
bool IsAltDown();
bool IsControlDown();
bool IsShiftDown();
// Also before the main loop runs: a temporary loop is made active for the dispatch.
void DispatchPendingEvents();

// The label, then a tab and the accelerator when there is one; empty help.
wxMenuItem* AppendBitmapMenuItem(wxMenu* menu, int id, const wxString& label, const wxString& accelerator,
                                 const wxBitmap* bitmap);
wxMenuItem* AppendMenuItem(wxMenu* menu, int id, const wxString& label);
wxMenuItem* AppendMenuItemWithBitmap(wxMenu* menu, int id, const wxString& label, const wxBitmap* bitmap);
wxMenuItem* AppendCheckMenuItem(wxMenu* menu, int id, const wxString& label, const wxString& accelerator);
wxMenuItem* AppendSubMenu(wxMenu* menu, wxMenu* submenu, const wxString& label, const wxBitmap* bitmap);
// Nothing on an empty menu or after a separator.
void AppendMenuSeparator(wxMenu* menu);
wxToolBarToolBase* AddToolItem(wxToolBar* toolBar, int id, const wxString& label, const wxString& accelerator,
                               const wxBitmap& bitmap);
wxToolBarToolBase* AddToolWithBitmap(wxToolBar* toolBar, int id, const wxString& label, const wxBitmap& bitmap);

} // namespace graphics
