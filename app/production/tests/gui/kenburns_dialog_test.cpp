/*
 * Exercises the Ken Burns dialog through its real modal loop. The fixture's run() opens it on a
 * picture; a modal hook lets the loop start, runs the test's steps in it, answers nested dialogs
 * and presses the closing button. Mouse events go straight to the editor while a substitute input
 * state supplies the pointer position, and a recording subclass keeps previews instead of playing
 * them. Results are read from the parameters afterwards or captured in the steps, since the dialog
 * is gone once run() returns. The tests share the application's services, aspect and user template
 * file, so SetUp sets these anew.
 */
#include "app/production/kenburns_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sstream.h>
#include <wx/textctrl.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/production/kenburns_effect_list.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/toolkit_helpers.h"
#include "tests/support/held_picture_reads.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"

namespace {

using graphics::CDoublePoint;
using graphics::CDoubleRect;
using med::CKenBurnsDialog;
using med::CKenBurnsParams;
using med::CKenBurnsValues;

// Overrides the two places where the dialog would start and stop playback, so the tests need no
// media playback and can look at what would have been played.
class CRecordingKenBurnsDialog : public CKenBurnsDialog
{
public:
    using CKenBurnsDialog::CKenBurnsDialog;

    std::vector<med::CKenBurnsPreview> played;
    int stops = 0;

protected:
    void playPreview(kestrel::wx::preview::CwxPreviewPanel&, const med::CKenBurnsPreview& preview) override
    {
        played.push_back(preview);
    }
    void stopPreview() override { ++stops; }
};

// Runs the steps inside the Ken Burns dialog's modal loop and then presses the named button; the name
// dialog of a new template is answered with the given name and OK.
class CKenBurnsModalRun : public wxModalDialogHook
{
public:
    CKenBurnsModalRun(std::function<void(CRecordingKenBurnsDialog&)> steps, const char* button,
                      const wxString& templateName)
        : m_steps(std::move(steps)), m_button(button), m_templateName(templateName)
    {
        // From here until the destructor wx calls Enter() for modal dialogs of the whole
        // application, so the object should live no longer than the dialog it drives.
        Register();
    }
    ~CKenBurnsModalRun() override { Unregister(); }

    int namesAsked = 0;
    std::vector<wxString> messages;

protected:
    // wx asks this before a dialog's loop starts. Any result other than wxID_NONE ends the dialog
    // at once with that result, unseen; wxID_NONE lets it run as usual.
    int Enter(wxDialog* dialog) override
    {
        if (auto* message = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(message->GetMessage());
            return wxID_OK;
        }
        if (dynamic_cast<med::CKenBurnsNameDialog*>(dialog)) {
            ++namesAsked;
            // The name dialog is never shown, so its edit control is filled directly for the code
            // that reads it after OK.
            if (auto* edit = wxDynamicCast(dialog->FindWindow(XRCID("NameEdit")), wxTextCtrl))
                edit->SetValue(m_templateName);
            return wxID_OK;
        }
        auto* kenBurns = dynamic_cast<CRecordingKenBurnsDialog*>(dialog);
        // An unexpected dialog is cancelled, since its loop would otherwise wait for a user.
        if (!kenBurns)
            return wxID_CANCEL;
        // The loop has not started yet, so the steps are queued and run inside it. A failed ASSERT
        // in them returns from the steps alone, and the button below is still pressed, which ends
        // the loop.
        dialog->CallAfter([this, kenBurns] {
            m_steps(*kenBurns);
            auto* button = wxDynamicCast(kenBurns->FindWindow(XRCID(m_button)), wxButton);
            ASSERT_NE(button, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(CRecordingKenBurnsDialog&)> m_steps;
    const char* m_button;
    wxString m_templateName;
};

// The pointer where a drag step reads it.
class CKenBurnsPointer : public graphics::IInputState
{
public:
    // SetInputState returns the state it replaces; giving that back in the destructor lets such
    // objects nest, provided they end in reverse order.
    CKenBurnsPointer() { m_previous = graphics::SetInputState(this); }
    ~CKenBurnsPointer() override { graphics::SetInputState(m_previous); }
    bool IsKeyDown(wxKeyCode) override { return false; }
    wxPoint GetPointerPosition() override { return screen; }

    wxPoint screen;

private:
    graphics::IInputState* m_previous = nullptr;
};

// Handling one event may queue another, hence several rounds. The idle pass also deletes top level
// windows on which Destroy() was called.
void kenBurnsSettle()
{
    for (int round = 0; round < 5; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// Sets the pointer and the event to the same place, so code sees one position whichever of the two
// it reads.
void kenBurnsMouse(CKenBurnsDialog::CKenBurnsEditor& editor, CKenBurnsPointer& pointer, wxEventType type,
                   const wxPoint& at, bool leftDown)
{
    pointer.screen = editor.ClientToScreen(at);
    wxMouseEvent event(type);
    event.SetPosition(at);
    // A motion event does not know the button's state by itself; without the flag it would be a
    // plain move and no drag.
    event.m_leftDown = leftDown;
    event.SetEventObject(&editor);
    event.SetId(editor.GetId());
    editor.ProcessWindowEvent(event);
}

// Uses floor and not a bare cast, which would round negative positions towards zero: -0.5 must
// give -1, not 0.
wxPoint kenBurnsWindowPoint(CKenBurnsDialog::CKenBurnsEditor& editor, double x, double y)
{
    const CDoublePoint p = editor.DocumentToWindow(CDoublePoint(x, y));
    return wxPoint(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

void kenBurnsDrag(CKenBurnsDialog::CKenBurnsEditor& editor, const wxPoint& from, const wxPoint& to)
{
    CKenBurnsPointer pointer;
    kenBurnsMouse(editor, pointer, wxEVT_LEFT_DOWN, from, true);
    // Multiplies before dividing, so no remainder is lost early and the fifth move ends exactly on
    // the target: for a way of 103 pixels the moves lie at 20, 41, 61, 82 and 103.
    for (int step = 1; step <= 5; ++step)
        kenBurnsMouse(editor, pointer, wxEVT_MOTION,
                      from + wxPoint((to.x - from.x) * step / 5, (to.y - from.y) * step / 5), true);
    kenBurnsMouse(editor, pointer, wxEVT_LEFT_UP, to, false);
}

// Paints through the base class into a bitmap of the client size, so window coordinates are also
// pixel coordinates in the result.
wxImage kenBurnsRender(CKenBurnsDialog::CKenBurnsEditor& editor)
{
    const wxSize size = editor.GetClientSize();
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        static_cast<graphics::components::CView&>(editor).Paint(dc);
    }
    return bitmap.ConvertToImage();
}

void kenBurnsExpectValues(const CKenBurnsValues& values, double x, double y, double z, const char* what)
{
    EXPECT_NEAR(values.x, x, 1e-9) << what;
    EXPECT_NEAR(values.y, y, 1e-9) << what;
    EXPECT_NEAR(values.z, z, 1e-9) << what;
}

class KenBurnsDialog : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const wxString program = testsupport::formProgramFolderWithBuiltSkin({"default", "wxpreview"});
        ASSERT_FALSE(program.empty());
        // The picture sequence with motion that the slideshow writer names.
        const wxString sequence = program + wxS("/animations/kenburns");
        wxFileName::Mkdir(sequence);
        std::ofstream(wxString(sequence + wxS("/transition_kenburns.xml")).fn_str())
            << R"(<transitionfile><name text="kenburns" specialuse="3" useonly="0"/><sequence src="kenburns.kseq"/>)"
            << R"(<params hide="false"/></transitionfile>)";
        // Loaded after the sequence has been written to disk, so that loadAll() can find it.
        peru::P<med::CPluginManager> manager = peru::adoptPtr(new med::CPluginManager());
        manager->loadAll();
        med::getMovieEditorApp()->setService(med::AppService::pluginManager, manager);
        // SetUp writes the user's templates with an ofstream, which makes no folders, so the user
        // folder has to exist by then.
        wxFileName::Mkdir(med::getMovieEditorApp()->getUserFolder().GetPath(), 0700, wxPATH_MKDIR_FULL);
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
        // Added when missing, as another suite in the process may have done it already; without a
        // handler SaveFile() cannot write the pictures.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxImage::AddHandler(new wxJPEGHandler);
        // The first is 16:9 and the second, despite its name, 4:3. They match the aspects that
        // run() sets.
        s_wide = makePicture(1600, 900);
        s_square = makePicture(1200, 900);
    }

    // One even grey, which JPEG keeps nearly exact; the pixel checks allow 12 around 200.
    // CreateTempFileName() makes an empty file, and the picture goes to a second one with .jpg
    // added.
    static wxString makePicture(int width, int height)
    {
        wxImage picture(width, height);
        picture.SetRGB(wxRect(0, 0, width, height), 200, 200, 200);
        const wxString path = wxFileName::CreateTempFileName(wxS("kbpicture")) + wxS(".jpg");
        EXPECT_TRUE(picture.SaveFile(path, wxBITMAP_TYPE_JPEG));
        return path;
    }

    void SetUp() override
    {
        // One shipped template and one of the user's.
        m_defaults = med::CKenBurnsEffectListLoader::create();
        // All six values of the motion differ, so a mixed up axis or end shows in the tests.
        const wxString defaultsPath = wxFileName::CreateTempFileName(wxS("kbdefaults"));
        std::ofstream(defaultsPath.fn_str()) << R"(<movieeditor><effects>
<effect textid="kb.test.in" text="In" img="48x48_kenburns_zoomin_centre.png">
<float name="startx" value="0.1"/><float name="starty" value="0.05"/><float name="startz" value="0.2"/>
<float name="endx" value="-0.1"/><float name="endy" value="0"/><float name="endz" value="0.3"/>
</effect></effects></movieeditor>)";
        ASSERT_TRUE(m_defaults->load(defaultsPath));
        med::getMovieEditorApp()->setService(med::AppService::kenBurnsTemplates, m_defaults);
        // Rewritten for each test, since the dialog can add to and delete from the user's
        // templates. The temporary stream closes at the end of the statement, so the file is
        // complete before a dialog opens.
        std::ofstream(med::CKenBurnsEffectList::userFilePath().fn_str())
            << R"(<movieeditor><effects><effect text="Mine"/></effects></movieeditor>)";
        m_storedAspect = med::getMovieEditorApp()->getAspectRatio();
        med::getMovieEditorApp()->setAspectRatio(1);
    }
    // The project's aspect is the application's; the suites after this one find it as it was.
    void TearDown() override { med::getMovieEditorApp()->setAspectRatio(m_storedAspect); }

    // Opens the dialog on the picture with the parameters; true when it ended with OK.
    bool run(CKenBurnsParams& params, const std::function<void(CRecordingKenBurnsDialog&)>& steps, const char* button,
             bool square = false, const wxString& picture = wxString(),
             const std::function<void(CRecordingKenBurnsDialog&)>& before = {})
    {
        // Aspect 2 goes with the 4:3 picture and 1 with the 16:9 one, so the project and the
        // test's own picture have the same shape.
        med::getMovieEditorApp()->setAspectRatio(square ? 2 : 1);
        auto* dialog = new CRecordingKenBurnsDialog(nullptr);
        if (before)
            before(*dialog);
        bool ok = false;
        {
            // The hook is registered for this one call, and what it collected is copied out before
            // it ends.
            CKenBurnsModalRun modal(steps, button, wxS("My motion"));
            ok = dialog->edit(wxFileName(picture.empty() ? (square ? s_square : s_wide) : picture), 7.5, 0,
                              med::getMovieEditorApp()->getAspectRatioValue(), params);
            namesAsked = modal.namesAsked;
            messages = modal.messages;
        }
        dialog->Destroy();
        // Destroy() merely schedules the deletion. Settling carries it out, so the dialog is
        // really gone when run() returns.
        kenBurnsSettle();
        return ok;
    }

    static wxString s_wide;
    static wxString s_square;
    peru::P<med::CKenBurnsEffectListLoader> m_defaults;
    std::int32_t m_storedAspect = 1;
    int namesAsked = 0;
    std::vector<wxString> messages;
};

wxString KenBurnsDialog::s_wide;
wxString KenBurnsDialog::s_square;

} // namespace

// Runs twice on the same parameters. The cancelled run comes first, so the second also shows that
// nothing of it was left behind.
TEST_F(KenBurnsDialog, CancelLeavesTheParametersAndOkWritesAllSix)
{
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create(2);
    params->setStart(1, 0, 0.15);
    params->setEnd(0.1, -0.05, 0.2);
    EXPECT_FALSE(run(
        *params, [](CRecordingKenBurnsDialog&) {}, "CancelButton"));
    EXPECT_EQ(params->getStartX(), 1);
    EXPECT_EQ(params->getEndY(), -0.05);
    EXPECT_EQ(params->getType(), 2);

    // Nothing changed, but the start comes back pulled inside the frame.
    ASSERT_TRUE(run(
        *params, [](CRecordingKenBurnsDialog&) {}, "OkButton"));
    // The start was given x = 1, too far out for its zoom; it returns at about 0.273, while the
    // zoom stays 0.15 and the end, already inside, keeps its values.
    EXPECT_NEAR(params->getStartX(), 0.15 / 0.55, 1e-9) << "left edge on the frame's";
    EXPECT_NEAR(params->getStartY(), 0, 1e-9);
    EXPECT_NEAR(params->getStartZ(), 0.15, 1e-9);
    EXPECT_NEAR(params->getEndX(), 0.1, 1e-9);
    EXPECT_NEAR(params->getEndY(), -0.05, 1e-9);
    EXPECT_NEAR(params->getEndZ(), 0.2, 1e-9);
    EXPECT_EQ(params->getType(), 2) << "the caller sets the type";
}

// The second run starts from what the first wrote: start (-0.1, 0, 0.1) and end (0.1, 0.05, 0.3).
TEST_F(KenBurnsDialog, SwapAndSameSizeChangeTheRectangles)
{
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
    params->setStart(0.1, 0.05, 0.3);
    params->setEnd(-0.1, 0, 0.1);
    ASSERT_TRUE(run(
        *params,
        [](CRecordingKenBurnsDialog& dialog) {
            wxCommandEvent swap(wxEVT_BUTTON, CKenBurnsDialog::kSwapId);
            dialog.ProcessWindowEvent(swap);
        },
        "OkButton"));
    EXPECT_NEAR(params->getStartX(), -0.1, 1e-9);
    EXPECT_NEAR(params->getStartZ(), 0.1, 1e-9);
    EXPECT_NEAR(params->getEndX(), 0.1, 1e-9);
    EXPECT_NEAR(params->getEndY(), 0.05, 1e-9);
    EXPECT_NEAR(params->getEndZ(), 0.3, 1e-9);

    ASSERT_TRUE(run(
        *params,
        [](CRecordingKenBurnsDialog& dialog) {
            wxCommandEvent same(wxEVT_BUTTON, CKenBurnsDialog::kSameSizeId);
            dialog.ProcessWindowEvent(same);
        },
        "OkButton"));
    EXPECT_NEAR(params->getEndZ(), 0.1, 1e-9) << "the start's zoom";
    EXPECT_NEAR(params->getEndX(), 0.1, 1e-9) << "the end's centre";
    EXPECT_NEAR(params->getEndY(), 0.05, 1e-9);
    EXPECT_NEAR(params->getStartX(), -0.1, 1e-9);
}

TEST_F(KenBurnsDialog, CornerDragsStayInTheFrameAboveAFifthWithTheProportions)
{
    // The end rectangle's top left at (50, 100) of 600 x 450: the bottom is reached before the right.
    const CKenBurnsValues end = med::kenBurnsValuesOfRect(600, 450, CDoubleRect(50.0, 100.0, 300.0, 225.0));
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
    params->setEnd(end.x, end.y, end.z);
    std::vector<CDoubleRect> grown, shrunk;
    int stopsAfterDrags = 0;
    ASSERT_TRUE(run(
        *params,
        [&](CRecordingKenBurnsDialog& dialog) {
            // The picture's 1200 x 900 fitted into a width of 600; the rectangle set above relies
            // on this size.
            ASSERT_EQ(dialog.getFrameSize().width, 600);
            ASSERT_EQ(dialog.getFrameSize().height, 450);
            CKenBurnsDialog::CKenBurnsEditor& editor = *dialog.getEditor();
            const peru::P<CKenBurnsDialog::CKenBurnsElement> element = dialog.getEndRectangle()->element;
            editor.SetSelection({element}, true);
            // Handles belong to a selection, so the rectangle is selected first. Indices 0 to 3
            // must exist and 5 to 8 must not; index 4 is left open.
            for (int handle = 0; handle < 4; ++handle)
                EXPECT_TRUE(editor.GetHandle(handle)) << handle;
            for (int handle = 5; handle < 9; ++handle)
                EXPECT_FALSE(editor.GetHandle(handle)) << handle;
            EXPECT_FALSE(editor.GetRotateHandle());

            // The corner lies at 50 + 300 = 350 and 100 + 225 = 325. With the top at 100 the
            // height can grow to 350, which gives a width of 466.7 and a right edge at 516.7, so
            // the bottom stops it and not the right side.
            kenBurnsDrag(editor, kenBurnsWindowPoint(editor, 350, 325), kenBurnsWindowPoint(editor, 900, 700));
            grown.push_back(element->GetBoundingRect());
            editor.SetSelection({element}, true);
            const CDoubleRect now = element->GetBoundingRect();
            // The target is 10 units from the opposite corner, far below the smallest size of 120
            // x 90, a fifth of 600 x 450.
            kenBurnsDrag(editor, kenBurnsWindowPoint(editor, now.x + now.width, now.y + now.height),
                         kenBurnsWindowPoint(editor, now.x + 10, now.y + 10));
            shrunk.push_back(element->GetBoundingRect());
            stopsAfterDrags = dialog.stops;
        },
        "OkButton", true));
    ASSERT_EQ(grown.size(), 1u);
    ASSERT_EQ(shrunk.size(), 1u);
    for (const CDoubleRect& r : {grown[0], shrunk[0]}) {
        EXPECT_GE(r.x, -1e-3);
        EXPECT_GE(r.y, -1e-3);
        EXPECT_LE(r.x + r.width, 600 + 1e-3);
        EXPECT_LE(r.y + r.height, 450 + 1e-3) << std::setprecision(17) << r.y + r.height;
        EXPECT_NEAR(r.width / r.height, 4.0 / 3.0, 1e-9);
        EXPECT_GE(r.width, 120 - 1e-6);
        EXPECT_GE(r.height, 90 - 1e-6);
    }
    EXPECT_GT(grown[0].width, 300) << "the drag did resize";
    EXPECT_NEAR(grown[0].y + grown[0].height, 450, 1.0) << "stopped at the bottom";
    EXPECT_NEAR(shrunk[0].width, 120, 1e-6) << "down to a fifth";
    // Ten motion events came in, five a drag, but the preview is stopped once for a finished
    // change.
    EXPECT_EQ(stopsAfterDrags, 2) << "each executed change stops the preview";
}

TEST_F(KenBurnsDialog, ClicksReachNestedRectanglesAndTheButtonsAboveThem)
{
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
    // A greater zoom makes a smaller rectangle: the start lies inside the end, which at zoom 0
    // fills the frame.
    params->setStart(0, 0, 0.3);
    params->setEnd(0, 0, 0);
    ASSERT_TRUE(run(
        *params,
        [&](CRecordingKenBurnsDialog& dialog) {
            CKenBurnsDialog::CKenBurnsEditor& editor = *dialog.getEditor();
            CKenBurnsPointer pointer;
            const CDoubleRect start = dialog.getStartRectangle()->element->GetBoundingRect();
            const wxPoint inStart = kenBurnsWindowPoint(editor, start.x + 20, start.y + 20);
            kenBurnsMouse(editor, pointer, wxEVT_LEFT_DOWN, inStart, true);
            kenBurnsMouse(editor, pointer, wxEVT_LEFT_UP, inStart, false);
            ASSERT_EQ(editor.GetSelectionCount(), 1);
            EXPECT_EQ(editor.GetSelectedElement(0).get(), dialog.getStartRectangle()->element.get())
                << "the start, although the end lies on top";
            const wxPoint onlyEnd = kenBurnsWindowPoint(editor, 20, 20);
            kenBurnsMouse(editor, pointer, wxEVT_LEFT_DOWN, onlyEnd, true);
            kenBurnsMouse(editor, pointer, wxEVT_LEFT_UP, onlyEnd, false);
            ASSERT_EQ(editor.GetSelectionCount(), 1);
            EXPECT_EQ(editor.GetSelectedElement(0).get(), dialog.getEndRectangle()->element.get());

            // The swap button lies over the end rectangle, which lies inside the start one.
            dialog.setRectangleValues(dialog.getStartRectangle(), 0, 0, 0);
            // Positive x moves left and negative y up, so the end goes to the upper left,
            // underneath the swap button.
            dialog.setRectangleValues(dialog.getEndRectangle(), 1, -1, 0.2);
            // A selected rectangle shows handles, which could catch the press before the button
            // does.
            editor.ClearSelection(true);
            const auto& layer = editor.GetLayer(0);
            ASSERT_TRUE(layer.screenControls);
            const auto button = layer.screenControls->GetControl(0);
            // These are window coordinates, which is why the point can be used for mouse events
            // directly and has to be converted before it is compared with the rectangle.
            const CDoublePoint corner = editor.GetControlPosition(*button);
            const CDoublePoint size = editor.GetControlSize(*button);
            // Its lower part: the frame begins below the editor's top edge.
            const wxPoint onButton(static_cast<int>(corner.x + size.x / 2), static_cast<int>(corner.y + size.y - 3));
            const CDoublePoint document = editor.WindowToDocument(CDoublePoint(onButton.x, onButton.y));
            // Makes sure that the rectangle really lies at the point clicked; otherwise the click
            // would prove nothing about which of the two goes first.
            ASSERT_TRUE(dialog.getEndRectangle()->element->GetBoundingRect().containsPoint(document))
                << document.x << "," << document.y << " " << editor.GetClientSize().x << "x" << editor.GetClientSize().y
                << " " << corner.x << "," << corner.y;
            kenBurnsMouse(editor, pointer, wxEVT_LEFT_DOWN, onButton, true);
            kenBurnsMouse(editor, pointer, wxEVT_LEFT_UP, onButton, false);
            kenBurnsSettle();
        },
        "OkButton"));
    EXPECT_NEAR(params->getStartZ(), 0.2, 1e-9) << "swapped";
    EXPECT_NEAR(params->getEndZ(), 0, 1e-9);
}

TEST_F(KenBurnsDialog, TheOverlayLabelsTheRectanglesAndShadesAroundTheSelectedOne)
{
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
    params->setStart(0, 0, 0.3);
    params->setEnd(0.1, 0.05, 0.1);
    ASSERT_TRUE(run(
        *params,
        [&](CRecordingKenBurnsDialog& dialog) {
            CKenBurnsDialog::CKenBurnsEditor& editor = *dialog.getEditor();
            ASSERT_GT(editor.GetClientSize().x, 100);
            // The picture is read in the background, and the grey at the outside point appears
            // once it has arrived.
            ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return dialog.showsPicture(); }, 3000));
            const CDoubleRect start = dialog.getStartRectangle()->element->GetBoundingRect();
            const CDoubleRect end = dialog.getEndRectangle()->element->GetBoundingRect();
            const double H = dialog.getFrameSize().height;
            // Two pixels inside a rectangle's top left corner, where its label is painted: green
            // for the start, red for the end.
            const wxPoint startLabel = kenBurnsWindowPoint(editor, start.x, start.y) + wxPoint(2, 2);
            const wxPoint endLabel = kenBurnsWindowPoint(editor, end.x, end.y) + wxPoint(2, 2);
            // Near the frame's lower left corner, outside the start, which is the one selected
            // below.
            const wxPoint outside = kenBurnsWindowPoint(editor, 10, H - 10);
            const wxPoint inside = kenBurnsWindowPoint(editor, start.x + 30, start.y + start.height - 10);

            const wxImage plain = kenBurnsRender(editor);
            EXPECT_GT(plain.GetGreen(startLabel.x, startLabel.y), 180);
            EXPECT_LT(plain.GetRed(startLabel.x, startLabel.y), 80);
            EXPECT_LT(plain.GetBlue(startLabel.x, startLabel.y), 80);
            EXPECT_GT(plain.GetRed(endLabel.x, endLabel.y), 180);
            EXPECT_LT(plain.GetGreen(endLabel.x, endLabel.y), 80);
            EXPECT_NEAR(plain.GetRed(outside.x, outside.y), 200, 12) << "the picture, unshaded";

            editor.SetSelection({dialog.getStartRectangle()->element}, true);
            const wxImage shaded = kenBurnsRender(editor);
            // Black laid over the picture at 140 of 255 leaves 115 of 255: 200 becomes 90.
            EXPECT_NEAR(shaded.GetRed(outside.x, outside.y), 200 * (255 - 140) / 255, 15) << "shaded";
            EXPECT_NEAR(shaded.GetRed(inside.x, inside.y), 200, 12) << "inside the selected rectangle";
            EXPECT_GT(shaded.GetGreen(startLabel.x, startLabel.y), 180);
        },
        "OkButton"));
}

// Row 0 is the shipped template and row 1 the user's, both from SetUp; the added one becomes row
// 2.
TEST_F(KenBurnsDialog, TemplatesAreAppliedAddedAndOnlyTheUsersDeleted)
{
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
    bool deleteOnDefault = true, deleteOnUser = false;
    long userRows = 0;
    wxString addedName;
    CKenBurnsValues addedStart;
    ASSERT_TRUE(run(
        *params,
        [&](CRecordingKenBurnsDialog& dialog) {
            med::CKenBurnsEffectList& list = *dialog.getTemplateList();
            ASSERT_EQ(list.getTemplateCount(), 2u);
            auto* remove = wxDynamicCast(dialog.FindWindow(XRCID("DeleteTemplateButton")), wxButton);
            ASSERT_NE(remove, nullptr);

            list.Select(0);
            // The button's state follows update events, which normally wait for an idle loop; this
            // sends them now, so IsEnabled() fits the new selection.
            dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
            deleteOnDefault = remove->IsEnabled();
            // Activating a row, as a double click does, applies its motion to the rectangles, and
            // the template added next is made from these.
            wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list.GetId());
            activated.SetEventObject(&list);
            activated.m_itemIndex = 0;
            list.ProcessWindowEvent(activated);

            wxCommandEvent add(wxEVT_BUTTON, CKenBurnsDialog::kAddTemplateId);
            dialog.ProcessWindowEvent(add);
            ASSERT_EQ(list.getTemplateCount(), 3u);
            addedName = list.OnGetItemText(2, 0);
            const peru::P<CKenBurnsParams> added = list.getTemplateParams(2);
            addedStart = CKenBurnsValues{added->getStartX(), added->getStartY(), added->getStartZ()};

            // Row 0 is let go first; selecting row 1 need not clear it, and the button must see
            // the user's row alone.
            list.Select(0, false);
            list.Select(1);
            dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
            deleteOnUser = remove->IsEnabled();
            wxCommandEvent click(wxEVT_BUTTON, remove->GetId());
            click.SetEventObject(remove);
            remove->ProcessWindowEvent(click);
            // One is taken off for the shipped template: 3 rows less the deleted one leaves 2, so
            // 1 is the user's.
            userRows = static_cast<long>(list.getTemplateCount()) - 1;
            EXPECT_EQ(list.OnGetItemText(1, 0), "My motion") << "the added one moved up";
        },
        "OkButton"));
    EXPECT_FALSE(deleteOnDefault);
    EXPECT_TRUE(deleteOnUser);
    EXPECT_EQ(namesAsked, 1);
    EXPECT_EQ(addedName, "My motion");
    kenBurnsExpectValues(addedStart, 0.1, 0.05, 0.2, "the added template holds the applied motion");
    EXPECT_EQ(userRows, 1);
    kenBurnsExpectValues(CKenBurnsValues{params->getStartX(), params->getStartY(), params->getStartZ()}, 0.1, 0.05, 0.2,
                         "start");
    kenBurnsExpectValues(CKenBurnsValues{params->getEndX(), params->getEndY(), params->getEndZ()}, -0.1, 0, 0.3, "end");
}

// A user file of more templates than the list holds is never saved over, so an addition or a removal would be lost
// when the dialog closes: the user is told why at the click, and the list and the file stay as they are.
TEST_F(KenBurnsDialog, TemplatesThatCouldNotBeSavedAreRefusedWithTheReason)
{
    // One template more than the list can hold, so the list cannot take in the whole file.
    std::string file = "<movieeditor><effects>";
    for (std::size_t i = 0; i < med::kMaxKenBurnsTemplates + 1; ++i)
        file += "<effect text=\"T" + std::to_string(i) + "\"/>";
    file += "</effects></movieeditor>";
    // Binary for writing and reading, so the comparison at the end is byte by byte without
    // translated line ends.
    std::ofstream(med::CKenBurnsEffectList::userFilePath().fn_str(), std::ios::binary) << file;
    std::size_t countAfterAdd = 0, countAfterDelete = 0;
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
    run(
        *params,
        [&](CRecordingKenBurnsDialog& dialog) {
            med::CKenBurnsEffectList& list = *dialog.getTemplateList();
            wxCommandEvent add(wxEVT_BUTTON, CKenBurnsDialog::kAddTemplateId);
            dialog.ProcessWindowEvent(add);
            countAfterAdd = list.getTemplateCount();
            list.Select(1);
            auto* remove = wxDynamicCast(dialog.FindWindow(XRCID("DeleteTemplateButton")), wxButton);
            ASSERT_NE(remove, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, remove->GetId());
            click.SetEventObject(remove);
            remove->ProcessWindowEvent(click);
            countAfterDelete = list.getTemplateCount();
        },
        "OkButton");
    EXPECT_EQ(namesAsked, 0) << "no name is asked for a template that cannot be kept";
    // The shipped template and as many of the user's as the list holds; one of the file's
    // templates is left out.
    EXPECT_EQ(countAfterAdd, 1 + med::kMaxKenBurnsTemplates);
    EXPECT_EQ(countAfterDelete, 1 + med::kMaxKenBurnsTemplates);
    ASSERT_EQ(messages.size(), 2u);
    for (const wxString& message : messages)
        EXPECT_TRUE(message.Contains("cannot be added or removed")) << message;
    std::ifstream in(med::CKenBurnsEffectList::userFilePath().fn_str(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file) << "the file was written over";
}

namespace {

// Where a rectangle's centre lies in the frame: "centre", "left", "upper right", ...
std::string kenBurnsPlace(const CKenBurnsValues& values)
{
    // A positive x moves the centre to the left, a positive y down.
    const char* across = values.x > 0.02 ? "left" : values.x < -0.02 ? "right" : "";
    // Up to 0.02 either way counts as centred. With both directions set, as x 0.1 and y -0.1, the
    // result is "upper left".
    const char* down = values.y > 0.02 ? "bottom" : values.y < -0.02 ? "top" : "";
    if (*across && *down)
        return std::string(*down == 'b' ? "lower " : "upper ") + across;
    if (*across || *down)
        return *across ? across : down;
    return "centre";
}

} // namespace

// Every shipped template, applied in the dialog, moves as its name says and stays as the file gives it (no rectangle
// pulled back into the frame), and no two templates make the same motion.
TEST_F(KenBurnsDialog, EveryShippedTemplateMakesTheMotionItsNameSays)
{
    struct Case
    {
        const char* name;
        const char* from;
        const char* to;
        int zoom; // 1 in, -1 out, 0 neither
    };
    const Case cases[] = {
        {"Zoom in from the lower right", "lower right", "centre", 1},
        {"Zoom out from the lower right", "lower right", "centre", -1},
        {"Zoom out from the bottom", "bottom", "centre", -1},
        {"Zoom out from the lower left", "lower left", "centre", -1},
        {"Zoom out from the right", "right", "centre", -1},
        {"Zoom out from the centre", "centre", "centre", -1},
        {"Zoom out from the left", "left", "centre", -1},
        {"Zoom out from the upper right", "upper right", "centre", -1},
        {"Zoom out from the top", "top", "centre", -1},
        {"Zoom out from the upper left", "upper left", "centre", -1},
        {"Zoom in to the upper left", "centre", "upper left", 1},
        {"Zoom in to the top", "centre", "top", 1},
        {"Zoom in to the upper right", "centre", "upper right", 1},
        {"Zoom in to the left", "centre", "left", 1},
        {"Zoom in to the centre", "centre", "centre", 1},
        {"Zoom in to the right", "centre", "right", 1},
        {"Zoom in to the lower left", "centre", "lower left", 1},
        {"Zoom in to the bottom", "centre", "bottom", 1},
        {"Zoom in to the lower right", "centre", "lower right", 1},
        {"Pan from left to right", "left", "right", 0},
        {"Pan from right to left", "right", "left", 0},
        {"Pan from top to bottom", "top", "bottom", 0},
        {"Pan from bottom to top", "bottom", "top", 0},
    };
    // Loads into the loader that SetUp registered as a service, so the dialog shows the shipped
    // templates in place of the test's own.
    ASSERT_TRUE(m_defaults->load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/kenburns_effects.xml"));
    struct Applied
    {
        wxString name;
        CKenBurnsValues file[2], shown[2];
    };
    std::vector<Applied> applied;
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
    run(
        *params,
        [&](CRecordingKenBurnsDialog& dialog) {
            med::CKenBurnsEffectList& list = *dialog.getTemplateList();
            // The shipped templates fill the first rows; the user's one from SetUp comes after
            // them and is not visited.
            for (long row = 0; row < static_cast<long>(m_defaults->getCount()); ++row) {
                if (row > 0)
                    list.Select(row - 1, false);
                list.Select(row);
                wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list.GetId());
                activated.SetEventObject(&list);
                activated.m_itemIndex = row;
                list.ProcessWindowEvent(activated);
                const peru::P<CKenBurnsParams> motion = list.getTemplateParams(row);
                // Both sides are copied here, as the rectangles do not outlive the run: the motion
                // the template holds and the one the dialog made of it.
                applied.push_back({list.OnGetItemText(row, 0),
                                   {{motion->getStartX(), motion->getStartY(), motion->getStartZ()},
                                    {motion->getEndX(), motion->getEndY(), motion->getEndZ()}},
                                   {dialog.getRectangleValues(dialog.getStartRectangle()),
                                    dialog.getRectangleValues(dialog.getEndRectangle())}});
            }
        },
        "CancelButton");
    EXPECT_EQ(applied.size(), std::size(cases)) << "a template for each motion of the table";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found =
            std::find_if(applied.begin(), applied.end(), [&](const Applied& a) { return a.name == c.name; });
        if (found == applied.end()) {
            ADD_FAILURE() << "no such template";
            continue;
        }
        // Index 0 is the start and 1 the end. A difference means that the dialog pulled or resized
        // the rectangle instead of taking it as the file gives it.
        for (int end = 0; end < 2; ++end) {
            EXPECT_NEAR(found->shown[end].x, found->file[end].x, 1e-6) << "moved into the frame";
            EXPECT_NEAR(found->shown[end].y, found->file[end].y, 1e-6) << "moved into the frame";
            EXPECT_NEAR(found->shown[end].z, found->file[end].z, 1e-6) << "resized";
        }
        EXPECT_EQ(kenBurnsPlace(found->shown[0]), c.from);
        EXPECT_EQ(kenBurnsPlace(found->shown[1]), c.to);
        // The zoom grows when moving in: from 0 to 0.2 gives 1, from 0.2 to 0 gives -1, and a
        // change within 0.02 counts as none.
        const double zoom = found->shown[1].z - found->shown[0].z;
        EXPECT_EQ(zoom > 0.02 ? 1 : zoom < -0.02 ? -1 : 0, c.zoom);
        for (const Applied& other : applied) {
            // Starts false for the template itself, which would otherwise match. From there on a
            // single differing value of the six is enough.
            bool same = &other != &*found;
            for (int end = 0; end < 2; ++end)
                same = same && std::abs(other.shown[end].x - found->shown[end].x) < 1e-6 &&
                       std::abs(other.shown[end].y - found->shown[end].y) < 1e-6 &&
                       std::abs(other.shown[end].z - found->shown[end].z) < 1e-6;
            EXPECT_FALSE(same) << "the same motion as " << other.name;
        }
    }
}

namespace {

struct CKenBurnsDescriptionSeen
{
    int videoLists = 0;
    int audioLists = 0;
    int tracks = 0;
    wxString filterSource;
    wxString filterDuration;
    wxString picture;
    wxString audioDuration;
    std::map<wxString, double> floats;
};

// Walks the whole tree and notes elements by name at any depth. Text that is no XML gives an
// untouched result, so the counts checked by the caller fail.
CKenBurnsDescriptionSeen kenBurnsDescription(const wxString& text)
{
    CKenBurnsDescriptionSeen seen;
    wxXmlDocument xml;
    wxStringInputStream in(text);
    if (!xml.Load(in))
        return seen;
    // A std::function, because the lambda has to call itself: it goes along the siblings in the
    // loop and down to the children by recursion.
    std::function<void(const wxXmlNode*)> visit = [&](const wxXmlNode* node) {
        for (; node; node = node->GetNext()) {
            if (node->GetType() != wxXML_ELEMENT_NODE)
                continue;
            const wxString name = node->GetName();
            if (name == "videotracklist")
                ++seen.videoLists;
            if (name == "audiotracklist") {
                ++seen.audioLists;
                seen.audioDuration = node->GetAttribute("duration");
            }
            if (name == "track")
                ++seen.tracks;
            if (name == "filter") {
                seen.filterSource = node->GetAttribute("src");
                seen.filterDuration = node->GetAttribute("duration");
            }
            if (name == "uri" && node->GetAttribute("name") == "first")
                seen.picture = node->GetAttribute("value");
            // ToCDouble() reads a decimal point whatever the locale. The entry is made even when
            // the text is no number, so a present key proves the element and not its value.
            if (name == "float")
                node->GetAttribute("value").ToCDouble(&seen.floats[node->GetAttribute("name")]);
            visit(node->GetChildren());
        }
    };
    visit(xml.GetRoot());
    return seen;
}

} // namespace

TEST_F(KenBurnsDialog, ThePreviewPlaysThePictureWithTheCurrentMotion)
{
    for (const bool square : {false, true}) {
        peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
        // Start and end differ in x and zoom, so a description made from the values before the
        // swap would be told apart.
        params->setStart(0.2, 0, 0.15);
        params->setEnd(0, 0, 0.1);
        EXPECT_FALSE(run(
            *params,
            [&](CRecordingKenBurnsDialog& dialog) {
                // A change after opening: the preview plays the rectangles as they are now.
                wxCommandEvent swap(wxEVT_BUTTON, CKenBurnsDialog::kSwapId);
                dialog.ProcessWindowEvent(swap);
                const CKenBurnsValues start = dialog.getRectangleValues(dialog.getStartRectangle());
                // Asks with the dialog's own panel; playPreview() of the recording class takes the
                // result, so nothing plays.
                ASSERT_TRUE(dialog.startRequested(dialog.getPreviewPanel()));
                ASSERT_EQ(dialog.played.size(), 1u);
                const med::CKenBurnsPreview& preview = dialog.played[0];
                // The width is 640 and the height follows the project's aspect: 640 * 3 / 4 = 480
                // and 640 * 9 / 16 = 360.
                EXPECT_EQ(preview.size, square ? wxSize(640, 480) : wxSize(640, 360));
                EXPECT_TRUE(preview.filterFolderUri.StartsWith("file:")) << preview.filterFolderUri;
                EXPECT_TRUE(preview.animationsFolderUri.StartsWith("file:")) << preview.animationsFolderUri;

                // Picture and sound come as two descriptions; each must hold its own kind of track
                // list and not the other.
                const CKenBurnsDescriptionSeen video = kenBurnsDescription(preview.videoText);
                EXPECT_EQ(video.videoLists, 1) << preview.videoText;
                EXPECT_EQ(video.audioLists, 0);
                EXPECT_EQ(video.tracks, 1) << "one picture";
                EXPECT_TRUE(video.filterSource.Contains("kenburns")) << "the sequence with motion";
                EXPECT_EQ(video.filterDuration, "7.5");
                EXPECT_TRUE(video.picture.EndsWith(wxFileName(square ? s_square : s_wide).GetFullName()));
                // Checked first, as at() throws for a missing key.
                ASSERT_EQ(video.floats.count("startx"), 1u) << preview.videoText;
                EXPECT_NEAR(video.floats.at("startx"), start.x, 1e-5);
                EXPECT_NEAR(video.floats.at("startx"), 0, 1e-5) << "swapped";
                EXPECT_NEAR(video.floats.at("starty"), start.y, 1e-5);
                EXPECT_NEAR(video.floats.at("startz"), 0.1, 1e-5);
                EXPECT_NEAR(video.floats.at("endx"), 0.2, 1e-5);
                EXPECT_NEAR(video.floats.at("endy"), 0, 1e-5);
                EXPECT_NEAR(video.floats.at("endz"), 0.15, 1e-5);

                const CKenBurnsDescriptionSeen audio = kenBurnsDescription(preview.audioText);
                EXPECT_EQ(audio.videoLists, 0) << preview.audioText;
                EXPECT_EQ(audio.audioLists, 1);
                EXPECT_EQ(audio.audioDuration, "7.5");
            },
            "CancelButton", square));
    }
}

TEST_F(KenBurnsDialog, APictureThatCannotBeDecodedStillEditsInTheBareFrame)
{
    const wxString broken = wxFileName::CreateTempFileName(wxS("kbbroken")) + wxS(".jpg");
    // The name promises a JPEG and the content is none, so the decoding fails and not the opening
    // of the file.
    std::ofstream(broken.fn_str()) << "not a picture";
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
    params->setStart(0.1, 0, 0.2);
    ASSERT_TRUE(run(
        *params,
        [&](CRecordingKenBurnsDialog& dialog) {
            EXPECT_EQ(dialog.getFrameSize().width, 600);
            EXPECT_EQ(dialog.getFrameSize().height, 337);
            wxCommandEvent swap(wxEVT_BUTTON, CKenBurnsDialog::kSwapId);
            dialog.ProcessWindowEvent(swap);
        },
        "OkButton", false, broken));
    EXPECT_NEAR(params->getEndX(), 0.1, 1e-9);
    EXPECT_NEAR(params->getEndZ(), 0.2, 1e-9);
    EXPECT_NEAR(params->getStartZ(), 0, 1e-9);
}

namespace {

using testsupport::CHeldPictureReads;
using testsupport::holdTheDoor;

// Near the frame's bottom left corner, as the editor paints it: away from the rectangles' labels and arrow.
wxColour kenBurnsFrameCorner(CRecordingKenBurnsDialog& dialog)
{
    CKenBurnsDialog::CKenBurnsEditor& editor = *dialog.getEditor();
    // Ten units in from the left and the bottom, in the frame's own coordinates, turned into the
    // pixel of the rendered window.
    const wxPoint corner = kenBurnsWindowPoint(editor, 10, dialog.getFrameSize().height - 10);
    return testsupport::pixelAt(kenBurnsRender(editor), corner.x, corner.y);
}

} // namespace

TEST_F(KenBurnsDialog, OpensOnTheStandInUntilThePictureIsReadAtItsSize)
{
    // Declared before the dialog opens, so that its picture read is held until holdTheDoor(false)
    // and the test decides when it ends.
    const CHeldPictureReads held;
    // Same 16:9 shape as the picture but another colour, so a pixel tells which of the two is
    // shown.
    wxImage blue(256, 144);
    blue.SetRGB(wxRect(0, 0, 256, 144), 20, 40, 230);
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
    params->setStart(0, 0, 0.3);
    params->setEnd(0.1, 0.05, 0.1);
    ASSERT_TRUE(run(
        *params,
        [&](CRecordingKenBurnsDialog& dialog) {
            // The stand-in's proportions give the frame the picture's: 1600 x 900 fitted into 600 x 338.
            EXPECT_EQ(dialog.getFrameSize().width, 600);
            EXPECT_EQ(dialog.getFrameSize().height, 338);
            EXPECT_FALSE(dialog.showsPicture());
            const wxColour standIn = kenBurnsFrameCorner(dialog);
            EXPECT_GT(standIn.Blue(), 180) << standIn.GetAsString();
            EXPECT_LT(standIn.Red(), 80) << standIn.GetAsString();

            // From here the read can end; the result reaches the dialog through the event loop, so
            // that must be pumped for it.
            holdTheDoor(false);
            ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return dialog.showsPicture(); }, 3000));
            const wxColour picture = kenBurnsFrameCorner(dialog);
            EXPECT_NEAR(picture.Red(), 200, 12) << picture.GetAsString();
            EXPECT_NEAR(picture.Blue(), 200, 12) << picture.GetAsString();
            EXPECT_EQ(dialog.getFrameSize().height, 338) << "the frame stays";
        },
        "OkButton", false, wxString(),
        [&](CRecordingKenBurnsDialog& dialog) { dialog.setStandIn(blue, wxSize(512, 288)); }));
    EXPECT_NEAR(params->getStartZ(), 0.3, 1e-9);
    EXPECT_NEAR(params->getEndX(), 0.1, 1e-9);
}

TEST_F(KenBurnsDialog, APictureReadAfterTheDialogClosedIsLetGo)
{
    const CHeldPictureReads held;
    peru::P<CKenBurnsParams> params = CKenBurnsParams::create();
    EXPECT_FALSE(run(
        *params,
        [&](CRecordingKenBurnsDialog& dialog) {
            EXPECT_FALSE(dialog.showsPicture());
            const wxColour bare = kenBurnsFrameCorner(dialog);
            EXPECT_LT(bare.Red() + bare.Green() + bare.Blue(), 60) << "the black frame: " << bare.GetAsString();
        },
        "CancelButton"));
    // The dialog is gone; its read now ends and must find nobody to hand the picture to.
    holdTheDoor(false);
    // The condition is never met, so this pumps events for the full time and lets the late read
    // deliver its result. There is no value to check: a handler that still used the deleted dialog
    // would go wrong here.
    testsupport::yieldAndPumpUntil([] { return false; }, 50);
}
