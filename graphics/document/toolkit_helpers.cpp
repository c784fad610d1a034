/*
 * Helpers for menus, tool bars, keyboard state and window lookup. Key and pointer questions go
 * through one shared provider pointer, which SetInputState() swaps and which starts at the
 * toolkit's own state. The menu and tool helpers build their captions in one place and hand the
 * finished item to the menu or tool bar.
 */
#include "graphics/document/toolkit_helpers.h"

#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "framework/platform/toolkit/aside_run.h"

namespace graphics {

namespace {

// The toolkit splits a caption at the tab: "Copy" with "Ctrl+C" becomes "Copy\tCtrl+C", shown in
// two columns.
wxString itemText(const wxString& label, const wxString& accelerator)
{
    return accelerator.empty() ? label : label + "\t" + accelerator;
}

class CToolkitInputState : public IInputState
{
public:
    bool IsKeyDown(wxKeyCode key) override { return wxGetKeyState(key); }
    wxPoint GetPointerPosition() override { return wxGetMousePosition(); }
};

CToolkitInputState g_toolkitInput;
// Never null, since SetInputState() replaces null with the toolkit's provider; the readers below
// therefore use it unchecked.
IInputState* g_input = &g_toolkitInput;

} // namespace

IInputState* SetInputState(IInputState* state)
{
    // The toolkit's provider is reported as null, so passing the result back to SetInputState()
    // restores the earlier state in both cases. The installed provider must stay alive until it is
    // replaced.
    IInputState* previous = g_input == &g_toolkitInput ? nullptr : g_input;
    g_input = state ? state : &g_toolkitInput;
    return previous;
}

wxPoint GetPointerPosition()
{
    return g_input->GetPointerPosition();
}

// The search begins with the window itself, so a top-level window returns itself; null gives null.
wxWindow* FindTopLevelParent(wxWindow* window)
{
    for (wxWindow* w = window; w; w = w->GetParent())
        if (w->IsTopLevel())
            return w;
    return nullptr;
}

bool IsAltDown()
{
    return g_input->IsKeyDown(WXK_ALT);
}

bool IsControlDown()
{
    return g_input->IsKeyDown(WXK_CONTROL);
}

bool IsShiftDown()
{
    return g_input->IsKeyDown(WXK_SHIFT);
}

void DispatchPendingEvents()
{
    peru::win32::dispatchPendingEvents();
}

wxMenuItem* AppendBitmapMenuItem(wxMenu* menu, int id, const wxString& label, const wxString& accelerator,
                                 const wxBitmap* bitmap)
{
    auto* item = new wxMenuItem(menu, id, itemText(label, accelerator), wxString(), wxITEM_NORMAL);
    // GTK takes the bitmap only before the item is appended.
    if (bitmap && bitmap->IsOk())
        item->SetBitmap(*bitmap);
    // The menu owns the item from here on; the returned pointer is only for further changes.
    return menu->Append(item);
}

wxMenuItem* AppendMenuItem(wxMenu* menu, int id, const wxString& label)
{
    return AppendBitmapMenuItem(menu, id, label, wxString(), nullptr);
}

wxMenuItem* AppendMenuItemWithBitmap(wxMenu* menu, int id, const wxString& label, const wxBitmap* bitmap)
{
    return AppendBitmapMenuItem(menu, id, label, wxString(), bitmap);
}

wxMenuItem* AppendCheckMenuItem(wxMenu* menu, int id, const wxString& label, const wxString& accelerator)
{
    return menu->Append(new wxMenuItem(menu, id, itemText(label, accelerator), wxString(), wxITEM_CHECK));
}

wxMenuItem* AppendSubMenu(wxMenu* menu, wxMenu* submenu, const wxString& label, const wxBitmap* bitmap)
{
    // The item takes over the submenu, so the caller must not delete it.
    auto* item = new wxMenuItem(menu, wxID_ANY, label, wxString(), wxITEM_NORMAL, submenu);
    if (bitmap && bitmap->IsOk())
        item->SetBitmap(*bitmap);
    return menu->Append(item);
}

void AppendMenuSeparator(wxMenu* menu)
{
    const size_t count = menu->GetMenuItemCount();
    // The count is tested first because count - 1 would wrap round on an empty menu.
    if (count == 0 || menu->FindItemByPosition(count - 1)->IsSeparator())
        return;
    menu->AppendSeparator();
}

wxToolBarToolBase* AddToolItem(wxToolBar* toolBar, int id, const wxString& label, const wxString& accelerator,
                               const wxBitmap& bitmap)
{
    // The label is passed a second time as the tooltip, without the accelerator. The tool bar
    // shows new tools only after its Realize() call, which is left to the caller.
    return toolBar->AddTool(id, itemText(label, accelerator), bitmap, wxBitmapBundle(), wxITEM_NORMAL, label,
                            wxString());
}

wxToolBarToolBase* AddToolWithBitmap(wxToolBar* toolBar, int id, const wxString& label, const wxBitmap& bitmap)
{
    return AddToolItem(toolBar, id, label, wxString(), bitmap);
}

} // namespace graphics
