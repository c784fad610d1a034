#pragma once
// The program's settings: default durations of new elements and fades, the TV safe zone, autosave,
// the graphics hardware switch and, when the online services offer any, the news channels.
#include <map>

#include <wx/dialog.h>

class wxCheckBox;
class wxScrollEvent;

namespace med {

// The scroll handler of dialogs with a "DurationSlider": "CurDurationLabel" shows the slider's value
// as "%ds".
void updateCurDurationLabel(wxWindow& dialog);

class CSettingsDialog : public wxDialog
{
public:
    explicit CSettingsDialog(wxWindow* parent);

    // Fills the dialog from the application's settings and shows it; on OK the values go back and
    // true comes back, otherwise nothing changes.
    bool run();

    // The check box of each configurable news channel by its id; empty without channels.
    const std::map<wxString, wxCheckBox*>& getChannelBoxes() const { return m_channels; }

private:
    void addChannelSection();
    void onOk(wxCommandEvent& event);
    void onAbort(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void onAutosaveUpdateUi(wxUpdateUIEvent& event);
    void onDurationScroll(wxScrollEvent& event);
    void onFadeScroll(wxScrollEvent& event);
    void onPictureScroll(wxScrollEvent& event);

    std::map<wxString, wxCheckBox*> m_channels;
};

} // namespace med
