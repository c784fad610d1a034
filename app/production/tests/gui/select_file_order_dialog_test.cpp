/*
 * Exercises the file order dialog through its real window: the tests that run it show it modally,
 * choose sort keys and directions, and compare the preview rows and the array that run() hands
 * back. A CModalSteps object must exist before run() is called, since it hooks the modal call,
 * performs the test's lambda and queues the closing click. The lambda copies what it sees into
 * locals, which are checked after run() returns. Where dates are read on another thread, the tests
 * hold a read open, abort it and then wait until no reading thread is left. The last test works
 * without the dialog and checks the two date functions on real files.
 */
#include "app/production/select_file_order_dialog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/radiobox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/core/dialogs/status_windows.h"
#include "app/shell/media_file_helpers.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "framework/core/thread/reading_threads.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/jpeg_segments.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"

namespace {

using Names = std::vector<wxString>;

// Runs the test's steps while the dialog is shown modally, then ends it with a queued click on the
// named button, as a user would.
class CModalSteps : public wxModalDialogHook
{
public:
    // The hook is active from construction to destruction, so the object has to be a local that is
    // declared before run() and outlives it. Only the pointer to the button name is kept, which
    // works because the tests pass string literals.
    CModalSteps(std::function<void(wxDialog&)> steps, const char* button) : m_steps(std::move(steps)), m_button(button)
    {
        Register();
    }
    ~CModalSteps() override { Unregister(); }

protected:
    // wx calls this for a modal dialog before its event loop starts, so the steps must not expect
    // the loop to be turning unless they pump events themselves.
    int Enter(wxDialog* dialog) override
    {
        m_steps(*dialog);
        auto* button = wxDynamicCast(dialog->FindWindow(XRCID(m_button)), wxButton);
        // The click is queued instead of processed here because the modal loop has not begun; the
        // loop picks it up as a pending event and the dialog ends normally. QueueEvent takes
        // ownership of the heap event, so it is not deleted here.
        auto* click = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
        click->SetEventObject(button);
        button->GetEventHandler()->QueueEvent(click);
        // wxID_NONE lets the dialog go on to be shown; any other value would become the result of
        // the modal call without showing it.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog&)> m_steps;
    const char* m_button;
};

// Chooses a sort key (0 natural name, 1 name by character, 2 file time, 3 picture date) and a
// sequence (0 ascending, 1 descending). SetSelection sends no event, so both boxes are set first
// and a single radio event is then sent from the key box, which lets the handler see the finished
// pair. The event is processed synchronously, so the preview can be read as soon as this returns.
void select(wxDialog& dialog, int key, int sequence)
{
    auto* keys = XRCCTRL(dialog, "SortOrderRadioBox", wxRadioBox);
    auto* sequences = XRCCTRL(dialog, "SequenceRadioBox", wxRadioBox);
    keys->SetSelection(key);
    sequences->SetSelection(sequence);
    wxCommandEvent event(wxEVT_RADIOBOX, keys->GetId());
    event.SetEventObject(keys);
    event.SetInt(key);
    keys->ProcessWindowEvent(event);
}

// Asks the control for the text of each row, which works for stored rows as well as for a virtual
// list that produces them on request.
Names preview(wxDialog& dialog)
{
    auto* list = XRCCTRL(dialog, "SortPreviewList", wxListCtrl);
    Names names;
    for (long row = 0; row < list->GetItemCount(); ++row)
        names.push_back(list->GetItemText(row));
    return names;
}

// Strips the folders, so the array from run() can be compared with the bare names of the preview.
Names namesOf(const wxArrayString& paths)
{
    Names names;
    for (const wxString& path : paths)
        names.push_back(wxFileName(path).GetFullName());
    return names;
}

// No files are created in this folder, which is why the tests that sort such paths by date install
// their own readers.
wxArrayString paths(const Names& names)
{
    wxArrayString out;
    for (const wxString& name : names)
        out.Add(wxS("/pictures/") + name);
    return out;
}

// Loads the resources once for the suite but gives each test a new dialog, so no selection or
// reader carries over.
class SelectFileOrderDialog : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A program folder whose skin is the one drawn beside the test program, with the dialog's icon.
        ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin().empty());
        // The handlers and the layout have to be in the global resource object before SetUp
        // constructs the first dialog from them.
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }
    void SetUp() override { m_dialog = new med::CSelectFileOrderDialog(nullptr); }
    void TearDown() override
    {
        // Destroy() only schedules a top-level window for deletion, and wx deletes it during idle
        // processing. Several rounds also let events that one round queues be handled before the
        // next test starts.
        m_dialog->Destroy();
        for (int round = 0; round < 5; ++round) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }

    med::CSelectFileOrderDialog* m_dialog = nullptr;
};

// The dialog is never run here, so this checks what construction alone puts into the window. The
// two counts are the index ranges that select() relies on.
TEST_F(SelectFileOrderDialog, ShowsItsTextsAndIcon)
{
    EXPECT_EQ(XRCCTRL(*m_dialog, "FirstTextLabel", wxStaticText)->GetLabel(), wxS("Select file order for opening"));
    EXPECT_TRUE(XRCCTRL(*m_dialog, "SecondTextLabel", wxStaticText)
                    ->GetLabel()
                    .Contains(wxS("select the order of the files to be added")));
    EXPECT_EQ(XRCCTRL(*m_dialog, "TopLeftIcon", wxStaticBitmap)->GetBitmap().GetSize(), wxSize(32, 32));
    EXPECT_EQ(XRCCTRL(*m_dialog, "SortOrderRadioBox", wxRadioBox)->GetCount(), 4u);
    EXPECT_EQ(XRCCTRL(*m_dialog, "SequenceRadioBox", wxRadioBox)->GetCount(), 2u);
}

// Walks through the four pairs of name key and direction in one modal run, then closes with OK to
// compare the returned array with the preview.
TEST_F(SelectFileOrderDialog, NamesSortNaturallyOrByCharacterInBothDirectionsWithPreview)
{
    const Names given = {wxS("img2.jpg"), wxS("img10.jpg"), wxS("IMG3.jpg")};
    // Natural order compares digits as numbers and ignores case: 2, 3, 10. Order by character puts
    // 'I' before 'i', so IMG3 leads, and then '1' before '2', so img10 comes ahead of img2.
    const struct
    {
        int key;
        int sequence;
        Names expected;
    } cases[] = {
        {0, 0, {wxS("img2.jpg"), wxS("IMG3.jpg"), wxS("img10.jpg")}},
        {0, 1, {wxS("img10.jpg"), wxS("IMG3.jpg"), wxS("img2.jpg")}},
        {1, 0, {wxS("IMG3.jpg"), wxS("img10.jpg"), wxS("img2.jpg")}},
        {1, 1, {wxS("img2.jpg"), wxS("img10.jpg"), wxS("IMG3.jpg")}},
    };
    std::vector<Names> previews;
    Names first;
    CModalSteps steps(
        [&](wxDialog& dialog) {
            // Shown in natural ascending order from the start.
            first = preview(dialog);
            for (const auto& c : cases) {
                select(dialog, c.key, c.sequence);
                previews.push_back(preview(dialog));
            }
            // Fixes the state in which OK is clicked, so the returned array has to match the row
            // for key 1, sequence 1, which is cases[3].
            select(dialog, 1, 1);
        },
        "OkButton");
    wxArrayString files = paths(given);
    ASSERT_TRUE(m_dialog->run(files));
    EXPECT_EQ(first, cases[0].expected);
    // Stops the test if a preview is missing, since the loop below indexes both lists in step.
    ASSERT_EQ(previews.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(previews[i], cases[i].expected) << cases[i].key << "/" << cases[i].sequence;
    EXPECT_EQ(namesOf(files), cases[3].expected);
    EXPECT_EQ(files[0], wxS("/pictures/img2.jpg")) << "full paths come back";
}

// A drop of a hundred and fifty thousand files: the preview lists them all in their order, in either direction, each
// row drawn as it comes into view instead of one made for every file.
TEST_F(SelectFileOrderDialog, AHundredAndFiftyThousandFilesAreListedWithoutARowMadeForEach)
{
    constexpr int kCount = 150000;
    wxArrayString files;
    // Added from the highest number down, so the descending order equals the input while the
    // ascending order has to turn the whole list round.
    for (int i = kCount; i >= 1; --i)
        files.Add(wxString::Format("/pictures/IMG_%d.jpg", i));
    std::vector<Names> shown;
    bool rowsOnDemand = false;
    CModalSteps steps(
        [&](wxDialog& dialog) {
            auto* list = XRCCTRL(dialog, "SortPreviewList", wxListCtrl);
            // With this flag the control stores no items and asks for the text of a row when it
            // needs it.
            rowsOnDemand = list->HasFlag(wxLC_VIRTUAL);
            // Ascending comes last because the checks on the returned array expect IMG_1 first.
            for (const int sequence : {1, 0}) {
                select(dialog, 0, sequence);
                const long count = list->GetItemCount();
                // The count and three rows are enough to tell the orders apart: sorted by
                // character, IMG_10 would follow IMG_1, whereas the natural order has IMG_2 there.
                shown.push_back({wxString::Format("%ld", count), list->GetItemText(0), list->GetItemText(1),
                                 list->GetItemText(count - 1)});
            }
        },
        "OkButton");
    ASSERT_TRUE(m_dialog->run(files));
    EXPECT_TRUE(rowsOnDemand);
    EXPECT_EQ(shown, (std::vector<Names>{{"150000", "IMG_150000.jpg", "IMG_149999.jpg", "IMG_1.jpg"},
                                         {"150000", "IMG_1.jpg", "IMG_2.jpg", "IMG_150000.jpg"}}));
    ASSERT_EQ(files.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(files[0], "/pictures/IMG_1.jpg");
    EXPECT_EQ(files[kCount - 1], "/pictures/IMG_150000.jpg");
}

// Uses one reader for file times and picture dates alike, so keys 2 and 3 must give identical
// results.
TEST_F(SelectFileOrderDialog, TimesSortWithUndatedFilesLastAscendingAndFirstDescending)
{
    const Names given = {wxS("a.jpg"), wxS("none.jpg"), wxS("c.jpg"), wxS("d.jpg")};
    const std::map<wxString, wxDateTime> dates = {
        {wxS("/pictures/a.jpg"), wxDateTime(1, wxDateTime::Mar, 2010, 12)},
        {wxS("/pictures/c.jpg"), wxDateTime(1, wxDateTime::Jan, 2009, 8)},
        {wxS("/pictures/d.jpg"), wxDateTime(1, wxDateTime::Mar, 2010, 12)},
    };
    const auto reader = [&](const wxString& path) {
        const auto found = dates.find(path);
        // A default wxDateTime is invalid, and that is how a reader reports a file without a date;
        // here it happens to none.jpg.
        return found == dates.end() ? wxDateTime() : found->second;
    };
    m_dialog->setCreationTimeReader(reader);
    m_dialog->setPictureDateReader(reader);
    // Equal times keep their list order here; the natural order by name comes first.
    const Names ascending = {wxS("c.jpg"), wxS("a.jpg"), wxS("d.jpg"), wxS("none.jpg")};
    // This is not the ascending list reversed, which would put d.jpg before a.jpg. The two share
    // the same time, and equal times are not turned round by the descending order.
    const Names descending = {wxS("none.jpg"), wxS("a.jpg"), wxS("d.jpg"), wxS("c.jpg")};
    std::vector<Names> seen;
    CModalSteps steps(
        [&](wxDialog& dialog) {
            for (const int key : {2, 3}) {
                for (const int sequence : {0, 1}) {
                    // Goes back to natural order before each time sort, so the files with equal
                    // times start from the same list order in each pass.
                    select(dialog, 0, 0);
                    select(dialog, key, sequence);
                    seen.push_back(preview(dialog));
                }
            }
        },
        "OkButton");
    wxArrayString files = paths(given);
    ASSERT_TRUE(m_dialog->run(files));
    EXPECT_EQ(seen, (std::vector<Names>{ascending, descending, ascending, descending}));
    // The last pass was key 3 with sequence 1, so OK returns the descending order.
    EXPECT_EQ(namesOf(files), descending);
}

// The date reader runs on a reading thread and blocks on its second file while the window's thread
// clicks Abort. The thread stays blocked until after run() has returned, which shows that the
// dialog does not wait for it.
TEST_F(SelectFileOrderDialog, AbortWhileReadingDatesReturnsToNaturalOrder)
{
    // Guards calls and letGo, which the reading thread and the test share. The status text and
    // gauge range are written on the window's thread by the CallAfter step.
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    bool letGo = false;
    wxString statusText;
    int range = 0;
    m_dialog->setPictureDateReader([&](const wxString& path) {
        std::unique_lock<std::mutex> held(lock);
        if (++calls == 2) {
            // Abort comes while the second picture is read, which goes on after the dialog moved on.
            wxTheApp->CallAfter([&] {
                // The status window is opened by the dialog itself, so the test has no pointer to
                // it and searches the top-level windows for its type.
                for (wxWindow* window : wxTopLevelWindows) {
                    if (auto* status = dynamic_cast<common::dialog::wx::CStatusDialog*>(window)) {
                        statusText = status->getStatusTextControl()->GetLabel();
                        range = status->getGauge()->GetRange();
                        wxCommandEvent click(wxEVT_BUTTON, status->getAbortButton()->GetId());
                        click.SetEventObject(status->getAbortButton());
                        status->getAbortButton()->ProcessWindowEvent(click);
                    }
                }
            });
            // Waiting gives up the mutex, so the test can take it to set letGo. The condition is
            // checked before each sleep, so neither an early notification nor a spurious wake-up
            // matters.
            changed.wait(held, [&] { return letGo; });
        }
        // img10 gets the oldest date, so a completed date sort would put it first, whereas the
        // natural order puts it last.
        return path.Contains(wxS("img10")) ? wxDateTime(1, wxDateTime::Jan, 2000)
                                           : wxDateTime(1, wxDateTime::Jan, 2020);
    });
    int key = -1;
    Names shown;
    CModalSteps steps(
        [&](wxDialog& dialog) {
            select(dialog, 3, 0);
            key = XRCCTRL(dialog, "SortOrderRadioBox", wxRadioBox)->GetSelection();
            shown = preview(dialog);
        },
        "OkButton");
    wxArrayString files = paths({wxS("img10.jpg"), wxS("IMG3.jpg"), wxS("img2.jpg")});
    ASSERT_TRUE(m_dialog->run(files));
    {
        // The flag is set only now, after run() came back, and under the mutex so that the waiting
        // reader cannot miss the change.
        const std::lock_guard<std::mutex> held(lock);
        letGo = true;
    }
    changed.notify_all();
    // The reader refers to locals of this test, so its thread has to end before they go out of
    // scope.
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([] { return peru::readingThreadsUnderWay() == 0; }, 2000));
    EXPECT_EQ(calls, 2) << "reading stops after the file during which Abort came";
    EXPECT_EQ(statusText, wxS("Reading image creation dates.."));
    // The gauge spans the number of files, here three.
    EXPECT_EQ(range, 3);
    // The radio box itself falls back to natural order, so it agrees with the preview.
    EXPECT_EQ(key, 0);
    const Names natural = {wxS("img2.jpg"), wxS("IMG3.jpg"), wxS("img10.jpg")};
    EXPECT_EQ(shown, natural);
    EXPECT_EQ(namesOf(files), natural);
}

// Pictures on a network share that holds every look-up of one of them: sorting by file time places that one as a file
// without a time, at once, and Abort, clicked while its picture date is read, goes back to the order by name while
// the share still holds it.
TEST_F(SelectFileOrderDialog, AFileTheShareHoldsSortsWithoutATimeAndAbortAnswersWhileItsDateIsRead)
{
    std::string reason;
    std::unique_ptr<testsupport::CHeldFileSystem> share =
        testsupport::CHeldFileSystem::mount(wxFileName::GetTempDir().utf8_string(), reason);
    // Where the file system cannot be mounted, the test is skipped with the reported reason
    // instead of failing.
    if (!share)
        GTEST_SKIP() << reason;
    wxArrayString files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        share->addFile(name, "not a picture", false);
        files.Add(wxString::FromUTF8(share->pathOf(name)));
    }
    // From here on a look-up of b.jpg waits until the share is released, while a.jpg and c.jpg
    // still answer.
    share->holdLookupsOf("b.jpg");
    {
        const testsupport::CHeldShareGuard guard(*share);
        wxTimer press;
        int turns = 0;
        bool pressed = false;
        // Runs on the window's thread, so it can fire during the date read only if that thread
        // keeps handling events. It clicks once the status window is on screen and a look-up is
        // waiting; turns counts only such ticks, so the click comes on the fifth.
        press.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            common::dialog::wx::CStatusDialog* shown = nullptr;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* status = dynamic_cast<common::dialog::wx::CStatusDialog*>(window);
                    status && status->IsShownOnScreen() && testsupport::mappedOnScreen(*status))
                    shown = status;
            if (!shown || share->waitingLookups() == 0 || ++turns < 5)
                return;
            press.Stop();
            pressed = true;
            const wxRect area = shown->getAbortButton()->GetScreenRect();
            // Moves the real pointer to the middle of the button, so the click travels through the
            // display like a user's and needs the window to be responsive.
            wxUIActionSimulator user;
            user.MouseMove(area.GetPosition() + wxPoint(area.width / 2, area.height / 2));
            user.MouseClick();
        });
        Names byTime;
        Names byTimeDescending;
        Names afterAbort;
        bool heldThroughTimes = false;
        bool heldThroughAbort = false;
        int key = -1;
        CModalSteps steps(
            [&](wxDialog& dialog) {
                select(dialog, 2, 0);
                byTime = preview(dialog);
                select(dialog, 2, 1);
                byTimeDescending = preview(dialog);
                // Taken right after the sorts: if the share were already released, they might have
                // succeeded only because it answered.
                heldThroughTimes = !guard.released();
                // Started only for the picture dates, so no click can fall into the two sorts by
                // file time.
                press.Start(20);
                select(dialog, 3, 0);
                heldThroughAbort = !guard.released();
                key = XRCCTRL(dialog, "SortOrderRadioBox", wxRadioBox)->GetSelection();
                afterAbort = preview(dialog);
            },
            "OkButton");
        ASSERT_TRUE(m_dialog->run(files));
        // The handler stops the timer only when it clicks, so it is stopped here for a run in
        // which that never happened.
        press.Stop();
        EXPECT_TRUE(heldThroughTimes) << "the window's thread waited for the share";
        EXPECT_EQ(byTime, (Names{wxS("a.jpg"), wxS("c.jpg"), wxS("b.jpg")}));
        // b.jpg, having no time, moves from last to first, while a.jpg stays ahead of c.jpg in
        // both directions, as equal times do.
        EXPECT_EQ(byTimeDescending, (Names{wxS("b.jpg"), wxS("a.jpg"), wxS("c.jpg")}));
        EXPECT_TRUE(pressed) << "Abort was clicked";
        EXPECT_TRUE(heldThroughAbort) << "the window's thread waited for the share";
        EXPECT_EQ(key, 0);
        // Natural order puts b.jpg in the middle, which neither time order does, so this shows
        // that the list really went back to names.
        EXPECT_EQ(afterAbort, (Names{wxS("a.jpg"), wxS("b.jpg"), wxS("c.jpg")}));
        EXPECT_EQ(namesOf(files), afterAbort);
    }
    // Lets the look-ups still waiting finish, so the reading threads can end before the share is
    // unmounted at the end of the test.
    share->release();
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([] { return peru::readingThreadsUnderWay() == 0; }, 2000))
        << "the reads end once the share answers";
}

// The choice made before Cancel would give c, b, a, which differs from the given b, c, a, so a
// list written back by mistake would be noticed.
TEST_F(SelectFileOrderDialog, CancelLeavesTheCallersListUntouched)
{
    CModalSteps steps([](wxDialog& dialog) { select(dialog, 1, 1); }, "CancelButton");
    const wxArrayString given = paths({wxS("b.jpg"), wxS("c.jpg"), wxS("a.jpg")});
    wxArrayString files = given;
    EXPECT_FALSE(m_dialog->run(files));
    EXPECT_EQ(files, given);
}

// The EXIF block of a JPEG holding only the DateTime tag.
std::vector<std::uint8_t> exifDateSegment(const std::string& date)
{
    // The stored text length includes the closing zero appended below: a date of 19 characters is
    // entered as 20.
    std::vector<std::uint8_t> body = {'E', 'x', 'i',  'f',  0, 0, 'I',
                                      'I', 42,  0,    8,    0, 0, 0,
                                      1,   0,   0x32, 0x01, 2, 0, static_cast<std::uint8_t>(date.size() + 1),
                                      0,   0,   0,    26,   0, 0, 0,
                                      0,   0,   0,    0};
    body.insert(body.end(), date.begin(), date.end());
    body.push_back(0);
    // A JPEG segment length counts its own two bytes but not the marker, and is written high byte
    // first. For a date of 19 characters the body has 32 + 19 + 1 = 52 bytes, so the length is 54.
    const std::size_t length = body.size() + 2;
    std::vector<std::uint8_t> segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length)};
    segment.insert(segment.end(), body.begin(), body.end());
    return segment;
}

TEST(FileOrderReaders, RealPictureDateAndFileTimeAreRead)
{
    // CreateTempFileName reserves a unique name by creating a file, which has to go before a
    // folder can take that name.
    const wxString folder = wxFileName::CreateTempFileName(wxS("order"));
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const wxString path = folder + wxS("/dated.jpg");
    wxImage image(16, 8);
    image.SetRGB(wxRect(0, 0, 16, 8), 30, 90, 200);
    ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_JPEG));
    // The text runs year, month, day, so 2011:05:06 must be read as 6 May and not as 5 June.
    testsupport::insertJpegSegment(std::string(path.utf8_str()), exifDateSegment("2011:05:06 07:08:09"));
    EXPECT_EQ(med::readPictureCreationDate(path), wxDateTime(6, wxDateTime::May, 2011, 7, 8, 9));

    // Birth time or, where the file system keeps none, modification time: both lie between the
    // moments before and after the file was written.
    const wxDateTime before = wxDateTime::UNow() - wxTimeSpan::Seconds(2);
    const wxString fresh = folder + wxS("/fresh.txt");
    // The unnamed stream is closed at the end of the statement, so the file is complete before its
    // time is read.
    std::ofstream(std::string(fresh.utf8_str())) << "x";
    // Two seconds of slack on either side allow for file systems that store times coarsely.
    const wxDateTime after = wxDateTime::UNow() + wxTimeSpan::Seconds(2);
    const wxDateTime created = med::readFileCreationTime(fresh);
    ASSERT_TRUE(created.IsValid());
    EXPECT_TRUE(created.IsBetween(before, after)) << created.FormatISOCombined().utf8_str();
    // A missing file gives an invalid date, the same answer the dialog sorts as undated.
    EXPECT_FALSE(med::readFileCreationTime(folder + wxS("/missing")).IsValid());
    // The folder still holds both files, so it is removed recursively.
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

} // namespace
