/*
 * Drives the slide duration dialog as a user would and checks what it shows, what it writes into
 * the CSlideDuration it was given and what the application object remembers. The dialog runs
 * modally, so a wxModalDialogHook queues the test's steps just before the modal loop starts; they
 * run inside that loop, and a named button then ends it. Helpers find controls by XRC name and
 * send the events that setting a value does not send. A subclass records preview and music
 * requests instead of carrying them out. The fixture prepares skin, plug-ins and help once for the
 * suite, and the steps hand their findings back through captured locals.
 */
#include "app/production/slide_duration_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/music/select_music_dialog.h"
#include "app/shell/movie_editor_app.h"
#include "framework/platform/help.h"
#include "render/encode/kestrel_handler.h"
#include "render/preview/overlay_panel.h"
#include "tests/support/program_folder.h"

namespace {

using med::CPluginItem;
using med::CSlideDuration;
using peru::P;

// Looks a control up by its XRC name and checks its class. A missing name and a control of another
// class both end in null, because wxDynamicCast passes null through, and the failure is recorded
// with the name.
template <class Control> Control* durationControl(const wxWindow& dialog, const char* name)
{
    auto* control = wxDynamicCast(dialog.FindWindow(XRCID(name)), Control);
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Returns an empty text when the label is missing, so the comparison in the test fails instead of
// the process crashing.
wxString durationLabel(const wxWindow& dialog, const char* name)
{
    auto* label = durationControl<wxStaticText>(dialog, name);
    return label ? label->GetLabel() : wxString();
}

// Delivers the event synchronously: when this returns, the handlers have run and their effect on
// labels and settings can be read. A command event also propagates from the control to its
// parents, which is how handlers bound on the dialog get it. The event object is set because
// handlers may ask which control sent it.
void durationSend(wxWindow& control, wxCommandEvent& event)
{
    event.SetEventObject(&control);
    control.ProcessWindowEvent(event);
}

void durationClick(wxWindow& dialog, const char* name)
{
    wxWindow* button = dialog.FindWindow(XRCID(name));
    // ASSERT leaves just this helper, not the calling test; the caller goes on with the failure
    // already recorded.
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    durationSend(*button, event);
}

// The value is a slider position, not seconds. On the two duration sliders one position is a tenth
// of a second, so 23 means 2.3 s; on the proportion slider it is a percentage.
void durationSlide(wxWindow& dialog, const char* name, int value)
{
    auto* slider = durationControl<wxSlider>(dialog, name);
    // wxSlider::SetValue moves the thumb without sending an event, so the event a user's drag
    // would cause is built by hand. Without it the dialog's labels would keep their old texts.
    slider->SetValue(value);
    wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
    event.SetInt(value);
    durationSend(*slider, event);
}

// As with the slider, SetValue on a check box is silent. The box is set first, so a handler sees
// the same state whether it asks the control or the event.
void durationCheck(wxWindow& dialog, const char* name, bool on)
{
    auto* box = durationControl<wxCheckBox>(dialog, name);
    box->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(on ? 1 : 0);
    durationSend(*box, event);
}

// Typing into the loop count: the text and its change event.
void durationType(wxWindow& dialog, const wxString& text)
{
    // SetValue on a text control sends wxEVT_TEXT itself, unlike SetValue on a slider or check
    // box, so no event is built here. It also bypasses the validator's key filter, which lets
    // tests enter a text that could not be typed.
    durationControl<wxTextCtrl>(dialog, "TextControlMusicLoopcount")->SetValue(text);
}

// Inside the modal loop the steps run, then the named button is pressed while the dialog is still open.
// Message boxes get the answer set for them and their texts are kept.
class CDurationModalRun : public wxModalDialogHook
{
public:
    // Registers itself on construction and unregisters on destruction, so the hook acts on modal
    // dialogs exactly as long as the object lives. Whatever the steps capture has to outlive the
    // modal run.
    CDurationModalRun(std::function<void(wxDialog&)> steps, const char* button)
        : m_steps(std::move(steps)), m_button(button)
    {
        Register();
    }
    ~CDurationModalRun() override { Unregister(); }

    // Returned as the result of a message box. Set it before the dialog is run when the steps will
    // cause a question, for example to wxID_YES or wxID_NO.
    int answer = wxID_OK;
    // The three lists grow together: index 0 in each describes the first message box.
    std::vector<wxString> messages;
    std::vector<wxString> captions;
    std::vector<long> styles;

protected:
    // Called by wxWidgets at the start of ShowModal. Returning wxID_NONE lets the dialog open
    // normally; any other value becomes the result of ShowModal and the dialog is never shown.
    int Enter(wxDialog* dialog) override
    {
        // Message boxes must be told apart first. They are answered here without appearing, so
        // nothing waits for a user and the steps are not run a second time on the box.
        if (auto* box = wxDynamicCast(dialog, wxMessageDialog)) {
            messages.push_back(box->GetMessage());
            captions.push_back(box->GetTitle());
            styles.push_back(box->GetMessageDialogStyle());
            return answer;
        }
        // The modal loop has not started yet, so the steps are queued and run once the loop
        // handles pending events. Run directly, they would meet a dialog that is not modal and
        // could not be ended by its button.
        dialog->CallAfter([this, dialog] {
            m_steps(*dialog);
            // The steps may have closed the dialog themselves; pressing the button then would act
            // on a dialog that is no longer modal.
            if (dialog->IsModal())
                durationClick(*dialog, m_button);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog&)> m_steps;
    const char* m_button;
};

// The topics the help is asked to show.
std::vector<wxString> g_durationHelpTopics;

class CRecordingDurationHelp : public peru::CObject, public virtual peru::IHelp
{
public:
    void showTopic(const peru::String& topic) override
    {
        g_durationHelpTopics.push_back(wxString::FromUTF8(topic.str()));
    }
};

// Matches the factory signature of createBookHelp. The URI of the help book is ignored, since no
// book is opened.
void createRecordingDurationHelp(peru::P<peru::IHelp>& out, const peru::IURI&)
{
    peru::createInto<CRecordingDurationHelp>(out);
}

// Keeps what the preview panel would have been asked to play and stands in for the music dialog.
class CRecordingDurationDialog : public med::CAdjustSlideDurationDialog
{
public:
    using CAdjustSlideDurationDialog::CAdjustSlideDurationDialog;

    // One entry per requested preview, in the order of the requests. Tests use the count to see
    // whether an action played something and the entries to inspect the generated texts.
    std::vector<med::CTransitionPreview> played;
    int stops = 0;
    int musicRuns = 0;
    // Without one the music dialog reports Cancel.
    std::function<bool(double&)> music;
    std::vector<wxRect> overlayAreas;

    // Records the picture area and then lets the base class paint, so a test can both locate the
    // picture and compare real pixels.
    void paintOverPreview(wxDC& dc, const wxRect& area, bool onScreen) override
    {
        overlayAreas.push_back(area);
        CAdjustSlideDurationDialog::paintOverPreview(dc, area, onScreen);
    }

protected:
    void playPreview(const med::CTransitionPreview& preview) override { played.push_back(preview); }
    void stopPreview() override { ++stops; }
    // Follows the contract of the real selection: true with the new music length stored in the
    // argument, or false for Cancel with the argument left alone.
    bool runMusicSelection(double& length) override
    {
        ++musicRuns;
        return music ? music(length) : false;
    }
};

// The program folder with the built skin and the shipped transitions and effects.
class SlideDurationDialog : public testing::Test
{
protected:
    // Runs once for all tests of the fixture. The order matters: the program folder comes before
    // the resources read from it, and the plug-in manager is loaded before it is registered as the
    // service that transition() asks for.
    static void SetUpTestSuite()
    {
        const wxString program = testsupport::formProgramFolderWithBuiltSkin({"default"});
        ASSERT_FALSE(program.empty());
        const wxString built = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
        for (const char* folder : {"animations", "filter"}) {
            const wxString target = program + wxS("/") + folder;
            // symlink fails when the target already exists, so an empty folder of that name is
            // removed first. Rmdir without flags does not delete a folder that has content.
            wxFileName::Rmdir(target);
            ASSERT_EQ(symlink((built + wxS("/") + folder).utf8_str(), target.utf8_str()), 0) << folder;
        }
        ASSERT_TRUE(med::getMovieEditorApp()->loadXrc());
        // Replaced before updateHelpFile is called, so a help object created from that call on is
        // the recording one.
        peru::win32::helpToolkit().createBookHelp = &createRecordingDurationHelp;
        med::getMovieEditorApp()->updateHelpFile();
        // Handlers live in a list global to wxImage, which also takes ownership of them. The check
        // keeps a second handler of the same type out when another suite has already added one.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxImage::AddHandler(new wxJPEGHandler);
        P<med::CPluginManager> manager = peru::adoptPtr(new med::CPluginManager());
        ASSERT_TRUE(manager->loadAll());
        med::getMovieEditorApp()->setService(med::AppService::pluginManager, manager);
    }

    // Dialogs leave queued calls and idle work behind. Several rounds are made because handling
    // one event may queue another; left over, these would run in the middle of the next test.
    void TearDown() override
    {
        for (int round = 0; round < 5; ++round) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }

    // Names come from the loaded plug-ins, so a name that is not found is reported here and gives
    // null. To the dialog a null transition means random, which is why the failure must be
    // recorded rather than passed over.
    static P<CPluginItem> transition(const char* name)
    {
        const P<med::CPluginManager> manager = med::getMovieEditorApp()->getPluginManager();
        const std::int32_t index = manager->findByName(wxString::FromUTF8(name));
        EXPECT_GE(index, 0) << name;
        return index >= 0 ? manager->getTransition(index) : nullptr;
    }

    // A known starting point: pictures of 4 s, transitions of 1 s, the music played once and
    // Crossfade chosen. Tests change just what they are about, and several rely on 4.0 and
    // Crossfade to show that Cancel wrote nothing.
    static P<CSlideDuration> settings()
    {
        P<CSlideDuration> made = peru::adoptPtr(new CSlideDuration(med::CSlideDurationDefaults{}));
        made->setPictureDuration(4.0);
        made->setTransitionDuration(1.0);
        made->setMusicLoopCount(1);
        made->setTransition(transition("Crossfade"));
        return made;
    }

    // The dialog over nothing for music of the given length, its values read by the steps.
    static bool open(const P<CSlideDuration>& values, std::int32_t pictures, double music, std::int32_t page,
                     const std::function<void(CRecordingDurationDialog&)>& steps, const char* button,
                     std::function<bool(double&)> musicDialog = {}, int answer = wxID_OK, int* musicRuns = nullptr)
    {
        CRecordingDurationDialog dialog(nullptr, nullptr, music, pictures);
        dialog.music = std::move(musicDialog);
        // Declared after the dialog and therefore destroyed before it, so the hook is unregistered
        // while the dialog it refers to still exists.
        CDurationModalRun run([&](wxDialog&) { steps(dialog); }, button);
        run.answer = answer;
        // Blocks until the dialog closes; the steps and the final button press happen inside this
        // call. True means the dialog was confirmed with OK.
        const bool confirmed = dialog.loadFromController(values, page);
        if (musicRuns)
            *musicRuns = dialog.musicRuns;
        // The hook ends with this function, so its records are copied out for the test. Each call
        // of open() replaces them, so they must be checked before the next one.
        s_lastMessages = run.messages;
        s_lastCaptions = run.captions;
        s_lastStyles = run.styles;
        return confirmed;
    }

    static inline std::vector<wxString> s_lastMessages;
    static inline std::vector<wxString> s_lastCaptions;
    static inline std::vector<long> s_lastStyles;
};

// The total time is music times loops. The percentage goes to the transitions, one fewer than the
// pictures, and the rest to the pictures. With 20 percent, 10 pictures and 60 s, 48 s / 10 gives
// 4.8 and 12 s / 9 gives 1.3. If a transition would come out longer than a picture, both get the
// total divided by pictures plus transitions: at 90 percent that is 60 s / 19, shown as 3.2. Zero
// loops leave no time to split and give the fixed texts 1.0 and 0.0.
TEST(FittedDurations, SplitTheMusicBetweenPicturesAndTransitions)
{
    struct Case
    {
        int percent;
        std::int32_t pictures;
        std::int32_t loops;
        double music;
        // False gives the pictures the whole time: 60 s over 10 pictures is 6.0, whatever the
        // percentage.
        bool transitions;
        const char* picture;
        const char* transition;
    };
    const Case cases[] = {
        {20, 10, 1, 60, true, "4.8", "1.3"},
        {20, 10, 1, 60, false, "6.0", "0.0"},
        {20, 10, 2, 60, true, "9.6", "2.7"},
        {20, 1, 1, 60, true, "60.0", "0.0"},
        {20, 0, 1, 60, true, "0.0", "0.0"},
        {90, 10, 1, 60, true, "3.2", "3.2"},
        {20, 10, 0, 60, true, "1.0", "0.0"},
        // No transition outlasts its picture, once through the music or twice.
        {50, 20, 1, 76, true, "1.9", "1.9"},
        {50, 20, 2, 76, true, "3.9", "3.9"},
    };
    for (const Case& c : cases) {
        const med::CFittedDurationTexts texts =
            med::fittedDurationTexts(c.percent, c.pictures, c.loops, c.music, c.transitions);
        EXPECT_EQ(texts.picture, wxString::FromUTF8(c.picture)) << c.percent << "% " << c.pictures << " pictures";
        EXPECT_EQ(texts.transition, wxString::FromUTF8(c.transition)) << c.percent << "% " << c.pictures;
    }
}

TEST_F(SlideDurationDialog, StoredDurationsShowOnTheSlidersAndComeBackOnOk)
{
    // Both values are ones the sliders cannot hold. 12.0 s lies beyond the end of the picture
    // slider and becomes 10.0; 0.25 s lies between two tenths and becomes 0.3. OK then stores what
    // the sliders show, not what was passed in.
    const P<CSlideDuration> values = settings();
    values->setPictureDuration(12.0);
    values->setTransitionDuration(0.25);
    wxString pictureText, transitionText;
    // Not a valid page, so a run in which the steps never executed cannot pass the check below.
    int page = -1;
    ASSERT_TRUE(open(
        values, 5, 0, 1,
        [&](CRecordingDurationDialog& d) {
            pictureText = durationLabel(d, "PictureLengthStaticText");
            transitionText = durationLabel(d, "TransitionLengthStaticText");
            page = durationControl<wxNotebook>(d, "m_notebook1")->GetSelection();
        },
        "OKButton"));
    EXPECT_EQ(page, 1);
    EXPECT_EQ(pictureText, wxS("10.0"));
    EXPECT_EQ(transitionText, wxS("0.3"));
    EXPECT_DOUBLE_EQ(values->getPictureDuration(), 10.0);
    EXPECT_DOUBLE_EQ(values->getTransitionDuration(), 0.3);
    // OK also hands both durations to the application object, apart from the settings that were
    // edited.
    EXPECT_DOUBLE_EQ(med::getMovieEditorApp()->getSinglePictureDuration(), 10.0);
    EXPECT_DOUBLE_EQ(med::getMovieEditorApp()->getSingleTransitionDuration(), 0.3);
}

TEST_F(SlideDurationDialog, DurationsSetWithTheSlidersSurviveTheNextOpening)
{
    const P<CSlideDuration> values = settings();
    ASSERT_TRUE(open(
        values, 5, 0, 1,
        [](CRecordingDurationDialog& d) {
            durationSlide(d, "TransitionLengthSlider", 7);
            durationSlide(d, "PictureLengthSlider", 23);
            EXPECT_EQ(durationLabel(d, "TransitionLengthStaticText"), wxS("0.7"));
            EXPECT_EQ(durationLabel(d, "PictureLengthStaticText"), wxS("2.3"));
        },
        "OKButton"));
    EXPECT_DOUBLE_EQ(values->getTransitionDuration(), 0.7);
    EXPECT_DOUBLE_EQ(values->getPictureDuration(), 2.3);
    // Opens and confirms twice without touching anything. Seconds are turned into slider positions
    // and back each time, so a conversion that lost a step would show up as 22 instead of 23, and
    // would drift further on the second opening.
    for (int opening = 0; opening < 2; ++opening) {
        int transitionPosition = 0, picturePosition = 0;
        ASSERT_TRUE(open(
            values, 5, 0, 1,
            [&](CRecordingDurationDialog& d) {
                transitionPosition = durationControl<wxSlider>(d, "TransitionLengthSlider")->GetValue();
                picturePosition = durationControl<wxSlider>(d, "PictureLengthSlider")->GetValue();
            },
            "OKButton"));
        EXPECT_EQ(transitionPosition, 7);
        EXPECT_EQ(picturePosition, 23);
        EXPECT_DOUBLE_EQ(values->getTransitionDuration(), 0.7);
        EXPECT_DOUBLE_EQ(values->getPictureDuration(), 2.3);
    }
}

TEST_F(SlideDurationDialog, FittedLabelsFollowTheProportionAndTheLoopCount)
{
    const P<CSlideDuration> values = settings();
    // Fitting is on from the start, so the proportion panel must be enabled and the panel with
    // fixed durations disabled. The initial flags hold the opposite values, so steps that never
    // ran would be noticed.
    values->setAutoLengthEnabled(true);
    values->setTransitionProportion(0.2);
    std::vector<wxString> seen;
    bool proportionEnabled = false, durationEnabled = true;
    ASSERT_TRUE(open(
        values, 10, 60, 2,
        [&](CRecordingDurationDialog& d) {
            seen.push_back(durationLabel(d, "PictureLengthValueLabel"));
            seen.push_back(durationLabel(d, "TransitionLengthValueLabel"));
            proportionEnabled = d.FindWindow(XRCID("PanelProportion"))->IsEnabled();
            durationEnabled = d.FindWindow(XRCID("PanelDuration"))->IsEnabled();
            // Two loops double the 60 s of music, so the picture length goes from 4.8 to 9.6 as
            // soon as the text changes, before OK is pressed.
            durationType(d, wxS("2"));
            seen.push_back(durationLabel(d, "PictureLengthValueLabel"));
            durationSlide(d, "ProportionSlider", 50);
            seen.push_back(durationLabel(d, "PictureLengthValueLabel"));
            seen.push_back(durationLabel(d, "TransitionLengthValueLabel"));
        },
        "OKButton"));
    // At half the time for transitions these would outlast the pictures: both take 120 s / 19.
    EXPECT_EQ(seen, (std::vector<wxString>{wxS("4.8"), wxS("1.3"), wxS("9.6"), wxS("6.3"), wxS("6.3")}));
    EXPECT_TRUE(proportionEnabled);
    EXPECT_FALSE(durationEnabled);
    EXPECT_TRUE(values->getAutoLengthEnabled());
    EXPECT_EQ(values->getMusicLoopCount(), 2);
    // The slider works in percent and the setting in fractions: position 50 is stored as 0.5.
    EXPECT_DOUBLE_EQ(values->getTransitionProportion(), 0.5);

    // Without music fitting is switched off at once.
    values->setAutoLengthEnabled(true);
    ASSERT_TRUE(open(
        values, 10, 0, 2, [](CRecordingDurationDialog&) {}, "OKButton"));
    EXPECT_FALSE(values->getAutoLengthEnabled());
}

TEST_F(SlideDurationDialog, LoopCountOutsideOneToFiveHundredRefusesOk)
{
    // The loop count takes only digits.
    {
        CRecordingDurationDialog dialog(nullptr, nullptr, 60, 10);
        // The validator is asked directly, as text set by the program never passes through its key
        // filter. IsValid returns an empty string for an acceptable text and an error message
        // otherwise.
        auto* validator = wxDynamicCast(
            durationControl<wxTextCtrl>(dialog, "TextControlMusicLoopcount")->GetValidator(), wxTextValidator);
        ASSERT_NE(validator, nullptr);
        EXPECT_TRUE(validator->HasFlag(wxFILTER_INCLUDE_CHAR_LIST));
        EXPECT_TRUE(validator->IsValid(wxS("0123456789")).empty());
        EXPECT_FALSE(validator->IsValid(wxS("1a")).empty());
    }
    // One value just below the range, one just above it and no number at all. The accepted upper
    // end, 500, is tried after the loop.
    for (const char* typed : {"0", "501", ""}) {
        const P<CSlideDuration> values = settings();
        // Differs from the 1 set by settings() and from the typed values, so a loop count written
        // despite Cancel would be seen.
        values->setMusicLoopCount(4);
        bool stillOpen = false;
        wxString fitted;
        ASSERT_FALSE(open(
            values, 10, 60, 2,
            [&](CRecordingDurationDialog& d) {
                durationType(d, wxString::FromUTF8(typed));
                fitted = durationLabel(d, "PictureLengthValueLabel");
                // Presses OK from inside the steps, while the dialog is modal. The resulting error
                // box is answered by the hook, and control comes back here with the dialog
                // expected to be still open.
                durationClick(d, "OKButton");
                stillOpen = d.IsModal();
            },
            "CancelButton"))
            << typed;
        // The false result of open() proves little, since Cancel is pressed afterwards anyway. The
        // flag read right after OK is what shows the refusal.
        EXPECT_TRUE(stillOpen) << typed;
        EXPECT_EQ(values->getMusicLoopCount(), 4) << "cancel keeps the settings";
        ASSERT_EQ(s_lastMessages.size(), 1u) << typed;
        EXPECT_EQ(s_lastMessages[0], wxS("The following errors were found:\n\nThe number of times the music should "
                                         "be looped must be between 1 and 500."));
        EXPECT_EQ(s_lastCaptions[0], wxS("Error"));
        EXPECT_TRUE(s_lastStyles[0] & wxICON_ERROR);
        if (std::string(typed).empty()) {
            EXPECT_EQ(fitted, wxS("1.0")) << "an empty count fits no music";
        }
    }
    const P<CSlideDuration> values = settings();
    ASSERT_TRUE(open(
        values, 10, 60, 2, [](CRecordingDurationDialog& d) { durationType(d, wxS("500")); }, "OKButton"));
    EXPECT_EQ(values->getMusicLoopCount(), 500);
    EXPECT_TRUE(s_lastMessages.empty());
}

// Runs the look settings through the dialog and compares both the edited object and the choices
// the application remembers for next time.
TEST_F(SlideDurationDialog, BackgroundAndLookAreWrittenBackWithTheLastChoices)
{
    const P<CPluginItem> crossfade = transition("Crossfade"), wipe = transition("Wipe");
    struct Case
    {
        const char* what;
        bool background;
        bool automatic;
        bool shadows;
        wxColour colour;
        bool kenBurns;
        bool fade;
        int kenBurnsKind;
    };
    const Case cases[] = {
        {"background off stores black and no shadows", false, false, true, wxColour(10, 200, 30), true, false, 2},
        {"a chosen colour", true, false, true, wxColour(10, 200, 30), false, true, 3},
        {"an automatic colour without shadows", true, true, false, wxColour(40, 50, 60), true, true, 1},
    };
    for (const Case& c : cases) {
        const P<CSlideDuration> values = settings();
        values->setBackgroundEnabled(c.background);
        values->setBackgroundAutomaticColor(c.automatic);
        values->setBackgroundCastShadows(c.shadows);
        values->setBackgroundColor(c.colour);
        // Stored as the opposite of what the steps will choose, here and for the fade, so a match
        // afterwards can only come from the controls.
        values->setKenBurnsEffect(!c.kenBurns);
        values->setGlobalFadeInOut(!c.fade);
        values->setRandomTransitions({crossfade, wipe});
        bool generateSet = false, selectSet = false;
        int kindsListed = 0;
        ASSERT_TRUE(open(
            values, 5, 0, 1,
            [&](CRecordingDurationDialog& d) {
                generateSet = durationControl<wxRadioButton>(d, "GenerateColorRadioButton")->GetValue();
                selectSet = durationControl<wxRadioButton>(d, "SelectColorRadioButton")->GetValue();
                auto* combo = durationControl<wxComboBox>(d, "KenBurnsComboBox");
                kindsListed = int(combo->GetCount());
                // Set without events: the dialog reads these controls when OK is pressed, so no
                // handler needs to run in between.
                combo->SetSelection(c.kenBurnsKind);
                durationControl<wxCheckBox>(d, "CheckBoxKenBurns")->SetValue(c.kenBurns);
                durationControl<wxCheckBox>(d, "CheckBoxVideoFadeInOut")->SetValue(c.fade);
            },
            "OKButton"))
            << c.what;
        EXPECT_EQ(generateSet, c.automatic) << c.what;
        // The two radio buttons are alternatives, so exactly one of them must be set, even when
        // the background is disabled.
        EXPECT_EQ(selectSet, !c.automatic) << c.what;
        EXPECT_EQ(kindsListed, 4);
        EXPECT_EQ(values->getBackgroundEnabled(), c.background) << c.what;
        EXPECT_EQ(values->getBackgroundAutomaticColor(), c.automatic) << c.what;
        // Shadows need a background. In the first case they were stored as true and must come back
        // false, while the colour 10, 200, 30 turns into black.
        EXPECT_EQ(values->getBackgroundCastShadows(), c.background && c.shadows) << c.what;
        EXPECT_EQ(values->getBackgroundColor(), c.background ? c.colour : *wxBLACK) << c.what;
        EXPECT_EQ(values->getKenBurnsEffectType(), c.kenBurnsKind) << c.what;
        EXPECT_EQ(values->getKenBurnsEffect(), c.kenBurns) << c.what;
        EXPECT_EQ(values->getGlobalFadeInOut(), c.fade) << c.what;
        EXPECT_EQ(values->getTransition(), crossfade) << c.what;
        EXPECT_EQ(values->getRandomTransitions(), (std::vector<P<CPluginItem>>{crossfade, wipe})) << c.what;
        const P<med::CMovieEditorApp>& app = med::getMovieEditorApp();
        EXPECT_EQ(app->getLastKenBurns(), c.kenBurns) << c.what;
        EXPECT_EQ(app->getLastFadeInOut(), c.fade) << c.what;
        // The application remembers the random set by plug-in name, in the order of the stored
        // set.
        EXPECT_EQ(app->getLastRandomPlugins(),
                  wxArrayString(2, std::vector<wxString>{wxS("Crossfade"), wxS("Wipe")}.data()))
            << c.what;
    }

    // Cancel writes nothing back.
    const P<CSlideDuration> values = settings();
    ASSERT_FALSE(open(
        values, 5, 0, 1,
        [](CRecordingDurationDialog& d) {
            durationSlide(d, "PictureLengthSlider", 77);
            durationCheck(d, "RandomTransitionCheckbox", true);
        },
        "CancelButton"));
    EXPECT_DOUBLE_EQ(values->getPictureDuration(), 4.0);
    EXPECT_EQ(values->getTransition(), crossfade);
}

// Ticks the fitting box where music or pictures are lacking. What follows depends on the number of
// pictures, the answer in the message box and the length the music dialog delivers; the box must
// end up agreeing with the setting written at OK.
TEST_F(SlideDurationDialog, FitToMusicWithoutMusicAsksToAddSome)
{
    struct Case
    {
        const char* what;
        std::int32_t pictures;
        double music;
        int answer;
        double chosenMusic; // negative: the music dialog is cancelled
        // How often the music dialog must have been started. A No, or the message for having no
        // pictures, must not start it at all.
        int musicRuns;
        const char* message;
        bool fitted;
    };
    const char* ask = "Please add at least a music title to enable the auto adjustment.\nDo you want to start the "
                      "music selection dialog?";
    const char* tell = "Please add at least two pictures and a music title to enable the auto adjustment.";
    const Case cases[] = {
        {"no: stays off", 3, 0, wxID_NO, 0, 0, ask, false},
        {"yes and music chosen", 3, 0, wxID_YES, 42, 1, ask, true},
        {"yes but cancelled", 3, 0, wxID_YES, -1, 1, ask, false},
        {"yes but no music chosen", 3, 0, wxID_YES, 0, 1, ask, false},
        {"one picture with music: asked, then on", 1, 30, wxID_NO, 0, 0, ask, true},
        {"no pictures: told", 0, 30, wxID_YES, 42, 0, tell, false},
    };
    for (const Case& c : cases) {
        const P<CSlideDuration> values = settings();
        bool boxAfter = true;
        wxString fitted;
        // A negative start value tells a count that was never delivered from a true zero.
        int runs = -1;
        const bool confirmed = open(
            values, c.pictures, c.music, 2,
            [&](CRecordingDurationDialog& d) {
                // The event is handled synchronously, message box and music dialog included, so
                // the next line reads the final state. The dialog may have cleared the box again
                // by then.
                durationCheck(d, "CheckBoxAutoLength", true);
                boxAfter = durationControl<wxCheckBox>(d, "CheckBoxAutoLength")->GetValue();
                fitted = durationLabel(d, "PictureLengthValueLabel");
            },
            "OKButton",
            [&](double& length) {
                if (c.chosenMusic < 0)
                    return false;
                // A confirmed selection can still deliver zero when no title was chosen; fitting
                // then stays off just as after Cancel.
                length = c.chosenMusic;
                return true;
            },
            c.answer, &runs);
        ASSERT_TRUE(confirmed) << c.what;
        EXPECT_EQ(runs, c.musicRuns) << c.what;
        ASSERT_EQ(s_lastMessages.size(), 1u) << c.what;
        EXPECT_EQ(s_lastMessages[0], wxString::FromUTF8(c.message)) << c.what;
        EXPECT_EQ(s_lastCaptions[0], wxS("Could not enable automatic adaption")) << c.what;
        EXPECT_EQ(boxAfter, c.fitted) << c.what;
        EXPECT_EQ(values->getAutoLengthEnabled(), c.fitted) << c.what;
        if (c.fitted && c.pictures == 3) {
            // Half of 42 s for the two transitions would outlast the pictures: all five take 42 s / 5.
            EXPECT_EQ(fitted, wxS("8.4")) << c.what;
        }
    }
}

// A stored null and the special random entry must both open with Random ticked and no preview,
// while a listed transition selects its row and plays once.
TEST_F(SlideDurationDialog, TransitionSettingSelectsItsRowOrRandomAndPreviews)
{
    const P<CPluginItem> wipe = transition("Wipe");
    const P<med::CPluginManager> manager = med::getMovieEditorApp()->getPluginManager();
    struct Case
    {
        const char* what;
        P<CPluginItem> stored;
        bool random;
        std::size_t previews;
    };
    const Case cases[] = {
        {"a listed transition", wipe, false, 1},
        {"none is random", nullptr, true, 0},
        {"the random entry is random", manager->getSpecialTransition1(), true, 0},
    };
    for (const Case& c : cases) {
        const P<CSlideDuration> values = settings();
        values->setTransition(c.stored);
        // Built here instead of through open(), because the recorded plays and stops are checked
        // after the dialog has closed.
        CRecordingDurationDialog dialog(nullptr, nullptr, 0, 5);
        // Starts as the wrong answer, so the comparison fails if the steps never run.
        bool random = !c.random;
        wxString selected;
        std::size_t played = 0;
        int stopsBefore = 0;
        CDurationModalRun run(
            [&](wxDialog&) {
                random = durationControl<wxCheckBox>(dialog, "RandomTransitionCheckbox")->GetValue();
                auto* list = durationControl<wxListBox>(dialog, "TransitionListbox");
                if (list->GetSelection() != wxNOT_FOUND)
                    selected = list->GetString(unsigned(list->GetSelection()));
                // Read before the check box is touched, so it counts just the previews caused by
                // opening the dialog.
                played = dialog.played.size();
                // Random on stops the preview; off again plays the selected row, or the first.
                stopsBefore = dialog.stops;
                durationCheck(dialog, "RandomTransitionCheckbox", true);
                EXPECT_EQ(dialog.stops, stopsBefore + 1) << c.what;
                durationCheck(dialog, "RandomTransitionCheckbox", false);
                EXPECT_EQ(dialog.played.size(), played + 1) << c.what;
                EXPECT_NE(list->GetSelection(), wxNOT_FOUND) << c.what;
            },
            "OKButton");
        ASSERT_TRUE(dialog.loadFromController(values, 1)) << c.what;
        EXPECT_EQ(random, c.random) << c.what;
        EXPECT_EQ(played, c.previews) << c.what;
        if (!c.random) {
            EXPECT_EQ(selected, wxS("Wipe")) << c.what;
        }
        // Random off at OK stores the selected row.
        EXPECT_TRUE(values->getTransition()) << c.what;
        // One stop came from ticking Random and at least one more must come from OK. The
        // comparison is not exact because further stops do no harm.
        EXPECT_GE(dialog.stops, stopsBefore + 2) << "OK stops the preview too";
    }

    // Random on at OK stores no transition.
    const P<CSlideDuration> values = settings();
    ASSERT_TRUE(open(
        values, 5, 0, 0, [](CRecordingDurationDialog& d) { durationCheck(d, "RandomTransitionCheckbox", true); },
        "OKButton"));
    EXPECT_FALSE(values->getTransition());
}

// Every listed transition's two texts load in an engine context as the preview panel loads them.
TEST_F(SlideDurationDialog, EveryListedTransitionsPreviewLoadsInTheEngine)
{
    CRecordingDurationDialog dialog(nullptr, nullptr, 0, 5);
    // Available before the dialog is shown. Its order is taken to be that of the list box rows,
    // and the checks below pair both by index.
    const std::vector<P<CPluginItem>> listed = dialog.getListedTransitions();
    ASSERT_GE(listed.size(), 5u);
    CDurationModalRun run(
        [&](wxDialog&) {
            auto* list = durationControl<wxListBox>(dialog, "TransitionListbox");
            for (unsigned row = 0; row < list->GetCount(); ++row) {
                list->SetSelection(int(row));
                // Selecting a row from code sends no event, so the selection event is sent by hand
                // to make the dialog play that row.
                wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
                event.SetInt(int(row));
                durationSend(*list, event);
            }
        },
        "CancelButton");
    dialog.loadFromController(settings(), 0);
    // The stored transition's preview, then one per row.
    ASSERT_EQ(dialog.played.size(), listed.size() + 1);

    const P<kestrel::wx::handler::CKestrelHandler> engine = kestrel::getPluginLoader();
    for (std::size_t row = 0; row < listed.size(); ++row) {
        // Entry 0 belongs to the stored Crossfade, played on opening, so row 0 is found at entry
        // 1.
        const med::CTransitionPreview& preview = dialog.played[row + 1];
        const std::string name = listed[row]->getName().utf8_string();
        EXPECT_EQ(preview.size, wxSize(400, 225)) << name;
        // The requests below hold bare pointers into these strings. They are named locals so that
        // the text stays valid until both extractors have been created.
        const std::string video = preview.videoText.utf8_string(), audio = preview.audioText.utf8_string();
        const std::string filter = preview.filterFolderUri.utf8_string();
        const std::string animations = preview.animationsFolderUri.utf8_string();
        const std::string themes = preview.themesFolderUri.utf8_string();
        // Finding the transition's own source file name in the text shows that the preview was
        // made for this row and not for its neighbour.
        EXPECT_NE(video.find(listed[row]->getSourceFile().GetName().utf8_string()), std::string::npos) << name;

        kestrel::IContext* context = engine->createContext(0);
        ASSERT_NE(context, nullptr);
        // Value-initialised, so the fields not set below are zero.
        KestrelAnimationRequest request{};
        request.width = preview.size.x;
        request.height = preview.size.y;
        request.infileText = video.c_str();
        request.cachePath = "";
        request.frameRateNum = 25;
        request.frameRateDen = 1;
        request.filterBaseUri = filter.c_str();
        request.animationBaseUri = animations.c_str();
        request.themeBaseUri = themes.c_str();
        kestrel::IAnimationExtractor* extractor = engine->getAnimationExtractor(request, context, 1, 0, nullptr);
        // A failure is recorded with the engine's message and the complete text, and the loop goes
        // on, so one run reports each transition that does not load.
        if (!extractor) {
            kestrel::IError* error = engine->getLastError();
            ADD_FAILURE() << name << ": error " << (error ? error->getCode() : 0) << " "
                          << (error ? error->getString() : "") << "\n"
                          << video;
            // The error is an object of its own and is released like the others, after its text
            // has been read.
            if (error)
                error->release();
        } else {
            EXPECT_EQ(extractor->width(), 400) << name;
            EXPECT_EQ(extractor->height(), 225) << name;
            EXPECT_DOUBLE_EQ(extractor->length(), 5.0) << name;
            // The extractor is shut down before its reference is given up, and the context it was
            // created in is released last, at the end of the loop body.
            extractor->shutdown();
            extractor->release();
        }
        KestrelAudioRequest sound{};
        sound.sampleRate = 44100;
        sound.infileText = audio.c_str();
        sound.cachePath = "";
        sound.filterBaseUri = filter.c_str();
        sound.animationBaseUri = animations.c_str();
        sound.themeBaseUri = themes.c_str();
        // The audio text is checked even when the video text failed, as the two are loaded
        // independently.
        kestrel::IAudioExtractor* audioExtractor = engine->getAudioExtractor(sound, 0, 0);
        EXPECT_NE(audioExtractor, nullptr) << name << "\n" << audio;
        if (audioExtractor)
            audioExtractor->release();
        context->release();
    }
}

// Paints the preview panel twice into a bitmap, with a transition selected and with Random on, and
// compares both with the icon itself. Painting into memory keeps the result independent of what
// covers the window on screen.
TEST_F(SlideDurationDialog, TheSelectedTransitionsIconIsPaintedTenPixelsInsideTheCorner)
{
    const P<CPluginItem> wipe = transition("Wipe");
    ASSERT_TRUE(wipe->getIcon() && wipe->getIcon()->IsOk());
    const wxImage icon = wipe->getIcon()->ConvertToImage();
    CRecordingDurationDialog dialog(nullptr, nullptr, 0, 5);
    auto paint = [&] {
        kestrel::wx::preview::CwxOverlayPreviewPanel* panel = dialog.getPreviewPanel();
        wxBitmap bitmap(panel->GetClientSize(), 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            panel->paintTo(dc);
        }
        return bitmap.ConvertToImage();
    };
    wxImage withIcon, withoutIcon;
    wxRect area;
    CDurationModalRun run(
        [&](wxDialog&) {
            // Earlier paints may have recorded areas already. Clearing the list makes the last
            // entry the area used for this very picture.
            dialog.overlayAreas.clear();
            withIcon = paint();
            if (!dialog.overlayAreas.empty())
                area = dialog.overlayAreas.back();
            // With Random on there is no selected transition, so the second picture shows the same
            // panel without an icon.
            durationCheck(dialog, "RandomTransitionCheckbox", true);
            withoutIcon = paint();
        },
        "CancelButton");
    const P<CSlideDuration> values = settings();
    values->setTransition(wipe);
    dialog.loadFromController(values, 0);
    ASSERT_TRUE(withIcon.IsOk() && withoutIcon.IsOk());
    ASSERT_FALSE(area.IsEmpty());
    // Where the icon is opaque the panel shows it, ending 10 pixels inside the picture's bottom-right corner.
    const int left = area.GetRight() + 1 - 10 - icon.GetWidth(), top = area.GetBottom() + 1 - 10 - icon.GetHeight();
    int compared = 0;
    for (int y = 0; y < icon.GetHeight(); ++y)
        for (int x = 0; x < icon.GetWidth(); ++x) {
            // Partly transparent pixels are blended with the picture behind them and have no
            // colour known beforehand, so they are left out, as are masked ones.
            if (icon.HasAlpha() && icon.GetAlpha(x, y) < 255)
                continue;
            if (icon.HasMask() && icon.IsTransparent(x, y))
                continue;
            ++compared;
            EXPECT_EQ(withIcon.GetRed(left + x, top + y), icon.GetRed(x, y)) << x << "," << y;
            EXPECT_EQ(withIcon.GetGreen(left + x, top + y), icon.GetGreen(x, y)) << x << "," << y;
            EXPECT_EQ(withIcon.GetBlue(left + x, top + y), icon.GetBlue(x, y)) << x << "," << y;
        }
    // Without this an icon with no opaque pixel would pass with nothing compared.
    EXPECT_GT(compared, 0);
    // The last ten rows and columns of the picture stay as they are without the icon.
    for (int offset = 0; offset < 10; ++offset) {
        // Both samples run through the icon's own rows and columns, two pixels in from its
        // top-left corner. An icon placed too far right or down would therefore be met by them.
        const int x = area.GetRight() - offset, y = area.GetBottom() - offset;
        EXPECT_EQ(withIcon.GetRed(x, top + 2), withoutIcon.GetRed(x, top + 2)) << offset;
        EXPECT_EQ(withIcon.GetGreen(left + 2, y), withoutIcon.GetGreen(left + 2, y)) << offset;
    }
}

} // namespace

namespace {

// Goes through the function pointer by which the music dialog opens this one. The dialog is
// created inside that function, so the steps work on the one the hook passes in and nothing is
// recorded by the test's subclass.
TEST_F(SlideDurationDialog, TheMusicDialogsOpenerShowsTheFitPage)
{
    ASSERT_EQ(med::getSlideDurationOpener(), &med::openSlideDurationDialog);
    const P<CSlideDuration> values = settings();
    int page = -1;
    CDurationModalRun run(
        [&](wxDialog& shown) {
            page = durationControl<wxNotebook>(shown, "m_notebook1")->GetSelection();
            durationCheck(shown, "CheckBoxAutoLength", true);
        },
        "OKButton");
    // The arguments are no parent, 60 s of music, 10 pictures, the settings and the page to show.
    // With music and enough pictures, ticking the box must not raise a message.
    med::getSlideDurationOpener()(nullptr, 60, 10, values, 2);
    EXPECT_EQ(page, 2);
    EXPECT_TRUE(values->getAutoLengthEnabled());
    EXPECT_TRUE(run.messages.empty());
}

// The button is pressed through its event, but F1 has to arrive as a real key press, which needs
// the window shown, focused and given time to handle native events.
TEST_F(SlideDurationDialog, HelpButtonAndF1ShowTheDialogsTopic)
{
    // The list is shared by the whole program, and the wait below stops at exactly two entries.
    g_durationHelpTopics.clear();
    bool arrived = false;
    CDurationModalRun run(
        [&](wxDialog& shown) {
            durationClick(shown, "HelpButton");
            // Handles native and queued events until the condition holds, and gives up after 500
            // rounds of at least 5 ms, about 2.5 s. The condition is asked once more at the end,
            // so success in the last round still counts.
            const auto pump = [](const std::function<bool()>& done) {
                for (int round = 0; round < 500 && !done(); ++round) {
                    while (wxTheApp->Pending())
                        wxTheApp->Dispatch();
                    wxTheApp->ProcessPendingEvents();
                    wxMilliSleep(5);
                }
                return done();
            };
            // Without a window manager the keyboard follows the pointer.
            wxWindow* ok = shown.FindWindow(XRCID("OKButton"));
            // Moving the pointer makes sense only once the button has its place on the screen, and
            // the key must not be sent before the focus has arrived; each step therefore waits for
            // the one before.
            pump([&] { return ok->IsShownOnScreen(); });
            wxUIActionSimulator().MouseMove(ok->ClientToScreen(wxPoint(4, 4)));
            ok->SetFocus();
            pump([&] { return ok->HasFocus(); });
            wxUIActionSimulator().Char(WXK_F1);
            // The first topic came from the button, so the second one is the answer to F1.
            arrived = pump([] { return g_durationHelpTopics.size() == 2; });
        },
        "CancelButton");
    CRecordingDurationDialog dialog(nullptr, nullptr, 0, 5);
    EXPECT_FALSE(dialog.loadFromController(settings(), 1));
    EXPECT_TRUE(arrived);
    EXPECT_EQ(g_durationHelpTopics,
              (std::vector<wxString>{wxS("med_CAdjustSlideDurationDialog"), wxS("med_CAdjustSlideDurationDialog")}));
}

} // namespace

namespace {

// Answers the random-set dialog with only its first row ticked; the settings dialog gets the steps.
class CRandomSetRun : public wxModalDialogHook
{
public:
    explicit CRandomSetRun(std::function<void(wxDialog&)> steps) : m_steps(std::move(steps)) { Register(); }
    ~CRandomSetRun() override { Unregister(); }

    int randomDialogs = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        // Two modal dialogs are open at once here, the random-set dialog above the settings
        // dialog. The type decides which script each gets.
        if (auto* random = dynamic_cast<med::CSelectRandomTransitionsDialog*>(dialog)) {
            ++randomDialogs;
            // Queued for the nested modal loop, which the button press in the settings dialog
            // starts and waits for.
            random->CallAfter([random] {
                auto* list = wxDynamicCast(random->getListControl(), wxCheckListBox);
                for (unsigned row = 0; row < list->GetCount(); ++row)
                    list->Check(row, row == 0);
                durationClick(*random, "OkButton");
            });
            return wxID_NONE;
        }
        // Queued as well. While the steps wait in the nested dialog this call stays suspended, and
        // OK is pressed after they return.
        dialog->CallAfter([this, dialog] {
            m_steps(*dialog);
            durationClick(*dialog, "OKButton");
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog&)> m_steps;
};

TEST_F(SlideDurationDialog, SelectRandomTransitionsButtonEditsTheRandomSet)
{
    const P<CSlideDuration> values = settings();
    // No stored transition means random, which is the state in which the button for the random set
    // is enabled.
    values->setTransition(nullptr);
    values->setRandomTransitions({transition("Wipe")});
    CRecordingDurationDialog dialog(nullptr, nullptr, 0, 5);
    int stopsBefore = 0, stopsAfter = 0;
    bool buttonEnabled = false;
    CRandomSetRun run([&](wxDialog& shown) {
        // Runs the update-UI handlers now, so the enabled state read next does not depend on idle
        // time having passed.
        shown.UpdateWindowUI(wxUPDATE_UI_RECURSE);
        buttonEnabled = shown.FindWindow(XRCID("SelectRandomTransitionButton"))->IsEnabled();
        stopsBefore = dialog.stops;
        // Returns after the random-set dialog has been answered and closed, so the stop count read
        // next covers the whole visit.
        durationClick(shown, "SelectRandomTransitionButton");
        stopsAfter = dialog.stops;
    });
    ASSERT_TRUE(dialog.loadFromController(values, 0));
    EXPECT_TRUE(buttonEnabled) << "random transitions are on";
    EXPECT_EQ(run.randomDialogs, 1);
    EXPECT_EQ(stopsAfter, stopsBefore + 1) << "the preview stops first";
    // The new set is checked after OK: it holds the first listed transition alone, and the
    // transition itself stays null because Random was left on.
    EXPECT_EQ(values->getRandomTransitions(), (std::vector<P<CPluginItem>>{dialog.getListedTransitions().front()}));
    EXPECT_FALSE(values->getTransition());
}

} // namespace
