#pragma once
// A choice of a wizard's page is a radio with a description beside it: a click on the description chooses it as a
// click on the radio does.
class wxRadioButton;
class wxWindow;

namespace med {

// The radio turns on, takes the keyboard and tells its page at once: a Next pressed right after finds the choice made
// and the others cleared.
void chooseAsClicked(wxRadioButton& radio);
// A click on the description (a text or a painted panel beside the radio) chooses the radio.
void chooseOnClick(wxWindow& description, wxRadioButton& radio);

} // namespace med
