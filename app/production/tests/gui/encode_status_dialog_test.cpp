// The encode status dialog over scripted encoders (labels, time estimate, abort, failures, pictures) and over a real
// two-pass WMV encode of three pictures, probed afterwards.
#include "app/production/encode_status_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/production/encode_progress_listener.h"
#include "app/production/status/status_frame.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "engine/tests/encode_support/probe.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/error/app_error.h"
#include "graphics/editor/display_widgets.h"
#include "render/description/infile.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"
#include "render/encode/encode_errors.h"
#include "render/encode/wmf_graph_builder.h"
#include "render/enginelink/kestrel_error.h"
#include "tests/support/dialog_step.h"
#include "tests/support/own_process.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_keyboard.h"

namespace {

// ---- fakes --------------------------------------------------------------------------------------------------------

std::vector<std::string> g_statusTaskbarCalls;

// Writes each call into the global list, as "completed/total" or as "clear", so that a test can
// read the last state the taskbar was given even though the dialog makes and holds the object.
class CStatusRecordingTaskbar : public peru::win32::CTaskbarList
{
public:
    using CTaskbarList::CTaskbarList;
    void setProgress(std::uint64_t completed, std::uint64_t total) override
    {
        g_statusTaskbarCalls.push_back(std::to_string(completed) + "/" + std::to_string(total));
    }
    void clearProgress() override { g_statusTaskbarCalls.push_back("clear"); }
};

// Has the form setTaskbarListCreator takes. The dialog calls it to make its taskbar object and so
// gets the recording one without knowing.
peru::P<peru::win32::CTaskbarList> statusRecordingTaskbar(void* window)
{
    return peru::adoptPtr<peru::win32::CTaskbarList>(new CStatusRecordingTaskbar(window));
}

// The time the dialog sees, in seconds. It stands still unless a test moves it, so time estimates
// do not depend on how fast the test runs.
std::int64_t g_statusNow = 1000;
std::int64_t statusFakeClock()
{
    return g_statusNow;
}

// Stands for the graph builder and counts the requests to remove files. With these counts a test
// tells a finished job, where only the temporary files go, from a failed one, where the output
// goes too.
struct CStatusFakeBuilder : peru::CObject, mge::IGraphBuilder
{
    int temporaryDeletes = 0;
    int outputDeletes = 0;
    void setMetadataUri(const peru::P<peru::IURI>&) override {}
    void setLogFileUri(const peru::P<peru::IURI>&) override {}
    peru::P<mge::IEncoder> createEncoder(std::vector<VideoEncoderInfo>, std::vector<AudioEncoderInfo>,
                                         ::kestrel::IContext*) override
    {
        // runJob is handed its encoder ready made, so a call that lands here fails the test
        // loudly.
        throw std::logic_error("not for this test");
    }
    void deleteTemporaryFiles() override { ++temporaryDeletes; }
    void deleteOutputFiles() override { ++outputDeletes; }
};

// The script plays the whole encode: what it returns is the encoder's result and what it throws is
// the encoder's failure. It must be set before the job runs, because calling an empty
// std::function throws.
struct CStatusScriptedEncoder : peru::CObject, mge::IEncoder
{
    std::function<bool(mge::IGraphWorkListener*)> script;
    bool run(mge::IGraphWorkListener* listener) override { return script(listener); }
};

// Ends the failure state's modal run with a queued click on the button, after noting what it showed.
class CStatusModalClose : public wxModalDialogHook
{
public:
    CStatusModalClose() { Register(); }
    ~CStatusModalClose() override { Unregister(); }

    int entered = 0;
    wxString fileLabel, buttonLabel, passLabel;
    // Start values that neither the bar's position nor its range can have, so a hook that was not
    // entered cannot pass for a reading.
    int gauge = -1, range = -1;
    bool buttonEnabled = false;

protected:
    // Reads the controls before the modal loop starts, which is when the failure state is already
    // set up. The values are kept here because the test only gets control back after the dialog
    // has closed.
    int Enter(wxDialog* dialog) override
    {
        ++entered;
        fileLabel = XRCCTRL(*dialog, "FilenameLabel", wxStaticText)->GetLabel();
        passLabel = XRCCTRL(*dialog, "PassLabel", wxStaticText)->GetLabel();
        auto* bar = XRCCTRL(*dialog, "ProgressBar", wxGauge);
        gauge = bar->GetValue();
        range = bar->GetRange();
        auto* button = XRCCTRL(*dialog, "AbortButton", wxButton);
        buttonLabel = button->GetLabel();
        buttonEnabled = button->IsEnabled();
        auto* click = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
        click->SetEventObject(button);
        // The click is queued and not handled on the spot, since there is no modal loop to end
        // yet. QueueEvent takes over the event, hence the new without a delete.
        button->GetEventHandler()->QueueEvent(click);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// Makes the drawing of the base class callable from outside, so that a test can paint the display
// into a bitmap and read its pixels.
class CStatusTestImageDisplay : public graphics::components::CImageDisplay
{
public:
    using CImageDisplay::CImageDisplay;
    void Render(wxDC& dc) { PaintTo(dc); }
};

// ---- fixture ------------------------------------------------------------------------------------------------------

class EncodeStatusDialog : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin().empty());
        // The handlers have to be known before Load, or the layout's objects could not be created
        // from it.
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }
    void SetUp() override
    {
        g_statusTaskbarCalls.clear();
        g_statusNow = 1000;
        // The recording taskbar and the fake clock are put in place before the dialog is made, so
        // that it cannot pick up others while it is built.
        med::setTaskbarListCreator(&statusRecordingTaskbar);
        med::setEncodeStatusClock(&statusFakeClock);
        dialog = new med::CEncodeStatusDialog(nullptr);
        builder = peru::adoptPtr(new CStatusFakeBuilder);
        encoder = peru::adoptPtr(new CStatusScriptedEncoder);
    }
    // Destroy only marks the dialog, and the events handled next free it. The fakes are withdrawn
    // after that, so the dialog lives its whole life with them. Several tests call TearDown and
    // SetUp themselves to get a fresh dialog in the middle of a test; each such pair leaves the
    // fixture ready for the closing TearDown.
    void TearDown() override
    {
        dialog->Destroy();
        testsupport::flushEvents();
        med::setTaskbarListCreator(nullptr);
        med::setEncodeStatusClock(nullptr);
    }

    // The size matters to the upload estimate and can stay 0 without one. The label tests rely on
    // the path: the dialog names /videos/clip.wmv without the file scheme.
    bool run(std::int64_t fileSize = 0, bool twoPass = true, bool upload = false)
    {
        return dialog->runJob(builder, encoder, peru::parseURI(peru::String("file:///videos/clip.wmv")), fileSize,
                              twoPass, upload);
    }
    // Posts a position as the listener would, at that clock time, and lets the dialog take it.
    void position(mge::IGraphWorkListener* work, std::int64_t now, double at, int pass)
    {
        // The clock is moved first, so the dialog sees the new time when it takes the event. The
        // event is only queued here; the work step is what lets the dialog handle it, and the
        // labels may be read right after.
        g_statusNow = now;
        dialog->GetEventHandler()->QueueEvent(new med::CEncodeStatusSetPositionEvent(at, pass));
        work->onGraphWork(encoder.get());
    }
    wxString label(const char* name) const { return XRCCTRL(*dialog, name, wxStaticText)->GetLabel(); }
    int gauge() const { return XRCCTRL(*dialog, "ProgressBar", wxGauge)->GetValue(); }

    // The dialog is a window and ends through Destroy, while the builder and the encoder are
    // counted references. The scripts capture the test's locals by reference, so they may run only
    // while that test does.
    med::CEncodeStatusDialog* dialog = nullptr;
    peru::P<CStatusFakeBuilder> builder;
    peru::P<CStatusScriptedEncoder> encoder;
};

TEST_F(EncodeStatusDialog, LabelsAndPassTextsFollowThePositions)
{
    struct Case
    {
        bool twoPass;
        // The pass number sent with each position; the list below it holds the label expected
        // after the same step. With one pass the label says "Creating" whatever number comes.
        std::vector<int> passes;
        std::vector<const char*> shown;
    };
    const Case cases[] = {
        {false, {1, 1, 2}, {"(Creating video)", "(Creating video)", "(Creating video)"}},
        {true, {1, 1, 2, 2}, {"(Analyzing video)", "(Analyzing video)", "(Creating video)", "(Creating video)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twoPass ? "two passes" : "one pass");
        // The dialog serves both cases, but the builder is renewed so that its counts begin at 0
        // for each job.
        builder = peru::adoptPtr(new CStatusFakeBuilder);
        std::vector<wxString> passLabels, progress;
        wxString before;
        encoder->script = [&](mge::IGraphWorkListener* work) {
            // Read before the first position is posted: the dialog must show the text of the first
            // pass from the start of the job.
            before = label("PassLabel");
            for (std::size_t i = 0; i < c.passes.size(); ++i) {
                // The progress grows by a quarter with each step. Three steps end at 0.75 and a
                // bar of 750, four end at 1.0 and a bar of 1000.
                position(work, 1000 + static_cast<std::int64_t>(i), 0.25 * static_cast<double>(i + 1), c.passes[i]);
                passLabels.push_back(label("PassLabel"));
                progress.push_back(label("ProgressLabel"));
            }
            return true;
        };
        ASSERT_TRUE(run(0, c.twoPass));
        EXPECT_EQ(label("FilenameLabel"), wxS("Creating file \"/videos/clip.wmv\""));
        EXPECT_EQ(before, wxString(c.shown[0]));
        for (std::size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(passLabels[i], wxString(c.shown[i])) << i;
        EXPECT_EQ(progress[0], wxS("25% processed"));
        EXPECT_EQ(gauge(), static_cast<int>(1000 * 0.25 * static_cast<double>(c.passes.size())));
        EXPECT_TRUE(dialog->IsShown()) << "the first work step shows the dialog";
        // The taskbar is given the same value as the bar, so the one-pass case ends with
        // "750/1000".
        EXPECT_EQ(g_statusTaskbarCalls.back(), std::to_string(gauge()) + "/1000");
        EXPECT_EQ(builder->temporaryDeletes, 1);
        EXPECT_EQ(builder->outputDeletes, 0) << "a finished file stays";
    }
}

TEST_F(EncodeStatusDialog, RemainingTimeWaitsHalfAMinuteAndNeverRises)
{
    std::vector<wxString> texts;
    encoder->script = [&](mge::IGraphWorkListener* work) {
        const std::pair<std::int64_t, double> steps[] = {
            {1000, 0.1},  // starts the clock
            {1030, 0.25}, // 30 s: too early
            {1045, 0.0},  // no progress yet: nothing to extrapolate
            {1059, 0.5},  // 118 s in all, 59 s left
            {1060, 0.5},  // 60 s left
            {1100, 0.25}, // 300 s left, but the shown minute does not rise
        };
        for (const auto& [now, at] : steps) {
            // The label is read after each single step, because the rule is about the order: an
            // estimate that would rise must leave the text of the step before in place.
            position(work, now, at, 2);
            texts.push_back(label("TimeestimationLabel"));
        }
        return true;
    };
    ASSERT_TRUE(run());
    // One text for each step. The first three are empty: the clock has just started, 30 seconds
    // are too short, and a progress of 0 gives nothing to divide by.
    const std::vector<wxString> expected = {wxString(),
                                            wxString(),
                                            wxString(),
                                            wxS("less than a minute remaining..."),
                                            wxS("one minute remaining..."),
                                            wxS("one minute remaining...")};
    EXPECT_EQ(texts, expected);
}

TEST_F(EncodeStatusDialog, WithUploadEncodingFillsFortyPercentAndTheUploadTimeIsAdded)
{
    wxString time, progress;
    int bar = -1;
    encoder->script = [&](mge::IGraphWorkListener* work) {
        // The first position starts the clock and the second comes 59 seconds later, late enough
        // for an estimate to be shown.
        position(work, 1000, 0.5, 2);
        position(work, 1059, 0.5, 2);
        time = label("TimeestimationLabel");
        progress = label("ProgressLabel");
        bar = gauge();
        return true;
    };
    // 100 MB at the default 14 kB/s: truncate(102400 / 14 / 60) = 121 minutes.
    ASSERT_TRUE(run(100 * 1024 * 1024, false, true));
    // Half of the encode counts as half of its 40 percent share: 0.5 times 0.4 is 0.2, which is
    // 200 of 1000 on the bar.
    EXPECT_EQ(bar, 200);
    EXPECT_EQ(progress, wxS("20% processed"));
    // The half still to encode takes 59 seconds, which is no full minute and adds 0 to the 121.
    // Adding the seconds first would give about 7373 seconds and read 122.
    EXPECT_EQ(time, wxS("121 minutes remaining..."));
}

TEST_F(EncodeStatusDialog, UploadStatusFillsTheRestOfTheBar)
{
    wxString pass, time;
    int bar = -1;
    // No encode position is posted and the clock does not move, so the time shown can come only
    // from the size, the share sent and the speed.
    encoder->script = [&](mge::IGraphWorkListener* work) {
        // Half of 100 MB at 100 kB/s: 512 s, 8 minutes, left.
        dialog->GetEventHandler()->QueueEvent(new med::CUpdateUploadStatusEvent(0.5, 100 * 1024.0));
        work->onGraphWork(encoder.get());
        pass = label("PassLabel");
        time = label("TimeestimationLabel");
        bar = gauge();
        return true;
    };
    ASSERT_TRUE(run(100 * 1024 * 1024, true, true));
    EXPECT_EQ(pass, wxS("(Uploading video) (50.0mb of 100.0mb (100.00 kb/s))"));
    // The encode's 400 are taken as done and half of the remaining 600 is added, which gives 700.
    EXPECT_EQ(bar, 700);
    EXPECT_EQ(time, wxS("8 minutes remaining..."));
}

TEST_F(EncodeStatusDialog, AbortButtonSetsTheFlagOnceAndThenClosesTheFailedDialog)
{
    // Must exist before the job runs. The dialog opens its failure state modally, and without the
    // queued click from this hook run() would wait for a user.
    CStatusModalClose modal;
    bool disabledAfterClick = false;
    int rounds = 0;
    encoder->script = [&](mge::IGraphWorkListener* work) {
        // The first work step brings the dialog to the screen. Until then there is no button the
        // pointer could hit.
        work->onGraphWork(encoder.get());
        dialog->Raise();
        // A window manager places the dialog a moment after it is shown: clicked before, the pointer misses.
        EXPECT_TRUE(testsupport::settledOnScreen(*dialog));
        auto* button = XRCCTRL(*dialog, "AbortButton", wxButton);
        wxUIActionSimulator sim;
        sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
        sim.MouseClick();
        // Static, so one loop serves the whole process. It moves the simulated click from the
        // display server to the program while the script holds the thread.
        static wxGUIEventLoop pump;
        // The encoder polls as the engine does; the click reaches the dialog through the work steps.
        for (; rounds < 300 && !dialog->isAbortRequested(); ++rounds) {
            work->onGraphWork(encoder.get());
            pump.DispatchTimeout(10);
        }
        // Noted while the script still runs, because the failure state enables the same button
        // again as Close.
        disabledAfterClick = !button->IsEnabled();
        return !dialog->isAbortRequested();
    };
    EXPECT_FALSE(run());
    // The flag is still set after the dialog has closed, and the message tells how many rounds the
    // click took if it did not arrive.
    EXPECT_TRUE(dialog->isAbortRequested()) << "after " << rounds << " rounds";
    EXPECT_TRUE(disabledAfterClick);
    EXPECT_EQ(modal.entered, 1);
    EXPECT_TRUE(modal.buttonEnabled);
    EXPECT_EQ(modal.buttonLabel, wxS("&Close"));
    EXPECT_EQ(modal.fileLabel, wxS("encoding aborted"));
    EXPECT_EQ(builder->outputDeletes, 1);
}

// Abort asked before the job runs (the program's end while the production is made ready) keeps the encode from
// starting: the job ends as aborted, its files removed.
TEST_F(EncodeStatusDialog, AnAbortAskedBeforeTheEncodeStartsKeepsItFromStarting)
{
    CStatusModalClose modal;
    int encodes = 0;
    // The script would report success if it ran, so a false result of the job can only come from
    // the abort asked before it.
    encoder->script = [&](mge::IGraphWorkListener*) { return ++encodes > 0; };
    dialog->requestAbort();
    EXPECT_FALSE(run());
    EXPECT_EQ(encodes, 0) << "the encode started";
    EXPECT_EQ(modal.entered, 1);
    EXPECT_EQ(modal.fileLabel, wxS("encoding aborted"));
    // Both kinds of files are removed once although nothing was encoded: the abort takes the same
    // way out as one during the encode.
    EXPECT_EQ(builder->temporaryDeletes, 1);
    EXPECT_EQ(builder->outputDeletes, 1);
}

// An engine error object that is thrown as a pointer.
struct CStatusEngineError : kestrel::IError
{
    // The only object of this type is static, so taking and releasing references has nothing to
    // do.
    void addRef() noexcept override {}
    void release() noexcept override {}
    int32_t getCode() const noexcept override { return 3; }
    // This is the text that has to show up in the label; the one from getWhat must not.
    const char* getString() const noexcept override { return "engine"; }
    const char* getWhat() const noexcept override { return "what"; }
    int32_t getAdditionalCode() const noexcept override { return 0; }
    const char* getXML() const noexcept override { return ""; }
};

// A failure the user did not ask for says "failed", with the error's reason where there is one, and the
// system's own words where the error holds them.
TEST_F(EncodeStatusDialog, EveryFailureShowsTheClosableFailureStateAndRemovesTheFiles)
{
    // It is thrown as a pointer, so the object has to outlive the throw and the handler that reads
    // it.
    static CStatusEngineError engineError;
    struct Failure
    {
        const char* name;
        std::function<void()> fail;
        const char* label;
    };
    // One row for each kind of error the dialog has to tell apart, with the exact label it must
    // lead to. The two disk rows show that only the system's words are kept and the text before
    // them is dropped. A null engine error and a thrown number carry no reason, so they give the
    // bare text.
    const Failure failures[] = {
        {"returns false", [] {}, "encoding failed"},
        {"med::CKestrelError", [] { throw med::CKestrelError(nullptr); }, "encoding failed"},
        {"kestrel::IError", [] { throw static_cast<kestrel::IError*>(&engineError); }, "encoding failed: engine"},
        {"med::IError", [] { throw med::CError(4, wxS("missing")); }, "encoding failed: missing"},
        {"mge::IError", [] { throw mge::kestrel::CError(5, "graph failed"); }, "encoding failed: graph failed"},
        {"CEncodeError",
         [] { throw brm::filesystem::CEncodeError(peru::String("bad"), peru::String("t"), peru::String("id")); },
         "encoding failed: bad"},
        {"peru::CError", [] { throw peru::CError(peru::String("bad"), peru::String("t")); }, "encoding failed: bad"},
        {"std::exception", [] { throw std::runtime_error("bad"); }, "encoding failed: bad"},
        {"a full disk", [] { throw std::runtime_error("could not write \"/media/x.mpg\": No space left on device"); },
         "encoding failed: No space left on device"},
        {"a read-only disk", [] { throw med::CError(4, wxS("Error during encode: Read-only file system")); },
         "encoding failed: Read-only file system"},
        {"anything", [] { throw 42; }, "encoding failed"},
    };
    // The name label means the row's text inside this loop and hides the fixture's method of the
    // same name.
    for (const auto& [name, fail, label] : failures) {
        SCOPED_TRACE(name);
        // Each failure needs a dialog and counters of its own, or the counts and the abort state
        // of the row before would show through.
        TearDown();
        SetUp();
        CStatusModalClose modal;
        // fail is copied into the capture by name, since a structured binding cannot be captured
        // by reference before C++20.
        encoder->script = [&, fail = fail](mge::IGraphWorkListener* work) {
            // Moves the bar to a partial value first, so the full bar found later must have been
            // set by the failure.
            position(work, 1000, 0.3, 1);
            fail();
            // Reached only by the first row, whose fail does nothing; the others have thrown by
            // then.
            return false;
        };
        EXPECT_FALSE(run());
        EXPECT_EQ(modal.entered, 1);
        EXPECT_EQ(modal.gauge, modal.range) << "a failed encode fills the bar";
        EXPECT_EQ(modal.buttonLabel, wxS("&Close"));
        EXPECT_EQ(modal.fileLabel, wxString::FromUTF8(label));
        EXPECT_EQ(modal.passLabel, wxString());
        EXPECT_EQ(builder->temporaryDeletes, 1);
        EXPECT_EQ(builder->outputDeletes, 1);
        ASSERT_FALSE(g_statusTaskbarCalls.empty());
        // The last taskbar call has to be the clearing one, so that no progress stays on the
        // taskbar after a failure.
        EXPECT_EQ(g_statusTaskbarCalls.back(), "clear");
    }
}

// Escape and the window's close, through the window manager as the title bar's close asks it and bare, act as the
// dialog's Abort while the encode runs and as its Close once it has failed.
TEST_F(EncodeStatusDialog, EscapeAndTheWindowsCloseAbortAndThenClose)
{
    // Its own process: a manager started after this process's earlier windows may keep the keyboard from a new one.
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    // The round without a window manager comes first, before one has been started in this process.
    for (const bool managed : {false, true}) {
        testsupport::CWindowManager manager;
        if (managed) {
            ASSERT_EQ(manager.start(), "");
        }
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(std::string(managed ? "under a window manager, " : "bare, ") + (escape ? "Escape" : "close"));
            TearDown();
            SetUp();
            // Used twice in a round, first on the dialog during the encode and then on its failure
            // state. An ASSERT in it leaves only the lambda, so the flags checked at the end are
            // what show that the action worked.
            const auto act = [escape](wxDialog& shown) {
                ASSERT_TRUE(testsupport::settledOnScreen(shown));
                if (!escape) {
                    ASSERT_TRUE(testsupport::closeFromWindowManager(shown));
                    return;
                }
                // Without a window manager the keyboard follows the pointer.
                ASSERT_TRUE(testsupport::keyboardTo(shown));
                // The key is typed over a connection of its own, opened and closed for this one
                // press. The character 0x1b is Escape.
                Display* display = XOpenDisplay(nullptr);
                ASSERT_NE(display, nullptr);
                testsupport::typeOnKeyboard(display, "\x1b");
                XCloseDisplay(display);
            };
            bool aborted = false;
            encoder->script = [&](mge::IGraphWorkListener* work) {
                // Shows the dialog, which act needs to find settled on the screen.
                work->onGraphWork(encoder.get());
                act(*dialog);
                static wxGUIEventLoop pump;
                // The encoder polls as the engine does; the key or the close reaches the dialog through the work steps.
                for (int round = 0; round < 300 && !dialog->isAbortRequested(); ++round) {
                    work->onGraphWork(encoder.get());
                    pump.DispatchTimeout(10);
                }
                aborted = dialog->isAbortRequested();
                // Reports failure even if no abort arrived, so the job ends in its failure state
                // either way and the flag taken above tells the two apart.
                return false;
            };
            bool closed = false;
            // Runs once the failure state is open modally. It repeats the same key or close and
            // waits until the dialog is no longer modal, which is what lets run() return.
            testsupport::DialogStep user([&](wxDialog& shown) {
                act(shown);
                closed = testsupport::yieldAndPumpUntil([&] { return !shown.IsModal(); });
            });
            EXPECT_FALSE(run());
            EXPECT_TRUE(aborted) << "the encode was aborted";
            // The label is read after the dialog has closed; it stays readable because the window
            // is destroyed only in TearDown.
            EXPECT_EQ(label("FilenameLabel"), wxS("encoding aborted"));
            EXPECT_EQ(user.shown, 1);
            EXPECT_TRUE(closed) << "the failed encode's dialog was closed";
        }
    }
}

// No job runs here. Close returns false when the close event was vetoed, and the events are
// handled before the second check so that a delayed hiding would be noticed.
TEST_F(EncodeStatusDialog, CloseBoxIsVetoed)
{
    dialog->Show();
    EXPECT_FALSE(dialog->Close());
    testsupport::flushEvents();
    EXPECT_TRUE(dialog->IsShown());
}

TEST_F(EncodeStatusDialog, RgbaPictureIsShownAndAnOversizedOneDropped)
{
    dialog->SetSize(420, 360);
    dialog->Show();
    testsupport::flushEvents();
    auto* panel = XRCCTRL(*dialog, "PreviewPanel", wxPanel);
    // The first child is taken without a further check below, so an empty panel has to stop the
    // test here.
    ASSERT_FALSE(panel->GetChildren().empty());
    // The display has no state of its own beyond its base: painting it through the test class is sound.
    auto* display = static_cast<CStatusTestImageDisplay*>(panel->GetChildren().front());

    // Paints the display into a bitmap of its own size and gives back the pixels, so nothing on
    // the screen can cover or change what is compared.
    const auto render = [&] {
        const wxSize size = display->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner block ends the drawing context before the bitmap is converted; a bitmap
            // still selected into one should not be read.
            wxMemoryDC dc(bitmap);
            display->Render(dc);
        }
        return bitmap.ConvertToImage();
    };
    const wxImage before = render();
    // One point serves all later pictures, so the display must keep its size for the rest of the
    // test.
    const wxPoint centre(before.GetWidth() / 2, before.GetHeight() / 2);
    EXPECT_EQ(wxColour(before.GetRed(centre.x, centre.y), before.GetGreen(centre.x, centre.y),
                       before.GetBlue(centre.x, centre.y)),
              wxColour(0, 0, 0))
        << "skin colour 11 behind an empty preview";

    // 4 x 2 pixels of orange, in rows of 5 pixels: the fifth is padding.
    std::vector<std::uint8_t> rows(5 * 4 * 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // The row step counts the padding pixel: the last orange pixel, x 3 in row 1, starts
            // at byte (5 + 3) * 4 = 32 of 40. The padding stays 0 and would show as a wrong colour
            // if rows were read as 4 pixels wide.
            std::uint8_t* p = &rows[(y * 5 + x) * 4];
            p[0] = 250, p[1] = 120, p[2] = 10, p[3] = 255;
        }
    med::CEncodeStatusSetPictureEvent picture(4, 2, rows.data(), 5 * 4);
    ASSERT_NE(picture.getPixels(), nullptr);
    // A copy is queued, because QueueEvent takes over and deletes what it gets while the original
    // lives on the stack and is sent once more further down.
    dialog->GetEventHandler()->QueueEvent(picture.Clone());
    testsupport::flushEvents();
    const wxImage shown = render();
    EXPECT_EQ(wxColour(shown.GetRed(centre.x, centre.y), shown.GetGreen(centre.x, centre.y),
                       shown.GetBlue(centre.x, centre.y)),
              wxColour(250, 120, 10));

    // The engine's pictures are B, G, R, X with padded rows; the listener hands them on as R, G, B, A.
    std::vector<std::uint8_t> bgra(6 * 4 * 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Again one pixel of padding in each row, now 6 pixels for 5 shown, so the listener
            // has to go by the row length it is given.
            std::uint8_t* p = &bgra[(y * 6 + x) * 4];
            // Blue 200, green 40 and red 30 in the engine's order. Shown correctly the colour is
            // (30, 40, 200); with red and blue left unswapped it would be (200, 40, 30).
            p[0] = 200, p[1] = 40, p[2] = 30, p[3] = 0;
        }
    peru::P<med::CKestrelEncodeProcess> listener = peru::adoptPtr(new med::CKestrelEncodeProcess(dialog, false, 10.0));
    peru::P<kestrel::nvxstatus::CRGBImage> engineImage =
        peru::adoptPtr(new kestrel::nvxstatus::CRGBImage(5, 3, bgra.data(), 6 * 4));
    listener->setPicture(engineImage.get());
    testsupport::flushEvents();
    const wxImage fromEngine = render();
    EXPECT_EQ(wxColour(fromEngine.GetRed(centre.x, centre.y), fromEngine.GetGreen(centre.x, centre.y),
                       fromEngine.GetBlue(centre.x, centre.y)),
              wxColour(30, 40, 200));
    // A picture that is no RGB picture is not shown.
    peru::P<kestrel::nvxstatus::CYUV420Image> yuv = peru::adoptPtr(new kestrel::nvxstatus::CYUV420Image);
    // The display must still hold the blue picture afterwards, which the comparison below checks
    // with the same colour.
    listener->setPicture(yuv.get());
    testsupport::flushEvents();
    const wxImage unchanged = render();
    EXPECT_EQ(wxColour(unchanged.GetRed(centre.x, centre.y), unchanged.GetGreen(centre.x, centre.y),
                       unchanged.GetBlue(centre.x, centre.y)),
              wxColour(30, 40, 200));
    // Puts the orange picture back, so the last check can tell a dropped picture from one that
    // cleared or changed the display.
    dialog->GetEventHandler()->QueueEvent(picture.Clone());
    testsupport::flushEvents();

    // 2^15 x 2^15 pixels: refused before anything is read from the source.
    const med::CEncodeStatusSetPictureEvent huge(32768, 32768, rows.data(), 32768 * 4);
    EXPECT_EQ(huge.getPixels(), nullptr);
    // ProcessEvent needs an event that is not const, hence the copy. Copying an event without
    // pixels has to work as well.
    med::CEncodeStatusSetPictureEvent hugeCopy(huge);
    // The event counts as handled even though it has no picture to show, and the orange one has to
    // stay.
    EXPECT_TRUE(dialog->ProcessEvent(hugeCopy)) << "taken and dropped";
    const wxImage after = render();
    EXPECT_EQ(wxColour(after.GetRed(centre.x, centre.y), after.GetGreen(centre.x, centre.y),
                       after.GetBlue(centre.x, centre.y)),
              wxColour(250, 120, 10));
}

TEST_F(EncodeStatusDialog, ListenerMapsTimesOverBothPassesAndPostsEveryEleventhCall)
{
    dialog->Show();
    testsupport::flushEvents();
    struct Step
    {
        double time;
        // Pass 1 gives 0.4 times the share of the time, so 50 of 100 seconds is 200. Pass 2 gives
        // 0.4 plus 0.6 times the share, so 10 seconds is 0.46 and a bar of 460.
        int gauge; // after eleven calls at that time
        const char* pass;
    };
    // Two passes over 100 s: pass 1 fills 40 %, a time going back starts pass 2, which fills the rest.
    const Step twoPass[] = {{0, 0, "(Analyzing video)"},
                            {50, 200, "(Analyzing video)"},
                            {100, 400, "(Analyzing video)"},
                            {10, 460, "(Creating video)"},
                            {100, 1000, "(Creating video)"}};
    peru::P<med::CKestrelEncodeProcess> listener = peru::adoptPtr(new med::CKestrelEncodeProcess(dialog, true, 100.0));
    // The steps run inside a job, so the listener's events are taken in work steps just as during
    // an encode.
    encoder->script = [&](mge::IGraphWorkListener* work) {
        for (const Step& step : twoPass) {
            SCOPED_TRACE(step.time);
            const int before = gauge();
            // Each step makes eleven calls in all, so the listener's count starts anew with the
            // next step. A different number here would shift the posting for the steps after it.
            for (int call = 0; call < 10; ++call)
                listener->setPosition(0, step.time);
            work->onGraphWork(encoder.get());
            EXPECT_EQ(gauge(), before) << "ten calls post nothing";
            listener->setPosition(0, step.time);
            work->onGraphWork(encoder.get());
            EXPECT_EQ(gauge(), step.gauge);
            EXPECT_EQ(label("PassLabel"), wxString(step.pass));
        }
        // One pass: the time is the progress, limited to the whole.
        listener = peru::adoptPtr(new med::CKestrelEncodeProcess(dialog, false, 100.0));
        // Eleven calls again, since a new listener begins to count from the start. The time 120
        // lies past the 100 seconds, and the bar must stop at 1000.
        for (int call = 0; call < 11; ++call)
            listener->setPosition(0, 120.0);
        work->onGraphWork(encoder.get());
        EXPECT_EQ(gauge(), 1000);
        return true;
    };
    EXPECT_TRUE(run());
    // Checked before the click as well, so the true below is known to come from the button and not
    // from the finished job.
    EXPECT_FALSE(listener->isAborted());
    auto* button = XRCCTRL(*dialog, "AbortButton", wxButton);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    EXPECT_TRUE(listener->isAborted()) << "the listener answers with the dialog's flag";
}

// ---- a real encode ------------------------------------------------------------------------------------------------

namespace statusInfile = kestrel::infilexml;

constexpr double kStatusShowSeconds = 0.6; // three pictures of 0.2 s at 25 fps

// The show's video description, made once: three coloured pictures one after the other.
const std::string& statusShowVideo()
{
    // Built on the first call and kept for the whole process. The encoder settings later hold a
    // bare pointer into this text, which stays valid because the string is static.
    static const std::string made = [] {
        const std::string folder = kestrel::media::testgen::makeTempFolder("status_show");
        peru::P<statusInfile::CInfile> description = statusInfile::CInfile::create();
        peru::P<statusInfile::CVideoTracklist> video = description->getVideoTracklist();
        video->setDuration(kStatusShowSeconds);
        const std::uint32_t colours[] = {0x3366CC, 0xCC6633, 0x33CC66};
        for (int i = 0; i < 3; ++i) {
            const std::string path = folder + "/picture" + std::to_string(i) + ".png";
            kestrel::media::testgen::writePicture(path, {160, 90, colours[i], 1});
            peru::P<statusInfile::CPicture> picture = statusInfile::CPicture::create();
            picture->setUri(peru::parseURI(peru::String("file://" + path)));
            // The pictures start at 0, 0.2 and 0.4 seconds and last 0.2 each, so they fill the 0.6
            // seconds without a gap.
            peru::P<statusInfile::CTrack> track = statusInfile::CTrack::create(i, 0.2 * i, 0.2);
            track->setItem(picture);
            video->addTrack(track);
        }
        return statusInfile::textBytes(description->toVideoOnlyText());
    }();
    return made;
}

// Passes the work steps on to the dialog and notes the pass label after each; may press Abort once a position came.
struct CStatusWorkRecorder : peru::CObject, mge::IEncoder, mge::IGraphWorkListener
{
    // The encoder that does the work. This object stands in its place toward the dialog and in the
    // dialog's place toward it, so each work step passes through here.
    peru::P<mge::IEncoder> inner;
    med::CEncodeStatusDialog* dialog = nullptr;
    // The dialog's own listener, known only once run is called and used only during that call.
    mge::IGraphWorkListener* work = nullptr;
    bool abortOnProgress = false;
    std::vector<wxString> passLabels;

    bool run(mge::IGraphWorkListener* listener) override
    {
        work = listener;
        return inner->run(this);
    }
    void onGraphWork(mge::IEncoder* encoder) override
    {
        // The dialog gets the step first and handles its queued events in it. Only then do the
        // labels read below belong to this step.
        work->onGraphWork(encoder);
        const wxString pass = XRCCTRL(*dialog, "PassLabel", wxStaticText)->GetLabel();
        // Only changes are kept, so a list of two texts proves that the label switched once and
        // did not go back.
        if (passLabels.empty() || passLabels.back() != pass)
            passLabels.push_back(pass);
        // The progress label is empty until a position has arrived, so the abort falls into a
        // running encode and not before it. The check of the flag keeps the button from being
        // pressed again.
        if (abortOnProgress && !dialog->isAbortRequested() &&
            !XRCCTRL(*dialog, "ProgressLabel", wxStaticText)->GetLabel().empty()) {
            auto* button = XRCCTRL(*dialog, "AbortButton", wxButton);
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
        }
    }
};

struct CStatusEncodeContext
{
    CStatusEncodeContext()
    {
        // EXPECT is used because an ASSERT returns from its function, which a constructor does not
        // allow.
        EXPECT_EQ(nvx_create(&ctx), 1);
        for (const char* module : {"zvk_ffmpeg05.dll", "zvk_wmf.dll"})
            EXPECT_EQ(nvx_loadPluginModule(ctx, module), 1) << module;
    }
    ~CStatusEncodeContext() { nvx_destroy(ctx); }
    NVXContext ctx = nullptr;
};

TEST_F(EncodeStatusDialog, RealTwoPassWmvEncodeAndItsAbort)
{
    const std::string folder = kestrel::media::testgen::makeTempFolder("status_encode");
    for (bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "aborted" : "finished");
        // Declared first in the round, so it is destroyed after the builder and the recorder
        // declared below it.
        CStatusEncodeContext context;
        const std::string out = folder + (abort ? "/aborted.wmv" : "/show.wmv");
        const peru::P<peru::IURI> target = peru::parseURI(peru::String("file://" + out));
        peru::P<mge::kestrel::CWmfGraphBuilder> wmf =
            peru::adoptPtr(new mge::kestrel::CWmfGraphBuilder(context.ctx, 0, target, true));
        VideoEncoderInfo video;
        video.width = 176;
        video.height = 144;
        video.bitrate = 400 * 1024;
        video.bitrateLow = 280 * 1024;
        video.bitrateHigh = 800 * 1024;
        // Only the pointer is stored; the text behind it is the static one from statusShowVideo.
        video.renderDescription = statusShowVideo().c_str();
        video.baseUri = "file:///C:/";
        // The length must be that of the show, because this listener turns the engine's times into
        // shares of it, and the two-pass flag must agree with the one given to runJob.
        video.listener = peru::adoptPtr(new med::CKestrelEncodeProcess(dialog, true, kStatusShowSeconds));
        peru::P<CStatusWorkRecorder> recorder = peru::adoptPtr(new CStatusWorkRecorder);
        recorder->inner = wmf->createEncoder({video}, {}, nullptr);
        recorder->dialog = dialog;
        recorder->abortOnProgress = abort;

        // Only the aborted round opens the failure state and needs the hook. In the finished round
        // a failure would leave the dialog open and waiting.
        std::unique_ptr<CStatusModalClose> modal(abort ? new CStatusModalClose : nullptr);
        const bool result = dialog->runJob(peru::P<mge::IGraphBuilder>(wmf.get()), recorder, target, 0, true, false);
        // The recorder's hold on the encoder ends here, before the output is probed or looked for.
        recorder->inner = nullptr;
        if (!abort) {
            EXPECT_TRUE(result);
            EXPECT_EQ(recorder->passLabels, (std::vector<wxString>{wxS("(Analyzing video)"), wxS("(Creating video)")}))
                << "the pass label switches once";
            const probe::File file = probe::probeFile(out);
            EXPECT_EQ(file.container, "asf");
            EXPECT_EQ(file.video.codec, "wmv2");
            // 0.6 seconds at 25 frames a second make 15 frames, so a frame lost or doubled at the
            // change of pass would show.
            EXPECT_EQ(file.video.frames, 15);
        } else {
            EXPECT_FALSE(result);
            EXPECT_EQ(modal->entered, 1);
            EXPECT_FALSE(std::filesystem::exists(out)) << "an aborted encode leaves no file";
        }
        // The abort flag and the labels belong to the dialog, so the next round gets a new one.
        // After the last round this leaves a dialog for the fixture's own TearDown to destroy.
        TearDown();
        SetUp();
    }
}

} // namespace
