/*
 * Shows the program's default durations, autosave, display and channel options in a modal window
 * and stores them in the application object. The constructor loads the layout, fills the fixed
 * texts and binds the handlers, then appends a section with one line per configurable channel.
 * Running the dialog copies the current values into the controls, waits for the user, and writes
 * them back only when OK ended it. Between those two points the handlers touch nothing but the
 * window itself: the slider labels and the enabled state of the autosave field. Controls are
 * looked up by their layout names and are mostly checked for null, so a layout lacking one loses
 * just that part.
 */
#include "app/production/settings_dialog.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/core/online/zvk_inet_manager.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/core/toolkit/wx_util.h"

namespace med {

namespace {

// Whole seconds with the unit attached: 5 gives "5s".
wxString settingsDialogSeconds(int value)
{
    return wxString::Format(wxS("%ds"), value);
}

// The label shows its slider's value; a dialog without either is left alone.
void settingsDialogShowSliderValue(wxWindow& dialog, const char* slider, const char* label)
{
    auto* control = wxDynamicCast(dialog.FindWindow(XRCID(slider)), wxSlider);
    auto* text = wxDynamicCast(dialog.FindWindow(XRCID(label)), wxStaticText);
    if (control && text)
        text->SetLabel(settingsDialogSeconds(control->GetValue()));
}

void settingsDialogShowRange(wxWindow& dialog, const char* slider, const char* minLabel, const char* maxLabel)
{
    // The limits come from the slider as the layout defines it, so the end labels follow a change
    // of range there. Without the slider both labels keep their layout text; a missing label does
    // not stop the other.
    auto* control = wxDynamicCast(dialog.FindWindow(XRCID(slider)), wxSlider);
    if (!control)
        return;
    if (auto* text = wxDynamicCast(dialog.FindWindow(XRCID(minLabel)), wxStaticText))
        text->SetLabel(settingsDialogSeconds(control->GetMin()));
    if (auto* text = wxDynamicCast(dialog.FindWindow(XRCID(maxLabel)), wxStaticText))
        text->SetLabel(settingsDialogSeconds(control->GetMax()));
}

// Whole seconds, truncated, within the slider's range.
void settingsDialogSetSlider(wxSlider* slider, double seconds)
{
    if (!slider)
        return;
    const double lowest = slider->GetMin();
    const double highest = slider->GetMax();
    // NaN has to be replaced here: it compares false with both limits, so the clamp would let it
    // through to the integer cast, which is undefined for it.
    const double whole = std::isnan(seconds) ? lowest : std::trunc(seconds);
    // Clamping is done on the double, before the cast, so that a huge or infinite value cannot
    // overflow the int. With a range of 1 to 30, 4.9 gives 4, 0.5 truncates to 0 and gives 1, and
    // 1e12 gives 30.
    slider->SetValue(static_cast<int>(std::clamp(whole, lowest, highest)));
}

} // namespace

void updateCurDurationLabel(wxWindow& dialog)
{
    settingsDialogShowSliderValue(dialog, "DurationSlider", "CurDurationLabel");
}

CSettingsDialog::CSettingsDialog(wxWindow* parent)
{
    // Builds the controls into this very window; every lookup below depends on it having run.
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.SettingsDialog"));
    settingsDialogShowRange(*this, "DurationSlider", "MinDurationLabel", "MaxDurationLabel");
    settingsDialogShowRange(*this, "FadeSlider", "MinFadeLabel", "MaxFadeLabel");
    settingsDialogShowRange(*this, "PictureSlider", "MinPictureLabel", "MaxPictureLabel");

    if (auto* first = XRCCTRL(*this, "FirstTextLabel", wxStaticText))
        first->SetLabel(peru::localizeWx("med.CSettingsDialog.title1", "Settings"));
    auto* second = XRCCTRL(*this, "SecondTextLabel", wxStaticText);
    if (second)
        second->SetLabel(peru::localizeWx(
            "med.CSettingsDialog.title2",
            "In this window you can modify the default durations for the graphical elements like subtitles or "
            "images. These settings are only default values for creating a new element."));
    // Gives the top panel its real width, which the wrapping of the second text then measures.
    Layout();
    if (auto* top = XRCCTRL(*this, "TopStatusPanel", wxWindow); top && second)
        second->Wrap(top->GetSize().x - 40);

    // The translated sentence is split around the minutes field, so a translation may put the
    // number where its grammar wants it. In the English text the placeholder starts at 15 and is 9
    // characters long: the left label gets "Autosave every " and the right one, from position 24,
    // " minutes". Without a placeholder the left label takes the whole sentence and the right one
    // is emptied.
    const wxString sentence =
        peru::localizeWx("med.CSettingsDialog.autosaveeveryminute", "Autosave every %MINUTES% minutes");
    auto* every = XRCCTRL(*this, "AutoSaveEveryLabel", wxStaticText);
    auto* minutes = XRCCTRL(*this, "AutoSaveMinutesLabel", wxStaticText);
    const int placeholder = sentence.Find(wxS("%MINUTES%"));
    if (every)
        every->SetLabel(placeholder == wxNOT_FOUND ? sentence : sentence.Left(std::size_t(placeholder)));
    if (minutes)
        minutes->SetLabel(placeholder == wxNOT_FOUND ? wxString() : sentence.Mid(std::size_t(placeholder) + 9));
    // The new texts change the labels' widths, so their parent has to place its children again.
    if (every && every->GetParent())
        every->GetParent()->Layout();

    if (auto* icon = XRCCTRL(*this, "TopLeftIcon", wxStaticBitmap))
        icon->SetBitmap(*getSkinManager()->getBitmap(wxS("32x32_movieeditor_settings.png"))->getBitmap());

    Bind(wxEVT_BUTTON, &CSettingsDialog::onOk, this, XRCID("OkButton"));
    Bind(wxEVT_BUTTON, &CSettingsDialog::onAbort, this, XRCID("AbortButton"));
    // Escape clicks Abort: the toolkit looks for a button of its own Cancel id, which this layout's has not.
    SetEscapeId(XRCID("AbortButton"));
    Bind(wxEVT_BUTTON, &CSettingsDialog::onHelp, this, XRCID("HelpButton"));
    // The label looks like a button but does nothing.
    Bind(
        wxEVT_BUTTON, [](wxCommandEvent&) {}, XRCID("SafeZoneLabel"));
    // The minutes field and two static texts are enabled and disabled together, by one handler.
    for (const char* name : {"AutosaveMinutesEdit", "m_staticText831", "m_staticText130"})
        Bind(wxEVT_UPDATE_UI, &CSettingsDialog::onAutosaveUpdateUi, this, XRCID(name));
    // Every kind of slider move, as the slider sends them.
    const wxEventTypeTag<wxScrollEvent> scrollEvents[] = {
        wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,       wxEVT_SCROLL_LINEUP,
        wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,       wxEVT_SCROLL_PAGEDOWN,
        wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
    for (const auto& type : scrollEvents) {
        Bind(type, &CSettingsDialog::onDurationScroll, this, XRCID("DurationSlider"));
        Bind(type, &CSettingsDialog::onFadeScroll, this, XRCID("FadeSlider"));
        Bind(type, &CSettingsDialog::onPictureScroll, this, XRCID("PictureSlider"));
    }

    // Comes last because it inserts into the loaded sizer and fits the window to the result.
    addChannelSection();
}

void CSettingsDialog::addChannelSection()
{
    const peru::P<zvk_manager2::CZvkInetManager> manager = getMovieEditorApp()->getZvkInetManager();
    if (!manager)
        return;
    const std::int32_t count = manager->channelsGetCount();
    // Counted ahead of building anything, so that a dialog without configurable channels gets
    // neither caption nor separator.
    int configurable = 0;
    for (std::int32_t index = 0; index < count; ++index)
        if (manager->channelsSettingsAllowed(manager->channelsGetID(index)))
            ++configurable;
    if (configurable == 0)
        return;

    auto* section = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    section->SetSizer(sizer);
    // The key keeps its blank: stored language packs know it so.
    auto* caption = new wxStaticText(
        section, wxID_ANY, peru::localizeWx("med.CSettingsDialo g.servicechannelcaption", "Service Channel Settings"));
    wxFont font = caption->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    font.SetUnderlined(true);
    caption->SetFont(font);
    sizer->Add(caption, 0, wxEXPAND | wxALL, 5);

    for (std::int32_t index = 0; index < count; ++index) {
        const peru::String id = manager->channelsGetID(index);
        const wxString description = peru::toWxString(manager->channelsGetDescription(id));
        const wxString hint = peru::toWxString(manager->channelsGetHint(id));
        if (!manager->channelsSettingsAllowed(id))
            continue;
        // Loaded anew for every channel, so all lines carry the same control names. The lookups
        // below therefore start from the line and not from the dialog, where they would find the
        // first line's controls again.
        wxPanel* line = wxXmlResource::Get()->LoadPanel(section, wxS("ServiceChannelPanel"));
        if (!line)
            continue;
        auto* box = XRCCTRL(*line, "CheckBox", wxCheckBox);
        if (box) {
            box->SetLabel(description);
            box->SetValue(manager->channelsGetEnabled(id));
        }
        if (auto* hintLabel = XRCCTRL(*line, "HintLabel", wxStaticText)) {
            hintLabel->SetLabel(hint);
            hintLabel->Wrap(GetSize().x - 20);
        }
        sizer->Add(line, 0, wxEXPAND | wxALL, 0);
        // Only existing boxes are entered, which lets run() use the pointers unchecked. The
        // windows belong to their parent panel; the map must not delete them.
        if (box)
            m_channels[peru::toWxString(id)] = box;
    }

    wxSizer* top = GetSizer();
    if (!top || top->GetItemCount() == 0)
        return;
    // The section goes in front of the layout's last item, which stays at the bottom. With 4
    // items, last is 3: the separator goes to 3, the section to 4, and the former last item ends
    // up at 5.
    const std::size_t last = top->GetItemCount() - 1;
    top->Insert(last, new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0, wxEXPAND,
                0);
    top->Insert(last + 1, section, 0, wxEXPAND | wxALL, 5);
    top->Fit(this);
    Layout();
}

bool CSettingsDialog::run()
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    if (auto* picturePanel = XRCCTRL(*this, "PictureDurationPanel", wxWindow)) {
        // The picture duration is not offered: its panel is hidden and the window shortened by the
        // panel's height, so 400 with a panel of 60 becomes 340.
        const int panelHeight = picturePanel->GetSize().y;
        picturePanel->Hide();
        const wxSize size = GetSize();
        SetSize(size.x, size.y - panelHeight);
        Layout();
    }
    // Centred at the size it shows at.
    peru::centreOnOwner(*this);

    if (auto* safeZone = XRCCTRL(*this, "SafeZoneCheckBox", wxCheckBox))
        safeZone->SetValue(app->getDisplaySafeZone());
    // Zero or less means autosave is off. The field then proposes 5, so ticking the box gives a
    // usable interval at once.
    const std::int32_t interval = app->getAutosaveInterval();
    auto* autosave = XRCCTRL(*this, "AutoSafeCheckbox", wxCheckBox);
    if (autosave)
        autosave->SetValue(interval > 0);
    if (auto* edit = XRCCTRL(*this, "AutosaveMinutesEdit", wxTextCtrl)) {
        wxTextValidator digits(wxFILTER_INCLUDE_CHAR_LIST);
        digits.SetCharIncludes(wxS("0123456789"));
        edit->SetValidator(digits);
        edit->ChangeValue(interval > 0 ? wxString::Format(wxS("%d"), interval) : wxString(wxS("5")));
    }

    settingsDialogSetSlider(XRCCTRL(*this, "DurationSlider", wxSlider), app->getGlobalElementDuration());
    settingsDialogSetSlider(XRCCTRL(*this, "FadeSlider", wxSlider), app->getGlobalFadeInOutDuration());
    // Zero is clamped to the slider's minimum; this slider's value is not written back after OK.
    settingsDialogSetSlider(XRCCTRL(*this, "PictureSlider", wxSlider), 0.0);

    auto* hardware = XRCCTRL(*this, "HardwareSupportCheckBox", wxCheckBox);
    if (hardware)
        hardware->SetValue(app->getHardwareSupport());
    // Setting a slider from code sends no scroll event, so the labels are brought up to date by
    // hand.
    settingsDialogShowSliderValue(*this, "DurationSlider", "CurDurationLabel");
    settingsDialogShowSliderValue(*this, "FadeSlider", "CurFadeLabel");
    settingsDialogShowSliderValue(*this, "PictureSlider", "CurPictureLabel");

    if (ShowModal() != wxID_OK)
        return false;

    if (auto* slider = XRCCTRL(*this, "DurationSlider", wxSlider))
        app->setGlobalElementDuration(static_cast<double>(slider->GetValue()));
    if (auto* slider = XRCCTRL(*this, "FadeSlider", wxSlider))
        app->setGlobalFadeInOutDuration(static_cast<double>(slider->GetValue()));
    if (auto* safeZone = XRCCTRL(*this, "SafeZoneCheckBox", wxCheckBox))
        app->setDisplaySafeZone(safeZone->GetValue());
    // Stays 0 when the box is unticked, and 0 is what the next run reads as off.
    long minutes = 0;
    if (autosave && autosave->GetValue())
        if (auto* edit = XRCCTRL(*this, "AutosaveMinutesEdit", wxTextCtrl))
            minutes = wxutil::toLong(edit->GetValue(), 0);
    // A long may be wider than the stored 32 bits: where it is, 3000000000 is stored as 2147483647
    // instead of wrapping to a negative number.
    app->setAutosaveInterval(static_cast<std::int32_t>(std::clamp<long>(minutes, 0, INT32_MAX)));
    if (!m_channels.empty())
        if (const peru::P<zvk_manager2::CZvkInetManager> manager = app->getZvkInetManager())
            for (const auto& [id, box] : m_channels)
                manager->channelsEnable(peru::fromWxString(id), box->GetValue());
    if (hardware) {
        // Compared before the new value is stored; afterwards the two would agree and the restart
        // notice would not appear.
        if (hardware->GetValue() != app->getHardwareSupport())
            wxMessageBox(peru::localizeWx("med.CSettingsDialog.hardware.message",
                                          "In order to apply the graphics hardware settings, you have to restart "
                                          "the programm."),
                         peru::localizeWx("med.CSettingsDialog.hardware.caption", "Information"),
                         wxOK | wxCENTRE | wxICON_INFORMATION, this);
        app->setHardwareSupport(hardware->GetValue());
    }
    return true;
}

void CSettingsDialog::onOk(wxCommandEvent&)
{
    EndModal(wxID_OK);
}

void CSettingsDialog::onAbort(wxCommandEvent&)
{
    // Any result other than wxID_OK makes run() return before it stores a value.
    EndModal(wxID_ABORT);
}

void CSettingsDialog::onHelp(wxCommandEvent&)
{
    getMovieEditorApp()->showHelpTopic(wxS("med_CSettingsDialog"));
}

void CSettingsDialog::onAutosaveUpdateUi(wxUpdateUIEvent& event)
{
    // The toolkit asks for this state repeatedly, so a click on the check box takes effect without
    // a handler of its own. Without the check box the controls are disabled.
    auto* autosave = XRCCTRL(*this, "AutoSafeCheckbox", wxCheckBox);
    event.Enable(autosave && autosave->GetValue());
}

void CSettingsDialog::onDurationScroll(wxScrollEvent& event)
{
    updateCurDurationLabel(*this);
    // Skipping lets the event travel on to further handlers, as if it had not been handled here.
    event.Skip();
}

void CSettingsDialog::onFadeScroll(wxScrollEvent& event)
{
    settingsDialogShowSliderValue(*this, "FadeSlider", "CurFadeLabel");
    event.Skip();
}

void CSettingsDialog::onPictureScroll(wxScrollEvent& event)
{
    settingsDialogShowSliderValue(*this, "PictureSlider", "CurPictureLabel");
    event.Skip();
}

} // namespace med
