// The production wizard's checks on leaving a page (maximum duration, disc present, free space, target file),
// what it remembers when it finishes, and the slideshow wizard's texts and default target.
#include "app/production/slideshow_encode_wizard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "app/core/production_model/anvil_handler.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "framework/core/thread/reading_threads.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"

namespace {

using EncodeChecksWizard = med::CEncodeWizard;

// The strings go into XML attributes as they stand, so they must hold no quotes, ampersands or
// angle brackets.
struct ChecksProfile
{
    const char* id;
    const char* extension;
    const char* aspect;
};

// Builds one format element of the profile file. The id serves as both text id and visible text,
// which lets the tests look a format up by the name used here. The params string is ready-made XML
// placed between the common bit-rate parameters and the description, and may be empty.
std::string checksFormat(const char* id, const std::string& params, const char* topRightIcon,
                         const std::vector<ChecksProfile>& profiles)
{
    std::string text = std::string("<format type=\"wmv\" subtype=\"fileexport\" textid=\"") + id + "\" text=\"" + id +
                       "\" icon=\"\" toprighticon=\"" + topRightIcon +
                       "\">\n<param name=\"maxbpp\" value=\"0.30\"/><param name=\"minbpp\" value=\"0.04\"/>" + params +
                       "<description textid=\"\" text=\"about " + id + "\"/>\n";
    // Profiles differ only in id, extension and aspect; the 640x360 picture and the 44100 Hz
    // stereo sound are the same throughout, since no test here depends on them.
    for (const ChecksProfile& p : profiles)
        text += std::string("<profile type=\"normal\" textid=\"") + p.id + "\" text=\"" + p.id + "\" extension=\"" +
                p.extension + "\" icon=\"\"><description textid=\"\" text=\"\"/><video type=\"vc1\"><aspect type=\"" +
                p.aspect +
                "\"><quality width=\"640\" height=\"360\" quality=\"1.0\"/></aspect></video>"
                "<audio type=\"\"><quality samplerate=\"44100\" channel=\"2\" bitrate=\"128\" quality=\"1.0\"/>"
                "</audio></profile>\n";
    return text + "</format>\n";
}

// Each format stands for one case: a limit of 600 seconds, a limit of 90 seconds that is no whole
// number of minutes, a limit of 0 together with an empty extension, an upload key with two
// profiles, and a 4:3 profile that does not fit the 16:9 project set by make(). Only f.limited and
// f.portal name an icon for the top right corner.
std::string checksFormats()
{
    return checksFormat("f.limited", "<param name=\"maxduration\" value=\"600\"/>", "48x32_format_wmv.png",
                        {{"p.limited", "wmv", "16:9"}}) +
           checksFormat("f.ninety", "<param name=\"maxduration\" value=\"90\"/>", "", {{"p.ninety", "wmv", "16:9"}}) +
           checksFormat("f.zero", "<param name=\"maxduration\" value=\"0\"/>", "", {{"p.zero", "", "16:9"}}) +
           checksFormat("f.portal", "<param name=\"portaluploaderkey\" value=\"tube\"/>", "48x32_format_wmv.png",
                        {{"p.portal.a", "mp4", "16:9"}, {"p.portal.b", "mp4", "16:9"}}) +
           checksFormat("f.none", "", "", {{"p.narrow", "wmv", "4:3"}});
}

// The slideshow wizard with the work folder's free space given by the test; no value: the query fails.
class CChecksWizard : public med::CSlideshowEncodeWizard
{
public:
    using CSlideshowEncodeWizard::CSlideshowEncodeWizard;
    using CSlideshowEncodeWizard::getDefaultFileName;
    using CSlideshowEncodeWizard::getPageTexts;
    using CSlideshowEncodeWizard::onWizardFinished;

    // The default of 2^50 bytes is far above the largest need tested, 30 * 2^30, so free space
    // gets in the way only where a test lowers it.
    std::optional<std::int64_t> freeSpace = std::int64_t(1) << 50;

protected:
    // When the query fails, freeBytes keeps what the caller put there; only the return value tells
    // the two outcomes apart.
    bool queryWorkFolderFreeSpace(std::int64_t& freeBytes) const override
    {
        if (freeSpace)
            freeBytes = *freeSpace;
        return freeSpace.has_value();
    }
};

// A disc writer whose every drive reports the same disc state.
class CChecksFakeDisc : public med::IAnvilHandler, public peru::CObject
{
public:
    // Given back for DVD and Blu-ray alike. Left at 0, the disc pages refuse with "Disc missing";
    // kAnvilDiscUsable lets them pass.
    std::int32_t state = 0;
    // Queried drives in call order, Blu-ray ones negated: asking drive 1 gives 1 for DVD and -1
    // for Blu-ray. Drive 0 would look the same for both kinds, so a test that reads this list
    // needs another drive chosen.
    std::vector<std::int32_t> asked;

    wxArrayString getDriveNames() override { return {}; }
    void openDrive(std::int32_t) override {}
    void closeDrive(std::int32_t) override {}
    wxString getComponentText() override { return {}; }
    wxString getComponentStatusText() override { return {}; }
    // The comma operator records the drive first and then yields the state as the result.
    std::int32_t getDvdDiscState(std::int32_t drive) override { return asked.push_back(drive), state; }
    std::int32_t getBluRayDiscState(std::int32_t drive) override { return asked.push_back(-drive), state; }
    bool isDriveReady(std::int32_t) override { return false; }
    bool canWriteDvd(std::int32_t) override { return false; }
    bool canWriteBluRay(std::int32_t) override { return false; }
    bool isDiscErasable(std::int32_t) override { return false; }
    std::int64_t getDiscCapacity(std::int32_t) override { return 0; }
    std::int32_t getDiscSessionCount(std::int32_t) override { return 0; }
    wxArrayDouble getWriteSpeeds(std::int32_t) override { return {}; }
    bool eraseDisc(std::int32_t, bool, double, bool) override { return false; }
    bool writeDvd(std::int32_t, const wxString&, const wxString&, double, bool, bool) override { return false; }
    bool writeBluRay(std::int32_t, const wxString&, const wxString&, double, bool, bool) override { return false; }
};

// A message box that must show this caption and text; answered with the given button.
class CChecksBox : public wxExpectModalBase<wxMessageDialog, CChecksBox>
{
public:
    CChecksBox(int answer, const wxString& caption, const wxString& message)
        : m_answer(answer), m_caption(caption), m_message(message)
    {}

protected:
    // The comparisons are non-fatal, so a box with the wrong text is reported but still answered,
    // and the page change under test runs to its end instead of hanging.
    int OnInvoked(wxMessageDialog* box) const override
    {
        EXPECT_EQ(box->GetCaption(), m_caption);
        EXPECT_EQ(box->GetMessage(), m_message);
        return m_answer;
    }

private:
    int m_answer;
    wxString m_caption;
    wxString m_message;
};

// Catches every box no expectation answered, so a wrong box fails the test instead of waiting for a user.
class CChecksStrayBoxes : public wxModalDialogHook
{
public:
    // Filled by Enter() and read in TearDown(), where one entry is enough to fail the test.
    std::vector<wxString> captions;

protected:
    // Returning wxID_NONE lets a dialog open as usual, which the wizard's own modal run needs.
    // Another value is taken as the dialog's result without showing it, so a stray message box
    // ends at once as if cancelled. wxWidgets asks the hook registered last first, so an
    // expectation set up inside a test gets the box before this one does.
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box)
            return wxID_NONE;
        captions.push_back(box->GetCaption());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Drives the wizard during a modal run: the steps are called when the wizard is about to become
// modal, and the hook lives exactly as long as this object. Declare it before run() and keep it in
// scope until run() returns.
class CChecksModalSteps : public wxModalDialogHook
{
public:
    explicit CChecksModalSteps(std::function<void(EncodeChecksWizard&)> steps) : m_steps(std::move(steps))
    {
        Register();
    }
    ~CChecksModalSteps() override { Unregister(); }

protected:
    // Runs before the dialog's event loop starts, so the steps may change pages and fields
    // directly, but whatever has to end the dialog must be queued for the loop. Returning
    // wxID_NONE afterwards lets the modal run go ahead.
    int Enter(wxDialog* dialog) override
    {
        if (auto* wizard = dynamic_cast<EncodeChecksWizard*>(dialog))
            m_steps(*wizard);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(EncodeChecksWizard&)> m_steps;
};

// Acts like a user's click. SetValue() alone sends no event, so the wizard would not notice the
// new choice; the event is therefore built by hand and sent from the radio button. The panel must
// not be null.
void checksChoose(EncodeChecksWizard::CProfileFormatSelectionPanelBase* panel)
{
    wxRadioButton* radio = panel->getRadio();
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    // Makes IsChecked() true for a handler that asks the event rather than the button.
    event.SetInt(1);
    radio->ProcessWindowEvent(event);
    testsupport::flushEvents();
}

// Leaves the page as the wizard does; true when the change was allowed.
bool checksLeave(EncodeChecksWizard& wizard, wxWizardPage* page, bool forward = true)
{
    // Only the event is sent and no page is switched, so a test can leave a page that is not being
    // shown, in whatever order it likes, and leave the same page repeatedly.
    wxWizardEvent event(wxEVT_WIZARD_PAGE_CHANGING, wizard.GetId(), forward, page);
    event.SetEventObject(&wizard);
    // The event starts at the page and travels up to the wizard as a command event. A handler
    // refuses by vetoing it, which is what IsAllowed() reports; an unhandled event counts as
    // allowed.
    page->GetEventHandler()->ProcessEvent(event);
    return event.IsAllowed();
}

// A file that cannot be opened gives an empty string, the same as an empty file, so compare
// against known content to prove that a file is still there.
std::string checksRead(const wxString& path)
{
    std::ifstream file(path.utf8_string());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

const wxString kChecksInvalidTitle = wxS("Filename invalid");
const wxString kChecksInvalidText = wxS("The filename you have entered is invalid. Please set a valid filename.");
// Used both for a folder that cannot be made and for a target file that cannot be made.
const wxString kChecksCantCreate = wxS("Error creating directory");

// The program folder and the skin are prepared once for the suite, while each test gets its own
// output folder and box catcher. A test calls make() first, since the wizard does not exist before
// that, then addDiscTargets() if it needs discs. The application object outlives the tests, so the
// settings they depend on are set again in SetUp() and make().
class EncodeWizardChecks : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = testsupport::formProgramFolderWithBuiltSkin();
        ASSERT_FALSE(s_program.empty());
        // The handlers must be registered before a window can be built from the skin's resource
        // file.
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
        // Written before the first make(), which has the application load its encoding profiles.
        // The stream closes at the end of this function, so the whole text is on disk by then.
        std::ofstream file((s_program + wxS("/profile/mediaformats.xml")).utf8_string());
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mediaformats>\n"
             << checksFormats() << "</mediaformats>\n";
    }
    void SetUp() override
    {
        // Registered before the test body, so that expectations made later come ahead of it in the
        // hook order.
        stray.Register();
        // The counter never goes back, giving out1, out2 and so on, so a file left by one test
        // cannot pass for an existing target in the next.
        folder = s_program + wxS("/out") + wxString::Format(wxS("%d"), ++s_round);
        ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        // The expected default paths start with this folder, and a test that finishes the wizard
        // replaces the setting, so it is put back each time.
        app()->setLastEncodedFileSaveDir(wxFileName::DirName(wxS("/home/me/Videos")));
    }
    // Destroy() on a top-level window only schedules its deletion, so the events are flushed to
    // carry it out. That happens while the stray box hook is still registered, which also catches
    // a box shown during the clean-up.
    void TearDown() override
    {
        if (wizard)
            wizard->Destroy();
        wizard = nullptr;
        testsupport::flushEvents();
        stray.Unregister();
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(stray.captions.empty()) << "unexpected box: " << stray.captions.front().utf8_string();
        // Takes the fake disc writer out of the application, which would otherwise carry it into
        // later tests.
        app()->setService(med::AppService::anvilHandler, peru::P<peru::IBase>());
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    static const peru::P<med::CMovieEditorApp>& app() { return med::getMovieEditorApp(); }

    // The settings must be in place before the wizard is built from them: lastFormat decides which
    // format it starts with, and the cleared last profile makes it start with that format's first
    // one, p.portal.a for f.portal. The duration is in seconds. The old pointer is overwritten, so
    // a test that calls this again must destroy its wizard first.
    void make(const char* lastFormat, double duration = 60.0)
    {
        // The profile sets are 16:9 only, whatever project aspect an earlier test left.
        app()->setAspectRatio(1);
        app()->loadEncodingProfiles();
        app()->setLastSelectedFormat(wxString::FromUTF8(lastFormat));
        app()->setLastSelectedProfile(wxString());
        wizard = new CChecksWizard(nullptr, duration, 0);
        wizard->buildPages();
    }
    // Null when no panel has the id. checksChoose() uses the result without a check, so pass an id
    // that checksFormats() defines.
    EncodeChecksWizard::CProfileFormatSelectionPanelBase* formatPanel(const char* id) const
    {
        for (auto* panel : wizard->getFormatPanels())
            if (panel->getId() == wxString::FromUTF8(id))
                return panel;
        return nullptr;
    }
    // Null when the control is absent and also when it is of another class than T. The search
    // covers the whole wizard, so a name that occurs on several pages, such as TopRightIcon, must
    // be looked up from its page instead.
    template <class T> T* find(const char* name) const { return wxDynamicCast(wizard->FindWindow(XRCID(name)), T); }
    wxTextCtrl* fileEdit() const { return find<wxTextCtrl>("FileEdit"); }
    wxWizardPage* page(const char* name) const
    {
        for (auto* p : wizard->getCreatedPages())
            if (p->getPanelName() == wxString::FromUTF8(name))
                return p;
        return nullptr;
    }
    // A DVD and a Blu-ray target in the format list, the second of two drives chosen, and a fake disc writer.
    CChecksFakeDisc* addDiscTargets()
    {
        // The format list is the parent of both new panels, so they go when the wizard is
        // destroyed and are never deleted by hand. Call this once per wizard, or the panels and
        // drives are added a second time.
        auto* list = wizard->getFormatList();
        dvdPanel =
            new EncodeChecksWizard::CProfileFormatSelectionDVDPanel(list, wxS("dvd"), wxS("DVD"), wxS("on a DVD"));
        blurayPanel = new EncodeChecksWizard::CProfileFormatSelectionBluRayPanel(list, wxS("bluray"), wxS("Blu-ray"),
                                                                                 wxS("on a BD"), true);
        wizard->addFormatPanel(dvdPanel);
        wizard->addFormatPanel(blurayPanel);
        auto* drives = find<wxComboBox>("DriveCombo");
        drives->Append(wxS("first drive"));
        drives->Append(wxS("second drive"));
        // Index 1 differs both from a default of 0 and from its own negative, which is what
        // CChecksFakeDisc::asked needs to tell the two kinds apart.
        drives->SetSelection(1);
        const auto disc = peru::adoptPtr<CChecksFakeDisc>(new CChecksFakeDisc());
        // The application's service slot keeps the object alive after the local reference ends, so
        // the returned pointer is good until TearDown() clears that slot.
        app()->setService(med::AppService::anvilHandler, disc);
        return disc.get();
    }

    static inline wxString s_program;
    static inline int s_round = 0;
    CChecksStrayBoxes stray;
    wxString folder;
    // Released with Destroy() and never with delete. Null means there is nothing to tear down.
    CChecksWizard* wizard = nullptr;
    // Like blurayPanel, null until addDiscTargets() has run.
    EncodeChecksWizard::CProfileFormatSelectionPanelBase* dvdPanel = nullptr;
    EncodeChecksWizard::CProfileFormatSelectionPanelBase* blurayPanel = nullptr;
};

TEST_F(EncodeWizardChecks, MaximumDurationRefusesLongerShowsOnLeavingTheFormatPage)
{
    struct Case
    {
        const char* format;
        double duration;
        const char* minutes; // null: passes
    };
    // A show of exactly the limit passes: 600 seconds is allowed and 601 is not. The minutes in
    // the message are rounded down, so the limit of 90 seconds is given as 1. A limit of 0 counts
    // as no limit, just like a missing one, and even a million seconds pass.
    const Case cases[] = {
        {"f.limited", 601, "10"}, {"f.limited", 600, nullptr}, {"f.ninety", 91, "1"},
        {"f.zero", 1e6, nullptr}, {"f.portal", 1e6, nullptr}, // no maxduration at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.duration);
        make(c.format, c.duration);
        // Makes sure the remembered format was really taken up, since otherwise the limit of some
        // other format would be tested.
        ASSERT_EQ(wizard->getSelectedFormat()->getTextId(), c.format);
        bool allowed = false;
        if (c.minutes) {
            const wxString text = wxString::Format(wxS("The maximum duration of %s minutes has been reached for this "
                                                       "format. Please shorten your movie to use this outputformat."),
                                                   c.minutes);
            // The macro runs the statement and fails the test if the expected box does not appear.
            wxTEST_DIALOG(allowed = checksLeave(*wizard, wizard->getFirstPage()),
                          CChecksBox(wxID_OK, wxS("Maximum duration limit reached"), text));
        } else {
            allowed = checksLeave(*wizard, wizard->getFirstPage());
        }
        EXPECT_EQ(allowed, c.minutes == nullptr);
        // The next make() overwrites the pointer, so this wizard has to be scheduled for deletion
        // here.
        wizard->Destroy();
        wizard = nullptr;
    }
}

TEST_F(EncodeWizardChecks, GoingBackOnlyShowsTheFormatsIcon)
{
    // One second over the limit, so going forward from the format page would be refused.
    make("f.limited", 601);
    // The search starts at the page because each page has its own icon control. A control without
    // a valid bitmap counts as width 0.
    const auto iconWidth = [&](wxWizardPage* p) {
        const wxBitmap bitmap = wxDynamicCast(p->FindWindow(XRCID("TopRightIcon")), wxStaticBitmap)->GetBitmap();
        return bitmap.IsOk() ? bitmap.GetWidth() : 0;
    };
    fileEdit()->SetValue(wxS("a?b.wmv"));
    // Backwards neither the duration nor the target file is checked.
    EXPECT_TRUE(checksLeave(*wizard, wizard->getFirstPage(), false));
    EXPECT_TRUE(checksLeave(*wizard, wizard->getFilenamePage(), false));
    // Going forward would have replaced the question mark in the field, as
    // InvalidTargetNamesAreRefused shows; going back leaves the text alone.
    EXPECT_EQ(fileEdit()->GetValue(), wxS("a?b.wmv"));
    // Leaving a page updates the icon on all created pages, not just on the one left. The 48 is
    // the width of 48x32_format_wmv.png.
    for (auto* p : wizard->getCreatedPages())
        EXPECT_EQ(iconWidth(p), 48) << p->getPanelName().utf8_string();

    // A format without an icon clears it.
    checksChoose(formatPanel("f.ninety"));
    EXPECT_TRUE(checksLeave(*wizard, wizard->getQualityPage(), false));
    EXPECT_EQ(iconWidth(wizard->getFilenamePage()), 0);
}

TEST_F(EncodeWizardChecks, LeavingTheFormatPageTakesTheTickedProfileAndDropsTheUpload)
{
    make("f.portal");
    const auto& profiles = wizard->getProfilePanels(wizard->getSelectedFormat().get());
    ASSERT_EQ(profiles.size(), 2u);
    // setSelected() changes the ticks without a click event, so the wizard still holds p.portal.a,
    // as the assertion below confirms. Only leaving the page reads the ticks and moves on to
    // p.portal.b.
    profiles[0]->setSelected(false);
    profiles[1]->setSelected(true);
    // Both are switched on by hand so that the checks after leaving can tell a reset from a state
    // that was off all along.
    find<wxCheckBox>("UploadToServiceCheckBox")->SetValue(true);
    find<wxWindow>("UploadToServicePanel")->Show();
    ASSERT_EQ(wizard->getSelectedProfile()->getTextId(), "p.portal.a");
    EXPECT_TRUE(checksLeave(*wizard, wizard->getFirstPage()));
    EXPECT_EQ(wizard->getSelectedProfile()->getTextId(), "p.portal.b");
    EXPECT_EQ(wizard->getQualityPage()->GetPrev(), wizard->getFirstPage());
    EXPECT_FALSE(wizard->isUploadChosen());
    EXPECT_FALSE(find<wxWindow>("UploadToServicePanel")->IsShown());

    // A format whose profiles all miss the project's aspect offers none, and keeps the profile it had.
    checksChoose(formatPanel("f.none"));
    EXPECT_TRUE(wizard->getProfilePanels(wizard->getSelectedFormat().get()).empty());
    // Taken after the format was chosen, so the comparison covers only what leaving the page does.
    const auto before = wizard->getSelectedProfile();
    EXPECT_TRUE(checksLeave(*wizard, wizard->getFirstPage()));
    EXPECT_EQ(wizard->getSelectedProfile(), before);
}

TEST_F(EncodeWizardChecks, MissingDiscIsRefusedForEitherKindOnBothDiscPages)
{
    make("f.limited");
    CChecksFakeDisc* disc = addDiscTargets();
    const wxString dvdText = wxS("Please insert an empty CD/DVD disc.");
    const wxString blurayText = wxS("Please insert an empty Blu-ray disc.");
    // The fake's state stays 0 here, so each of the four combinations of disc kind and page must
    // end in a refusal.
    for (auto* panel : {dvdPanel, blurayPanel})
        for (auto* discPage : {page("med.EncodeWizard.SelectBurner"), page("med.EncodeWizard.SelectDiscTitle")}) {
            SCOPED_TRACE(panel->getId().utf8_string());
            checksChoose(panel);
            bool allowed = true;
            wxTEST_DIALOG(allowed = checksLeave(*wizard, discPage),
                          CChecksBox(wxID_OK, wxS("Disc missing"), panel == dvdPanel ? dvdText : blurayText));
            EXPECT_FALSE(allowed);
            EXPECT_FALSE(wizard->isDvdChosen());
            EXPECT_FALSE(wizard->isBlurayChosen());
        }
    // One query per attempt: two pages with DVD give 1, 1 and two with Blu-ray give -1, -1. The
    // exact list also shows that choosing a panel asks no drive.
    EXPECT_EQ(disc->asked, (std::vector<std::int32_t>{1, 1, -1, -1})) << "the chosen drive of its kind";
}

TEST_F(EncodeWizardChecks, EmptyDiscSetsTheFlagOfTheSelectedPanelAndStoresTheDrive)
{
    make("f.limited");
    CChecksFakeDisc* disc = addDiscTargets();
    disc->state = med::kAnvilDiscUsable;
    // Differs from the chosen drive 1, so the 1 read further down can only have been stored on
    // leaving the page.
    app()->setLastDriveIndex(0);
    checksChoose(dvdPanel);
    EXPECT_NE(find<wxStaticText>("PleaseInsertLabel")->GetLabel().Find(wxS("DVD-R")), wxNOT_FOUND);
    EXPECT_TRUE(checksLeave(*wizard, page("med.EncodeWizard.SelectDiscTitle")));
    EXPECT_TRUE(wizard->isDvdChosen());
    EXPECT_FALSE(wizard->isBlurayChosen());
    EXPECT_EQ(app()->getLastDriveIndex(), 1);

    // Switching the kind in the same wizard shows that leaving again also clears the DVD flag set
    // before, so both flags are never on together.
    checksChoose(blurayPanel);
    EXPECT_NE(find<wxStaticText>("PleaseInsertLabel")->GetLabel().Find(wxS("BD-R")), wxNOT_FOUND);
    EXPECT_TRUE(checksLeave(*wizard, page("med.EncodeWizard.SelectDiscTitle")));
    EXPECT_FALSE(wizard->isDvdChosen());
    EXPECT_TRUE(wizard->isBlurayChosen());
    EXPECT_TRUE(wizard->isBlurayFlagChosen());
}

TEST_F(EncodeWizardChecks, BurnerPageNeedsFreeSpaceInTheWorkFolder)
{
    make("f.limited");
    // The disc check has to pass first, so that free space is the only thing left to refuse the
    // page.
    addDiscTargets()->state = med::kAnvilDiscUsable;
    constexpr std::int64_t gib = std::int64_t(1) << 30;
    struct Case
    {
        bool bluray;
        std::optional<std::int64_t> space;
        bool passes;
    };
    // The needs are 10 * 2^30 bytes for DVD and 30 * 2^30 for Blu-ray. The exact amount passes and
    // one byte less does not, and 10 GiB with Blu-ray shows that the limit follows the chosen
    // kind. A failed query does not hold the user up.
    const Case cases[] = {
        {false, 10 * gib, true},     {false, 10 * gib - 1, false}, {true, 30 * gib, true},
        {true, 30 * gib - 1, false}, {true, 10 * gib, false},      {true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bluray << " " << (c.space ? *c.space : -1));
        checksChoose(c.bluray ? blurayPanel : dvdPanel);
        wizard->freeSpace = c.space;
        // Starts as the opposite of what is expected, so a result that was never assigned fails
        // the check.
        bool allowed = !c.passes;
        if (c.passes) {
            allowed = checksLeave(*wizard, page("med.EncodeWizard.SelectBurner"));
        } else {
            wxTEST_DIALOG(allowed = checksLeave(*wizard, page("med.EncodeWizard.SelectBurner")),
                          CChecksBox(wxID_OK, wxS("Not enough disc space availiable for encoding"),
                                     wxS("Please make sure that the temp volume has at least 10gb (DVD) or (30GB "
                                         "Blu-ray) of free space left.")));
        }
        EXPECT_EQ(allowed, c.passes);
    }
}

TEST_F(EncodeWizardChecks, InvalidTargetNamesAreRefused)
{
    make("f.limited");
    bool allowed = true;
    fileEdit()->SetValue(wxS("a?b.wmv"));
    wxTEST_DIALOG(allowed = checksLeave(*wizard, wizard->getFilenamePage()),
                  CChecksBox(wxID_OK, kChecksInvalidTitle, kChecksInvalidText));
    EXPECT_FALSE(allowed);
    // A bare name is completed with the last save folder and its question mark becomes an
    // underscore. The page is still refused, so the user sees the corrected path before going on.
    EXPECT_EQ(fileEdit()->GetValue(), wxS("/home/me/Videos/a_b.wmv")) << "the corrected path";

    // With a folder already typed nothing is corrected. The three cases are an asterisk, a
    // backslash and a path that ends in a slash and so has no file name.
    for (const wxString& typed : {folder + wxS("/a*b.wmv"), folder + wxS("/a\\b.wmv"), folder + wxS("/")}) {
        fileEdit()->SetValue(typed);
        wxTEST_DIALOG(allowed = checksLeave(*wizard, wizard->getFilenamePage()),
                      CChecksBox(wxID_OK, kChecksInvalidTitle, kChecksInvalidText));
        EXPECT_FALSE(allowed);
        EXPECT_EQ(fileEdit()->GetValue(), typed) << "the field keeps its text";
    }
    wxDir dir(folder);
    wxString any;
    // GetFirst() also reports folders and hidden files, so an empty result means that a refused
    // name never got as far as the write test.
    EXPECT_FALSE(dir.GetFirst(&any)) << "nothing was written";
}

TEST_F(EncodeWizardChecks, MissingFolderIsCreatedOnlyWhenTheUserAgrees)
{
    make("f.limited");
    // Two levels are missing, so agreeing must create the whole chain and declining must leave not
    // even the first level.
    const wxString missing = folder + wxS("/new/deeper");
    const wxString question = wxS("The directory \"") + missing + wxS("\"does not exist. Should it be created?");
    fileEdit()->SetValue(missing + wxS("/clip.wmv"));
    bool allowed = true;
    wxTEST_DIALOG(allowed = checksLeave(*wizard, wizard->getFilenamePage()),
                  CChecksBox(wxID_NO, wxS("Directory does not exist"), question));
    EXPECT_FALSE(allowed);
    EXPECT_FALSE(wxFileName::DirExists(folder + wxS("/new")));

    wxTEST_DIALOG(allowed = checksLeave(*wizard, wizard->getFilenamePage()),
                  CChecksBox(wxID_YES, wxS("Directory does not exist"), question));
    EXPECT_TRUE(allowed);
    EXPECT_TRUE(wxFileName::DirExists(missing));
    EXPECT_FALSE(wxFileName::Exists(missing + wxS("/clip.wmv"))) << "the write test leaves nothing behind";
}

TEST_F(EncodeWizardChecks, ExistingTargetIsAskedAboutAndKeepsItsBytes)
{
    make("f.limited");
    const wxString target = folder + wxS("/clip.wmv");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the wizard looks at the file.
    std::ofstream(target.utf8_string()) << "earlier video";
    fileEdit()->SetValue(target);
    const wxString text = wxS("The file you have entered already exists. Do you want to overwrite it?");
    // The same field is left twice: No keeps the user on the page, and Yes lets the second attempt
    // through without touching the file.
    for (const int answer : {wxID_NO, wxID_YES}) {
        bool allowed = false;
        wxTEST_DIALOG(allowed = checksLeave(*wizard, wizard->getFilenamePage()),
                      CChecksBox(answer, wxS("Overwrite file"), text));
        EXPECT_EQ(allowed, answer == wxID_YES);
        EXPECT_EQ(checksRead(target), "earlier video") << "kept until the encode writes it";
    }
}

TEST_F(EncodeWizardChecks, UnwritableTargetsGiveTheCreateError)
{
    make("f.limited");
    // Neither can be made, not even by the system's administrator: a folder under a plain file, and a file
    // where a folder stands.
    std::ofstream((folder + wxS("/plain")).utf8_string()) << "x";
    const wxString underFile = folder + wxS("/plain/sub");
    ASSERT_TRUE(wxFileName::Mkdir(folder + wxS("/taken.wmv")));
    bool allowed = true;
    fileEdit()->SetValue(underFile + wxS("/clip.wmv"));
    // The boxes are expected in this order: the user agrees to create the folder, and then the
    // attempt fails because a plain file stands in its path.
    wxTEST_DIALOG(
        allowed = checksLeave(*wizard, wizard->getFilenamePage()),
        CChecksBox(wxID_YES, wxS("Directory does not exist"),
                   wxS("The directory \"") + underFile + wxS("\"does not exist. Should it be created?")),
        CChecksBox(wxID_OK, kChecksCantCreate, wxS("The directory \"") + underFile + wxS("\"cannot be created.")));
    EXPECT_FALSE(allowed);

    fileEdit()->SetValue(folder + wxS("/taken.wmv"));
    // A folder at the target path brings no overwrite question but goes straight to the create
    // error, which names the full target path.
    wxTEST_DIALOG(allowed = checksLeave(*wizard, wizard->getFilenamePage()),
                  CChecksBox(wxID_OK, kChecksCantCreate,
                             wxS("The directory \"") + folder + wxS("/taken.wmv\"cannot be created.")));
    EXPECT_FALSE(allowed);
}

// A target on a network share that does not answer, whether it holds the target's look-up or the making of the file
// that tries the target: leaving the page does not wait for the share, says the target cannot be created and stays.
TEST_F(EncodeWizardChecks, ATargetOnAShareThatDoesNotAnswerGivesTheCreateErrorWithoutWaitingForIt)
{
    make("f.limited");
    // The first field only labels the trace. The second decides which kind of request the share
    // holds back, and which counter is read afterwards.
    const struct
    {
        const char* held;
        bool makes;
    } cases[] = {{"look-up", false}, {"make", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        std::string reason;
        // Mounted over the test's own folder. Where the system cannot mount it, the test is
        // skipped with the reason it filled in.
        std::unique_ptr<testsupport::CHeldFileSystem> share =
            testsupport::CHeldFileSystem::mount(folder.utf8_string(), reason);
        if (!share)
            GTEST_SKIP() << reason;
        if (c.makes)
            share->holdNewFiles();
        else
            share->holdLookupsOf("clip.wmv");
        const wxString target = wxString::FromUTF8(share->pathOf("clip.wmv"));
        fileEdit()->SetValue(target);
        bool allowed = true;
        {
            // Watches just the leaving of the page. If the guard had to release the share to get
            // the window's thread going again, the wizard waited for it, and the check inside this
            // block fails.
            const testsupport::CHeldShareGuard guard(*share);
            wxTEST_DIALOG(
                allowed = checksLeave(*wizard, wizard->getFilenamePage()),
                CChecksBox(wxID_OK, kChecksCantCreate, wxS("The directory \"") + target + wxS("\"cannot be created.")));
            EXPECT_FALSE(guard.released()) << "the window's thread waited for the share";
        }
        EXPECT_FALSE(allowed);
        // The request is still pending after the page has answered, which proves that the wizard
        // gave up on it rather than received a late reply.
        EXPECT_EQ(c.makes ? share->waitingNewFiles() : share->waitingLookups(), 1) << "the share still holds it";
        // The order matters: releasing the share lets the background reading thread finish, the
        // wait sees it end, and only then is the share taken down. The folder must be free again
        // before the next case mounts over it.
        share->release();
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([] { return peru::readingThreadsUnderWay() == 0; }, 2000));
        share.reset();
    }
}

TEST_F(EncodeWizardChecks, FinishedRunRemembersFolderFormatProfileAndLogin)
{
    // Starts with another format than the one chosen in the steps, so the remembered f.portal must
    // come from this run.
    make("f.limited");
    wxString proposed;
    CChecksModalSteps steps([&](EncodeChecksWizard& w) {
        checksChoose(formatPanel("f.portal"));
        w.ShowPage(w.getFirstPage()->GetNext(), true);
        const auto& profiles = w.getProfilePanels(w.getSelectedFormat().get());
        // Going on would index past the end of the list, and merely returning would leave the
        // modal run waiting for a user. The failure is recorded and the closing is deferred with
        // CallAfter(), because the dialog's loop has not started yet.
        if (profiles.size() < 2) {
            ADD_FAILURE() << "the portal format offers " << profiles.size() << " profiles";
            w.CallAfter([&w] { w.EndModal(wxID_CANCEL); });
            return;
        }
        checksChoose(profiles[1]);
        w.ShowPage(w.getQualityPage(), true);
        find<wxTextCtrl>("ServiceUsernameEdit")->SetValue(wxS("ann"));
        find<wxTextCtrl>("ServicePasswordEdit")->SetValue(wxS("secret"));
        find<wxCheckBox>("SaveLoginData")->SetValue(true);
        w.ShowPage(w.getFilenamePage(), true);
        // Read before the field is overwritten, so the name proposed for the chosen mp4 profile
        // can be checked after the run.
        proposed = fileEdit()->GetValue();
        fileEdit()->SetValue(folder + wxS("/holiday.mp4"));
        // Produce, once the run is modal.
        auto* produce = new wxCommandEvent(wxEVT_BUTTON, w.getNextButton()->GetId());
        produce->SetEventObject(w.getNextButton());
        // QueueEvent() takes ownership, which is why the event is made with new. It is handled
        // once the modal loop runs, where it passes the file name checks and ends run() with
        // success.
        w.getNextButton()->GetEventHandler()->QueueEvent(produce);
    });
    ASSERT_TRUE(wizard->run());
    EXPECT_EQ(proposed, wxS("/home/me/Videos/My slideshow.mp4"));
    EXPECT_EQ(wizard->getSelectedProfile()->getTextId(), "p.portal.b");
    // Only the folder of the target is kept, with its closing slash and without holiday.mp4.
    EXPECT_EQ(app()->getLastEncodedFileSaveDir().GetFullPath(), folder + wxS("/"));
    EXPECT_EQ(app()->getLastSelectedFormat(), wxS("f.portal"));
    EXPECT_EQ(app()->getLastSelectedProfile(), wxS("p.portal.b"));
    // Logins are stored under the format's portaluploaderkey value, here tube, as a pair of user
    // name and password.
    const auto logins = app()->getSettings().portalLogins;
    ASSERT_EQ(logins.count(wxS("tube")), 1u);
    EXPECT_EQ(logins.at(wxS("tube")), std::make_pair(wxString(wxS("ann")), wxString(wxS("secret"))));
}

TEST_F(EncodeWizardChecks, FinishForgetsAnUnsavedLoginAndStoresNoFolderOrProfileForDiscs)
{
    make("f.portal");
    // An earlier saved login, so the test can see it being wiped. The save box is not ticked
    // afterwards, unlike in the previous test.
    app()->setPortalLogin(wxS("tube"), wxS("ann"), wxS("secret"));
    find<wxTextCtrl>("ServiceUsernameEdit")->SetValue(wxS("bob"));
    find<wxTextCtrl>("ServicePasswordEdit")->SetValue(wxS("hidden"));
    fileEdit()->SetValue(folder + wxS("/clip.mp4"));
    wxWizardEvent finished(wxEVT_WIZARD_FINISHED, wizard->GetId());
    // The handler is called directly, without a modal run and without the checks made on leaving a
    // page.
    wizard->onWizardFinished(finished);
    // The entry stays in the map but both its parts are emptied; neither the old login nor the one
    // just typed survives.
    EXPECT_EQ(app()->getSettings().portalLogins.at(wxS("tube")), std::make_pair(wxString(), wxString()));
    EXPECT_EQ(app()->getLastSelectedProfile(), wxS("p.portal.a"));

    addDiscTargets()->state = med::kAnvilDiscUsable;
    checksChoose(dvdPanel);
    // Leaving this page sets the DVD flag, without which the finish would be handled as one with a
    // target file.
    ASSERT_TRUE(checksLeave(*wizard, page("med.EncodeWizard.SelectDiscTitle")));
    // The first finish stored the output folder, so the setting is put back to show that the
    // second one leaves it alone.
    app()->setLastEncodedFileSaveDir(wxFileName::DirName(wxS("/home/me/Videos")));
    wizard->onWizardFinished(finished);
    EXPECT_EQ(app()->getLastEncodedFileSaveDir().GetFullPath(), wxS("/home/me/Videos/"));
    EXPECT_EQ(app()->getLastSelectedFormat(), wxS("dvd"));
    EXPECT_EQ(app()->getLastSelectedProfile(), wxString());
}

TEST_F(EncodeWizardChecks, SlideshowWizardTextsAndDefaultTarget)
{
    make("f.portal");
    const auto texts = wizard->getPageTexts();
    // The exact number is checked, so a text added to or removed from the wizard must be reflected
    // here.
    EXPECT_EQ(texts.size(), 21u);
    const std::pair<const char*, const char*> samples[] = {
        {"targetformat", "Target format"},
        {"targetprofile.description", "Please select a formatprofile for this slideshow"},
        {"kestrelblurayoutput1080", "Blu-ray Output (Full HD)"},
        {"kestreldefaultdisctitle", "MySlideshow"},
        {"disctitle.description", "Please select a title for your disc."},
    };
    for (const auto& [key, text] : samples)
        EXPECT_EQ(texts.at(wxString::FromUTF8(key)), wxString::FromUTF8(text)) << key;
    // Shows that the texts also reach the controls of the page and not only the map.
    EXPECT_EQ(wxDynamicCast(wizard->getFirstPage()->FindWindow(XRCID("FirstTextLabel")), wxStaticText)->GetLabel(),
              wxS("Target format"));

    // The default is the last save folder, the fixed name My slideshow and the extension of the
    // selected profile.
    EXPECT_EQ(wizard->getDefaultFileName(), wxS("/home/me/Videos/My slideshow.mp4"));
    checksChoose(formatPanel("f.zero"));
    // With an empty extension the name ends without a dot.
    ASSERT_EQ(wizard->getSelectedProfile()->getExtension(), "");
    EXPECT_EQ(wizard->getDefaultFileName(), wxS("/home/me/Videos/My slideshow"));
}

} // namespace
