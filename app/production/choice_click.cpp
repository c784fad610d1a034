/*
 * Selects a radio button from code with the effects of a user's click, and lets a press on another
 * window do the same.
 */
#include "app/production/choice_click.h"

#include <wx/radiobut.h>
#include <wx/weakref.h>

namespace med {

void chooseAsClicked(wxRadioButton& radio)
{
    radio.SetFocus();
    radio.SetValue(true);
    // SetValue sends no event, so the page's handlers hear of the choice only through this one.
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio.GetId());
    event.SetEventObject(&radio);
    event.SetInt(1);
    radio.GetEventHandler()->ProcessEvent(event);
}

void chooseOnClick(wxWindow& description, wxRadioButton& radio)
{
    // Not skipped: the description would take the keyboard from the radio.
    description.Bind(wxEVT_LEFT_DOWN, [chosen = wxWeakRef<wxRadioButton>(&radio)](wxMouseEvent&) {
        // Null once the radio is destroyed, so a later press does nothing.
        if (wxRadioButton* target = chosen.get(); target && target->IsEnabled())
            chooseAsClicked(*target);
    });
}

} // namespace med
