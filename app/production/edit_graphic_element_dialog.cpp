/*
 * Runs two modal dialogs whose windows come from resources and whose controls are looked up by
 * name at the time of use. The first edits a duration and a fade with sliders: run loads the
 * caller's values, scroll events keep the texts beside them current, and OK writes whole seconds
 * back. setMaxDuration belongs before run, since the maximum decides when the duration reads as
 * lasting to the end. The second dialog edits a title and checks it when OK is pressed.
 */
#include "app/production/edit_graphic_element_dialog.h"

#include <cmath>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/toolkit/glue.h"

namespace med {

namespace {

// A label the layout lacks is passed over, as the cast then gives null.
void elementDialogSetLabel(wxWindow& dialog, const char* name, const wxString& text)
{
    if (auto* label = wxDynamicCast(dialog.FindWindow(XRCID(name)), wxStaticText))
        label->SetLabel(text);
}

void elementDialogSetIcon(wxWindow& dialog, const wxString& name)
{
    auto* icon = wxDynamicCast(dialog.FindWindow(XRCID("TopLeftIcon")), wxStaticBitmap);
    const peru::P<CSkinManager>& skin = getSkinManager();
    if (!icon || !skin)
        return;
    if (const peru::P<CSkinManagerBitmap> bitmap = skin->getBitmap(name); bitmap && bitmap->getBitmap())
        icon->SetBitmap(*bitmap->getBitmap());
}

wxSlider* elementDialogSlider(const wxWindow& dialog, const char* name)
{
    return wxDynamicCast(dialog.FindWindow(XRCID(name)), wxSlider);
}

// Every kind of scroll event a slider sends, as the classic scroll-event table entry covers them.
const wxEventTypeTag<wxScrollEvent> kElementDialogScrollEvents[] = {
    wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,       wxEVT_SCROLL_LINEUP,
    wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,       wxEVT_SCROLL_PAGEDOWN,
    wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED,
};

} // namespace

wxString formatElementTime(int seconds)
{
    // 125 s gives 2 and a rest of 5, so "2:05"; there is no hour part, so 3600 s reads "60:00".
    if (seconds > 59) {
        const int rest = seconds % 60;
        return wxString::Format(wxS("%d:%s"), seconds / 60,
                                rest > 9 ? wxString::Format(wxS("%d"), rest) : wxString::Format(wxS("0%d"), rest));
    }
    return wxString::Format(wxS("%ds"), seconds);
}

// ---- element duration --------------------------------------------------------------------------------------------

CEditGraphicElementDialog::CEditGraphicElementDialog(wxWindow* parent)
{
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.EditGraphicElementDialog"));
    if (wxSlider* duration = elementDialogSlider(*this, "DurationSlider")) {
        elementDialogSetLabel(*this, "MinDurationLabel", wxString::Format(wxS("%ds"), duration->GetMin()));
        elementDialogSetLabel(*this, "MaxDurationLabel", formatElementTime(duration->GetMax()));
    }
    if (wxSlider* fade = elementDialogSlider(*this, "FadeInOutSlider")) {
        elementDialogSetLabel(*this, "MinFadeInOutLabel", wxString::Format(wxS("%ds"), fade->GetMin()));
        elementDialogSetLabel(*this, "MaxFadeInOutLabel", wxString::Format(wxS("%ds"), fade->GetMax()));
    }
    elementDialogSetLabel(*this, "FirstTextLabel",
                          peru::localizeWx("med.CEditGraphicElementDialog.editsubtitle", "Subtitle element"));
    elementDialogSetLabel(*this, "SecondTextLabel",
                          peru::localizeWx("med.CEditGraphicElementDialog.editsubtitle.description",
                                           "In this dialog you can edit the display times of a subtitle element."));
    elementDialogSetIcon(*this, wxS("32x32_edit_graphical_element.png"));

    // The button has a resource id rather than wxID_OK, so the modal result that run tests for is
    // set here.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, XRCID("OkButton"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_ABORT); }, XRCID("AbortButton"));
    // Escape clicks Abort: the toolkit looks for a button of its own Cancel id, which this layout's has not.
    SetEscapeId(XRCID("AbortButton"));
    Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) { getMovieEditorApp()->showHelpTopic(wxS("med_CEditGraphicElementDialog")); },
        XRCID("HelpButton"));
    // Both sliders listen to the full list, so the texts follow dragging, keys and clicks alike.
    for (const auto& type : kElementDialogScrollEvents) {
        Bind(type, &CEditGraphicElementDialog::onDurationScroll, this, XRCID("DurationSlider"));
        Bind(type, &CEditGraphicElementDialog::onFadeScroll, this, XRCID("FadeInOutSlider"));
    }
}

void CEditGraphicElementDialog::setMaxDuration(double seconds)
{
    wxSlider* duration = elementDialogSlider(*this, "DurationSlider");
    if (!duration)
        return;
    // Fractions are cut off, so 90.7 becomes 90. The current text is redone below too, because the
    // same slider value may now be, or no longer be, the maximum.
    duration->SetMax(static_cast<int>(seconds));
    elementDialogSetLabel(*this, "MaxDurationLabel", formatElementTime(duration->GetMax()));
    updateDurationLabel();
}

bool CEditGraphicElementDialog::run(double& duration, double& fade)
{
    wxSlider* durationSlider = elementDialogSlider(*this, "DurationSlider");
    wxSlider* fadeSlider = elementDialogSlider(*this, "FadeInOutSlider");
    if (durationSlider)
        durationSlider->SetValue(static_cast<int>(duration));
    if (fadeSlider)
        fadeSlider->SetValue(static_cast<int>(fade));
    // Setting a slider from code sends no scroll event, so the texts are brought up to date by
    // hand before the dialog shows.
    updateDurationLabel();
    updateFadeLabel();
    if (ShowModal() == wxID_OK) {
        // Even an untouched slider gives back whole seconds: 7.8, if in range, went in as 7 and
        // returns as 7. A missing slider leaves its value alone.
        duration = durationSlider ? durationSlider->GetValue() : duration;
        fade = fadeSlider ? fadeSlider->GetValue() : fade;
        return true;
    }
    // The caller's variables are overwritten here as well, so after false they no longer hold the
    // old values.
    duration = -1;
    fade = -1;
    return false;
}

void CEditGraphicElementDialog::updateDurationLabel()
{
    const wxSlider* slider = elementDialogSlider(*this, "DurationSlider");
    if (!slider)
        return;
    // With a maximum of 90, 89 reads "1:29" and 90 the end-of-video text.
    elementDialogSetLabel(*this, "CurDurationLabel",
                          slider->GetValue() == slider->GetMax()
                              ? peru::localizeWx("med.CEditGraphicElementDialog.untilendofvideo", "Until end of video")
                              : formatElementTime(slider->GetValue()));
}

void CEditGraphicElementDialog::updateFadeLabel()
{
    const wxSlider* slider = elementDialogSlider(*this, "FadeInOutSlider");
    if (!slider)
        return;
    // Here the lower end is the special one: the minimum reads as no fading, whatever number it
    // is.
    elementDialogSetLabel(*this, "CurFadeInOutLabel",
                          slider->GetValue() == slider->GetMin()
                              ? peru::localizeWx("med.CEditGraphicElementDialog.nofade", "no fading")
                              : formatElementTime(slider->GetValue()));
}

void CEditGraphicElementDialog::onDurationScroll(wxScrollEvent& event)
{
    // Skipping lets other handlers of the slider's event still see it.
    event.Skip();
    updateDurationLabel();
}

void CEditGraphicElementDialog::onFadeScroll(wxScrollEvent& event)
{
    event.Skip();
    updateFadeLabel();
}

// ---- title -------------------------------------------------------------------------------------------------------

CEditTitleDialog::CEditTitleDialog(wxWindow* parent, const wxString& caption, const wxString& description)
{
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.EditTitleDialog"));
    SetTitle(caption);
    elementDialogSetLabel(*this, "FirstTextLabel", caption);
    elementDialogSetLabel(*this, "SecondTextLabel", description);
    elementDialogSetIcon(*this, wxS("32x32_edit_title.png"));
    Bind(wxEVT_BUTTON, &CEditTitleDialog::onOk, this, XRCID("OkButton"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, XRCID("CancelButton"));
    SetEscapeId(XRCID("CancelButton"));
}

bool CEditTitleDialog::run(wxString& title)
{
    auto* edit = wxDynamicCast(FindWindow(XRCID("TitleEdit")), wxTextCtrl);
    if (edit)
        edit->SetValue(title);
    // The labels got their texts after loading, so the sizers are run again to fit them.
    Layout();
    // On cancel the caller's title stays as it was, unlike the values of the duration dialog.
    if (ShowModal() != wxID_OK)
        return false;
    if (edit)
        title = edit->GetValue();
    return true;
}

void CEditTitleDialog::onOk(wxCommandEvent&)
{
    auto* edit = wxDynamicCast(FindWindow(XRCID("TitleEdit")), wxTextCtrl);
    // Without an edit field there is nothing to check and OK closes the dialog. A single space
    // counts as text.
    if (!edit || !edit->GetValue().empty()) {
        EndModal(wxID_OK);
        return;
    }
    // EndModal isn't called on this path, so the dialog stays open for another try.
    wxMessageBox(peru::localizeWx("med.CEditTitleDialog.notitle.message", "Please enter a title"),
                 peru::localizeWx("med.CEditTitleDialog.notitle.title", "Missing title"), wxOK | wxICON_ERROR, this);
}

} // namespace med
