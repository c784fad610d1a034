/*
 * Keeps a window's tooltip only while the window is enabled, on the screen and not held by another
 * window's modal dialog. Each text given to show passes mayShow first; the pointer leaving, or
 * such a dialog beginning, takes the tip off. Enter and Exit keep the list of running dialogs that
 * mayShow reads.
 */
#include "framework/core/toolkit/pointer_tip.h"

#include <algorithm>

#include <wx/dialog.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace peru {

CPointerTip::CPointerTip(wxWindow& window) : m_window(window)
{
    m_window.Bind(wxEVT_LEAVE_WINDOW, &CPointerTip::onLeave, this);
    Register();
}

CPointerTip::~CPointerTip()
{
    Unregister();
    // The window must outlive this object, which still reaches it here.
    m_window.Unbind(wxEVT_LEAVE_WINDOW, &CPointerTip::onLeave, this);
}

void CPointerTip::show(const wxString& tip)
{
    if (tip.empty() || !mayShow()) {
        hide();
        return;
    }
    if (m_window.GetToolTipText() != tip)
        m_window.SetToolTip(tip);
}

void CPointerTip::hide()
{
    if (m_window.GetToolTip())
        m_window.UnsetToolTip();
}

int CPointerTip::Enter(wxDialog* dialog)
{
    // Asked before the dialog shows: the tip goes, and the window hears of no move of the pointer until it ends.
    if (dialog && dialog != wxGetTopLevelParent(&m_window)) {
        m_running.emplace_back(dialog);
        hide();
    }
    // wxID_NONE lets the dialog run; another value would be taken as its answer without showing
    // it.
    return wxID_NONE;
}

void CPointerTip::Exit(wxDialog* dialog)
{
    const auto ended = std::find_if(m_running.begin(), m_running.end(),
                                    [dialog](const wxWeakRef<wxDialog>& running) { return running.get() == dialog; });
    if (ended != m_running.end())
        m_running.erase(ended);
}

void CPointerTip::onLeave(wxMouseEvent& event)
{
    hide();
    event.Skip();
}

bool CPointerTip::mayShow()
{
    if (!m_window.IsEnabled() || !m_window.IsShownOnScreen())
        return false;
    // A dialog destroyed without an Exit leaves a null reference, which would otherwise block the
    // tip for good.
    std::erase_if(m_running, [](const wxWeakRef<wxDialog>& running) { return !running; });
    if (!m_running.empty())
        return false;
    const wxWindow* own = wxGetTopLevelParent(&m_window);
    // Finds dialogs that were already modal before this hook was registered.
    for (const wxWindow* window : wxTopLevelWindows)
        if (const auto* dialog = wxDynamicCast(window, wxDialog); dialog && dialog != own && dialog->IsModal())
            return false;
    return true;
}

} // namespace peru
