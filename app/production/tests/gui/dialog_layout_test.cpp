// Every dialog built from the layout data, opened for real: no label, check box, radio button or button is cut
// short and no control lies outside its dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/core/dialogs/wizard.h"
#include "app/core/online/zvk_inet_manager.h"
#include "app/production/credits_wizard.h"
#include "app/production/disc/kestrel_encode_status_dialog.h"
#include "app/production/edit_graphic_element_dialog.h"
#include "app/production/encode_status_dialog.h"
#include "app/production/finished_encoding_dialog.h"
#include "app/production/kenburns_dialog.h"
#include "app/production/kenburns_effect_list.h"
#include "app/production/music/select_music_dialog.h"
#include "app/production/new_project_wizard.h"
#include "app/production/select_file_order_dialog.h"
#include "app/production/settings_dialog.h"
#include "app/production/slide_duration_dialog.h"
#include "app/production/slideshow_encode_wizard.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/production/transition_picker_dialogs.h"
#include "app/shell/movie_editor_app.h"
#include "app/shell/xrc_help_wizard_page.h"
#include "cmake/test_main/test_paths.h"
#include "tests/support/dialog_step.h"
#include "tests/support/layout_checks.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

namespace {

// The faults of a shown window, on every page of its notebooks, each line starting with the window's name. They are
// read once the window stands where it stays: a window manager frames a new window at the screen's corner and then
// moves it, and a control read before the move and its parent after it would seem to lie far outside.
void collectFaults(wxTopLevelWindow& window, const std::string& name, std::vector<std::string>& faults)
{
    // A status window need not take the keyboard.
    if (!testsupport::yieldAndPumpUntil([&] { return testsupport::viewableOnServer(window); }, 1000) ||
        !testsupport::settledOnScreen(window, false))
        faults.push_back(name + ": not settled on the screen");
    for (const std::string& fault : testsupport::layoutFaultsOnEveryPage(window))
        faults.push_back(name + ": " + fault);
}

// While a dialog runs modally: its layout is checked (a wizard's on each of its pages) and the run ends. Message
// boxes are answered with OK.
class CLayoutCheckRun : public wxModalDialogHook
{
public:
    explicit CLayoutCheckRun(std::string name) : m_name(std::move(name)) { Register(); }
    ~CLayoutCheckRun() override { Unregister(); }

    std::vector<std::string> faults;
    int checked = 0;

    // For a window that runs without a modal loop of its own.
    void checkShown(wxTopLevelWindow& window)
    {
        testsupport::flushEvents();
        collectFaults(window, m_name, faults);
        ++checked;
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (wxDynamicCast(dialog, wxMessageDialog))
            return wxID_OK;
        dialog->CallAfter([this, dialog] {
            testsupport::flushEvents();
            if (auto* wizard = dynamic_cast<common::dialog::wx::CWizard*>(dialog)) {
                int index = 0;
                for (common::dialog::wx::CWizardPageBase* page : wizard->getPages()) {
                    ++index;
                    if (!wizard->ShowPage(page, true))
                        continue;
                    testsupport::flushEvents();
                    collectFaults(*dialog, m_name + " page " + std::to_string(index), faults);
                    ++checked;
                }
            } else {
                collectFaults(*dialog, m_name, faults);
                ++checked;
            }
            dialog->EndModal(wxID_CANCEL);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::string m_name;
};

// The show's picture at any time: a grey frame.
class CGreyShow : public med::ICreditsWizardImagePreviewListener
{
public:
    double getMovieLength() override { return 60; }
    wxBitmap* getPreviewImage(double, const peru::P<med::CPreviewPictureReads>&) override
    {
        wxImage image(64, 36);
        image.SetRGB(wxRect(0, 0, 64, 36), 128, 128, 128);
        return new wxBitmap(image);
    }
};

char16_t* layoutTestCopy(const std::u16string& text)
{
    auto* copy = new char16_t[text.size() + 1];
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return copy;
}

// An online library offering one channel the user may switch, with a long description and hint.
const zvknet::Library& layoutTestChannels()
{
    static const zvknet::Library library = [] {
        zvknet::Library l = zvknet::ownLibrary();
        l.channelsGetCount = [] { return std::int32_t(1); };
        l.channelsGetID = [](std::int32_t) { return layoutTestCopy(u"news"); };
        l.channelsGetName = [](const char16_t*) { return layoutTestCopy(u"News"); };
        l.channelsGetDescription = [](const char16_t*) {
            return layoutTestCopy(u"Tell me about new versions, new themes and new music for my slideshows");
        };
        l.channelsGetHint = [](const char16_t*) {
            return layoutTestCopy(u"The program looks for news once a day while it runs and shows them in a small "
                                  u"window beside the main window; nothing about you or your slideshows is sent.");
        };
        l.channelsGetEnabled = [](const char16_t*) { return std::int32_t(1); };
        l.channelsSettingsAllowed = [](const char16_t*) { return std::int32_t(1); };
        l.channelsEnable = [](const char16_t*, std::int32_t) {};
        return l;
    }();
    return library;
}

struct DialogCase
{
    const char* name;
    // Opens the dialog as the program does and runs it modally.
    std::function<void(CLayoutCheckRun&)> open;
};

class DialogLayouts : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = testsupport::formProgramFolderWithBuiltSkin({"default", "wxpreview"});
        ASSERT_FALSE(s_program.empty());
        // The shipped formats, for the production wizard's pages.
        ASSERT_TRUE(wxCopyFile(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/profile/mediaformats.xml",
                               s_program + "/profile/mediaformats.xml"));
        med::getMovieEditorApp()->loadEncodingProfiles();
        wxFileName::Mkdir(med::getMovieEditorApp()->getUserFolder().GetPath(), 0700, wxPATH_MKDIR_FULL);
        ASSERT_TRUE(med::getMovieEditorApp()->loadXrc());
    }

    // Runs each case and checks the layout of what it showed.
    static void check(const std::vector<DialogCase>& cases)
    {
        for (const DialogCase& c : cases) {
            CLayoutCheckRun run(c.name);
            c.open(run);
            testsupport::flushEvents();
            EXPECT_GT(run.checked, 0) << c.name << " was not shown";
            for (const std::string& fault : run.faults)
                ADD_FAILURE() << fault;
        }
    }

    static wxString s_program;
};

wxString DialogLayouts::s_program;

// Runs a dialog made with `new` as the program runs it (by default modally, as it stands) and destroys it.
template <class Dialog>
void runAndDestroy(
    Dialog* dialog, const std::function<void(Dialog&)>& run = [](Dialog& d) { d.ShowModal(); })
{
    run(*dialog);
    dialog->Destroy();
}

} // namespace

TEST_F(DialogLayouts, EveryDialogShowsItsTextsWhole)
{
    check({
        {"settings",
         [](CLayoutCheckRun&) {
             runAndDestroy<med::CSettingsDialog>(new med::CSettingsDialog(nullptr), [](auto& d) { d.run(); });
         }},
        {"settings with a service channel",
         [](CLayoutCheckRun&) {
             med::getMovieEditorApp()->setService(
                 med::AppService::inetManager, peru::adoptPtr(new zvk_manager2::CZvkInetManager(
                                                   0, peru::String("Test"), peru::String("0666"), peru::String("1.0"),
                                                   peru::String(""), peru::String("Software"), peru::String("en-us"),
                                                   peru::String("/nowhere"), false, layoutTestChannels())));
             runAndDestroy<med::CSettingsDialog>(new med::CSettingsDialog(nullptr), [](auto& d) { d.run(); });
             med::getMovieEditorApp()->setService(med::AppService::inetManager, nullptr);
         }},
        {"element", [](CLayoutCheckRun&) { runAndDestroy(new med::CEditGraphicElementDialog(nullptr)); }},
        {"title",
         [](CLayoutCheckRun&) {
             runAndDestroy(new med::CEditTitleDialog(nullptr, wxS("Edit title"), wxS("Enter a new title.")));
         }},
        {"file order",
         [](CLayoutCheckRun&) {
             wxArrayString files;
             files.Add(wxS("/pictures/beach 2.jpg"));
             files.Add(wxS("/pictures/beach 10.jpg"));
             runAndDestroy<med::CSelectFileOrderDialog>(new med::CSelectFileOrderDialog(nullptr),
                                                        [&](auto& d) { d.run(files); });
         }},
        {"motion name",
         [](CLayoutCheckRun&) {
             wxString name = wxS("Slowly into the picture");
             runAndDestroy<med::CKenBurnsNameDialog>(new med::CKenBurnsNameDialog(nullptr),
                                                     [&](auto& d) { d.run(name); });
         }},
        {"finished", [](CLayoutCheckRun&) { runAndDestroy(new med::CFinishedEncodingDialog(nullptr, wxString())); }},
        {"finished uploaded",
         [](CLayoutCheckRun&) {
             runAndDestroy(new med::CFinishedEncodingDialog(nullptr, wxS("https://video.example/watch/1")));
         }},
        {"encode status", [](CLayoutCheckRun&) { runAndDestroy(new med::CEncodeStatusDialog(nullptr)); }},
        {"disc status", [](CLayoutCheckRun&) { runAndDestroy(new med::CKestrelEncodeStatusDialog(nullptr)); }},
        {"random transitions",
         [](CLayoutCheckRun&) {
             std::vector<peru::P<med::CPluginItem>> all;
             runAndDestroy<med::CSelectRandomTransitionsDialog>(new med::CSelectRandomTransitionsDialog(nullptr),
                                                                [&](auto& d) { d.run(all); });
         }},
        {"single transition",
         [](CLayoutCheckRun&) { runAndDestroy(new med::CSelectSingleTransitionsDialog(nullptr)); }},
        {"durations",
         [](CLayoutCheckRun&) { runAndDestroy(new med::CAdjustSlideDurationDialog(nullptr, nullptr, 60, 10)); }},
        {"music", [](CLayoutCheckRun&) { runAndDestroy(new med::CSlideshowSelectMusicDialog(nullptr)); }},
        {"motion", [](CLayoutCheckRun&) { runAndDestroy(new med::CKenBurnsDialog(nullptr)); }},
        {"production wizard",
         [](CLayoutCheckRun&) {
             auto* wizard = new med::CSlideshowEncodeWizard(nullptr, 60, 3);
             wizard->buildPages();
             wizard->run();
             wizard->Destroy();
         }},
        {"new project wizard",
         [](CLayoutCheckRun&) {
             auto* wizard = new med::CNewProjectWizardSlideshow(nullptr, wxArrayString(), wxS("/tmp"));
             wizard->collectPages();
             wizard->run(false, false);
             wizard->Destroy();
         }},
        {"opening status",
         [](CLayoutCheckRun& run) {
             auto* frame = new med::CKestrelStatusFrame(nullptr);
             frame->Show();
             frame->setTitleAndPump(wxS("Opening the project"));
             frame->setStatusText2(wxS("Reading the pictures of the show"));
             frame->setProgress(3, 12);
             run.checkShown(*frame);
             frame->Destroy();
         }},
        {"credits wizard",
         [](CLayoutCheckRun&) {
             CGreyShow show;
             auto* wizard = new med::CCreditsWizard(nullptr, &show);
             const peru::P<med::CCreditsWizardResult> result = med::CCreditsWizardResult::create();
             wizard->runNew(nullptr, nullptr, *result);
             wizard->Destroy();
         }},
    });
}

// The production wizard as a user walks it, from the page it starts on to the last one by clicks on Next: each page
// the click shows fits the window, the picture the format shows at the top right and the buttons included, and the
// window keeps its size from page to page: a page that needs it larger depends on the window manager's answer to
// the growth, and is cut while there is none.
TEST_F(DialogLayouts, TheProductionWizardsPagesFitItAsTheUserWalksThem)
{
    std::vector<std::string> faults;
    std::vector<std::string> pages;
    std::vector<std::string> sizes;
    testsupport::DialogStep user([&](wxDialog& dialog) {
        auto* wizard = dynamic_cast<med::CSlideshowEncodeWizard*>(&dialog);
        ASSERT_NE(wizard, nullptr);
        for (int step = 0; step < 6; ++step) {
            auto* page = dynamic_cast<med::CXrcHelpWizardPage*>(wizard->GetCurrentPage());
            ASSERT_NE(page, nullptr);
            const std::string name = page->getPanelName().utf8_string();
            pages.push_back(name);
            collectFaults(*wizard, name, faults);
            sizes.push_back(std::to_string(wizard->GetSize().x) + "x" + std::to_string(wizard->GetSize().y));
            // The last page's Next would produce.
            wxButton* next = wizard->getNextButton();
            if (!page->GetNext() || !next->IsEnabled())
                break;
            wxUIActionSimulator user;
            user.MouseMove(next->GetScreenRect().GetPosition() + next->GetSize() / 2);
            user.MouseClick();
            ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return wizard->GetCurrentPage() != page; }))
                << "Next leaves " << name;
            testsupport::flushEvents();
        }
        dialog.EndModal(wxID_CANCEL);
    });
    auto* wizard = new med::CSlideshowEncodeWizard(nullptr, 60, 0);
    wizard->buildPages();
    wizard->run();
    wizard->Destroy();
    testsupport::flushEvents();
    EXPECT_EQ(user.shown, 1);
    EXPECT_EQ(pages, (std::vector<std::string>{"med.EncodeWizard.SelectProfile", "med.EncodeWizard.SelectQuality",
                                               "med.EncodeWizard.SelectFilename"}));
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
    for (std::size_t i = 1; i < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], sizes[0]) << pages[i];
}
