#pragma once
// Whether a shown window gives its texts the room they need: every label, check box, radio button, button, choice
// and read-only combo box at least as large as its best size and clear of the others beside it, and every control
// inside its parent's client area.
// Header only: the toolkit comes with the test program that includes it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/control.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>

#include "tests/support/window_checks.h"

namespace testsupport {

namespace detail {

inline std::string describeWindow(const wxWindow& window)
{
    std::string text = wxString(window.GetClassInfo()->GetClassName()).utf8_string();
    if (!window.GetName().empty())
        text += " \"" + std::string(window.GetName().utf8_str()) + "\"";
    if (!window.GetLabel().empty())
        text += " '" + std::string(window.GetLabel().utf8_str()) + "'";
    if (const auto* entries = dynamic_cast<const wxItemContainerImmutable*>(&window); entries && !entries->IsEmpty())
        text += " of '" + std::string(entries->GetString(0).utf8_str()) + "'...";
    return text;
}

inline std::string describeSize(const wxSize& size)
{
    return std::to_string(size.x) + "x" + std::to_string(size.y);
}

inline bool showsText(const wxWindow& window)
{
    if (wxControl::RemoveMnemonics(window.GetLabel()).empty())
        return false;
    if (auto* label = wxDynamicCast(&window, wxStaticText))
        // A label told to shorten itself with an ellipsis is meant to fit any width.
        return !label->HasFlag(wxST_ELLIPSIZE_START | wxST_ELLIPSIZE_MIDDLE | wxST_ELLIPSIZE_END);
    return wxDynamicCast(&window, wxButton) || wxDynamicCast(&window, wxToggleButton) ||
           wxDynamicCast(&window, wxCheckBox) || wxDynamicCast(&window, wxRadioButton);
}

// A choice, or a combo box the user cannot type into, shows one of its entries in a field it cannot scroll: the
// field must be wide enough for each of them.
inline bool showsEntries(const wxWindow& window)
{
    if (const auto* combo = wxDynamicCast(&window, wxComboBox))
        return !combo->IsListEmpty() && combo->HasFlag(wxCB_READONLY);
    const auto* choice = wxDynamicCast(&window, wxChoice);
    return choice && !choice->IsEmpty();
}

inline void collectLayoutFaults(const wxWindow& parent, std::vector<std::string>& faults)
{
    // A scrolled window may hold more than it shows: its children lie within what it scrolls over.
    wxSize area = parent.GetClientSize();
    if (dynamic_cast<const wxScrollHelperBase*>(&parent))
        area.IncTo(parent.GetVirtualSize());
    std::vector<std::pair<const wxWindow*, wxRect>> texts;
    for (const wxWindow* child : parent.GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        // Measured on the screen: some containers report their children's places in other coordinates.
        const wxRect rect(parent.ScreenToClient(child->GetScreenPosition()), child->GetSize());
        // A frame's tool and status bars lie beside its client area.
        const auto* frame = wxDynamicCast(&parent, wxFrame);
        const bool bar = frame && (child == frame->GetToolBar() || child == frame->GetStatusBar());
        if (!bar && !wxRect(area).Contains(rect) && rect.width > 0 && rect.height > 0)
            faults.push_back(describeWindow(*child) + " at " + std::to_string(rect.x) + "," + std::to_string(rect.y) +
                             " size " + describeSize(rect.GetSize()) + " lies outside " + describeWindow(parent) +
                             " (" + describeSize(area) + ")");
        if (showsText(*child) || showsEntries(*child)) {
            // A label that grows with its text covers what lies beside it instead.
            for (const auto& [other, otherRect] : texts)
                if (otherRect.Intersects(rect))
                    faults.push_back(describeWindow(*child) + " overlaps " + describeWindow(*other));
            texts.emplace_back(child, rect);
            const wxSize best = child->GetBestSize();
            if (best.x > rect.width || best.y > rect.height)
                faults.push_back(describeWindow(*child) + " needs " + describeSize(best) + " but has " +
                                 describeSize(rect.GetSize()));
        }
        collectLayoutFaults(*child, faults);
    }
}

} // namespace detail

// What keeps the shown controls of `window` from showing their texts whole, one line each: a label, check box,
// radio button, button, choice or read-only combo box smaller than its best size (for the choices, than their
// longest entry needs) or overlapping another of them, or any control reaching outside its parent's client area.
// Hidden windows and other top-level windows are left out. Empty when nothing is clipped.
inline std::vector<std::string> layoutFaults(const wxWindow& window)
{
    std::vector<std::string> faults;
    detail::collectLayoutFaults(window, faults);
    return faults;
}

// As layoutFaults, with every page of every shown notebook (or other book) in `window` shown in turn; each fault
// of a page names the page. The books are left on the pages they showed.
inline std::vector<std::string> layoutFaultsOnEveryPage(wxWindow& window)
{
    std::vector<std::string> faults = layoutFaults(window);
    std::vector<wxBookCtrlBase*> books;
    const std::function<void(wxWindow&)> findBooks = [&](wxWindow& parent) {
        for (wxWindow* child : parent.GetChildren()) {
            if (!child->IsShown() || child->IsTopLevel())
                continue;
            if (auto* book = wxDynamicCast(child, wxBookCtrlBase))
                books.push_back(book);
            findBooks(*child);
        }
    };
    findBooks(window);
    for (wxBookCtrlBase* book : books) {
        const int shown = book->GetSelection();
        for (std::size_t page = 0; page < book->GetPageCount(); ++page) {
            if (static_cast<int>(page) == shown)
                continue;
            book->ChangeSelection(page);
            flushEvents();
            for (const std::string& fault : layoutFaults(*book->GetPage(page)))
                faults.push_back("page '" + book->GetPageText(page).utf8_string() + "': " + fault);
        }
        if (shown != wxNOT_FOUND)
            book->ChangeSelection(static_cast<std::size_t>(shown));
    }
    return faults;
}

} // namespace testsupport
