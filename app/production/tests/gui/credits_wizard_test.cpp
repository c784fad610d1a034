/*
 * Runs the credits wizard against a fake show and a small skin of its own, from the choice pages
 * through the background page to the scrolling and fading editors. CCreditsTimeSource encodes the
 * requested time in the red channel, so a painted pixel tells which moment of the show the wizard
 * asked for. CCreditsUser hooks into modal dialogs: it queues a test's steps into the wizard's
 * modal loop and answers message boxes, while other tests call the pages directly without a modal
 * run. Several pages post part of their loading to the event queue, so the tests pump events
 * before they look at controls. Picture reads and file look-ups can be held back to show that the
 * window does not wait for them.
 */
#include "app/production/credits_wizard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/regex.h>
#include <wx/sstream.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "app/production/clickable_static_bitmap.h"
#include "app/production/credits_wizard_edit_modules_list.h"
#include "app/production/credits_wizard_edit_pages_list.h"
#include "app/production/credits_wizard_fading_page.h"
#include "app/production/credits_wizard_pages.h"
#include "app/production/credits_wizard_scrolling_page.h"
#include "app/production/pictures/track_item_pictures.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "framework/platform/help.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/matrix.h"
#include "graphics/document/screen_controls.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/element_operations.h"
#include "graphics/editor/event_hub.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_picture_reads.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/own_process.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_keyboard.h"

namespace {

using med::CCreditsWizard;
using med::CCreditsWizardResult;
using Result = CCreditsWizardResult;

// The show as a picture source: the picture at time t is filled with the colour (round(t), 40, 200).
class CCreditsTimeSource : public med::ICreditsWizardImagePreviewListener
{
public:
    // The length in seconds. Times reach the red channel as an unsigned char, so a test has to
    // keep them at 255 or below for the colour to stand for the time.
    double length = 100;
    // The pictures' opacity: a see-through one shows what lies under it.
    unsigned char alpha = 255;
    // One entry is added per request, so a test can count how often the page asked for a picture
    // as well as when.
    std::vector<double> asked;
    // When set, asked through the reads the page hands over, which are kept.
    wxString readThrough;
    // This reference keeps the reads alive after the page that handed them over is gone, so a test
    // can still ask whether they are reading.
    peru::P<med::CPreviewPictureReads> reads;

    double getMovieLength() override { return length; }
    wxBitmap* getPreviewImage(double seconds, const peru::P<med::CPreviewPictureReads>& given) override
    {
        asked.push_back(seconds);
        // The result of find is not used: the call is there to get a read going through the page's
        // own reads. The picture returned below is the generated one either way.
        if (!readThrough.empty() && given) {
            reads = given;
            given->find(readThrough, 0, 64, 16.0 / 9.0);
        }
        wxImage image(64, 36);
        // The time is rounded to the nearest second, not cut: 87.3 would give red 87 and 87.7
        // would give 88. Green and blue stay at 40 and 200, which tells a picture of the show from
        // other backgrounds.
        image.SetRGB(wxRect(0, 0, 64, 36), static_cast<unsigned char>(std::lround(seconds)), 40, 200);
        if (alpha != 255) {
            image.InitAlpha();
            std::fill_n(image.GetAlpha(), 64 * 36, alpha);
        }
        // No pointer is kept here, so releasing the bitmap falls to the caller.
        return new wxBitmap(image);
    }
};

// One module per type whose single text fills its page: a template's own extent is its page.
const char* const kCreditsTestModules = R"(<?xml version="1.0" encoding="UTF-8"?>
<skin>
  <creditsmodules>
    <module type="ct_scrolling" textid="test.full" text="Full block">
      <text size="20" align="center" color="#202020" text="Block"><bounds x="0" y="0" width="1" height="1"/></text>
    </module>
    <module type="ct_scrolling" textid="test.second" text="Second block">
      <text size="20" align="center" color="#202020" text="Other"><bounds x="0" y="0" width="1" height="1"/></text>
    </module>
    <module type="ct_fading" textid="test.fading" text="Fading block">
      <text size="20" align="center" color="#202020" text="A"><bounds x="0.1" y="0.1" width="0.5" height="0.2"/></text>
      <text size="20" align="center" color="#202020" text="B"><bounds x="0.1" y="0.4" width="0.5" height="0.2"/></text>
    </module>
  </creditsmodules>
</skin>
)";

// Plays the user in the wizard's modal loop and answers message boxes with the prepared answer.
class CCreditsUser : public wxModalDialogHook
{
public:
    // The hook is in force from here until the object is destroyed, so it has to be created before
    // the run it plays in and stay in scope until that run has returned.
    explicit CCreditsUser(std::function<void(CCreditsWizard&)> steps) : m_steps(std::move(steps)) { Register(); }
    ~CCreditsUser() override { Unregister(); }

    int wizardRuns = 0;
    std::vector<wxString> messages;
    int answer = wxID_OK;

protected:
    // wxWidgets calls this before a dialog is shown modally. Returning wxID_NONE lets the dialog
    // run as usual; any other value becomes the result of ShowModal and the dialog does not
    // appear. Message boxes are answered that way, after their text has been recorded, while the
    // wizard really runs.
    int Enter(wxDialog* dialog) override
    {
        if (auto* wizard = dynamic_cast<CCreditsWizard*>(dialog)) {
            ++wizardRuns;
            // The modal loop has not started yet at this point, so the steps are queued and run as
            // soon as the loop handles pending events. They have to end the run themselves, by
            // Cancel or the last Next, because the test gets control back when the loop ends.
            wizard->CallAfter([this, wizard] { m_steps(*wizard); });
            return wxID_NONE;
        }
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(message->GetMessage());
            return answer;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(CCreditsWizard&)> m_steps;
};

void creditsPump()
{
    // Handling an event may queue further ones, for instance a click that changes the page, which
    // then posts its own update. Three rounds of dispatching toolkit events and then pending wx
    // events let such short chains run out without looping forever.
    for (int round = 0; round < 3; ++round) {
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
    }
}

// Hands the control a button event directly, without the pointer, so the handler has run when this
// returns. The same event serves buttons and the clickable pictures. A failed assertion leaves
// this helper and not the calling test, which goes on with the failure recorded.
void creditsClick(wxWindow* control)
{
    ASSERT_NE(control, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, control->GetId());
    click.SetEventObject(control);
    control->ProcessWindowEvent(click);
}

// A real pointer click through the X server, pumped until the wizard has moved on (or given up).
void creditsMouseClick(wxWindow* control, const std::function<bool()>& done)
{
    ASSERT_NE(control, nullptr);
    // Waits for the control to be on screen, since a pointer click aimed at a hidden window would
    // miss. 200 rounds of 5 ms make about one second, and the wait for the effect further down
    // takes up to 400 rounds, about two seconds, plus the time spent pumping.
    for (int round = 0; round < 200 && !control->IsShownOnScreen(); ++round) {
        creditsPump();
        wxMilliSleep(5);
    }
    wxUIActionSimulator mouse;
    // Aims at the middle of the control; a 100 by 30 button is clicked at (50, 15) of its own
    // area. The move is pumped before the click so that the control has seen the pointer arrive.
    mouse.MouseMove(control->ClientToScreen(wxPoint(control->GetSize().x / 2, control->GetSize().y / 2)));
    creditsPump();
    mouse.MouseClick();
    for (int round = 0; round < 400 && !done(); ++round) {
        creditsPump();
        wxMilliSleep(5);
    }
    ASSERT_TRUE(done()) << "the click did not arrive";
}

template <class T> T* creditsControl(wxWindow* page, const char* name)
{
    // Looks the control up by its resource id below the given page. The result is null when there
    // is no such control or when it is of another type than T, so a wrong name shows as a null
    // pointer.
    return wxDynamicCast(page->FindWindow(XRCID(name)), T);
}

bool creditsSelected(wxWindow* page, const char* name)
{
    // A missing radio button counts as not selected, so an expectation of false does not by itself
    // prove that the button exists.
    auto* radio = creditsControl<wxRadioButton>(page, name);
    return radio && radio->GetValue();
}

wxString creditsXml(const Result& result)
{
    // Writes the whole result under a root node of its own and returns the text, which lets two
    // results be compared in all that they store with one string comparison.
    wxXmlDocument document;
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, wxS("credits"));
    document.SetRoot(root);
    result.writeXml(root);
    wxStringOutputStream out;
    document.Save(out);
    return out.GetString();
}

peru::P<graphics::CGraphicDocument> creditsPageWithShape(double top)
{
    // The red shape is 30 by 10 units at x = 10, and the caller picks its top. It is far smaller
    // than the page, so a page made here has to keep its content apart from its extent.
    peru::P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
    page->AddElement(peru::adoptPtr<graphics::CGraphicElement>(
        new graphics::CGraphicShape(graphics::CDoubleRect(10.0, top, 30.0, 10.0), wxPen(*wxRED, 1), wxBrush(*wxRED))));
    return page;
}

// The help object is created through the toolkit's factory, out of the test's reach, so the topics
// are collected here. The test using it has to clear the list first.
std::vector<wxString> g_creditsHelpTopics;

class CCreditsRecordingHelp : public peru::CObject, public virtual peru::IHelp
{
public:
    void showTopic(const peru::String& topic) override
    {
        g_creditsHelpTopics.push_back(wxString::FromUTF8(topic.str()));
    }
};

void createCreditsRecordingHelp(peru::P<peru::IHelp>& out, const peru::IURI&)
{
    // The address of the book is ignored, so the recorder stands in whatever help file the
    // application names.
    peru::createInto<CCreditsRecordingHelp>(out);
}

// Each test gets a fresh wizard and a fresh picture source, while the skin folder, the
// application's folders and the loaded resources are set up once for the suite. The source is a
// member and outlives the wizard that holds a pointer to it, provided the wizard is really deleted
// in TearDown.
class CreditsWizard : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A skin folder of its own: the built pictures linked in, the modules file written here.
        const wxString program = wxFileName::CreateTempFileName(wxS("credits"));
        // CreateTempFileName creates an empty file to reserve the name. It has to go before a
        // folder of the same name can be made.
        wxRemoveFile(program);
        // Mkdir makes one level at a time here, so the order counts: the empty entry creates the
        // program folder itself, and "/skins" comes before "/skins/default".
        for (const char* folder :
             {"", "/skins", "/skins/default", "/animations", "/profile", "/filter", "/lang", "/themes"})
            wxFileName::Mkdir(program + wxString::FromUTF8(folder));
        const wxString built = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + wxS("/skins/default");
        const wxString skin = program + wxS("/skins/default/");
        wxDir folder(built);
        wxString name;
        for (bool more = folder.GetFirst(&name); more; more = folder.GetNext(&name)) {
            // The modules file is left out of the links. If it were linked, writing it below would
            // go through the link and overwrite the one in the build folder.
            if (name != wxS("creditsmodules.xml")) {
                ASSERT_EQ(symlink((built + wxS("/") + name).utf8_str(), (skin + name).utf8_str()), 0);
            }
        }
        wxFFile modules(skin + wxS("creditsmodules.xml"), wxS("wb"));
        modules.Write(kCreditsTestModules, std::strlen(kCreditsTestModules));
        // Closed before the application is pointed at the folder, so that the buffered text is on
        // disk when the modules are read.
        modules.Close();
        med::getMovieEditorApp()->formFolders(wxFileName::DirName(program));
        // The fixture's aspect of 16 / 9 goes with this setting. The expected positions are
        // computed from it, with a page height of 100 / (16 / 9) = 56.25 units, so both have to
        // change together.
        med::getMovieEditorApp()->setAspectRatio(1);
        // The handler for the clickable pictures has to be known before a wizard is created from
        // the resources, or those controls could not be built. The resource system takes ownership
        // of it.
        wxXmlResource::Get()->InsertHandler(new med::CClickableStaticBitmapXmlHandler());
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }
    void SetUp() override { wizard = new CCreditsWizard(nullptr, &source); }
    void TearDown() override
    {
        // Destroy only queues the deletion (and leaves the last shown window on screen); the idle run deletes the
        // wizard, before the picture source it holds goes with the fixture.
        wizard->Destroy();
        testsupport::flushEvents();
        EXPECT_EQ(wxTopLevelWindows.Find(wizard), nullptr) << "the wizard outlived its test";
    }
    // The wizard on screen at a page, without a modal run.
    void showAt(wxWizardPage* page)
    {
        wizard->Show();
        // Goes straight to the page, skipping the ones before it and whatever their Next would
        // store or load. The fixed size and the layout afterwards give the page's editor a real
        // area, which the tests that measure positions on it rely on.
        wizard->ShowPage(page, true);
        wizard->SetSize(1000, 800);
        wizard->Layout();
        creditsPump();
    }

    CCreditsTimeSource source;
    CCreditsWizard* wizard = nullptr;
    const double aspect = 16.0 / 9.0;
};

// ---- runs -------------------------------------------------------------------------------------------------------

TEST_F(CreditsWizard, ANewRunClickedThroughStoresTheDefaultsAtTheChosenPositionAndRoundTripsAsXml)
{
    EXPECT_EQ(wizard->GetId(), CCreditsWizard::kWizardId);
    EXPECT_EQ(wizard->GetTitle(), wxS("Create credit pages"));
    EXPECT_EQ(wizard->getBorder(), -5);
    bool sawDefaults = false;
    CCreditsUser user([&](CCreditsWizard& shown) {
        wxWindow* position = shown.getPositionPage();
        creditsMouseClick(creditsControl<wxWindow>(position, "EndBitmap"),
                          [&] { return creditsSelected(position, "EndRadioButton"); });
        EXPECT_FALSE(creditsSelected(position, "StartRadioButton"));
        // From here on a step waits for the next page to be current before it clicks again. The
        // clicks go through the X server and arrive later, so a second click sent at once could
        // land on the page being left.
        creditsMouseClick(shown.getNextButton(), [&] { return shown.GetCurrentPage() == shown.getTypePage(); });
        creditsMouseClick(shown.getNextButton(), [&] { return shown.GetCurrentPage() == shown.getBackgroundPage(); });
        creditsPump();
        wxWindow* background = shown.getBackgroundPage();
        sawDefaults = creditsSelected(shown.getTypePage(), "ScrollingPageRadioButton") &&
                      creditsSelected(background, "TransparentRadioButton") &&
                      creditsControl<wxCheckBox>(background, "FadeCreditsInOutCheckBox")->GetValue();
        creditsMouseClick(shown.getNextButton(), [&] { return shown.GetCurrentPage() == shown.getScrollingPage(); });
        // The page the credits are edited on says they scroll the way the type's page says they do.
        const auto saysUpwards = [](wxWindow* page, const char* name) {
            // The label may have been wrapped to the width of the page. Line breaks are turned
            // back into spaces, or a phrase broken across two lines would not be found.
            wxString said = creditsControl<wxStaticText>(page, name)->GetLabel();
            said.Replace("\n", " ");
            return said.Find("scroll") != wxNOT_FOUND && said.Find("from the bottom to the top") != wxNOT_FOUND;
        };
        EXPECT_TRUE(saysUpwards(shown.getTypePage(), "ScrollingPageText"));
        EXPECT_TRUE(saysUpwards(shown.getScrollingPage(), "SecondTextLabel"));
        EXPECT_EQ(shown.getNextButton()->GetLabel(), wxS("&Create"));
        EXPECT_EQ(creditsControl<wxTextCtrl>(shown.getScrollingPage(), "DurationTextField")->GetValue(), wxS("30"));
        // Index 0 is "Full block", the first scrolling module, and false puts it at the bottom.
        // Its single text is the one element expected on the stored page.
        shown.getScrollingPage()->insertTemplate(0, false);
        // On the last page the Next button reads "&Create" and ends the run, so the click has
        // arrived when the wizard is no longer modal.
        creditsMouseClick(shown.getNextButton(), [&] { return !shown.IsModal(); });
    });
    const peru::P<Result> result = Result::create();
    EXPECT_TRUE(wizard->runNew(nullptr, nullptr, *result));
    EXPECT_EQ(user.wizardRuns, 1);
    EXPECT_TRUE(sawDefaults);
    EXPECT_EQ(result->getType(), Result::ct_scrolling);
    EXPECT_EQ(result->getBackgroundType(), Result::bt_transparent);
    EXPECT_EQ(result->getDuration(), 30.0);
    EXPECT_TRUE(result->getFadeInOut());
    EXPECT_EQ(result->getPosition(), Result::cp_end);
    ASSERT_EQ(result->getPageCount(), 1);
    // The stored page starts at the top and leaves the editor's extent element behind.
    const peru::P<graphics::CGraphicDocument> page = result->getPage(0);
    ASSERT_EQ(page->GetCount(), 1);
    EXPECT_NEAR(page->GetElement(0)->GetTopLeft().y, 0.0, 1e-9);

    const wxString written = creditsXml(*result);
    wxXmlDocument reread;
    wxStringInputStream in(written);
    ASSERT_TRUE(reread.Load(in));
    const peru::P<Result> copy = Result::create();
    copy->readXml(reread.GetRoot());
    // Elements are marked with their object identity, which a copy cannot share.
    const wxRegEx identity(wxS("unique=\"[-0-9]+\""));
    wxString first = written, second = creditsXml(*copy);
    // The replacement must hit at least once. With no match the pattern would have stopped fitting
    // the written form, and the comparison below would fail over the identities instead of over
    // the content.
    EXPECT_GT(identity.ReplaceAll(&first, wxS("unique=\"\"")), 0);
    identity.ReplaceAll(&second, wxS("unique=\"\""));
    EXPECT_EQ(second, first);
}

TEST_F(CreditsWizard, ChoosingTheEndReloadsTheCreditsStandingThereAndCancelStoresNothing)
{
    // These credits are passed to runNew as the ones standing at the end. Their values differ from
    // the defaults throughout: fading instead of scrolling, a colour instead of transparent, 12
    // seconds instead of 30, so that each control seen below must come from them.
    const peru::P<Result> end = Result::create();
    end->setType(Result::ct_fading);
    end->setPosition(Result::cp_end);
    end->setBackgroundColour(wxColour(0, 128, 0));
    end->setDuration(12);
    end->addPage(creditsPageWithShape(5));
    end->addPage(creditsPageWithShape(15));
    CCreditsUser user([&](CCreditsWizard& shown) {
        creditsClick(creditsControl<wxWindow>(shown.getPositionPage(), "EndBitmap"));
        creditsClick(shown.getNextButton());
        // The background page applies its loaded option through the event queue, so the radio
        // buttons are right after pumping and not directly after Next.
        creditsPump();
        EXPECT_TRUE(creditsSelected(shown.getTypePage(), "FadingPagesRadioButton"));
        EXPECT_TRUE(creditsSelected(shown.getBackgroundPage(), "UseColorBackgroundRadioButton"));
        EXPECT_EQ(shown.getBackgroundPage()->getColour(), wxColour(0, 128, 0));
        EXPECT_EQ(shown.getFadingPage()->getPagesList()->pageCount(), 2);
        EXPECT_EQ(creditsControl<wxTextCtrl>(shown.getFadingPage(), "DurationTextField")->GetValue(), wxS("12"));
        creditsClick(shown.getCancelButton());
    });
    const peru::P<Result> result = Result::create();
    // An unusual duration marks the result. If Cancel stored anything, or reset the result to its
    // defaults, the XML taken before the run would no longer match.
    result->setDuration(77);
    const wxString before = creditsXml(*result);
    EXPECT_FALSE(wizard->runNew(nullptr, end, *result));
    EXPECT_EQ(user.wizardRuns, 1);
    EXPECT_EQ(creditsXml(*result), before);
}

// Goes on from the first page to the background page, chooses a picture there and types its path into the field.
CCreditsWizard::CSelectBackgroundPage* creditsTypePicture(CCreditsWizard& shown, const wxString& path)
{
    creditsClick(shown.getNextButton());
    creditsClick(shown.getNextButton());
    creditsPump();
    auto* page = shown.getBackgroundPage();
    auto* imageOption = creditsControl<wxRadioButton>(page, "UseBackgroundImageRadioButton");
    // SetValue on a radio button sends no event, so the one a user's click would cause is built
    // and sent by hand. Otherwise the page would not hear of the choice.
    imageOption->SetValue(true);
    wxCommandEvent chosen(wxEVT_RADIOBUTTON, imageOption->GetId());
    chosen.SetEventObject(imageOption);
    imageOption->ProcessWindowEvent(chosen);
    // ChangeValue, unlike SetValue, sends no text event. The page therefore gets the path by
    // reading the field when it is left or stored, which is the way the callers want to exercise.
    creditsControl<wxTextCtrl>(page, "ImageFileTextCtrl")->ChangeValue(path);
    return page;
}

TEST_F(CreditsWizard, AnImageBackgroundWithoutItsFileCannotBeLeftEitherWay)
{
    CCreditsUser user([&](CCreditsWizard& shown) {
        auto* page = creditsTypePicture(shown, wxS("/nonexistent/picture.png"));
        ASSERT_EQ(shown.GetCurrentPage(), page);
        // Next and Back are both tried and the page must stay current each time. Each attempt
        // brings up one message box, answered by the hook, which makes the two messages counted
        // below.
        creditsClick(shown.getNextButton());
        EXPECT_EQ(shown.GetCurrentPage(), page);
        creditsClick(shown.getBackButton());
        EXPECT_EQ(shown.GetCurrentPage(), page);
        EXPECT_EQ(user.messages.size(), 2u);
        // With the transparent option the page may be left.
        creditsControl<wxRadioButton>(page, "TransparentRadioButton")->SetValue(true);
        creditsClick(shown.getBackButton());
        EXPECT_EQ(shown.GetCurrentPage(), shown.getTypePage());
        creditsClick(shown.getCancelButton());
    });
    // Nothing is kept from this run: it ends with Cancel, so runNew returns false whatever was
    // chosen before.
    const peru::P<Result> result = Result::create();
    EXPECT_FALSE(wizard->runNew(nullptr, nullptr, *result));
    ASSERT_EQ(user.messages.size(), 2u);
    EXPECT_EQ(user.messages[0], wxS("Please select a valid background image."));
}

// A picture typed into the field, on a share whose look-ups never return, is taken at Next without the window
// waiting for the share, and the credits take what was typed.
TEST_F(CreditsWizard, APictureTypedOnAShareThatHangsIsTakenWithoutTheWindowWaiting)
{
    // Mounting may not be possible where the test runs. The reason is filled in for that case and
    // the test is skipped, not failed.
    std::string reason;
    std::unique_ptr<testsupport::CHeldFileSystem> share =
        testsupport::CHeldFileSystem::mount(wxFileName::GetTempDir().utf8_string(), reason);
    if (!share)
        GTEST_SKIP() << reason;
    const std::string bytes = testsupport::solidPictureBytes(64, 36, wxColour(10, 200, 10), wxBITMAP_TYPE_PNG);
    ASSERT_FALSE(bytes.empty());
    share->addFile("held.png", bytes, false);
    // The look-up is held before the path is typed, so that the page's very first question about
    // the file already gets no answer.
    share->holdLookupsOf("held.png");
    const wxString typed = wxString::FromUTF8(share->pathOf("held.png"));
    // Declared outside the block, as is the flag below, because both are filled during the run and
    // checked after the guard has gone.
    const peru::P<Result> stored = Result::create();
    bool released = false;
    {
        // The guard is given ten seconds, and it must not have released the share by the time the
        // page has been left and stored. If it has, the window was stuck on the look-up until
        // then.
        const testsupport::CHeldShareGuard guard(*share, std::chrono::seconds(10));
        CCreditsUser user([&](CCreditsWizard& shown) {
            auto* page = creditsTypePicture(shown, typed);
            ASSERT_EQ(shown.GetCurrentPage(), page);
            creditsClick(shown.getNextButton());
            EXPECT_EQ(shown.GetCurrentPage(), shown.getScrollingPage());
            // Storing is done while the share still hangs, so this call too must work from the
            // typed path without touching the file. The guard is asked right after it, before
            // Cancel ends the run.
            page->storeToResult(*stored);
            released = guard.released();
            creditsClick(shown.getCancelButton());
        });
        const peru::P<Result> result = Result::create();
        EXPECT_FALSE(wizard->runNew(nullptr, nullptr, *result));
        EXPECT_TRUE(user.messages.empty());
    }
    EXPECT_FALSE(released) << "the window waited for the share";
    EXPECT_EQ(stored->getBackgroundType(), Result::bt_image);
    EXPECT_EQ(stored->getBackgroundImage().GetFullPath(), typed);
}

TEST_F(CreditsWizard, EditingStartsOnItsEditingPageWithoutBackOrDurationAndWithAnOkButton)
{
    const peru::P<Result> existing = Result::create();
    existing->setType(Result::ct_fading);
    existing->addPage(creditsPageWithShape(5));
    existing->setDuration(40);
    // The run works on a copy, so the duration and page count checked afterwards are those of the
    // result handed in, as it came back from the wizard.
    const peru::P<Result> result = Result::createCopy(*existing);
    CCreditsUser user([&](CCreditsWizard& shown) {
        EXPECT_EQ(shown.GetCurrentPage(), shown.getFadingPage());
        EXPECT_FALSE(shown.getBackButton()->IsShown());
        EXPECT_EQ(shown.getNextButton()->GetLabel(), wxS("Ok"));
        EXPECT_FALSE(creditsControl<wxWindow>(shown.getFadingPage(), "DurationTextField")->IsShown());
        EXPECT_FALSE(creditsControl<wxWindow>(shown.getScrollingPage(), "m_staticText157")->IsShown());
        // With no previous page the wizard cannot be walked back to the choice pages, in addition
        // to the hidden Back button.
        EXPECT_EQ(shown.getFadingPage()->GetPrev(), nullptr);
        creditsClick(shown.getNextButton());
    });
    EXPECT_TRUE(wizard->runWizard(nullptr, nullptr, *result, true));
    // The duration field is hidden in this mode, so Ok must leave the 40 seconds alone and not
    // replace them with the page's default of 30.
    EXPECT_EQ(result->getDuration(), 40.0);
    EXPECT_EQ(result->getPageCount(), 1);

    // A second wizard is used for a result whose type the wizard does not know. The run is refused
    // before the dialog opens, which is why the count of runs stays at 1.
    CCreditsWizard* other = new CCreditsWizard(nullptr, &source);
    const peru::P<Result> odd = Result::create();
    odd->setType(2);
    EXPECT_FALSE(other->runWizard(nullptr, nullptr, *odd, true));
    EXPECT_EQ(user.wizardRuns, 1);
    // This only queues the deletion. It is carried out when TearDown flushes the events, while the
    // picture source still exists.
    other->Destroy();
}

TEST_F(CreditsWizard, HelpShowsTheTopicOfThePageTheUserIsOn)
{
    auto& toolkit = peru::win32::helpToolkit();
    // The toolkit is shared by the whole process, so the factory is remembered and put back at the
    // end. updateHelpFile has to follow each exchange, since that is when the application builds
    // its help from the current factory.
    const auto previous = toolkit.createBookHelp;
    toolkit.createBookHelp = &createCreditsRecordingHelp;
    med::getMovieEditorApp()->updateHelpFile();
    g_creditsHelpTopics.clear();
    CCreditsUser user([](CCreditsWizard& shown) {
        // Help is asked for three times: on the first page, after two steps on the background
        // page, and after a third on the scrolling page. The expected topics stand in that order.
        creditsClick(shown.getHelpButton());
        creditsClick(shown.getNextButton());
        creditsPump();
        creditsClick(shown.getNextButton());
        creditsClick(shown.getHelpButton());
        creditsClick(shown.getNextButton());
        creditsClick(shown.getHelpButton());
        creditsClick(shown.getCancelButton());
    });
    const peru::P<Result> result = Result::create();
    EXPECT_FALSE(wizard->runNew(nullptr, nullptr, *result));
    toolkit.createBookHelp = previous;
    med::getMovieEditorApp()->updateHelpFile();
    EXPECT_EQ(g_creditsHelpTopics,
              (std::vector<wxString>{"med_CCreditsWizard_CSelectTypePage", "med_CCreditsWizard_CSelectBackgroundPage",
                                     "med_CCreditsWizard_CEditScrollingPage"}));
}

// ---- choice pages -----------------------------------------------------------------------------------------------

TEST_F(CreditsWizard, TheChoicePagesStoreWhatTheirControlsShow)
{
    // The three pages are loaded and stored directly, without a run. That shows that each one
    // takes its own part of the result and writes back its own part, independent of the wizard's
    // page changes.
    auto* position = wizard->getPositionPage();
    auto* type = wizard->getTypePage();
    auto* background = wizard->getBackgroundPage();
    const peru::P<Result> loaded = Result::create();
    loaded->setPosition(Result::cp_end);
    loaded->setType(Result::ct_fading);
    loaded->setFadeInOut(false);
    position->loadFromResult(*loaded);
    type->loadFromResult(*loaded);
    background->loadFromResult(*loaded);
    // Runs what the pages posted while loading, so that the controls show the loaded values before
    // they are looked at or stored.
    wxTheApp->ProcessPendingEvents();
    // A timestamp leaves the position as the controls show it; storing writes the beginning or the end.
    loaded->setPosition(Result::cp_timestamp);
    position->loadFromResult(*loaded);
    EXPECT_TRUE(position->isEndChosen());

    // The fade box is off while the credits are transparent, but its value is stored.
    background->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(creditsControl<wxWindow>(background, "FadeCreditsInOutCheckBox")->IsEnabled());
    EXPECT_FALSE(creditsControl<wxWindow>(background, "SelectColorButton")->IsEnabled());
    const peru::P<Result> stored = Result::create();
    position->storeToResult(*stored);
    type->storeToResult(*stored);
    background->storeToResult(*stored);
    EXPECT_EQ(stored->getPosition(), Result::cp_end);
    EXPECT_EQ(stored->getType(), Result::ct_fading);
    EXPECT_FALSE(stored->getFadeInOut());
    EXPECT_EQ(stored->getBackgroundType(), Result::bt_transparent);

    // The pictures choose like their options.
    creditsClick(creditsControl<wxWindow>(position, "StartBitmap"));
    creditsClick(creditsControl<wxWindow>(type, "ScrollingPageBitmap"));
    position->storeToResult(*stored);
    type->storeToResult(*stored);
    EXPECT_EQ(stored->getPosition(), Result::cp_begin);
    EXPECT_EQ(stored->getType(), Result::ct_scrolling);
}

// A click on a choice's description, on the screen, chooses it as a click on its radio does, bare and under a window
// manager: the radio turns on, the other choice clears and the radio takes the keyboard.
TEST_F(CreditsWizard, AClickOnAChoicesDescriptionChoosesIt)
{
    // Its own process: a manager started after this process's earlier windows may keep the keyboard from a new one.
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    struct Choice
    {
        const char* description;
        const char* radio;
        const char* other;
    };
    // The order of the choices matters. Each click must turn on a radio that is off, so the list
    // starts with the choice that is not the default and ends with the default. That also leaves
    // the pages as they were for the second pass under the window manager.
    const struct
    {
        wxWizardPage* page;
        std::vector<Choice> choices;
    } pages[] = {
        {wizard->getPositionPage(),
         {{"EndPageText", "EndRadioButton", "StartRadioButton"},
          {"StartPageText", "StartRadioButton", "EndRadioButton"}}},
        {wizard->getTypePage(),
         {{"FadingPageText", "FadingPagesRadioButton", "ScrollingPageRadioButton"},
          {"ScrollingPageText", "ScrollingPageRadioButton", "FadingPagesRadioButton"}}},
    };
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "under a window manager" : "bare");
        // Declared inside the loop so that each pass has its own manager object; it is started in
        // the second pass alone.
        testsupport::CWindowManager manager;
        if (managed) {
            ASSERT_EQ(manager.start(), "");
        }
        for (const auto& page : pages) {
            showAt(page.page);
            // A window manager places the wizard a moment after it is shown: clicked before, the pointer misses.
            ASSERT_TRUE(testsupport::settledOnScreen(*wizard));
            ASSERT_TRUE(testsupport::keyboardTo(*wizard));
            // The clicks are sent over a connection of their own, apart from the toolkit's, and it
            // is closed once the page's choices are done.
            Display* display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            for (const Choice& choice : page.choices) {
                SCOPED_TRACE(choice.description);
                auto* text = creditsControl<wxWindow>(page.page, choice.description);
                auto* radio = creditsControl<wxRadioButton>(page.page, choice.radio);
                ASSERT_TRUE(text && radio);
                ASSERT_FALSE(radio->GetValue());
                // Aimed once the text stands where it stays: a window manager may still move the wizard.
                wxRect place;
                int still = 0;
                ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] {
                    const wxRect now = text->GetScreenRect();
                    // Counts polls in a row at which the text is visible and has not moved; any
                    // change sets the count back to 0. The first poll compares with an empty
                    // rectangle and counts 0, so it takes at least nine polls to reach 8.
                    still = text->IsShownOnScreen() && testsupport::viewableOnServer(*wizard) && now == place
                                ? still + 1
                                : 0;
                    place = now;
                    return still >= 8;
                }));
                testsupport::clickOnDisplay(display, place.x + place.width / 2, place.y + place.height / 2);
                EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return radio->GetValue(); })) << "chosen";
                EXPECT_FALSE(creditsSelected(page.page, choice.other));
                // The keyboard focus may follow the choice a little later, so it is waited for
                // separately and not read once.
                EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return wxWindow::FindFocus() == radio; }))
                    << "the chosen radio takes the keyboard";
            }
            XCloseDisplay(display);
            wizard->Hide();
            testsupport::flushEvents();
        }
    }
}

// ---- background page --------------------------------------------------------------------------------------------

wxColour creditsPreviewColour(CCreditsWizard::CSelectBackgroundPage& page)
{
    // Takes the first picture found in the preview document and reads its middle pixel, which is
    // enough as the backgrounds used are of one colour. Without a document or a picture the result
    // is wxNullColour, which equals none of the expected colours.
    const peru::P<graphics::CGraphicContainer> document = page.getPreview()->GetDocument();
    for (int i = 0; document && i < document->GetCount(); ++i)
        if (auto* image = dynamic_cast<graphics::CGraphicImage*>(document->GetElement(i).get())) {
            const wxImage pixels = image->GetBitmap()->ConvertToImage();
            const int x = pixels.GetWidth() / 2, y = pixels.GetHeight() / 2;
            return wxColour(pixels.GetRed(x, y), pixels.GetGreen(x, y), pixels.GetBlue(x, y));
        }
    return wxNullColour;
}

TEST_F(CreditsWizard, TheBackgroundOptionAppliesWhenTheQueueRunsAndThePreviewShowsTheColour)
{
    auto* page = wizard->getBackgroundPage();
    creditsPump();
    const peru::P<Result> result = Result::create();
    result->setBackgroundColour(wxColour(200, 30, 30));
    page->loadFromResult(*result);
    // Loading alone must not move the radio button yet: the option is posted to the queue. The
    // next line runs the queue, and the same check then turns out the other way.
    EXPECT_FALSE(creditsSelected(page, "UseColorBackgroundRadioButton"));
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(creditsSelected(page, "UseColorBackgroundRadioButton"));
    EXPECT_EQ(page->getBackgroundKind(), Result::bt_singlecolor);
    EXPECT_EQ(creditsPreviewColour(*page), wxColour(200, 30, 30));
    // Which editing page comes next depends on the type in the loaded result. It is scrolling here
    // by default, and fading after the second load below.
    EXPECT_EQ(page->GetNext(), wizard->getScrollingPage());

    // A gradient keeps the colour and stores whatever picture file the page holds.
    result->setType(Result::ct_fading);
    result->setBackgroundGradient(wxColour(0, 0, 255), wxFileName(wxS("/tmp/kept.png")));
    page->loadFromResult(*result);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(page->GetNext(), wizard->getFadingPage());
    // A fresh result is used for storing, so the colour and the file name can only have come
    // through the page.
    const peru::P<Result> stored = Result::create();
    page->storeToResult(*stored);
    EXPECT_EQ(stored->getBackgroundType(), Result::bt_gradient);
    EXPECT_EQ(stored->getBackgroundColour(), wxColour(0, 0, 255));
    EXPECT_EQ(stored->getBackgroundImage().GetFullPath(), wxS("/tmp/kept.png"));
}

// The picture is read on a thread of its own, without the window waiting for it (as for a share that hangs), and
// kept for its path.
TEST_F(CreditsWizard, TheBackgroundPictureIsCachedPerPath)
{
    auto* page = wizard->getBackgroundPage();
    const wxString file = wxFileName::CreateTempFileName(wxS("creditsbg")) + wxS(".png");
    wxImage picture(120, 80);
    picture.SetRGB(wxRect(0, 0, 120, 80), 10, 200, 10);
    ASSERT_TRUE(picture.SaveFile(file, wxBITMAP_TYPE_PNG));
    const peru::P<Result> result = Result::create();
    result->setBackgroundImage(wxFileName(file));
    {
        // While this object lives, picture reads are held back. A picture in the cache right after
        // loading could then only have been read by the window itself.
        const testsupport::CHeldPictureReads held;
        page->loadFromResult(*result);
        wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(page->getCachedPicture(), nullptr) << "the window waited for the picture";
        // Lets the held read go on. Its result reaches the page through the event loop, so the
        // events are pumped until the cache is filled.
        testsupport::holdTheDoor(false);
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return page->getCachedPicture() != nullptr; }, 1000));
    }
    const wxBitmap* cached = page->getCachedPicture();
    // Asking for the bitmap again with the path unchanged must not read the file again. The same
    // pointer before and after shows that the cached picture was kept.
    page->getBackgroundBitmap(aspect);
    EXPECT_EQ(page->getCachedPicture(), cached);
    EXPECT_EQ(creditsPreviewColour(*page), wxColour(10, 200, 10));

    // Another path makes the old picture invalid at once, even though the new file does not exist;
    // the page must not go on showing the green one.
    result->setBackgroundImage(wxFileName(wxS("/nonexistent/other.png")));
    page->loadFromResult(*result);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(page->getCachedPicture(), nullptr);
    wxRemoveFile(file);
}

// ---- scrolling page ---------------------------------------------------------------------------------------------

double creditsTopOf(const graphics::CGraphicContainer& document, int i)
{
    return document.GetElement(i)->GetTopLeft().y;
}

TEST_F(CreditsWizard, TemplatesGoAboveWithAGapAndBelowTouchingWhileTheExtentFramesTheContent)
{
    auto* page = wizard->getScrollingPage();
    showAt(page);
    const peru::P<graphics::CGraphicContainer> document = page->getEditor()->GetDocument();
    ASSERT_EQ(document->GetCount(), 1); // the extent element alone

    page->insertTemplate(0, false);
    ASSERT_EQ(document->GetCount(), 2);
    // The module's text has bounds of 1 by 1, the whole page, so a block is 100 / (16 / 9) = 56.25
    // units high.
    const double height = 100 / aspect;
    EXPECT_NEAR(creditsTopOf(*document, 1), 0.0, 1e-6);
    page->insertTemplate(1, true);
    ASSERT_EQ(document->GetCount(), 3);
    // The new block is on top, 5 units above the first one.
    EXPECT_NEAR(creditsTopOf(*document, 2), 0.0, 1e-6);
    // The first block moves down by its neighbour's height and the gap: 56.25 + 5 = 61.25.
    EXPECT_NEAR(creditsTopOf(*document, 1), height + 5, 1e-6);
    page->insertTemplate(0, false);
    // A block added at the bottom starts where the lowest one ends, with no gap: 61.25 + 56.25 =
    // 117.5. The content is then 117.5 + 56.25 = 173.75 high, as the next line expects.
    EXPECT_NEAR(creditsTopOf(*document, 3), 2 * height + 5, 1e-6);
    EXPECT_NEAR(page->contentHeight(), 3 * height + 5, 1e-6);
    // Insertions are no editing steps.
    EXPECT_EQ(page->getEditor()->GetUndoOperation().get(), nullptr);

    // Content moved down comes back to y = 0; the extent reaches D above and below it.
    document->GetElement(1)->SetTopLeft(0, creditsTopOf(*document, 1) + 30);
    // The tops are now 91.25, 40 and 157.5, so the second element is the highest. Relayout has to
    // move the content up by 40 to bring it back to 0.
    document->GetElement(2)->SetTopLeft(0, 40);
    document->GetElement(3)->SetTopLeft(0, creditsTopOf(*document, 3) + 40);
    page->relayout(false, false);
    EXPECT_NEAR(creditsTopOf(*document, 2), 0.0, 1e-6);
    const graphics::CMatrix transform = page->getEditor()->GetViewTransform();
    // D is worked out in whole pixels, as the casts show, and the tolerance of 1e-6 leaves no room
    // for rounding elsewhere. With a scale of 8, no offset and an area 600 pixels high, a page
    // ends at pixel 450, the middle of the rest is 525, and D is 525 / 8 = 65.625 units.
    const int screen =
        static_cast<int>(graphics::CMatrix::TransformPointAffine(transform, graphics::CDoublePoint(0, height)).y);
    graphics::CDoubleRect area;
    page->getEditor()->GetDocumentArea(area, false);
    const int middle = static_cast<int>(screen + (area.height - screen) / 2);
    const double d = graphics::CMatrix::TransformPointAffine(graphics::CMatrix::Inverse(transform),
                                                             graphics::CDoublePoint(0, middle))
                         .y;
    EXPECT_GT(d, 0.0);
    const peru::P<graphics::CGraphicElement>& extent = page->getExtentElement();
    // D is added once above and once below the content, hence twice in the height, and the top
    // stands at -D because the content starts at 0.
    EXPECT_NEAR(extent->GetSize().height, 2 * d + page->contentHeight(), 1e-6);
    EXPECT_NEAR(extent->GetTopLeft().y, -d, 1e-6);
    EXPECT_NEAR(extent->GetTopLeft().x, 0.0, 1e-9);
}

TEST_F(CreditsWizard, TheTemplateMenusAndTheModulesListInsertOnTopOrAtTheBottom)
{
    auto* page = wizard->getScrollingPage();
    showAt(page);
    const peru::P<graphics::CGraphicContainer> document = page->getEditor()->GetDocument();
    const auto send = [page](int id) {
        wxCommandEvent chosen(wxEVT_MENU, id);
        page->ProcessWindowEvent(chosen);
    };
    // A menu id is the first id of its menu plus the index of the template. The first event adds
    // "Full block" at the bottom, the second adds "Second block" on top.
    send(CCreditsWizard::CEditScrollingPage::kBottomMenuFirstId);
    send(CCreditsWizard::CEditScrollingPage::kTopMenuFirstId + 1);
    ASSERT_EQ(document->GetCount(), 3);
    // The second template went on top.
    EXPECT_NEAR(creditsTopOf(*document, 2), 0.0, 1e-6);
    EXPECT_GT(creditsTopOf(*document, 1), 0.0);

    auto* modules = page->getModulesList();
    // The modules file holds three modules, but the fading one does not belong on a scrolling
    // page, which leaves two.
    ASSERT_EQ(modules->GetItemCount(), 2);
    for (const bool top : {true, false}) {
        wxMenu menu;
        page->fillTemplateMenu(menu, top);
        const int base = top ? CCreditsWizard::CEditScrollingPage::kTopMenuFirstId
                             : CCreditsWizard::CEditScrollingPage::kBottomMenuFirstId;
        ASSERT_EQ(menu.GetMenuItemCount(), 2u);
        EXPECT_EQ(menu.GetLabelText(base), wxS("Full block"));
        EXPECT_EQ(menu.GetLabelText(base + 1), wxS("Second block"));
    }
    // The event made below has no item index set, so the template is selected in the list first.
    modules->Select(1, true);
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, modules->GetId());
    activated.SetEventObject(modules);
    modules->ProcessWindowEvent(activated);
    ASSERT_EQ(document->GetCount(), 4);
    // The new block is a page high and must be the lowest: its top is the content height less
    // 56.25, which rules out an insertion on top.
    EXPECT_NEAR(creditsTopOf(*document, 3), page->contentHeight() - 100 / aspect, 1e-6);
}

// The user's way: a template on the page clicked, then "Add template on top" or "on bottom" clicked and a template
// picked from the button's menu with the keyboard. Each pick adds the template where its button says, and the
// selection's handles move along with the template clicked before.
TEST_F(CreditsWizard, ATemplatePickedFromTheMenuOfAButtonOnThePageIsAdded)
{
    auto* page = wizard->getScrollingPage();
    showAt(page);
    wizard->Raise();
    graphics::components::CEditor* editor = page->getEditor();
    const peru::P<graphics::CGraphicContainer> document = editor->GetDocument();
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return editor->IsShownOnScreen(); }));
    // A window manager places and activates the wizard a moment after it shows: the pointer aims once it stands.
    testsupport::yieldAndPumpUntil([&] { return wizard->IsActive(); }, 100);
    wxPoint standing = editor->GetScreenPosition();
    int still = 0;
    testsupport::yieldAndPumpUntil(
        [&] {
            const wxPoint now = editor->GetScreenPosition();
            still = now == standing ? still + 1 : 0;
            standing = now;
            return still >= 10;
        },
        300);
    testsupport::flushEvents();
    page->insertTemplate(0, false);
    ASSERT_EQ(document->GetCount(), 2);

    for (const bool top : {true, false}) {
        SCOPED_TRACE(top ? "on top" : "at the bottom");
        // The elements present before the pick are remembered by address. That is how the new one
        // is found afterwards, wherever it stands in the document, and how the clicked one is
        // recognised.
        std::vector<graphics::CGraphicElement*> before;
        for (int i = 0; i < document->GetCount(); ++i)
            before.push_back(document->GetElement(i).get());
        // The last element of the document is the one clicked in this round. It is also the last
        // in the remembered list, which the check of the selection further down depends on.
        const graphics::CDoubleRect block = document->GetElement(document->GetCount() - 1)->GetBoundingRect();
        const graphics::CDoublePoint middle =
            editor->DocumentToWindow(graphics::CDoublePoint(block.x + block.width / 2, block.y + block.height / 3));
        wxUIActionSimulator user;
        user.MouseMove(editor->ClientToScreen(wxPoint(static_cast<int>(middle.x), static_cast<int>(middle.y))));
        user.MouseClick();
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return editor->GetSelection().size() == 1; }))
            << "the template on the page is selected";

        // The menu stands open inside the click's handling: the keys that pick from it are sent once it is there.
        const peru::P<graphics::components::CGraphicScreenButton> button =
            top ? page->getTopButton() : page->getBottomButton();
        // Position and size of the button are in the editor's window coordinates, so
        // ClientToScreen is all that is needed to aim at its middle.
        const graphics::CDoublePoint at = editor->GetControlPosition(*button);
        const graphics::CDoublePoint size = editor->GetControlSize(*button);
        bool picked = false;
        wxTimer keys;
        int ticks = 0;
        keys.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // At 20 ms a tick the keys go out after about 300 ms, which gives the menu time to
            // open. The first Down enters the menu at its first entry, the second moves on to the
            // second template, and Return picks it.
            if (++ticks < 15)
                return;
            wxUIActionSimulator typist;
            typist.Char(WXK_DOWN);
            typist.Char(WXK_DOWN);
            typist.Char(WXK_RETURN);
            picked = true;
            keys.Stop();
        });
        keys.Start(20);
        user.MouseMove(
            editor->ClientToScreen(wxPoint(static_cast<int>(at.x + size.x / 2), static_cast<int>(at.y + size.y / 2))));
        // The editor has to handle the pointer's arrival over the button before the click comes.
        testsupport::flushEvents();
        user.MouseClick();
        testsupport::yieldAndPumpUntil([&] { return picked && document->GetCount() > static_cast<int>(before.size()); },
                                       500);
        // If the wait ended without a pick, the timer must not go on to type into whatever window
        // has the keyboard later.
        keys.Stop();
        ASSERT_EQ(document->GetCount(), static_cast<int>(before.size()) + 1) << "the picked template was added";
        for (int i = 0; i < document->GetCount(); ++i) {
            const peru::P<graphics::CGraphicElement> element = document->GetElement(i);
            if (std::find(before.begin(), before.end(), element.get()) != before.end())
                continue;
            // The second template fills a page: first on the page, or last.
            EXPECT_NEAR(element->GetTopLeft().y, top ? 0.0 : page->contentHeight() - 100 / aspect, 1e-6);
        }
        // The template clicked before stays selected, and its handles frame it where it went, not the new one.
        const std::vector<peru::P<graphics::CGraphicElement>> selected = editor->GetSelection();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected.front().get(), before.back());
        const graphics::CDoubleRect frame = selected.front()->GetBoundingRect();
        // By the positions checked here, handle 0 lies on the top edge of the frame and handle 2
        // on the bottom edge. Handles left at the block's old place would miss both after an
        // insertion on top has moved it down.
        ASSERT_TRUE(editor->GetHandle(0));
        ASSERT_TRUE(editor->GetHandle(2));
        EXPECT_NEAR(editor->GetHandle(0)->GetCenter().y, frame.y, 1e-6);
        EXPECT_NEAR(editor->GetHandle(2)->GetCenter().y, frame.y + frame.height, 1e-6);
    }
}

// The page's background painted with a view whose frame top lies at the document y of -100 / A (q = 0).
wxColour creditsPaintedFrameColour(CCreditsWizard::CEditScrollingPage& page, double aspect)
{
    wxBitmap target(400, 300);
    wxMemoryDC dc(target);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    graphics::CPaintContext context(&dc, nullptr);
    context.deviceRect = graphics::CDoubleRect(0.0, 0.0, 400.0, 300.0);
    // The frame is 2 * 56.25 = 112.5 pixels high and starts at (300 - 112.5) / 2 = 93.75. The view
    // moves the document down by 93.75 + 112.5 = 206.25, so the document's y of -56.25 lands on 2
    // * -56.25 + 206.25 = 93.75, the frame's top.
    const double scale = 2;
    const double frameHeight = scale * 100 / aspect;
    const double frameTop = (300 - frameHeight) / 2;
    context.matrix = graphics::CMatrix::Multiply(graphics::CMatrix::Translate(0, frameTop + frameHeight),
                                                 graphics::CMatrix::Scale(scale, scale));
    // Layer -1 is painted under the page's elements and holds the background; the darkening frame
    // is painted with layer 1 in the next test.
    page.paintOverlay(-1, nullptr, context);
    // The bitmap has to be taken out of the device context before it is converted, or the drawing
    // might not be complete in it.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = target.ConvertToImage();
    return wxColour(image.GetRed(200, 150), image.GetGreen(200, 150), image.GetBlue(200, 150));
}

TEST_F(CreditsWizard, TheFrameDarkensAboveAndBelowTheScreenAndLeavesItClear)
{
    auto* page = wizard->getScrollingPage();
    wxBitmap target(400, 300);
    wxMemoryDC dc(target);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    graphics::CPaintContext context(&dc, nullptr);
    context.deviceRect = graphics::CDoubleRect(0.0, 0.0, 400.0, 300.0);
    context.matrix = graphics::CMatrix::Scale(2, 2);
    page->paintOverlay(1, nullptr, context);
    dc.SelectObject(wxNullBitmap);
    const wxImage image = target.ConvertToImage();
    const auto at = [&image](int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    const wxColour mask = med::creditsWizardSkinColour(0);
    // The screen frame is 200 x 112.5 pixels in the middle: solid mask rows at the very top and bottom.
    EXPECT_EQ(at(5, 2), mask);
    EXPECT_EQ(at(395, 297), mask);
    // The middle of the 400 by 300 target lies inside the frame, so the white painted before must
    // still be there untouched.
    EXPECT_EQ(at(200, 150), *wxWHITE);
    // Below the solid rows the upper mask lets the page through a little.
    EXPECT_NE(at(5, 60), mask);
    // Row 60 is above the frame's top at 93.75. It must be neither the pure mask colour nor plain
    // white, which shows that the mask is blended there.
    EXPECT_NE(at(5, 60), *wxWHITE);
}

TEST_F(CreditsWizard, TransparentCreditsAtTheEndShowTheShowAtItsLengthLessTheDuration)
{
    auto* page = wizard->getScrollingPage();
    struct Case
    {
        double length;
        const char* duration;
        int expected;
    };
    // The time is the length less the duration, but not below 0: 100 - 20 = 80, and 10 - 20 gives
    // 0. "12,7" is read with a decimal comma and cut to 12, hence 88. A negative number and one
    // too large for a double both fall back to the default of 30, hence 70.
    for (const Case& c :
         {Case{100, "20", 80}, Case{10, "20", 0}, Case{100, "12,7", 88}, Case{100, "-5", 70}, Case{100, "1e400", 70}}) {
        source.length = c.length;
        const peru::P<Result> result = Result::create();
        result->setPosition(Result::cp_end);
        result->addPage(creditsPageWithShape(0));
        // Loaded first, because loading writes the result's duration into the field and would
        // overwrite the text set on the next line.
        page->loadFromResult(*result);
        creditsControl<wxTextCtrl>(page, "DurationTextField")->ChangeValue(wxString::FromUTF8(c.duration));
        EXPECT_EQ(creditsPaintedFrameColour(*page, aspect), wxColour(c.expected, 40, 200)) << c.length << c.duration;
    }
}

// The scrolling page draws a background picture once it has been read on a thread of its own (as for a share that
// hangs), without the window waiting for it.
TEST_F(CreditsWizard, TheScrollingPageDrawsItsBackgroundPictureWithoutWaitingForIt)
{
    auto* page = wizard->getScrollingPage();
    const wxString file = wxFileName::CreateTempFileName(wxS("creditsbg")) + wxS(".png");
    {
        const std::string bytes = testsupport::solidPictureBytes(120, 80, wxColour(10, 200, 10), wxBITMAP_TYPE_PNG);
        wxFFile out(file, "wb");
        ASSERT_TRUE(out.IsOpened() && out.Write(bytes.data(), bytes.size()) == bytes.size());
    }
    const peru::P<Result> result = Result::create();
    result->setBackgroundImage(wxFileName(file));
    // The picture's green, as scaled onto the page.
    const auto pictureShown = [&] {
        // The limits leave room for scaling, which may shift the picture's (10, 200, 10) a little.
        // A picture of the show, with green 40 and blue 200, fails them clearly.
        const wxColour shown = creditsPaintedFrameColour(*page, aspect);
        return shown.Red() < 30 && shown.Green() > 180 && shown.Blue() < 30;
    };
    {
        const testsupport::CHeldPictureReads held;
        // With the reads held back the picture cannot have arrived yet, so the first paint must do
        // without it. Once they are let go, each poll paints again until the green appears.
        page->loadFromResult(*result);
        EXPECT_FALSE(pictureShown()) << "the window waited for the picture";
        testsupport::holdTheDoor(false);
        EXPECT_TRUE(testsupport::yieldAndPumpUntil(pictureShown, 1000));
    }
    wxRemoveFile(file);
}

// The show's pictures under transparent credits are read through the page's own reads, which the page lets go when it
// goes: no read reports to a page that is gone.
TEST_F(CreditsWizard, AnEditingPageThatGoesLetsGoOfItsReadsOfTheShowsPictures)
{
    const wxString file = wxFileName::CreateTempFileName(wxS("creditsshow")) + wxS(".png");
    {
        const std::string bytes = testsupport::solidPictureBytes(64, 36, wxColour(200, 30, 30), wxBITMAP_TYPE_PNG);
        wxFFile out(file, "wb");
        ASSERT_TRUE(out.IsOpened() && out.Write(bytes.data(), bytes.size()) == bytes.size());
    }
    source.readThrough = file;
    for (const bool fading : {true, false}) {
        SCOPED_TRACE(fading ? "fading" : "scrolling");
        // Cleared for each round, so that the reads found below come from this round's page and
        // not from the one before.
        source.reads = nullptr;
        auto* going = new CCreditsWizard(nullptr, &source);
        const peru::P<Result> result = Result::create();
        result->setType(fading ? Result::ct_fading : Result::ct_scrolling);
        result->addPage(creditsPageWithShape(5));
        // Holding the reads keeps this one under way. Otherwise it could finish before the page
        // goes, and the check after the deletion would prove nothing.
        const testsupport::CHeldPictureReads held;
        if (fading) {
            going->getFadingPage()->loadFromResult(*result);
        } else {
            // Unlike the fading page, which asks for the show's picture while loading, the
            // scrolling page asks when its background is painted. It is therefore painted once
            // here.
            going->getScrollingPage()->loadFromResult(*result);
            creditsPaintedFrameColour(*going->getScrollingPage(), aspect);
        }
        ASSERT_TRUE(source.reads);
        EXPECT_TRUE(source.reads->isReading());
        // Destroy only queues the deletion, so the events are flushed and the wizard is looked up
        // among the top-level windows before its reads are examined.
        going->Destroy();
        testsupport::flushEvents();
        ASSERT_EQ(wxTopLevelWindows.Find(going), nullptr);
        EXPECT_FALSE(source.reads->isReading()) << "the read still reports to the page";
    }
    source.reads = nullptr;
    wxRemoveFile(file);
}

TEST_F(CreditsWizard, AScrollHoldAsksForNoPictureUntilItsTimerFires)
{
    auto* page = wizard->getScrollingPage();
    const peru::P<Result> result = Result::create();
    page->loadFromResult(*result);
    // With transparent credits, one paint makes one request for a picture of the show. That is the
    // count the hold is measured against.
    creditsPaintedFrameColour(*page, aspect);
    ASSERT_EQ(source.asked.size(), 1u);

    graphics::components::CNotifyEvent scrolled;
    page->getEditor()->GetScrolledEventHub()->Dispatch(scrolled);
    EXPECT_TRUE(page->isHolding());
    EXPECT_TRUE(page->getHoldTimer()->IsRunning());
    // During the hold a paint still happens but must do without a new request, so that scrolling
    // is not slowed by fetching pictures.
    creditsPaintedFrameColour(*page, aspect);
    EXPECT_EQ(source.asked.size(), 1u);

    // The running timer is stopped and its event is sent by hand. That ends the hold at a known
    // moment and keeps the real timer from firing a second time.
    page->getHoldTimer()->Stop();
    wxTimerEvent fired(*page->getHoldTimer());
    page->ProcessWindowEvent(fired);
    EXPECT_FALSE(page->isHolding());
    creditsPaintedFrameColour(*page, aspect);
    EXPECT_EQ(source.asked.size(), 2u);
}

TEST_F(CreditsWizard, TheScrollingPageStoresWholeSecondsAndLeavesFadingResultsAlone)
{
    auto* page = wizard->getScrollingPage();
    page->insertTemplate(0, false);
    auto* field = creditsControl<wxTextCtrl>(page, "DurationTextField");
    // The duration is cut to whole seconds, not rounded: "12,7" gives 12. Text that is no number
    // gives the default of 30.
    for (const auto& [text, seconds] : {std::pair{"12,7", 12.0}, std::pair{"abc", 30.0}, std::pair{"45", 45.0}}) {
        field->ChangeValue(wxString::FromUTF8(text));
        const peru::P<Result> result = Result::create();
        page->storeToResult(*result);
        EXPECT_EQ(result->getDuration(), seconds) << text;
        ASSERT_EQ(result->getPageCount(), 1);
        // The editor holds two elements, its extent and the inserted block, and only the block is
        // stored. Storing does not use it up, as the three rounds show.
        EXPECT_EQ(result->getPage(0)->GetCount(), 1);
    }
    const peru::P<Result> fading = Result::create();
    fading->setType(Result::ct_fading);
    fading->setDuration(9);
    // A result of the other type passes through untouched, so that in a run both editing pages can
    // be asked to store and only the right one writes.
    page->storeToResult(*fading);
    EXPECT_EQ(fading->getPageCount(), 0);
    EXPECT_EQ(fading->getDuration(), 9.0);
    page->loadFromResult(*fading);
    // Loading a fading result is ignored in the same way: the field keeps the last text of the
    // loop, and the document still has its extent and the block.
    EXPECT_EQ(field->GetValue(), wxS("45"));
    EXPECT_EQ(page->getEditor()->GetDocument()->GetCount(), 2);
}

// ---- fading page ------------------------------------------------------------------------------------------------

TEST_F(CreditsWizard, FadingPagesAreAddedAndDeletedAndStoredAsTheListsOwnDocuments)
{
    auto* page = wizard->getFadingPage();
    showAt(page);
    const peru::P<Result> empty = Result::create();
    empty->setType(Result::ct_fading);
    page->loadFromResult(*empty);
    auto* list = page->getPagesList();
    // A result without pages still gives the user one page to edit, and that page is the current
    // one.
    ASSERT_EQ(list->pageCount(), 1);
    EXPECT_EQ(page->getCurrentPage().get(), list->pageAt(0).get());

    creditsClick(creditsControl<wxWindow>(page, "AddNewPageButton"));
    ASSERT_EQ(list->pageCount(), 2);
    EXPECT_EQ(list->GetFirstSelected(), 1);
    // An own reference is held, so the address stays valid for the comparison after the page has
    // been removed from the list.
    const peru::P<graphics::CGraphicDocument> second = list->pageAt(1);
    EXPECT_EQ(page->getCurrentPage().get(), second.get());

    creditsClick(creditsControl<wxWindow>(page, "DeletePageButton"));
    ASSERT_EQ(list->pageCount(), 1);
    EXPECT_EQ(page->getCurrentPage().get(), second.get());

    const peru::P<Result> stored = Result::create();
    stored->setType(Result::ct_fading);
    page->storeToResult(*stored);
    ASSERT_EQ(stored->getPageCount(), 1);
    // The stored page is the very document of the list, not a copy, so a later change to one is a
    // change to the other.
    EXPECT_EQ(stored->getPage(0).get(), list->pageAt(0).get());
    // No content was put on this page, and yet its box is the full 100 by 56.25: the page carries
    // its extent with it.
    const graphics::CDoubleRect box = stored->getPage(0)->GetContentBox();
    EXPECT_TRUE(box.isNear(graphics::CDoubleRect(0.0, 0.0, 100.0, 100 / aspect), 1e-9));
}

TEST_F(CreditsWizard, AModuleOnAnEditedPageAsksFirst)
{
    auto* page = wizard->getFadingPage();
    showAt(page);
    const peru::P<Result> result = Result::create();
    result->setType(Result::ct_fading);
    result->addPage(creditsPageWithShape(5));
    page->loadFromResult(*result);
    auto* list = page->getPagesList();
    // No wizard run takes place here, so the steps are empty. The object is needed for its
    // recording and answering of message boxes.
    CCreditsUser user([](CCreditsWizard&) {});

    // Unedited: replaced at once.
    page->applyModule(0);
    EXPECT_TRUE(user.messages.empty());
    // The fading module has two texts, and the shape loaded before is gone, which makes two
    // elements and not three.
    EXPECT_EQ(list->pageAt(0)->GetCount(), 2);

    // An editing step of the user.
    peru::P<graphics::components::COperationNewElement> added;
    graphics::components::createOperation(added, page->getEditor()->GetDocument(), "Add shape");
    added->AddElement(creditsPageWithShape(20)->GetElement(0));
    // The step goes through the editor like one of the user's, and that is what sets the page's
    // edited flag. Applying a module, as above, does not set it.
    ASSERT_TRUE(page->getEditor()->ExecuteOperation(added));
    ASSERT_TRUE(list->isPageEdited(0));
    // The preview timer renders the changed page's preview and clears the mark.
    EXPECT_TRUE(page->isModified());
    // The timer is never started. It lends its id and owner to the event, so that the page's
    // handler for the preview timer is reached at once.
    wxTimer timer(page, CCreditsWizard::CEditFadingPage::kPreviewTimerId);
    wxTimerEvent tick(timer);
    page->ProcessWindowEvent(tick);
    EXPECT_FALSE(page->isModified());
    ASSERT_EQ(list->pageAt(0)->GetCount(), 3);
    // No must leave the three elements, the module's two and the added shape. Yes brings the page
    // back to the module's two and clears the flag, so the next module would be applied without
    // asking.
    user.answer = wxID_NO;
    page->applyModule(0);
    EXPECT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(list->pageAt(0)->GetCount(), 3);
    user.answer = wxID_YES;
    page->applyModule(0);
    EXPECT_EQ(user.messages.size(), 2u);
    EXPECT_EQ(list->pageAt(0)->GetCount(), 2);
    EXPECT_FALSE(list->isPageEdited(0));
}

wxColour creditsBackgroundUnderPage(const CCreditsWizard::CEditFadingPage& page)
{
    const peru::P<graphics::CGraphicDocument>& background = page.getBackgroundDocument();
    // The picture of the show is expected as the last element of the background document. Any
    // other element there, or one without a bitmap, gives wxNullColour.
    auto* image = dynamic_cast<graphics::CGraphicImage*>(background->GetElement(background->GetCount() - 1).get());
    if (!image || !image->GetBitmap())
        return wxNullColour;
    const wxImage pixels = image->GetBitmap()->ConvertToImage();
    return wxColour(pixels.GetRed(1, 1), pixels.GetGreen(1, 1), pixels.GetBlue(1, 1));
}

TEST_F(CreditsWizard, TransparentFadingPagesShowTheShowWhereTheirShareStarts)
{
    auto* page = wizard->getFadingPage();
    const peru::P<Result> result = Result::create();
    result->setType(Result::ct_fading);
    // 30 seconds over three pages make a share of 10. Page n starts at (n - 1) * 10 from the
    // beginning, so the second page shows the picture at 10, with red 10.
    result->setDuration(30);
    for (int i = 0; i < 3; ++i)
        result->addPage(creditsPageWithShape(5));
    page->loadFromResult(*result);
    auto* list = page->getPagesList();
    list->Select(0, false);
    list->Select(1, true);
    creditsPump();
    // If the selection's event has not switched the page by now, the page is shown directly. The
    // check is about the picture under it, not about how the list reports a selection.
    if (page->getCurrentPage().get() != list->pageAt(1).get())
        page->showPage(list->pageAt(1));
    EXPECT_EQ(creditsBackgroundUnderPage(*page), wxColour(10, 40, 200));

    // At the end, page 3 of three starts a share before the show's end.
    result->setPosition(Result::cp_end);
    page->loadFromResult(*result);
    list->Select(0, false);
    list->Select(2, true);
    page->showPage(list->pageAt(2));
    // The credits start at 100 - 30 = 70, and the third page 2 * 10 later, at 90.
    EXPECT_EQ(creditsBackgroundUnderPage(*page), wxColour(90, 40, 200));

    // Every page deleted: no share, and no division by zero.
    while (list->pageCount() > 0) {
        list->Select(0, true);
        list->removeSelectedPage();
    }
    page->showPage(graphics::CGraphicDocument::Create());
    // With no pages left there is no share to compute, and the picture asked for is the one at the
    // show's length, 100.
    EXPECT_EQ(creditsBackgroundUnderPage(*page), wxColour(100, 40, 200));
}

// Switching back and forth between the pages leaves one picture under the page shown, drawn as it was at first: a
// see-through show picture piled up under the page would darken it with every switch.
TEST_F(CreditsWizard, SwitchingFadingPagesKeepsOnePictureUnderThePage)
{
    auto* page = wizard->getFadingPage();
    showAt(page);
    // Half opaque, so that layers add up visibly. Over white, red 0 comes out near 127 with one
    // picture and near 63 with two, while an opaque picture would look the same however many lay
    // there.
    source.alpha = 128;
    const peru::P<Result> result = Result::create();
    result->setType(Result::ct_fading);
    for (int i = 0; i < 3; ++i)
        result->addPage(creditsPageWithShape(5));
    page->loadFromResult(*result);
    auto* list = page->getPagesList();
    const peru::P<graphics::CGraphicDocument>& background = page->getBackgroundDocument();
    const auto drawn = [&] {
        // 400 by 225 pixels is the 100 by 56.25 page at a scale of 4. Each call starts from a
        // white ground, so that a difference between two drawings comes from the document.
        wxBitmap target(400, 225);
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        graphics::CPaintContext context(&dc, nullptr);
        context.deviceRect = graphics::CDoubleRect(0.0, 0.0, 400.0, 225.0);
        context.matrix = graphics::CMatrix::Scale(4, 4);
        background->Paint(context);
        dc.SelectObject(wxNullBitmap);
        return target.ConvertToImage();
    };
    const auto select = [&](int index) {
        // The old selection is taken back first so that one page is selected at a time; the
        // pumping then lets the page follow the selection.
        list->Select(static_cast<long>(list->GetFirstSelected()), false);
        list->Select(index, true);
        creditsPump();
    };
    select(0);
    ASSERT_EQ(page->getCurrentPage().get(), list->pageAt(0).get());
    EXPECT_EQ(background->GetCount(), 1);
    const wxImage first = drawn();
    const wxString under = testsupport::pixelAt(first, 200, 100).GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_NE(under, "#FFFFFF") << "the picture is drawn";
    // Four rounds of three switches make twelve, each ending on the first page again, so the
    // drawing can be compared with the one taken at the start.
    for (int round = 0; round < 4; ++round) {
        select(2);
        select(1);
        select(0);
    }
    EXPECT_EQ(page->getCurrentPage().get(), list->pageAt(0).get());
    EXPECT_EQ(background->GetCount(), 1) << "one picture under the page";
    EXPECT_EQ(testsupport::pixelAt(drawn(), 200, 100).GetAsString(wxC2S_HTML_SYNTAX), under) << "drawn as at first";
    source.alpha = 255;
}

} // namespace
