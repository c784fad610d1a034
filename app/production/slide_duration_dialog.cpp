/*
 * Edits a slideshow's timing, transition and look in a modal dialog built from a resource layout.
 * The constructor prepares the controls and binds their events; loadFromController then copies the
 * settings into members and controls, runs the modal loop and calls writeBack on OK. Slider and
 * text handlers keep members such as m_pictureDuration and m_loopCount current, while writeBack
 * reads the transition, the Ken Burns kind and the fade from the controls. Durations are set by
 * hand or split from the music's length, as m_fitToMusic says. List rows and m_transitions share
 * their indexes, and a picked transition plays in the preview panel under its icon.
 */
#include "app/production/slide_duration_dialog.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/core/catalogues/skin_manager.h"
#include "app/production/music/music_manager.h"
#include "app/production/music/select_music_dialog.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/choice_fit.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/screen_fit.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/preview/overlay_panel.h"

namespace med {

namespace {

// Ten slider units a second.
constexpr double kSlideDurationScale = 10.0;
// The inclusive limits that validate() applies to m_loopCount and names in its message.
constexpr int kSlideDurationLoopMin = 1;
constexpr int kSlideDurationLoopMax = 500;

// Finds a control by its resource name. The result is null both when the layout has no such
// control and when it is of another class, so callers test it before use.
template <class Control> Control* slideDurationControl(const wxWindow& dialog, const char* name)
{
    return wxDynamicCast(dialog.FindWindow(XRCID(name)), Control);
}

// A missing label is passed over silently, so a layout may leave one out.
void slideDurationSetLabel(const wxWindow& dialog, const char* name, const wxString& text)
{
    if (auto* label = slideDurationControl<wxStaticText>(dialog, name))
        label->SetLabel(text);
}

// Serves check boxes and radio buttons alike, trying one class and then the other. A control that
// is neither, or is absent, reads as off.
bool slideDurationChecked(const wxWindow& dialog, const char* name)
{
    if (auto* box = slideDurationControl<wxCheckBox>(dialog, name))
        return box->GetValue();
    if (auto* radio = slideDurationControl<wxRadioButton>(dialog, name))
        return radio->GetValue();
    return false;
}

// The counterpart of slideDurationChecked. SetValue sends no event, so loading the controls does
// not run the check box handlers.
void slideDurationSetChecked(const wxWindow& dialog, const char* name, bool value)
{
    if (auto* box = slideDurationControl<wxCheckBox>(dialog, name))
        box->SetValue(value);
    else if (auto* radio = slideDurationControl<wxRadioButton>(dialog, name))
        radio->SetValue(value);
}

// A slider's units for a whole number of tenths of a second.
int slideDurationSliderUnits(double seconds)
{
    // The product is rounded, not cut, because a decimal fraction may land just below the whole
    // number it stands for.
    return int(std::lround(seconds * kSlideDurationScale));
}

// Durations stay doubles; the slider takes the nearest tenth within its range.
int slideDurationSliderPosition(const wxSlider& slider, double seconds)
{
    // For example, 3.25 seconds gives 32.5 and rounds to 33, which reads back as 3.3 seconds. The
    // clamp uses the slider's current range, so SetRange has to come before this call.
    const long position = std::lround(seconds * kSlideDurationScale);
    return int(std::clamp<long>(position, slider.GetMin(), slider.GetMax()));
}

// One decimal matches the slider's step of a tenth: position 25 is shown as 2.5, and 12 seconds as
// 12.0.
wxString slideDurationSeconds(double seconds)
{
    return wxString::Format(wxS("%1.1f"), seconds);
}

} // namespace

// Works without a dialog: it takes plain numbers and returns finished texts.
CFittedDurationTexts fittedDurationTexts(int proportionPercent, std::int32_t pictureCount, std::int32_t loopCount,
                                         double musicLength, bool transitionsOn)
{
    double picture = 0, transition = 0;
    // n pictures have n - 1 transitions between them. With 25 percent, 10 pictures and 2 loops of
    // 90 seconds the split gets a proportion of 0.25, 10 pictures, 9 transitions and 180 seconds.
    splitSlideDuration(proportionPercent / 100.0, pictureCount, pictureCount - 1, double(loopCount) * musicLength,
                       transitionsOn, picture, transition);
    return {slideDurationSeconds(picture), slideDurationSeconds(transition)};
}

// Leaves the dialog built but without settings: m_settings is still null until loadFromController
// runs. The length is narrowed to float, and a music manager's total takes precedence over the
// musicLength argument.
CAdjustSlideDurationDialog::CAdjustSlideDurationDialog(wxWindow* parent, const peru::P<CMusicManager>& music,
                                                       double musicLength, std::int32_t pictureCount)
    : m_music(music), m_musicLength(float(music ? music->getTotalDuration() : musicLength)),
      m_pictureCount(pictureCount)
{
    // Creates the window and its children inside this object. Each control lookup below depends on
    // it, so it has to come first.
    wxXmlResource::Get()->LoadDialog(this, parent, wxS("med.AdjustSlideDurationDialog"));
    slideDurationSetChecked(*this, "GenerateColorRadioButton", true);
    // The box is only hidden. It still carries the Ken Burns flag from loadFromController to
    // writeBack, so removing it from the layout would make the flag read as off.
    if (wxWindow* kenBurns = FindWindow(XRCID("CheckBoxKenBurns")))
        kenBurns->Hide();
    // The entry's index is the effect type itself: loadFromController selects by type and
    // writeBack stores the selected index. Changing the number or order of entries means changing
    // the clamp to 0..3 there as well.
    if (auto* combo = slideDurationControl<wxComboBox>(*this, "KenBurnsComboBox")) {
        combo->Clear();
        for (int kind = 0; kind < 4; ++kind)
            combo->Append(kenBurnsEffectTypeDisplayName(kind));
        combo->SetSelection(0);
    }
    slideDurationSetLabel(*this, "StaticProportionShort",
                          peru::localizeWx("med.CAdjustSlideDurationDialog.PercentShort", "Short"));
    slideDurationSetLabel(*this, "StaticProportionLong",
                          peru::localizeWx("med.CAdjustSlideDurationDialog.PercentLong", "Long"));
    wxAcceleratorEntry f1Help(wxACCEL_NORMAL, WXK_F1, XRCID("HelpButton"));
    SetAcceleratorTable(wxAcceleratorTable(1, &f1Help));

    if (auto* loop = slideDurationControl<wxTextCtrl>(*this, "TextControlMusicLoopcount")) {
        // Filters the characters typed, so no sign or decimal point gets in. The range is a
        // separate matter, left to validate().
        wxTextValidator digits(wxFILTER_INCLUDE_CHAR_LIST);
        digits.SetCharIncludes(wxS("0123456789"));
        loop->SetValidator(digits);
    }

    // The new panel is a child of PreviewPanel, so wxWidgets deletes it with its parent and
    // m_previewPanel is only a borrowed pointer. It stays null when the layout has no such panel,
    // which is why each use tests it.
    if (auto* previewParent = slideDurationControl<wxPanel>(*this, "PreviewPanel")) {
        m_previewPanel = new kestrel::wx::preview::CwxOverlayPreviewPanel(previewParent, wxID_ANY);
        m_previewPanel->initialize(false);
        m_previewPanel->setBorderWidth(2);
        m_previewPanel->setAdaptiveFrameDrop(false);
        m_previewPanel->setAspectRatio(16.0 / 9.0);
        m_previewPanel->setOverlayPainter(this);
        // Add below needs a sizer, so one is made when the layout brings none.
        if (!previewParent->GetSizer())
            previewParent->SetSizer(new wxBoxSizer(wxVERTICAL));
        previewParent->GetSizer()->Add(m_previewPanel, 1, wxEXPAND | wxALL, 0);
    }
    // Has to be done before loadFromController, whose showTransitionSetting looks for the stored
    // transition among these rows.
    fillTransitions();

    slideDurationSetLabel(*this, "StaticTransitionRangeMin",
                          wxString::Format(wxS("%1.0f"), CSlideDuration::kMinTransitionSeconds));
    slideDurationSetLabel(*this, "StaticTransitionRangeMax",
                          wxString::Format(wxS("%1.0f"), CSlideDuration::kMaxTransitionSeconds));
    slideDurationSetLabel(*this, "StaticPictureRangeMin",
                          wxString::Format(wxS("%1.0f"), CSlideDuration::kMinPictureSeconds));
    slideDurationSetLabel(*this, "StaticPictureRangeMax",
                          wxString::Format(wxS("%1.0f"), CSlideDuration::kMaxPictureSeconds));
    // The range is set here so that loadFromController can clamp the stored duration to it. The
    // picture slider gets its range in loadFromController, just before its value.
    if (auto* slider = slideDurationControl<wxSlider>(*this, "TransitionLengthSlider")) {
        slider->SetTickFreq(10);
        slider->SetRange(slideDurationSliderUnits(CSlideDuration::kMinTransitionSeconds),
                         slideDurationSliderUnits(CSlideDuration::kMaxTransitionSeconds));
    }

    slideDurationSetLabel(*this, "FirstTextLabel",
                          peru::localizeWx("med.CAdjustSlideDurationDialog.title1", "Transition settings"));
    slideDurationSetLabel(*this, "SecondTextLabel",
                          peru::localizeWx("med.CAdjustSlideDurationDialog.title2",
                                           "Specify the durations manually or let the program automatically adapt "
                                           "them to the length of the music."));
    if (auto* icon = slideDurationControl<wxStaticBitmap>(*this, "TopLeftIcon"))
        if (const peru::P<CSkinManager>& skin = getSkinManager())
            if (const peru::P<CSkinManagerBitmap> bitmap = skin->getBitmap(wxS("32x32_slideshow_settings.png"));
                bitmap && bitmap->getBitmap())
                icon->SetBitmap(*bitmap->getBitmap());

    Bind(wxEVT_BUTTON, &CAdjustSlideDurationDialog::onOk, this, XRCID("OKButton"));
    // Any result other than wxID_OK counts as a cancel in loadFromController, so nothing is
    // written back.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_ABORT); }, XRCID("CancelButton"));
    // Escape clicks Cancel: the toolkit looks for a button of its own Cancel id, which this layout's has not.
    SetEscapeId(XRCID("CancelButton"));
    // F1 may arrive from the accelerator table as a menu command with the button's id.
    const auto help = [](wxCommandEvent&) {
        getMovieEditorApp()->showHelpTopic(wxS("med_CAdjustSlideDurationDialog"));
    };
    Bind(wxEVT_BUTTON, help, XRCID("HelpButton"));
    Bind(wxEVT_MENU, help, XRCID("HelpButton"));
    Bind(wxEVT_BUTTON, &CAdjustSlideDurationDialog::onSelectRandom, this, XRCID("SelectRandomTransitionButton"));
    Bind(wxEVT_BUTTON, &CAdjustSlideDurationDialog::onSelectColour, this, XRCID("SelectColorButton"));
    Bind(wxEVT_TEXT, &CAdjustSlideDurationDialog::onLoopCountText, this, XRCID("TextControlMusicLoopcount"));
    Bind(wxEVT_SLIDER, &CAdjustSlideDurationDialog::onTransitionSlider, this, XRCID("TransitionLengthSlider"));
    Bind(wxEVT_SLIDER, &CAdjustSlideDurationDialog::onPictureSlider, this, XRCID("PictureLengthSlider"));
    Bind(wxEVT_SLIDER, &CAdjustSlideDurationDialog::onProportionSlider, this, XRCID("ProportionSlider"));
    Bind(wxEVT_CHECKBOX, &CAdjustSlideDurationDialog::onAutoLength, this, XRCID("CheckBoxAutoLength"));
    Bind(wxEVT_CHECKBOX, &CAdjustSlideDurationDialog::onRandomCheckbox, this, XRCID("RandomTransitionCheckbox"));
    Bind(wxEVT_LISTBOX, &CAdjustSlideDurationDialog::onListSelection, this, XRCID("TransitionListbox"));
    // Skip lets the default size handling go on as well; without it this handler would swallow the
    // event.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        Layout();
    });
    // The update handlers below derive the enabled state from the check boxes each time wxWidgets
    // asks, so no click handler has to keep these controls in step.
    const auto randomOff = [this](wxUpdateUIEvent& event) {
        event.Enable(!slideDurationChecked(*this, "RandomTransitionCheckbox"));
    };
    for (const char* name : {"TransitionListbox", "TransitionLabel", "PreviewLabel"})
        Bind(wxEVT_UPDATE_UI, randomOff, XRCID(name));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Enable(slideDurationChecked(*this, "RandomTransitionCheckbox")); },
        XRCID("SelectRandomTransitionButton"));
    const auto backgroundOn = [this](wxUpdateUIEvent& event) {
        event.Enable(slideDurationChecked(*this, "CheckBoxBackground"));
    };
    for (const char* name : {"GenerateColorRadioButton", "SelectColorRadioButton", "EnableShadowsCheckBox"})
        Bind(wxEVT_UPDATE_UI, backgroundOn, XRCID(name));
    // The colour button needs two conditions: the background is on and its colour is chosen by
    // hand rather than generated.
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            event.Enable(slideDurationChecked(*this, "CheckBoxBackground") &&
                         slideDurationChecked(*this, "SelectColorRadioButton"));
        },
        XRCID("SelectColorButton"));

    // The Ken Burns choices are longer than the field the layout gives them.
    peru::fitChoicesToTheirEntries(*this);
    // Layout and Fit follow the widening of the choices so that the new widths count, and centring
    // comes last because it needs the final size.
    Layout();
    Fit();
    if (parent)
        centreWindowOn(*parent, *this);
}

// Runs before the base class destroys the child windows, so the panel still exists here and can be
// told to forget its painter.
CAdjustSlideDurationDialog::~CAdjustSlideDurationDialog()
{
    // The panel paints through this dialog until it is gone.
    if (m_previewPanel)
        m_previewPanel->setOverlayPainter(nullptr);
}

// Fills the list box and m_transitions in one pass, so that row i of the list is m_transitions[i].
// The list box must not sort its entries, or selectedTransition would return the wrong item. The
// vector is filled even without a list box.
void CAdjustSlideDurationDialog::fillTransitions()
{
    auto* list = slideDurationControl<wxListBox>(*this, "TransitionListbox");
    if (list)
        list->Clear();
    m_transitions.clear();
    for (const CPickableTransition& transition : listPickableTransitions()) {
        if (list)
            list->Append(transition.name);
        m_transitions.push_back(transition.item);
    }
}

// The settings must not be null; openSlideDurationDialog checks that before it calls. Members are
// loaded together with their controls, since writeBack takes some values from one and some from
// the other.
bool CAdjustSlideDurationDialog::loadFromController(const peru::P<CSlideDuration>& settings, std::int32_t page)
{
    m_settings = settings;
    // A page outside the notebook, negative ones included, leaves the current page showing.
    if (auto* notebook = slideDurationControl<wxNotebook>(*this, "m_notebook1");
        notebook && page >= 0 && std::size_t(page) < notebook->GetPageCount())
        notebook->SetSelection(std::size_t(page));

    m_pictureDuration = settings->getPictureDuration();
    m_transitionDuration = settings->getTransitionDurationIfEnabled();
    m_transitionProportion = settings->getTransitionProportion();
    // Fitting needs two pictures or more and music of positive length. The negated comparison also
    // turns down a length that is not a number. It comes before m_fitToMusic is read, so the
    // controls below start in the allowed mode.
    if (m_pictureCount < 2 || !(m_musicLength > 0))
        settings->setAutoLengthEnabled(false);
    m_fitToMusic = settings->getAutoLengthEnabled();
    m_loopCount = settings->getMusicLoopCount();

    slideDurationSetChecked(*this, "CheckBoxBackground", settings->getBackgroundEnabled());
    slideDurationSetChecked(*this, "GenerateColorRadioButton", settings->getBackgroundAutomaticColor());
    slideDurationSetChecked(*this, "SelectColorRadioButton", !settings->getBackgroundAutomaticColor());
    slideDurationSetChecked(*this, "EnableShadowsCheckBox", settings->getBackgroundCastShadows());
    m_backgroundColour = settings->getBackgroundColor();
    drawSwatch();

    slideDurationSetChecked(*this, "CheckBoxAutoLength", m_fitToMusic);
    // The duration is read back from the slider, so that the member, the label and the slider
    // agree. A stored 3.25 becomes 3.3, and a value outside the range becomes the nearest limit.
    // Without the slider the stored value is kept.
    if (auto* slider = slideDurationControl<wxSlider>(*this, "TransitionLengthSlider")) {
        slider->SetValue(slideDurationSliderPosition(*slider, m_transitionDuration));
        m_transitionDuration = slider->GetValue() / kSlideDurationScale;
    }
    if (wxWindow* panel = FindWindow(XRCID("PanelDuration")))
        panel->Enable(!m_fitToMusic);
    if (wxWindow* panel = FindWindow(XRCID("PanelProportion")))
        panel->Enable(m_fitToMusic);
    // ChangeValue sends no text event, unlike SetValue, so onLoopCountText does not run while the
    // dialog is still being loaded.
    if (auto* loop = slideDurationControl<wxTextCtrl>(*this, "TextControlMusicLoopcount"))
        loop->ChangeValue(wxString::Format(wxS("%d"), m_loopCount));
    slideDurationSetLabel(*this, "TransitionLengthStaticText", slideDurationSeconds(m_transitionDuration));

    if (auto* slider = slideDurationControl<wxSlider>(*this, "PictureLengthSlider")) {
        slider->SetTickFreq(10);
        slider->SetRange(slideDurationSliderUnits(CSlideDuration::kMinPictureSeconds),
                         slideDurationSliderUnits(CSlideDuration::kMaxPictureSeconds));
        slider->SetValue(slideDurationSliderPosition(*slider, m_pictureDuration));
        m_pictureDuration = slider->GetValue() / kSlideDurationScale;
    }
    slideDurationSetLabel(*this, "PictureLengthStaticText", slideDurationSeconds(m_pictureDuration));

    // The proportion is a fraction in the settings and a percentage on the slider. Rounding
    // matters: 0.29 * 100 comes out slightly below 29 and would be cut to 28.
    if (auto* slider = slideDurationControl<wxSlider>(*this, "ProportionSlider")) {
        slider->SetTickFreq(10);
        slider->SetRange(0, 100);
        slider->SetValue(int(std::lround(m_transitionProportion * 100.0)));
    }
    // Reads the proportion slider and m_loopCount, so both have to be set by now.
    updateFittedLabels();

    slideDurationSetChecked(*this, "CheckBoxKenBurns", settings->getKenBurnsEffect());
    // A stored type outside the four entries is moved to the nearest one, so that an entry is
    // selected in any case.
    if (auto* combo = slideDurationControl<wxComboBox>(*this, "KenBurnsComboBox"))
        combo->SetSelection(std::clamp(settings->getKenBurnsEffectType(), 0, 3));
    slideDurationSetChecked(*this, "CheckBoxVideoFadeInOut", settings->getGlobalFadeInOut());

    showTransitionSetting();
    // The dialog keeps its own list, which onSelectRandom passes to the selection dialog; the
    // settings receive it in writeBack.
    m_randomTransitions = settings->getRandomTransitions();

    peru::makeWindowAtItsPlace(*this);
    // The dialog object outlives its modal loop, so writeBack can still read the controls after
    // ShowModal returns.
    const bool confirmed = ShowModal() == wxID_OK;
    if (confirmed)
        writeBack();
    // Done after OK and cancel alike, since a preview may still be running when the loop ends.
    stopPreview();
    return confirmed;
}

// Turns the stored transition into controls. No transition, or the manager's special one, means
// random; any other is looked up in the list by name and previewed. The special item is empty when
// there is no plugin manager, and then only a missing transition counts as random.
void CAdjustSlideDurationDialog::showTransitionSetting()
{
    const peru::P<CPluginItem> transition = m_settings->getTransition();
    const peru::P<CPluginManager> manager = getMovieEditorApp()->getPluginManager();
    const peru::P<CPluginItem> random = manager ? manager->getSpecialTransition1() : peru::P<CPluginItem>();
    if (!transition || (random && random->getName() == transition->getName())) {
        slideDurationSetChecked(*this, "RandomTransitionCheckbox", true);
        m_overlayIcon = nullptr;
        return;
    }
    auto* list = slideDurationControl<wxListBox>(*this, "TransitionListbox");
    for (std::size_t row = 0; row < m_transitions.size(); ++row) {
        // Items are matched by name, not by pointer, so the stored item need not be the same
        // object as the listed one.
        if (m_transitions[row]->getName() != transition->getName())
            continue;
        if (list)
            list->SetSelection(int(row));
        // The icon is taken from the listed item, because m_transitions keeps that one alive for
        // as long as the dialog paints.
        m_overlayIcon = m_transitions[row]->getIcon();
        break;
    }
    // The box is cleared before the preview starts; it also switches the list back on at the next
    // update event.
    slideDurationSetChecked(*this, "RandomTransitionCheckbox", false);
    previewTransition(transition);
}

// Returns null when random is checked or no valid row is selected; writeBack stores that null,
// which showTransitionSetting later reads as random. It also sets m_overlayIcon to suit the
// result, so calling it changes what paintOverPreview draws.
peru::P<CPluginItem> CAdjustSlideDurationDialog::selectedTransition()
{
    auto* list = slideDurationControl<wxListBox>(*this, "TransitionListbox");
    const int row = list ? list->GetSelection() : wxNOT_FOUND;
    if (slideDurationChecked(*this, "RandomTransitionCheckbox") || row == wxNOT_FOUND ||
        std::size_t(row) >= m_transitions.size()) {
        m_overlayIcon = nullptr;
        return nullptr;
    }
    const peru::P<CPluginItem>& transition = m_transitions[std::size_t(row)];
    m_overlayIcon = transition->getIcon();
    return transition;
}

// Plays the transition, or stops the preview for a null one. Failures while the preview is built
// or started are logged and go no further, so a transition that cannot be shown does not close the
// dialog.
void CAdjustSlideDurationDialog::previewTransition(const peru::P<CPluginItem>& transition)
{
    if (!transition) {
        stopPreview();
        return;
    }
    // Errors arrive in three unrelated forms, each with its own way to its text, hence three
    // handlers.
    try {
        playPreview(makeTransitionPreview(transition));
    } catch (const IError& error) {
        getMovieEditorApp()->logError(wxString::FromUTF8(error.getMessage()));
    } catch (const peru::CException& error) {
        getMovieEditorApp()->logError(peru::toWxString(error.getText()));
    } catch (const std::exception& error) {
        getMovieEditorApp()->logError(wxString::FromUTF8(error.what()));
    }
    // Repaints even after a failure, so that the icon drawn over the panel matches the current
    // choice.
    if (m_previewPanel)
        m_previewPanel->Refresh(false);
}

void CAdjustSlideDurationDialog::playPreview(const CTransitionPreview& preview)
{
    if (m_previewPanel)
        m_previewPanel->playInfile(preview.videoText, preview.audioText, preview.size, preview.filterFolderUri,
                                   preview.animationsFolderUri, preview.themesFolderUri);
}

void CAdjustSlideDurationDialog::stopPreview()
{
    if (m_previewPanel)
        m_previewPanel->stop();
}

// Changes musicLength only when it returns true. Without a music manager there is nothing to edit,
// so the answer is false and no dialog opens.
bool CAdjustSlideDurationDialog::runMusicSelection(double& musicLength)
{
    if (!m_music)
        return false;
    CSlideshowSelectMusicDialog dialog(this);
    if (!dialog.run(*m_music, m_settings, m_musicLength, m_pictureCount))
        return false;
    musicLength = m_music->getTotalDuration();
    return true;
}

// Draws the icon 10 pixels in from the bottom right corner. In an area of 320 by 180 at the
// origin, a 32 by 32 icon goes to x = 320 - 32 - 10 = 278 and y = 180 - 32 - 10 = 138. With no
// usable icon, as in random mode, nothing is drawn.
void CAdjustSlideDurationDialog::paintOverPreview(wxDC& dc, const wxRect& area, bool)
{
    if (!m_overlayIcon || !m_overlayIcon->IsOk())
        return;
    dc.DrawBitmap(*m_overlayIcon, area.x + area.width - m_overlayIcon->GetWidth() - 10,
                  area.y + area.height - m_overlayIcon->GetHeight() - 10, true);
}

// Takes the proportion from the slider rather than from m_transitionProportion, so it is right
// even before a handler has updated the member. Without settings transitions count as on.
void CAdjustSlideDurationDialog::updateFittedLabels()
{
    const auto* slider = slideDurationControl<wxSlider>(*this, "ProportionSlider");
    const CFittedDurationTexts texts =
        fittedDurationTexts(slider ? slider->GetValue() : 0, m_pictureCount, m_loopCount, m_musicLength,
                            m_settings ? m_settings->getTransitionsEnabled() : true);
    slideDurationSetLabel(*this, "PictureLengthValueLabel", texts.picture);
    slideDurationSetLabel(*this, "TransitionLengthValueLabel", texts.transition);
}

// Switches between the two modes, keeping exactly one of the two panels enabled. The labels of the
// mode being entered are refreshed, because its values may have changed since they were last
// shown.
void CAdjustSlideDurationDialog::enableFitToMusic(bool on)
{
    if (wxWindow* panel = FindWindow(XRCID("PanelProportion")))
        panel->Enable(on);
    if (wxWindow* panel = FindWindow(XRCID("PanelDuration")))
        panel->Enable(!on);
    if (on) {
        updateFittedLabels();
    } else {
        slideDurationSetLabel(*this, "TransitionLengthStaticText", slideDurationSeconds(m_transitionDuration));
        slideDurationSetLabel(*this, "PictureLengthStaticText", slideDurationSeconds(m_pictureDuration));
    }
    // writeBack stores this flag and uses it to decide whether the manual durations become the
    // application's remembered ones.
    m_fitToMusic = on;
}

// Paints a square in m_backgroundColour beside the colour button, as high as the button. It has to
// be called again after each change of the colour.
void CAdjustSlideDurationDialog::drawSwatch()
{
    auto* swatch = slideDurationControl<wxStaticBitmap>(*this, "SelectedColorImage");
    const wxWindow* button = FindWindow(XRCID("SelectColorButton"));
    if (!swatch || !button)
        return;
    // A bitmap needs a size above zero, so a button without height still gives one pixel.
    const int side = std::max(1, button->GetSize().y);
    wxBitmap bitmap(side, side);
    {
        // The inner block ends the drawing context before the bitmap is used, since a bitmap
        // should not be handed on while still selected into a context.
        wxMemoryDC dc(bitmap);
        dc.SetBrush(wxBrush(m_backgroundColour));
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawRectangle(0, 0, side, side);
    }
    // The minimum size makes later layouts keep the square; SetSize applies it at once.
    swatch->SetMinSize(wxSize(side, side));
    swatch->SetSize(side, side);
    swatch->SetBitmap(bitmap);
}

// Checks the loop count alone, because the sliders cannot leave their ranges. An empty field
// counts as 0 and is turned down here with a message.
bool CAdjustSlideDurationDialog::validate()
{
    if (m_loopCount >= kSlideDurationLoopMin && m_loopCount <= kSlideDurationLoopMax)
        return true;
    wxString loop = peru::localizeWx("med.error.loopcount", "The number of times the music should be looped must "
                                                            "be between %LOOPMINVALUE% and %LOOPMAXVALUE%.");
    // The limits are filled in after translation, so the translated text has to keep both
    // placeholders unchanged.
    loop.Replace(wxS("%LOOPMINVALUE%"), wxString::Format(wxS("%d"), kSlideDurationLoopMin));
    loop.Replace(wxS("%LOOPMAXVALUE%"), wxString::Format(wxS("%d"), kSlideDurationLoopMax));
    const wxString text =
        peru::localizeWx("med.error.wrongvalues", "The following errors were found:") + wxS("\n\n") + loop;
    wxMessageBox(text, peru::localizeWx("med.error.error", "Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
    return false;
}

// Called only after OK, with m_settings set by loadFromController. It stores the values in the
// settings and then has the application remember some of them.
void CAdjustSlideDurationDialog::writeBack()
{
    CSlideDuration& settings = *m_settings;
    settings.setPictureDuration(m_pictureDuration);
    settings.setTransitionDuration(m_transitionDuration);
    settings.setTransitionProportion(m_transitionProportion);
    settings.setAutoLengthEnabled(m_fitToMusic);
    settings.setMusicLoopCount(m_loopCount);
    // A null result, meaning random, is stored as it is.
    settings.setTransition(selectedTransition());
    settings.setRandomTransitions(m_randomTransitions);
    // With no entry selected GetSelection returns -1, which becomes type 0.
    if (const auto* combo = slideDurationControl<wxComboBox>(*this, "KenBurnsComboBox"))
        settings.setKenBurnsEffectType(std::max(0, combo->GetSelection()));
    const bool kenBurns = slideDurationChecked(*this, "CheckBoxKenBurns");
    const bool fade = slideDurationChecked(*this, "CheckBoxVideoFadeInOut");
    const bool background = slideDurationChecked(*this, "CheckBoxBackground");
    settings.setKenBurnsEffect(kenBurns);
    settings.setGlobalFadeInOut(fade);
    settings.setBackgroundEnabled(background);
    settings.setBackgroundAutomaticColor(slideDurationChecked(*this, "GenerateColorRadioButton"));
    // Shadows and colour depend on the background: when it is off, they are stored as no shadows
    // and black, whatever the controls show.
    settings.setBackgroundCastShadows(background && slideDurationChecked(*this, "EnableShadowsCheckBox"));
    settings.setBackgroundColor(background ? m_backgroundColour : *wxBLACK);

    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    app->setLastKenBurns(kenBurns);
    app->setLastFadeInOut(fade);
    // When the durations are fitted to the music the manual ones are not in force, so the
    // remembered ones stay as they were.
    if (!m_fitToMusic) {
        app->setSinglePictureDuration(m_pictureDuration);
        app->setSingleTransitionDuration(m_transitionDuration);
    }
    // The application receives the random choice as names, not as plugin items.
    wxArrayString names;
    for (const peru::P<CPluginItem>& transition : m_randomTransitions)
        names.Add(transition->getName());
    app->setLastRandomPlugins(names);
}

// EndModal only ends the loop; the values are stored by loadFromController afterwards. After a
// failed check the dialog stays open with the focus on the loop count, the one field validate()
// looks at.
void CAdjustSlideDurationDialog::onOk(wxCommandEvent&)
{
    if (validate()) {
        EndModal(wxID_OK);
        return;
    }
    if (wxWindow* loop = FindWindow(XRCID("TextControlMusicLoopcount")))
        loop->SetFocus();
}

void CAdjustSlideDurationDialog::onSelectRandom(wxCommandEvent&)
{
    // The preview is stopped first, so it does not play on behind the second dialog.
    stopPreview();
    CSelectRandomTransitionsDialog dialog(this);
    dialog.init();
    dialog.run(m_randomTransitions);
}

void CAdjustSlideDurationDialog::onSelectColour(wxCommandEvent&)
{
    wxColourData data;
    data.SetChooseFull(true);
    // The chooser starts from the current colour, and cancelling it leaves both the colour and the
    // swatch alone.
    data.SetColour(m_backgroundColour);
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_backgroundColour = dialog.GetColourData().GetColour();
    drawSwatch();
}

// Runs on each edit, so the fitted durations follow the typing. Text that is empty or no number
// gives 0, which is accepted here so that the user can clear the field, and refused only by
// validate() on OK.
void CAdjustSlideDurationDialog::onLoopCountText(wxCommandEvent& event)
{
    const wxString text = event.GetString();
    long count = 0;
    if (!text.empty() && !text.ToLong(&count))
        count = 0;
    // The clamp keeps the conversion to 32 bits in range: where long has 64 bits, 3000000000
    // becomes 2147483647 instead of wrapping round.
    m_loopCount = std::int32_t(std::clamp<long>(count, 0, 0x7fffffff));
    updateFittedLabels();
}

void CAdjustSlideDurationDialog::onTransitionSlider(wxCommandEvent& event)
{
    // A position of 25 is 2.5 seconds.
    m_transitionDuration = event.GetInt() / kSlideDurationScale;
    slideDurationSetLabel(*this, "TransitionLengthStaticText", slideDurationSeconds(m_transitionDuration));
}

void CAdjustSlideDurationDialog::onPictureSlider(wxCommandEvent& event)
{
    m_pictureDuration = event.GetInt() / kSlideDurationScale;
    slideDurationSetLabel(*this, "PictureLengthStaticText", slideDurationSeconds(m_pictureDuration));
}

// The labels can be refreshed before the member is set, because updateFittedLabels reads the
// slider. A position of 25 is kept as 0.25. A negative music length leaves the labels and the
// proportion alone.
void CAdjustSlideDurationDialog::onProportionSlider(wxCommandEvent& event)
{
    if (m_musicLength < 0)
        return;
    updateFittedLabels();
    m_transitionProportion = event.GetInt() / 100.0;
}

// Unchecking returns to manual durations at once. Checking goes straight through when there is
// music and at least two pictures; otherwise a message explains what is needed. Clearing the box
// with SetValue sends no event, so this handler is not entered again.
void CAdjustSlideDurationDialog::onAutoLength(wxCommandEvent& event)
{
    auto* box = slideDurationControl<wxCheckBox>(*this, "CheckBoxAutoLength");
    if (!event.IsChecked()) {
        enableFitToMusic(false);
        return;
    }
    if (m_musicLength > 0 && m_pictureCount >= 2) {
        enableFitToMusic(true);
        return;
    }
    const wxString title = peru::localizeWx("med.CAdjustSlideDurationDialog.adjustnotpossible.title",
                                            "Could not enable automatic adaption");
    if (m_pictureCount < 1) {
        wxMessageBox(peru::localizeWx("med.CAdjustSlideDurationDialog.adjustnotpossible.message",
                                      "Please add at least two pictures and a music title to enable the auto "
                                      "adjustment."),
                     title, wxOK | wxICON_INFORMATION, this);
        if (box)
            box->SetValue(false);
        return;
    }
    const int answer =
        wxMessageBox(peru::localizeWx("med.CAdjustSlideDurationDialog.adjustnotpossible.message.addmusic",
                                      "Please add at least a music title to enable the auto adjustment.\nDo you "
                                      "want to start the music selection dialog?"),
                     title, wxYES_NO | wxICON_QUESTION, this);
    if (answer == wxYES) {
        // A local copy in double, since m_musicLength is a float and cannot be bound to the
        // reference parameter.
        double length = m_musicLength;
        if (runMusicSelection(length))
            m_musicLength = float(length);
    }
    if (m_musicLength > 0) {
        enableFitToMusic(true);
    } else if (box) {
        box->SetValue(false);
    }
}

// Checking random removes the icon and stops the preview, then repaints so that the old icon
// disappears. Unchecking goes back to the selected row and previews it.
void CAdjustSlideDurationDialog::onRandomCheckbox(wxCommandEvent& event)
{
    if (event.IsChecked()) {
        m_overlayIcon = nullptr;
        stopPreview();
        if (m_previewPanel)
            m_previewPanel->Refresh(false);
        return;
    }
    auto* list = slideDurationControl<wxListBox>(*this, "TransitionListbox");
    // Selects the first row when there is none, so that there is a transition to show.
    // SetSelection sends no list event, hence the explicit preview call below.
    if (list && list->GetSelection() == wxNOT_FOUND && list->GetCount() > 0)
        list->SetSelection(0);
    previewTransition(selectedTransition());
}

void CAdjustSlideDurationDialog::onListSelection(wxCommandEvent&)
{
    // selectedTransition sets the icon first, and previewTransition then repaints with it.
    previewTransition(selectedTransition());
}

// Without settings no dialog is shown and the result is false. The dialog gets no music manager,
// so it uses the length given, and its runMusicSelection cannot offer other music.
bool openSlideDurationDialog(wxWindow* parent, double musicLength, std::int32_t pictureCount,
                             const peru::P<CSlideDuration>& settings, std::int32_t page)
{
    if (!settings)
        return false;
    CAdjustSlideDurationDialog dialog(parent, nullptr, musicLength, pictureCount);
    return dialog.loadFromController(settings, page);
}

} // namespace med
