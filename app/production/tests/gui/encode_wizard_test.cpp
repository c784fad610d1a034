// The production wizard's pages over small profile sets: the format list and its preselection, the profile start of
// a single format, the quality page's sizes and gauge, the target name, the TV standard of the user's country, the
// radio groups, a scripted run read back through the getters, and the named controls of every layout.
#include "app/production/encode_wizard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "framework/core/locale/country_calling_code.h"
#include "graphics/document/animation/animation.h"
#include "graphics/editor/display_widgets.h"
#include "tests/support/dialog_step.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"
#include "tests/support/x_keyboard.h"

namespace {

using EncodeWizardType = med::CEncodeWizard;

// One WMV format: its id, and its profiles as (id, extension, 16:9 width). Formats of another type are never listed.
const char* const kWizardProfileTemplate = R"(
  <profile type="normal" textid="%ID%" text="%ID% text" extension="wmv" icon="">
    <description textid="" text="%ID% description"/>
    <video type="vc1">
      <aspect type="16:9"><quality width="%W%" height="%H%" quality="1.0"/></aspect>
      <framerates><framerate num="25" den="1"/></framerates>
    </video>
    <audio type=""><quality samplerate="44100" channel="2" bitrate="128" quality="1.0"/></audio>
  </profile>)";

// Searches from the start after each replacement until the key is gone, so a key that occurs
// several times, as %ID% does in the profile template, is filled in everywhere. The value must not
// contain the key, or the loop would never end.
std::string wizardReplace(std::string text, const std::string& key, const std::string& value)
{
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
    return text;
}

// Builds one format element with a profile for each (id, width) pair. The height is derived in
// whole numbers from 16:9: 640 gives 360, 1280 gives 720, and 854 gives 480, since 7686 / 16 is
// cut from 480.375.
std::string wizardFormat(const std::string& type, const std::string& id,
                         std::vector<std::pair<std::string, int>> profiles)
{
    std::string text = "<format type=\"" + type + "\" subtype=\"fileexport\" textid=\"" + id + "\" text=\"" + id +
                       " name\" icon=\"\" toprighticon=\"\">\n<param name=\"maxbpp\" value=\"0.30\"/>"
                       "<param name=\"minbpp\" value=\"0.04\"/><param name=\"minbppcalculation\" value=\"0.08\"/>"
                       "<param name=\"overheadperframe\" value=\"0.0002\"/>\n<description textid=\"\" text=\"" +
                       id + " description\"/>";
    for (const auto& [profile, width] : profiles)
        text += wizardReplace(
            wizardReplace(wizardReplace(kWizardProfileTemplate, "%ID%", profile), "%W%", std::to_string(width)), "%H%",
            std::to_string(width * 9 / 16));
    return text + "</format>\n";
}

// Makes the wizard independent of a real project: the target name and the page texts come from
// fixed values, which the tests can then compare against.
class CTestEncodeWizard : public EncodeWizardType
{
public:
    using EncodeWizardType::CEncodeWizard;

protected:
    wxString getDefaultFileName() override
    {
        // The extension follows the profile selected at the time of the call, so "p.three" gives
        // "/videos/My slideshow.wmv". With no profile selected, the name ends in the bare dot.
        const auto profile = getSelectedProfile();
        return wxS("/videos/My slideshow.") + wxString::FromUTF8(profile ? profile->getExtension().c_str() : "");
    }
    std::map<wxString, wxString> getPageTexts() override
    {
        return {{wxS("targetformat"), wxS("Target format")}, {wxS("filesize"), wxS("Filesize")}};
    }
};

class CWizardTestGauge : public graphics::components::CQualityControlGauge
{
public:
    using CQualityControlGauge::CQualityControlGauge;
    // Paints into a device context of the caller's choice, so a test can read the result from a
    // bitmap without the gauge being drawn on the screen.
    void Render(wxDC& dc) { PaintTo(dc); }
};

// Runs the steps once the wizard is modal; the steps end it.
class CWizardModalSteps : public wxModalDialogHook
{
public:
    // Registers itself for as long as it lives, so it must be created before the wizard is run and
    // stay in scope until run() returns. The steps may therefore capture the test's local
    // variables by reference.
    explicit CWizardModalSteps(std::function<void(EncodeWizardType&)> steps) : m_steps(std::move(steps)) { Register(); }
    ~CWizardModalSteps() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        // Other dialogs that open meanwhile pass through the hook without running the steps.
        if (auto* wizard = dynamic_cast<EncodeWizardType*>(dialog))
            m_steps(*wizard);
        // wxID_NONE lets the dialog go on into its modal loop; another value would become its
        // result without the dialog being shown. That loop starts after Enter returns, so a step
        // that closes the wizard has to queue its click.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(EncodeWizardType&)> m_steps;
};

// Handles the click before returning, so the caller can look at the new page on the next line. Use
// it for steps within the wizard, not for a click that ends the dialog from inside the modal hook.
void wizardClick(wxWindow* window)
{
    wxCommandEvent event(wxEVT_BUTTON, window->GetId());
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
}

// Leaves the click for the event loop to handle later, which is what Cancel or the last Next needs
// when pressed before the modal loop runs. QueueEvent takes ownership of the event, hence the
// allocation on the heap and no delete.
void wizardQueueClick(wxWindow* window)
{
    auto* event = new wxCommandEvent(wxEVT_BUTTON, window->GetId());
    event->SetEventObject(window);
    window->GetEventHandler()->QueueEvent(event);
}

// As a click on the radio: it turns on and tells its panel.
void wizardChoose(EncodeWizardType::CProfileFormatSelectionPanelBase* panel)
{
    wxRadioButton* radio = panel->getRadio();
    // SetValue changes the radio without sending an event, so the panel hears of the choice
    // through the event built below.
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->ProcessWindowEvent(event);
    testsupport::flushEvents();
}

// Shares one program folder and one loaded skin among the tests, while make() gives each test its
// own profile set and wizard. The wizard has no parent window, so the fixture is what destroys it.
class EncodeWizard : public testing::Test
{
protected:
    // Runs once before the first test of the suite. The resource handlers and the skin's layouts
    // need to be in place before make() builds pages from them.
    static void SetUpTestSuite()
    {
        s_program = testsupport::formProgramFolderWithBuiltSkin();
        ASSERT_FALSE(s_program.empty());
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }
    void TearDown() override
    {
        // A test that failed before make(), or that destroyed its wizard and reset the pointer,
        // arrives here with null.
        if (wizard)
            wizard->Destroy();
        // Destroy() on a top-level window puts off the deletion, so the events are flushed to let
        // it happen before the next test builds its wizard.
        testsupport::flushEvents();
        // Takes back the source that the country test installs, so that its locale does not carry
        // over into later tests.
        zvk_lang::setLocaleNamesSource(nullptr);
    }

    // Writes the profile set, loads it, and builds the wizard.
    void make(const std::string& formats, const wxString& lastFormat, int mode = 0, double duration = 60.0)
    {
        {
            // The inner block closes the stream, and so writes the file out in full, before
            // loadEncodingProfiles() below reads the profile set.
            std::ofstream file((s_program + wxS("/profile/mediaformats.xml")).utf8_string());
            file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mediaformats>\n" << formats << "</mediaformats>\n";
        }
        auto& app = med::getMovieEditorApp();
        // The profile sets are 16:9 only, whatever project aspect an earlier test left.
        app->setAspectRatio(1);
        app->loadEncodingProfiles();
        // The remembered format and profile are application state that outlives a test. Both are
        // set before the pages are built, because the preselection depends on them; the empty
        // profile keeps an earlier test's choice from showing up here.
        app->setLastSelectedFormat(lastFormat);
        app->setLastSelectedProfile(wxString());
        wizard = new CTestEncodeWizard(nullptr, duration, mode);
        wizard->buildPages();
    }
    // The AVI format sits in second place on purpose: it gets no panel, so panel 1 is "f.two" and
    // panel 2 is "f.three". "f.three" has a single profile, which lets a test pass its profile
    // page without choosing.
    std::string threeFormats() const
    {
        return wizardFormat("wmv", "f.one", {{"p.one.a", 640}, {"p.one.b", 1280}}) +
               wizardFormat("avi", "f.avi", {{"p.avi", 640}}) +
               wizardFormat("wmv", "f.two", {{"p.two.a", 854}, {"p.two.b", 1920}}) +
               wizardFormat("wmv", "f.three", {{"p.three", 640}});
    }
    // Gives the state of the format panels in list order, so one comparison shows both that the
    // right one is on and that the others are off.
    std::vector<bool> radios() const
    {
        std::vector<bool> out;
        for (auto* panel : wizard->getFormatPanels())
            out.push_back(panel->isSelected());
        return out;
    }
    // Looks through all descendants of the wizard, so it also finds controls on pages that are not
    // being shown. An unknown name gives null.
    wxWindow* find(const char* name) const { return wizard->FindWindow(XRCID(name)); }

    static inline wxString s_program;
    CTestEncodeWizard* wizard = nullptr;
};

TEST_F(EncodeWizard, FormatListPreselectsTheLastFormatOrTheFirstWithoutProfile)
{
    // With "f.two" remembered, its first profile is preselected because no profile is remembered.
    // "f.gone" is not in the set and the empty name matches nothing, so both fall back to the
    // first format and leave the profile open.
    struct Case
    {
        const char* last;
        std::vector<bool> selected;
        const char* format;
        const char* profile; // null: none preselected
    };
    const Case cases[] = {
        {"f.two", {false, true, false}, "f.two", "p.two.a"},
        {"f.gone", {true, false, false}, "f.one", nullptr},
        {"", {true, false, false}, "f.one", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        // Clears up between cases as between tests. The pointer is null at this point, in the
        // first round from its initialiser and later from the end of the loop body, so nothing is
        // destroyed twice.
        TearDown();
        make(threeFormats(), wxString::FromUTF8(c.last));
        ASSERT_EQ(wizard->getFormatPanels().size(), 3u) << "only the WMV formats are listed";
        EXPECT_EQ(radios(), c.selected);
        ASSERT_TRUE(wizard->getSelectedFormat());
        EXPECT_EQ(wizard->getSelectedFormat()->getTextId(), c.format);
        if (c.profile) {
            ASSERT_TRUE(wizard->getSelectedProfile());
            EXPECT_EQ(wizard->getSelectedProfile()->getTextId(), c.profile);
        } else {
            EXPECT_FALSE(wizard->getSelectedProfile());
        }
        // The page after the format list depends on the selected format, since each format has its
        // own profile page. In mode 0 the quality page leads straight to the target name, with no
        // burner, TV standard or disc title page between them.
        EXPECT_EQ(wizard->getFirstPage()->GetNext(), wizard->getProfilePage(wizard->getSelectedFormat().get()));
        EXPECT_EQ(wizard->getQualityPage()->GetNext(), wizard->getFilenamePage());
        EXPECT_EQ(wizard->getFilenamePage()->GetPrev(), wizard->getQualityPage());
        EXPECT_FALSE(find("UploadSpeedPanel")->IsShown());
        EXPECT_FALSE(find("UploadToServicePanel")->IsShown());
        wizard->Destroy();
        // Without the reset, the TearDown() of the next round or of the fixture would call
        // Destroy() on the same wizard again.
        wizard = nullptr;
    }
}

TEST_F(EncodeWizard, ChoosingAPanelClearsTheOthersAndLeadsToItsProfilePage)
{
    make(threeFormats(), wxS("f.one"));
    const auto& panels = wizard->getFormatPanels();
    // Panel 1 is "f.two", as the AVI format has no panel. Choosing it has to move the selection,
    // the preselected profile and the next page together.
    wizardChoose(panels[1]);
    EXPECT_EQ(radios(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(wizard->getSelectedFormat()->getTextId(), "f.two");
    EXPECT_EQ(wizard->getSelectedProfile()->getTextId(), "p.two.a");
    EXPECT_EQ(wizard->getFirstPage()->GetNext(), wizard->getProfilePage(wizard->getSelectedFormat().get()));

    // The profiles of a format behave alike.
    const auto& profiles = wizard->getProfilePanels(wizard->getSelectedFormat().get());
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_TRUE(profiles[0]->isSelected()) << "without a remembered profile the first is chosen";
    wizardChoose(profiles[1]);
    EXPECT_FALSE(profiles[0]->isSelected());
    EXPECT_TRUE(profiles[1]->isSelected());
    EXPECT_EQ(wizard->getSelectedProfile()->getTextId(), "p.two.b");
}

TEST_F(EncodeWizard, SingleFormatStartsOnItsProfilePageWithoutBack)
{
    make(wizardFormat("wmv", "f.only", {{"p.only", 640}}), wxString());
    // Both starting values are ones the checks at the end reject, so the test fails if the steps
    // never run.
    wxWizardPage* shown = nullptr;
    bool backEnabled = true;
    CWizardModalSteps steps([&](EncodeWizardType& w) {
        shown = w.GetCurrentPage();
        // Back counts as available when it is both shown and enabled, so the wizard may either
        // hide or disable it.
        backEnabled = w.getBackButton()->IsEnabled() && w.getBackButton()->IsShown();
        // Queued because the modal loop has not started yet; the loop then handles the Cancel, and
        // run() returns false.
        wizardQueueClick(w.getCancelButton());
    });
    EXPECT_FALSE(wizard->run());
    EXPECT_EQ(shown, wizard->getProfilePage(wizard->getSelectedFormat().get()));
    EXPECT_FALSE(backEnabled);
}

TEST_F(EncodeWizard, QualitySliderGivesTheSizeAndTheGauge)
{
    make(threeFormats(), wxS("f.two"), 0, 120.0);
    auto* slider = wxDynamicCast(find("QualitySlider"), wxSlider);
    auto* gauge = static_cast<CWizardTestGauge*>(find("QualityPanel")->GetChildren().front());
    // Works out the expected limits from the selected profile and the same 120 seconds that were
    // given to make(), so the test needs no fixed sizes.
    const auto calculator = [&] {
        const auto profile = wizard->getSelectedProfile();
        return med::CBitrateCalculator::create(profile->getVideo(0)->getAspect16To9(), profile->getAudio(0), 120.0, 1,
                                               25);
    }();
    const double minSize = calculator->minSize(), maxSize = calculator->maxSize();
    // With equal limits, each slider position would give the same size and the checks below would
    // show nothing.
    ASSERT_GT(maxSize, minSize);
    // The gauge is 100 wide, so its filled width is its value; the fill leaves a pixel at each end.
    const auto gaugeValue = [&] {
        gauge->SetSize(100, 20);
        wxBitmap bitmap(100, 20, 24);
        {
            // The inner block ends the device context and so releases the bitmap before it is
            // converted to an image.
            wxMemoryDC dc(bitmap);
            gauge->Render(dc);
        }
        const wxImage image = bitmap.ConvertToImage();
        const wxColour background = gauge->GetParent()->GetBackgroundColour();
        int filled = 0;
        for (int x = 1; x < 99; ++x)
            filled += wxColour(image.GetRed(x, 15), image.GetGreen(x, 15), image.GetBlue(x, 15)) != background;
        return filled > 0 ? filled + 2 : 0;
    };
    struct Case
    {
        int slider;
        int gauge;
    };
    // The gauge follows the cube root of the slider's share: at 50 the root of 0.5 is about 0.794,
    // which gives 79 after the cut. The ends stay at 0 and 100.
    const int half = static_cast<int>(100 * std::cbrt(0.5));
    for (const Case& c : {Case{0, 0}, Case{50, half}, Case{100, 100}}) {
        SCOPED_TRACE(c.slider);
        // SetValue moves the slider silently; the scroll event that follows is what makes the
        // wizard work out the size, the gauge and the times again.
        slider->SetValue(c.slider);
        wxScrollEvent scroll(wxEVT_SCROLL_CHANGED, slider->GetId(), c.slider);
        scroll.SetEventObject(slider);
        slider->ProcessWindowEvent(scroll);
        // Unlike the gauge, the size is linear between the limits, so the middle of the slider is
        // the mean of the smallest and the largest size.
        const double size = minSize + (maxSize - minSize) * c.slider / 100.0;
        EXPECT_EQ(wxDynamicCast(find("SizeLabel"), wxStaticText)->GetLabel(),
                  wxString::Format(wxS("Resulting filesize: %2.2f mb"), size));
        EXPECT_EQ(wizard->getEstimatedSize(), static_cast<std::int64_t>(size * 1024 * 1024));
        EXPECT_EQ(gaugeValue(), c.gauge);
        // The size in megabytes times 1024 gives kilobytes, and dividing by 16 gives the seconds
        // at 16 kilobytes per second: 1 mb takes 64 seconds.
        EXPECT_EQ(wxDynamicCast(find("SpeedLabel2"), wxStaticText)->GetLabel(),
                  EncodeWizardType::estimatedTimeText(size * 1024 / 16));
    }
}

TEST_F(EncodeWizard, UploadTimeTexts)
{
    // The last two cases pin the edge: 119.4 still reads as one minute, while 119.5, which rounds
    // to 120, already gives the text that 150 gives.
    const std::pair<double, const char*> cases[] = {{150, "~ 3 minutes"},
                                                    {29, "Less than a minute"},
                                                    {90, "One minute"},
                                                    {119.4, "One minute"},
                                                    {119.5, "~ 3 minutes"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(EncodeWizardType::estimatedTimeText(seconds), wxString(text)) << seconds;
}

TEST_F(EncodeWizard, TargetNameGetsTheProfileExtension)
{
    make(threeFormats(), wxS("f.one"));
    auto* edit = wxDynamicCast(find("FileEdit"), wxTextCtrl);
    // The extension is compared with regard to case and added rather than exchanged: ".wmv" stays
    // as typed, but ".WMV" and ".avi" are kept as part of the name and get ".wmv" after them.
    const std::pair<const char*, const char*> cases[] = {
        {"/videos/clip", "/videos/clip.wmv"},
        {"/videos/clip.WMV", "/videos/clip.WMV.wmv"},
        {"/videos/clip.wmv", "/videos/clip.wmv"},
        {"/videos/movie.avi", "/videos/movie.avi.wmv"},
    };
    for (const auto& [typed, produced] : cases) {
        edit->SetValue(typed);
        EXPECT_EQ(wizard->getTargetFileName(), wxString(produced)) << typed;
    }
}

// The locale source is handed over as a plain function, which cannot capture anything, so the test
// passes it the current locale through this variable.
zvk_lang::CLocaleNames g_wizardLocale;
zvk_lang::CLocaleNames wizardLocale()
{
    return g_wizardLocale;
}

TEST_F(EncodeWizard, DefaultStandardFollowsTheCountry)
{
    make(threeFormats(), wxS("f.one"));
    zvk_lang::setLocaleNamesSource(&wizardLocale);
    auto* box = wxDynamicCast(find("DefaultCheckBox"), wxCheckBox);
    auto* pal = wxDynamicCast(find("PalRadio"), wxRadioButton);
    auto* ntsc = wxDynamicCast(find("NtscRadio"), wxRadioButton);
    // Territories of the codes 49, 1 and 886.
    const std::pair<const char*, bool> cases[] = {
        {"de_DE.UTF-8", true}, {"en_US.UTF-8", false}, {"zh_TW.UTF-8", false}, {"de_AT.UTF-8", true}};
    for (const auto& [locale, isPal] : cases) {
        SCOPED_TRACE(locale);
        g_wizardLocale = {"", locale};
        // Ticking the box by SetValue sends no event. The event below makes the wizard look up the
        // country again, so each round sees the locale set just before it.
        box->SetValue(true);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(1);
        box->ProcessWindowEvent(event);
        // Both radios are checked besides the getter, so a state with both on or both off would
        // not pass.
        EXPECT_EQ(pal->GetValue(), isPal);
        EXPECT_EQ(ntsc->GetValue(), !isPal);
        EXPECT_EQ(wizard->isPalChosen(), isPal);
    }
}

TEST_F(EncodeWizard, ScriptedRunIsReadBackThroughTheGetters)
{
    make(threeFormats(), wxS("f.one"), 0, 90.0);
    // Set after make() has built the pages, so the 30 seen at the start shows that the position is
    // taken up when the wizard runs and not while it is built.
    med::getMovieEditorApp()->setLastQualitySliderPosition(30);
    std::vector<wxString> pages;
    int sliderAtStart = -1;
    // Walks through all four pages inside the hook. The page name is noted after each Next, which
    // works because wizardClick() has changed the page by the time it returns.
    CWizardModalSteps steps([&](EncodeWizardType& w) {
        const auto page = [&] { return dynamic_cast<med::CXrcHelpWizardPage*>(w.GetCurrentPage())->getPanelName(); };
        pages.push_back(page());
        sliderAtStart = wxDynamicCast(w.FindWindow(XRCID("QualitySlider")), wxSlider)->GetValue();
        // Panel 2 is "f.three", whose single profile is chosen along with it, so the profile page
        // can be left with Next at once.
        wizardChoose(w.getFormatPanels()[2]);
        wizardClick(w.getNextButton());
        pages.push_back(page());
        wizardClick(w.getNextButton());
        pages.push_back(page());
        auto* slider = wxDynamicCast(w.FindWindow(XRCID("QualitySlider")), wxSlider);
        slider->SetValue(100);
        // The end of a drag is used here, where the slider test sends a changed position; the
        // wizard has to take up the value from either.
        wxScrollEvent scroll(wxEVT_SCROLL_THUMBRELEASE, slider->GetId(), 100);
        scroll.SetEventObject(slider);
        slider->ProcessWindowEvent(scroll);
        wizardClick(w.getNextButton());
        pages.push_back(page());
        auto* edit = wxDynamicCast(w.FindWindow(XRCID("FileEdit")), wxTextCtrl);
        EXPECT_EQ(edit->GetValue(), wxS("/videos/My slideshow.wmv")) << "the default target";
        // A folder that exists, so leaving the page asks nothing.
        edit->SetValue(s_program + wxS("/holiday"));
        wxDynamicCast(w.FindWindow(XRCID("ServiceTitleEdit")), wxTextCtrl)->SetValue(wxS("Holiday"));
        // Next on the last page finishes the wizard, so it has to wait in the queue until the
        // modal loop can end the dialog with success.
        wizardQueueClick(w.getNextButton());
    });
    ASSERT_TRUE(wizard->run());
    EXPECT_EQ(sliderAtStart, 30);
    EXPECT_EQ(pages,
              (std::vector<wxString>{wxS("med.EncodeWizard.SelectFormat"), wxS("med.EncodeWizard.SelectProfile"),
                                     wxS("med.EncodeWizard.SelectQuality"), wxS("med.EncodeWizard.SelectFilename")}));
    EXPECT_EQ(wizard->getSelectedFormat()->getTextId(), "f.three");
    EXPECT_EQ(wizard->getSelectedProfile()->getTextId(), "p.three");
    // Slider position 100 is read back as quality 1.0.
    EXPECT_DOUBLE_EQ(wizard->getQuality(), 1.0);
    EXPECT_GT(wizard->getEstimatedSize(), 0);
    EXPECT_TRUE(wizard->getBitrateResult());
    EXPECT_EQ(wizard->getTargetFileName(), s_program + wxS("/holiday.wmv"));
    EXPECT_EQ(wizard->getServiceTitle(), wxS("Holiday"));
    EXPECT_FALSE(wizard->isUploadChosen());
    EXPECT_FALSE(wizard->isDvdChosen());
    EXPECT_FALSE(wizard->isBlurayChosen());
    EXPECT_FALSE(wizard->isBlurayFlagChosen());
    // No burner page was part of this run, so there is no speed to report and the getter gives -1.
    EXPECT_EQ(wizard->getSpeed(), -1.0);
    // The run also stores the new position in the application, replacing the 30 set at the start,
    // so the next wizard can begin there.
    EXPECT_EQ(med::getMovieEditorApp()->getLastQualitySliderPosition(), 100);
}

TEST_F(EncodeWizard, ClickOnAPanelTextChoosesIt)
{
    make(threeFormats(), wxS("f.one"));
    auto* panel = wizard->getFormatPanels()[2];
    wxWindow* text = nullptr;
    // The text panel is found by its type among the panel's children, and the press is sent to it
    // directly, without going through the radio.
    for (wxWindow* child : panel->GetChildren())
        if (dynamic_cast<EncodeWizardType::CProfileFormatSelectionTextPanel*>(child))
            text = child;
    ASSERT_NE(text, nullptr);
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(text);
    text->ProcessWindowEvent(press);
    testsupport::flushEvents();
    EXPECT_EQ(radios(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(wizard->getSelectedFormat()->getTextId(), "f.three");
}

// A click on a choice's description, on the screen, chooses it as a click on its radio does: the radio turns on and
// takes the keyboard, the other choices clear, and a Next clicked right after it, before the program had a moment of
// its own, leads on with that choice.
TEST_F(EncodeWizard, AClickOnAChoicesDescriptionChoosesItBeforeTheNextClick)
{
    // A single format makes the wizard start on its profile page, so the three choices are on the
    // screen as soon as it runs.
    make(wizardFormat("wmv", "f.only", {{"p.small", 640}, {"p.middle", 1280}, {"p.large", 1920}}), wxS("f.only"));
    const auto& panels = wizard->getProfilePanels(wizard->getSelectedFormat().get());
    ASSERT_EQ(panels.size(), 3u);
    ASSERT_TRUE(panels[0]->isSelected());
    const auto descriptionOf = [](EncodeWizardType::CProfileFormatSelectionPanel* panel) {
        for (wxWindow* child : panel->GetChildren())
            if (dynamic_cast<EncodeWizardType::CProfileFormatSelectionTextPanel*>(child)) {
                // The description is the lower of the two lines.
                const wxRect text = child->GetScreenRect();
                // Measured from the bottom edge so that the point falls on the lower line, a
                // little in from the left. These are screen coordinates, as the click on the
                // display needs them.
                return wxPoint(text.x + 12, text.GetBottom() - 8);
            }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and an origin point returned.
        ADD_FAILURE() << "no text beside the radio";
        return wxPoint();
    };
    const auto selected = [&] {
        std::vector<bool> out;
        for (auto* panel : panels)
            out.push_back(panel->isSelected());
        return out;
    };
    wxWindow* focusAfterClick = nullptr;
    std::vector<bool> selectedAfterClick;
    // The two starting values differ, so the comparison at the end fails if the steps stop before
    // reading the sizes.
    std::int64_t sizeAtNext = -1, sizeOfChoice = -2;
    testsupport::DialogStep user([&](wxDialog&) {
        // The clicks go to positions on the screen, so the wizard has to be in its final place and
        // hold the keyboard before any position is read.
        ASSERT_TRUE(testsupport::settledOnScreen(*wizard));
        ASSERT_TRUE(testsupport::keyboardTo(*wizard));
        // A connection of its own sends the clicks through the display server, so they reach the
        // wizard as real input and not as events made inside the program.
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        const wxPoint middle = descriptionOf(panels[1]);
        testsupport::clickOnDisplay(display, middle.x, middle.y);
        // Waits until the click has been handled; the focus and the selection read below would
        // otherwise be those from before it.
        testsupport::yieldAndPumpUntil([&] { return panels[1]->isSelected() && !panels[0]->isSelected(); });
        focusAfterClick = wxWindow::FindFocus();
        selectedAfterClick = selected();

        // A quick user: the description and Next at once.
        const wxPoint large = descriptionOf(panels[2]);
        const wxRect next = wizard->getNextButton()->GetScreenRect();
        // No events are handled between these two clicks, so the Next is already on its way when
        // the program gets to the first one. The choice must be complete by the time that Next is
        // handled.
        testsupport::clickOnDisplay(display, large.x, large.y);
        testsupport::clickOnDisplay(display, next.x + next.width / 2, next.y + next.height / 2);
        XCloseDisplay(display);
        // Noted before events are handled again, while the profile page is still the current one;
        // the wait below ends when the page differs from it.
        wxWizardPage* profilePage = wizard->GetCurrentPage();
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return wizard->GetCurrentPage() != profilePage; }));
        // Read before the flush, so that a size still belonging to the earlier choice would be
        // caught and not be corrected by work done later.
        sizeAtNext = wizard->getEstimatedSize();
        testsupport::flushEvents();
        // Back and Next again show the size of what is chosen by then.
        wizardClick(wizard->getBackButton());
        wizardClick(wizard->getNextButton());
        sizeOfChoice = wizard->getEstimatedSize();
        // The steps can end the dialog directly here, because they have been handling events
        // within its running modal loop. The cancel result makes run() return false.
        wizard->EndModal(wxID_CANCEL);
    });
    EXPECT_FALSE(wizard->run());
    EXPECT_EQ(user.shown, 1);
    EXPECT_EQ(selectedAfterClick, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(focusAfterClick, panels[1]->getRadio()) << "the chosen radio takes the keyboard, as when it is clicked";
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, true}));
    ASSERT_TRUE(wizard->getSelectedProfile());
    EXPECT_EQ(wizard->getSelectedProfile()->getTextId(), "p.large");
    EXPECT_EQ(sizeAtNext, sizeOfChoice) << "the page after the click shows the size of the choice clicked";
}

TEST_F(EncodeWizard, SkinHasTheBurnerAnimations)
{
    // More than one frame is required, since a single frame would load without error but show no
    // movement.
    for (const char* name : {"insert_disc.anm", "burndone.anm", "burnfailed.anm"}) {
        const auto animation = med::getSkinManager()->getAnimation(wxString::FromUTF8(name), 100);
        ASSERT_TRUE(animation) << name;
        EXPECT_GT(animation->GetFrameCount(), 1) << name;
    }
}

// Stands outside the fixture and needs no wizard or profile set, so it loads the handlers and the
// layouts for itself.
TEST(EncodeLayouts, EveryObjectHasItsNamedControls)
{
    wxXmlResource::Get()->InitAllHandlers();
    ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    // Names such as "TopRightIcon" occur in several layouts, so each list is checked within its
    // own window only.
    const std::vector<std::pair<const char*, std::vector<const char*>>> objects = {
        {"med.EncodeStatusDialog",
         {"PreviewPanel", "ProgressBar", "ProgressLabel", "FilenameLabel", "TimeestimationLabel", "PassLabel",
          "AbortButton"}},
        {"med.EncodeWizard.SelectFormat", {"TopLeftIcon", "TopRightIcon", "FirstTextLabel", "SecondTextLabel"}},
        {"med.EncodeWizard.SelectProfile", {"TopLeftIcon", "TopRightIcon", "FirstTextLabel", "SecondTextLabel"}},
        {"med.EncodeWizard.SelectQuality",
         {"QualitySlider",
          "QualityPanel",
          "SizeLabel",
          "UploadSpeedPanel",
          "UploadToServicePanel",
          "UploadToServiceCheckBox",
          "SpeedLabel1",
          "SpeedLabel2",
          "SpeedLabel3",
          "SpeedLabel4",
          "SpeedLabel5",
          "ServiceUsernameEdit",
          "ServicePasswordEdit",
          "ServiceUsernameLabel",
          "ServicePasswordLabel",
          "ServiceTitleEdit",
          "ServiceTitleLabel",
          "ServiceDescriptionEdit",
          "ServiceDescriptionLabel",
          "ServiceKeywordsEdit",
          "ServiceKeywordsLabel",
          "SaveLoginData",
          "TopRightIcon"}},
        {"med.EncodeWizard.SelectFilename", {"FileEdit", "SelectFileButton", "TopRightIcon"}},
        {"med.EncodeWizard.SelectBurner",
         {"DriveCombo", "OpenDriveButton", "SpeedCombo", "AnimationPanel", "PleaseInsertLabel", "NonEmptyLabel"}},
        {"med.EncodeWizard.SelectNorm", {"PalRadio", "NtscRadio", "DefaultCheckBox"}},
        {"med.EncodeWizard.SelectDiscTitle", {"DisclabelEdit", "AddMenuCheckbox"}},
        {"med.ProfileFormatSelection", {"RadioButton", "HiddenRadioButton"}},
    };
    // Serves just as the parent of the loaded windows and is never shown.
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("layouts"));
    for (const auto& [object, controls] : objects) {
        SCOPED_TRACE(object);
        // A dialog and a panel need different load calls, as the resource's class has to match.
        // The name is turned into a std::string because comparing two character pointers would
        // compare addresses, not text.
        wxWindow* window = std::string(object) == "med.EncodeStatusDialog"
                               ? static_cast<wxWindow*>(wxXmlResource::Get()->LoadDialog(frame, object))
                               : wxXmlResource::Get()->LoadPanel(frame, object);
        ASSERT_NE(window, nullptr);
        // XRCID gives an unknown name a new id instead of failing, so a control missing from the
        // layout shows up as a null window here.
        for (const char* name : controls)
            EXPECT_NE(window->FindWindow(XRCID(name)), nullptr) << name;
        window->Destroy();
    }
    frame->Destroy();
    // The frame's deletion is put off until events are handled, so this lets it go before the test
    // ends.
    testsupport::flushEvents();
}

} // namespace
