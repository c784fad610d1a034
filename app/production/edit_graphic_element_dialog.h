#pragma once
// The small dialogs of the track list: how long an overlay element (a subtitle) is shown and how long it
// fades, and one title text that may not be empty.
#include <wx/dialog.h>
#include <wx/string.h>

class wxScrollEvent;

namespace med {

// "42s" up to 59 s, "1:05" from a minute on.
wxString formatElementTime(int seconds);

class CEditGraphicElementDialog : public wxDialog
{
public:
    explicit CEditGraphicElementDialog(wxWindow* parent);

    // The duration slider's maximum, in whole seconds.
    void setMaxDuration(double seconds);
    // On OK the two values are the sliders' (a duration at the maximum means until the end of the video)
    // and true comes back; otherwise both become -1.
    bool run(double& duration, double& fade);

private:
    void updateDurationLabel();
    void updateFadeLabel();
    void onDurationScroll(wxScrollEvent& event);
    void onFadeScroll(wxScrollEvent& event);
};

class CEditTitleDialog : public wxDialog
{
public:
    CEditTitleDialog(wxWindow* parent, const wxString& caption, const wxString& description);

    // On OK the title becomes the edited text; an empty text is refused while the dialog is open.
    bool run(wxString& title);

private:
    void onOk(wxCommandEvent& event);
};

} // namespace med
