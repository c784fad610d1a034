/*
 * Raises the minimum width of non-empty choices and combo boxes that are narrower than their best
 * size, going down the child windows recursively and reporting whether any changed.
 */
#include "framework/core/toolkit/choice_fit.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/window.h>

namespace peru {

bool fitChoicesToTheirEntries(wxWindow& window)
{
    bool widened = false;
    for (wxWindow* child : window.GetChildren()) {
        if (child->IsTopLevel())
            continue;
        auto* choice = wxDynamicCast(child, wxChoice);
        auto* combo = wxDynamicCast(child, wxComboBox);
        if ((choice && !choice->IsEmpty()) || (combo && !combo->IsListEmpty())) {
            child->InvalidateBestSize();
            const int needed = child->GetBestSize().x;
            if (child->GetSize().x < needed) {
                child->SetMinSize(wxSize(needed, child->GetMinSize().y));
                child->InvalidateBestSize();
                widened = true;
            }
        }
        // The recursive call stands first, so a child's own children are still visited once
        // widened is true.
        widened = fitChoicesToTheirEntries(*child) || widened;
    }
    return widened;
}

} // namespace peru
