/*
 * Checks the settings dialog against the application object that holds the values: a test writes
 * them with store(), builds the dialog, works its controls inside a CModalRun and compares
 * stored() after OK or Abort. The order matters, since store() and the online service have to be
 * in place before the dialog is made. News channels come from a function table that answers from
 * g_channels and logs enabling calls in g_enableCalls. The fixture clears both lists and the
 * service before each test and destroys the dialogs afterwards.
 */
#include "app/production/settings_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "app/core/online/zvk_inet_manager.h"
#include "app/production/tests/gui/transition_picker_support.h"

namespace {

using effect_dialog_test::CModalRun;

// The news channels the fake online-services library offers.
struct FakeChannel
{
    std::u16string id;
    std::u16string description;
    std::u16string hint;
    // The state a box starts with. Enabling a channel through the fake library is only logged and
    // leaves this as it is.
    bool enabled;
    // A channel without this gets no box in the dialog, even when it is enabled.
    bool configurable;
};
// The library functions below capture nothing, so they reach the test's channels through this
// shared list and see whatever it holds at the time of the call.
std::vector<FakeChannel> g_channels;
// Holds the id and requested state of each enabling call in the order they arrive.
std::vector<std::pair<std::u16string, bool>> g_enableCalls;

// Returns a new array with the closing zero, so "news" takes five units. The fake keeps no pointer
// to it; whoever receives it holds the only one.
char16_t* settingsTestCopy(const std::u16string& text)
{
    auto* copy = new char16_t[text.size() + 1];
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return copy;
}

// Compares the text of the ids, not the pointers, and gives null for an unknown id. The functions
// below use the result directly, so they must be called with ids that are in g_channels. The
// pointer is good only until that list changes.
FakeChannel* settingsTestChannel(const char16_t* id)
{
    for (FakeChannel& channel : g_channels)
        if (channel.id == id)
            return &channel;
    return nullptr;
}

// Builds the table once, on first use. It starts from the program's own library, so functions that
// are not replaced here stay as they are there.
const zvknet::Library& channelLibrary()
{
    static const zvknet::Library library = [] {
        zvknet::Library l = zvknet::ownLibrary();
        l.channelsGetCount = [] { return std::int32_t(g_channels.size()); };
        l.channelsGetID = [](std::int32_t index) { return settingsTestCopy(g_channels.at(std::size_t(index)).id); };
        // Differs on purpose from the description: the boxes are expected to read "Product news",
        // so a dialog that showed "name of news" would fail.
        l.channelsGetName = [](const char16_t* id) { return settingsTestCopy(u"name of " + std::u16string(id)); };
        l.channelsGetDescription = [](const char16_t* id) {
            return settingsTestCopy(settingsTestChannel(id)->description);
        };
        l.channelsGetHint = [](const char16_t* id) { return settingsTestCopy(settingsTestChannel(id)->hint); };
        l.channelsGetEnabled = [](const char16_t* id) { return std::int32_t(settingsTestChannel(id)->enabled); };
        l.channelsSettingsAllowed = [](const char16_t* id) {
            return std::int32_t(settingsTestChannel(id)->configurable);
        };
        // Any value other than 0 counts as switching on.
        l.channelsEnable = [](const char16_t* id, std::int32_t on) { g_enableCalls.emplace_back(id, on != 0); };
        return l;
    }();
    return library;
}

// A snapshot of the five application settings the dialog edits. The defaulted comparison lets a
// test check them all at once, so an unintended change to any of them is noticed too.
struct Stored
{
    double element;
    double fade;
    bool safeZone;
    std::int32_t autosave;
    bool hardware;
    bool operator==(const Stored&) const = default;
};

// gtest uses this to print the values when a comparison of two snapshots fails.
std::ostream& operator<<(std::ostream& out, const Stored& s)
{
    return out << "{" << s.element << ", " << s.fade << ", " << s.safeZone << ", " << s.autosave << ", " << s.hardware
               << "}";
}

// The getters are listed in the order in which Stored declares its members, since the aggregate is
// filled by position.
Stored stored()
{
    const peru::P<med::CMovieEditorApp>& app = med::getMovieEditorApp();
    return {app->getGlobalElementDuration(), app->getGlobalFadeInOutDuration(), app->getDisplaySafeZone(),
            app->getAutosaveInterval(), app->getHardwareSupport()};
}

// The fixture does not reset these values between tests, so a test that depends on them has to
// call this before it makes the dialog.
void store(const Stored& s)
{
    const peru::P<med::CMovieEditorApp>& app = med::getMovieEditorApp();
    app->setGlobalElementDuration(s.element);
    app->setGlobalFadeInOutDuration(s.fade);
    app->setDisplaySafeZone(s.safeZone);
    app->setAutosaveInterval(s.autosave);
    app->setHardwareSupport(s.hardware);
}

// Finds a control by its name in the layout. A control that is missing or of another class is
// reported by name and comes back as null. EXPECT is used because ASSERT cannot appear in a
// function that returns a value.
template <class T> T* control(wxWindow& dialog, const char* name)
{
    auto* found = wxDynamicCast(dialog.FindWindow(XRCID(name)), T);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

wxString label(wxWindow& dialog, const char* name)
{
    return control<wxStaticText>(dialog, name)->GetLabel();
}

// SetValue sends no event, so the update handlers are run by hand to bring controls that depend on
// the box into line.
void tick(wxWindow& dialog, const char* name, bool value)
{
    control<wxCheckBox>(dialog, name)->SetValue(value);
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

// Owns the dialogs of a test, which may make several, and keeps the shared channel lists and the
// online service from leaking into the next one.
class SettingsDialog : public testing::Test
{
protected:
    static void SetUpTestSuite() { effect_dialog_test::makeProgramFolder(); }
    void SetUp() override
    {
        g_channels.clear();
        g_enableCalls.clear();
        // Without a manager the dialog has no channels to offer, which is the starting point for
        // each test.
        med::getMovieEditorApp()->setService(med::AppService::inetManager, nullptr);
    }
    // The dialogs go first and the toolkit settles before the service is taken away, so the
    // service is still set while they are being deleted.
    void TearDown() override
    {
        for (wxDialog* dialog : m_dialogs)
            dialog->Destroy();
        effect_dialog_test::settleToolkit();
        med::getMovieEditorApp()->setService(med::AppService::inetManager, nullptr);
    }
    // The dialog stays alive until TearDown, so its controls can still be examined after run() has
    // returned. The channel boxes are made during construction, so the service must be set before
    // this call.
    med::CSettingsDialog* make()
    {
        auto* dialog = new med::CSettingsDialog(nullptr);
        m_dialogs.push_back(dialog);
        return dialog;
    }

    std::vector<wxDialog*> m_dialogs;
};

// Follows each set of values from the application into the controls and back through OK without
// touching anything, so whatever differs afterwards comes from the dialog's own limits and
// rounding.
TEST_F(SettingsDialog, ShowsTheStoredValuesWithinTheSliderRangesAndStoresThemOnOk)
{
    struct Case
    {
        const char* what;
        // The values in the application before the dialog is made; the member after holds what OK
        // must leave there.
        Stored before;
        wxString elementLabel, fadeLabel, minutes;
        bool autosaveTicked;
        Stored after;
    };
    // The sliders hold whole seconds from 1 to 30 and from 0 to 10: 45 becomes 30, 12.5 becomes
    // 10, 0.5 becomes 1, -2 becomes 0, and 7.9 is cut to 7 instead of rounded to 8. Autosave has
    // no such upper limit, so 12 stays. A stored 0 means off: the box is clear and the field
    // proposes 5, yet OK still stores 0.
    const Case cases[] = {
        {"plain values", {15, 1, false, 5, true}, wxS("15s"), wxS("1s"), wxS("5"), true, {15, 1, false, 5, true}},
        {"above the ranges",
         {45, 12.5, true, 12, true},
         wxS("30s"),
         wxS("10s"),
         wxS("12"),
         true,
         {30, 10, true, 12, true}},
        {"below the ranges", {0.5, -2, false, 3, true}, wxS("1s"), wxS("0s"), wxS("3"), true, {1, 0, false, 3, true}},
        {"fractions are cut", {7.9, 2.7, false, 1, true}, wxS("7s"), wxS("2s"), wxS("1"), true, {7, 2, false, 1, true}},
        {"autosave off proposes five",
         {15, 1, false, 0, true},
         wxS("15s"),
         wxS("1s"),
         wxS("5"),
         false,
         {15, 1, false, 0, true}},
    };
    for (const Case& c : cases) {
        store(c.before);
        auto* dialog = make();
        wxString elementLabel, fadeLabel, minutes;
        // pictureShown starts as the opposite of what is expected, so the test fails if the steps
        // never run.
        bool autosaveTicked = false, editEnabled = false, pictureShown = true;
        CModalRun run(
            [&](wxDialog& shown) {
                // Brings the enabled states up to date before they are read, since no idle event
                // has to have come by then.
                shown.UpdateWindowUI(wxUPDATE_UI_RECURSE);
                elementLabel = label(shown, "CurDurationLabel");
                fadeLabel = label(shown, "CurFadeLabel");
                minutes = control<wxTextCtrl>(shown, "AutosaveMinutesEdit")->GetValue();
                autosaveTicked = control<wxCheckBox>(shown, "AutoSafeCheckbox")->GetValue();
                editEnabled = control<wxTextCtrl>(shown, "AutosaveMinutesEdit")->IsEnabled();
                pictureShown = control<wxWindow>(shown, "PictureDurationPanel")->IsShown();
            },
            "OkButton");
        EXPECT_TRUE(dialog->run()) << c.what;
        EXPECT_EQ(elementLabel, c.elementLabel) << c.what;
        EXPECT_EQ(fadeLabel, c.fadeLabel) << c.what;
        EXPECT_EQ(minutes, c.minutes) << c.what;
        EXPECT_EQ(autosaveTicked, c.autosaveTicked) << c.what;
        // The minutes field can be edited exactly when the autosave box is ticked.
        EXPECT_EQ(editEnabled, c.autosaveTicked) << c.what;
        EXPECT_FALSE(pictureShown) << c.what;
        EXPECT_EQ(stored(), c.after) << c.what;
        // The hardware setting is the same before and after, so no restart message may appear.
        EXPECT_TRUE(run.messages.empty()) << c.what;
    }
}

// The dialog is not run here: the texts, range labels and icon are already there after
// construction, and the slider handlers answer events sent to them directly.
TEST_F(SettingsDialog, RangeLabelsTextsAndIconComeFromTheLayoutAndTheSkin)
{
    auto* dialog = make();
    EXPECT_EQ(label(*dialog, "MinDurationLabel"), wxS("1s"));
    EXPECT_EQ(label(*dialog, "MaxDurationLabel"), wxS("30s"));
    EXPECT_EQ(label(*dialog, "MinFadeLabel"), wxS("0s"));
    EXPECT_EQ(label(*dialog, "MaxFadeLabel"), wxS("10s"));
    EXPECT_EQ(label(*dialog, "MinPictureLabel"), wxS("1s"));
    EXPECT_EQ(label(*dialog, "MaxPictureLabel"), wxS("30s"));
    EXPECT_EQ(label(*dialog, "FirstTextLabel"), wxS("Settings"));
    EXPECT_TRUE(label(*dialog, "SecondTextLabel").StartsWith(wxS("In this window you can modify the default")));
    EXPECT_EQ(label(*dialog, "AutoSaveEveryLabel"), wxS("Autosave every "));
    EXPECT_EQ(label(*dialog, "AutoSaveMinutesLabel"), wxS(" minutes"));
    EXPECT_EQ(control<wxStaticBitmap>(*dialog, "TopLeftIcon")->GetBitmap().GetSize(), wxSize(32, 32));

    // Every slider move shows the new value.
    auto* slider = control<wxSlider>(*dialog, "DurationSlider");
    // Covers dragging and the final change separately, because they are different event types.
    // SetValue sends no event itself, so each is sent by hand once the slider holds the new value.
    for (const auto& [type, value] : {std::pair{wxEVT_SCROLL_THUMBTRACK, 9}, {wxEVT_SCROLL_CHANGED, 23}}) {
        slider->SetValue(value);
        wxScrollEvent event(type, slider->GetId(), value);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(label(*dialog, "CurDurationLabel"), wxString::Format("%ds", value));
    }
    auto* fade = control<wxSlider>(*dialog, "FadeSlider");
    fade->SetValue(4);
    // The fade slider gets a third kind of scroll event, a single step, and its label has to
    // follow in the same way.
    wxScrollEvent event(wxEVT_SCROLL_LINEUP, fade->GetId(), 4);
    event.SetEventObject(fade);
    fade->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(label(*dialog, "CurFadeLabel"), wxS("4s"));
}

// Separates the two inputs behind the stored interval: the box decides whether autosave is on, and
// the field's text counts only while the box is ticked.
TEST_F(SettingsDialog, AutosaveBoxAndFieldDecideTheStoredInterval)
{
    struct Case
    {
        const char* what;
        std::int32_t before;
        bool ticked;
        // Null leaves the field as the dialog filled it, whereas an empty string clears it.
        const char* text;
        std::int32_t after;
        bool enabled;
    };
    // Starting from 0, ticking alone stores the proposed 5. Starting from 10, clearing the box
    // stores 0 although the field was not touched, and an empty field also stores 0 while the box
    // stays ticked and the field enabled.
    const Case cases[] = {
        {"ticking takes the proposal", 0, true, nullptr, 5, true},
        {"clearing the box switches autosave off", 10, false, nullptr, 0, false},
        {"an empty field stores 0", 10, true, "", 0, true},
        {"a typed interval", 10, true, "25", 25, true},
    };
    for (const Case& c : cases) {
        store({15, 1, false, c.before, true});
        auto* dialog = make();
        // Begins as the opposite of the expected value, so steps that never ran cannot pass.
        bool enabled = !c.enabled;
        std::vector<bool> labelsEnabled;
        CModalRun run(
            [&](wxDialog& shown) {
                tick(shown, "AutoSafeCheckbox", c.ticked);
                if (c.text)
                    control<wxTextCtrl>(shown, "AutosaveMinutesEdit")->ChangeValue(wxString::FromUTF8(c.text));
                shown.UpdateWindowUI(wxUPDATE_UI_RECURSE);
                enabled = control<wxTextCtrl>(shown, "AutosaveMinutesEdit")->IsEnabled();
                // The two texts around the field go by these names in the layout and have to be
                // enabled and greyed together with it.
                for (const char* name : {"m_staticText831", "m_staticText130"})
                    labelsEnabled.push_back(control<wxWindow>(shown, name)->IsEnabled());
            },
            "OkButton");
        EXPECT_TRUE(dialog->run()) << c.what;
        EXPECT_EQ(enabled, c.enabled) << c.what;
        EXPECT_EQ(labelsEnabled, std::vector<bool>(2, c.enabled)) << c.what;
        EXPECT_EQ(med::getMovieEditorApp()->getAutosaveInterval(), c.after) << c.what;
    }
}

// Questions the field's validator directly instead of typing, so the result does not depend on
// keyboard focus.
TEST_F(SettingsDialog, TheMinutesFieldTakesDigitsOnly)
{
    store({15, 1, false, 5, true});
    auto* dialog = make();
    const wxTextValidator* validator = nullptr;
    CModalRun run(
        [&](wxDialog& shown) {
            validator =
                dynamic_cast<const wxTextValidator*>(control<wxTextCtrl>(shown, "AutosaveMinutesEdit")->GetValidator());
            // Inside the lambda this leaves only the lambda, and the dialog is still closed by the
            // button afterwards.
            ASSERT_NE(validator, nullptr);
            EXPECT_TRUE(validator->HasFlag(wxFILTER_INCLUDE_CHAR_LIST));
            // IsValid returns an error text, so an empty string means the input is accepted.
            // Signs, decimal points, spaces and letters must all give a text.
            EXPECT_TRUE(validator->IsValid(wxS("0123456789")).empty());
            for (const char* bad : {"1a", "-5", "2.5", " 3"})
                EXPECT_FALSE(validator->IsValid(wxString::FromUTF8(bad)).empty()) << bad;
        },
        "AbortButton");
    EXPECT_FALSE(dialog->run());
}

// Runs the dialog once with the hardware box changed and once with it left as stored; the safe
// zone box is ticked in both runs to show that the other values are saved either way.
TEST_F(SettingsDialog, AChangedHardwareBoxShowsTheRestartMessageOnceAfterTheOtherValues)
{
    for (const bool change : {true, false}) {
        store({15, 1, false, 5, true});
        auto* dialog = make();
        Stored atMessage{};
        CModalRun run(
            [&](wxDialog& shown) {
                // The stored flag is true, so !change gives false, a real change, in the first run
                // and true, no change, in the second.
                tick(shown, "HardwareSupportCheckBox", !change);
                tick(shown, "SafeZoneCheckBox", true);
            },
            "OkButton");
        // Takes the snapshot at the moment the message appears, which is the only way to see which
        // values were stored before it and which after.
        run.onMessage = [&] { atMessage = stored(); };
        EXPECT_TRUE(dialog->run());
        EXPECT_EQ(stored(), (Stored{15, 1, true, 5, !change}));
        if (!change) {
            EXPECT_TRUE(run.messages.empty());
            continue;
        }
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_EQ(run.messages[0],
                  wxS("In order to apply the graphics hardware settings, you have to restart the programm."));
        EXPECT_EQ(run.captions[0], wxS("Information"));
        EXPECT_EQ(atMessage, (Stored{15, 1, true, 5, true})) << "the others stored, the hardware flag not yet";
    }
}

// Moves controls for all five settings away from the stored values, so any single one written in
// spite of Abort would show in the comparison. The changed hardware box must not bring up the
// restart message either.
TEST_F(SettingsDialog, AbortChangesNothing)
{
    const Stored before{12, 3, false, 7, true};
    store(before);
    auto* dialog = make();
    CModalRun run(
        [&](wxDialog& shown) {
            control<wxSlider>(shown, "DurationSlider")->SetValue(20);
            control<wxSlider>(shown, "FadeSlider")->SetValue(8);
            tick(shown, "SafeZoneCheckBox", true);
            // With OK this would store an interval of 0 in place of 7.
            tick(shown, "AutoSafeCheckbox", false);
            tick(shown, "HardwareSupportCheckBox", false);
        },
        "AbortButton");
    EXPECT_FALSE(dialog->run());
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(run.messages.empty());
}

// Compares a dialog without channels with one that has them, then checks that OK passes each box's
// state to the library.
TEST_F(SettingsDialog, ConfigurableNewsChannelsGetABoxEachAndOkEnablesThemByTheirBoxes)
{
    // Without channels: no line and no section.
    med::CSettingsDialog* plain = make();
    // Counts are taken from the plain dialog, so the checks below hold however many rows the
    // layout itself has.
    const std::size_t plainItems = plain->GetSizer()->GetItemCount();
    // Looks at direct children only, so a line nested in a panel is not counted.
    const auto lines = [](wxWindow& dialog) {
        int count = 0;
        for (wxWindow* child : dialog.GetChildren())
            count += wxDynamicCast(child, wxStaticLine) != nullptr;
        return count;
    };
    EXPECT_TRUE(plain->getChannelBoxes().empty());
    const int plainLines = lines(*plain);

    // The locked channel is enabled but not configurable, so it must get neither a box nor a call.
    // The other two start in opposite states.
    g_channels = {
        {u"news", u"Product news", u"What is new in the program.", true, true},
        {u"locked", u"Locked channel", u"Never shown.", true, false},
        {u"tips", u"Tips and tricks", u"A tip now and then.", false, true},
    };
    const peru::P<zvk_manager2::CZvkInetManager> manager = peru::adoptPtr(new zvk_manager2::CZvkInetManager(
        0, peru::String("Test"), peru::String("0666"), peru::String("1.0"), peru::String(""), peru::String("Software"),
        peru::String("en-us"), peru::String("/nowhere"), false, channelLibrary()));
    // Has to be set before make(), because the constructor asks the manager for its channels.
    med::getMovieEditorApp()->setService(med::AppService::inetManager, manager);

    auto* dialog = make();
    wxSizer* top = dialog->GetSizer();
    // The two extra items are a line and the section, placed before the buttons: with n items in
    // the plain dialog, the line is at n - 1, the section at n and the buttons at n + 1.
    ASSERT_EQ(top->GetItemCount(), plainItems + 2);
    EXPECT_EQ(lines(*dialog), plainLines + 1);
    EXPECT_NE(wxDynamicCast(top->GetItem(plainItems - 1)->GetWindow(), wxStaticLine), nullptr);
    wxWindow* section = top->GetItem(plainItems)->GetWindow();
    ASSERT_NE(section, nullptr);
    // The buttons stay last.
    EXPECT_TRUE(top->GetItem(plainItems + 1)->GetSizer() != nullptr);

    const auto& boxes = dialog->getChannelBoxes();
    // The boxes are keyed by channel id, so the texts a user sees play no part in finding them.
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_TRUE(boxes.count(wxS("news")) && boxes.count(wxS("tips")));
    EXPECT_EQ(boxes.at(wxS("news"))->GetLabel(), wxS("Product news"));
    EXPECT_TRUE(boxes.at(wxS("news"))->GetValue());
    EXPECT_EQ(boxes.at(wxS("tips"))->GetLabel(), wxS("Tips and tricks"));
    EXPECT_FALSE(boxes.at(wxS("tips"))->GetValue());
    // In index order beneath the caption.
    std::vector<wxString> texts;
    // A plain text item is the caption; any other window is a channel row, joined here as
    // "label|hint". The lookup starts at the row because each row uses the same control names, and
    // a search from the dialog would find the first row's controls again.
    for (wxSizerItem* item : section->GetSizer()->GetChildren())
        if (auto* text = wxDynamicCast(item->GetWindow(), wxStaticText))
            texts.push_back(text->GetLabel());
        else if (wxWindow* line = item->GetWindow())
            texts.push_back(XRCCTRL(*line, "CheckBox", wxCheckBox)->GetLabel() + wxS("|") +
                            XRCCTRL(*line, "HintLabel", wxStaticText)->GetLabel());
    EXPECT_EQ(texts,
              (std::vector<wxString>{wxS("Service Channel Settings"), wxS("Product news|What is new in the program."),
                                     wxS("Tips and tricks|A tip now and then.")}));

    // Turns both boxes to the opposite of their starting state, so the logged calls must come from
    // the boxes and not from the channels' old values.
    CModalRun run(
        [&](wxDialog&) {
            boxes.at(wxS("news"))->SetValue(false);
            boxes.at(wxS("tips"))->SetValue(true);
        },
        "OkButton");
    EXPECT_TRUE(dialog->run());
    // Exactly one call per box, and none for the locked channel.
    EXPECT_EQ(g_enableCalls, (std::vector<std::pair<std::u16string, bool>>{{u"news", false}, {u"tips", true}}));
}

} // namespace
