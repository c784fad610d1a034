#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <wx/app.h>
#include <wx/buffer.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/dnd.h>
#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "app/production/select_file_order_dialog.h"
#include "app/production/status/kestrel_status_frame.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/clip_item_media.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "engine/tests/media_gen/media_gen.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/toolkit/file_drop.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/toolkit_helpers.h"
#include "render/enginelink/kestrel_handler.h"
#include "render/preview/overlay_panel.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/drag_from_afar.h"
#include "tests/support/drop_files.h"
#include "tests/support/held_file_system.h"
#include "tests/support/held_share_guard.h"
#include "tests/support/held_share_heartbeat.h"
#include "tests/support/message_boxes.h"
#include "tests/support/own_process.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace med;
using peru::P;

namespace {

// The slideshow window, recording every file the run hands it and where.
class FileAddFrame : public CSlideshowEditorFrame
{
public:
    // A new project here asks no "Add files" question; the slideshow frame test answers it.
    void promptAddFiles() override {}
    struct Call
    {
        wxString name;
        double position;
    };

    FileAddFrame() : CSlideshowEditorFrame(nullptr) {}

    bool addFile(const wxString& path, const wxArrayString& pictureExtensions, const wxArrayString& videoExtensions,
                 double pictureDuration, double position, const CVideoClipMeasure& clip) override
    {
        calls.push_back({wxFileName(path).GetFullName(), position});
        if (duringAdd)
            duringAdd(calls.size() - 1);
        return CSlideshowEditorFrame::addFile(path, pictureExtensions, videoExtensions, pictureDuration, position,
                                              clip);
    }
    double getPictureDuration() override
    {
        return pictureDuration ? *pictureDuration : CSlideshowEditorFrame::getPictureDuration();
    }
    void exitMainLoop() override {}

    std::vector<wxString> calledNames() const
    {
        std::vector<wxString> names;
        for (const Call& call : calls)
            names.push_back(call.name);
        return names;
    }

    std::vector<Call> calls;
    std::function<void(std::size_t index)> duringAdd;
    std::optional<double> pictureDuration;
};

// The frame of a program that takes clips as well as pictures.
class ClipAddFrame : public FileAddFrame
{
public:
    void getAcceptedMediaKinds(bool& videos, bool& pictures) override
    {
        videos = true;
        pictures = true;
    }
    bool addFile(const wxString& path, const wxArrayString& pictureExtensions, const wxArrayString& videoExtensions,
                 double pictureDuration, double position, const CVideoClipMeasure& clip) override
    {
        calls.push_back({wxFileName(path).GetFullName(), position});
        return CSlideshowMovieEditorFrame::addFile(path, pictureExtensions, videoExtensions, pictureDuration, position,
                                                   clip);
    }
};

// The open-files dialog answered with one file. (The toolkit's chooser takes several files only from the user:
// the cases with several files come in through a drop, which runs the same add run.)
class FileAddChoice : public wxExpectModalBase<wxFileDialog, FileAddChoice>
{
public:
    // then: run once the chooser has the file, before it answers.
    explicit FileAddChoice(const wxString& path, std::function<void()> then = {})
        : m_path(path), m_then(std::move(then))
    {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override
    {
        dialog->SetPath(m_path);
        // The chooser reads the folder in the background and selects the file once it has it.
        const wxLongLong giveUp = wxGetLocalTimeMillis() + 10000;
        wxArrayString paths;
        for (dialog->GetPaths(paths); paths.empty() && wxGetLocalTimeMillis() < giveUp; dialog->GetPaths(paths)) {
            graphics::DispatchPendingEvents();
            wxMilliSleep(2);
        }
        if (m_then)
            m_then();
        return wxID_OK;
    }

private:
    wxString m_path;
    std::function<void()> m_then;
};

// The order dialog answered with OK, after choosing descending names when asked.
class FileAddOrder : public wxExpectModalBase<CSelectFileOrderDialog, FileAddOrder>
{
public:
    explicit FileAddOrder(int answer, bool descending = false) : m_answer(answer), m_descending(descending) {}

protected:
    int OnInvoked(CSelectFileOrderDialog* dialog) const override
    {
        if (m_descending) {
            auto* sequence = XRCCTRL(*dialog, "SequenceRadioBox", wxRadioBox);
            sequence->SetSelection(1);
            wxCommandEvent changed(wxEVT_RADIOBOX, sequence->GetId());
            changed.SetEventObject(sequence);
            sequence->GetEventHandler()->ProcessEvent(changed);
        }
        return m_answer;
    }

private:
    int m_answer;
    bool m_descending;
};

// The failure message, kept for the test to read.
class FileAddMessage : public wxExpectModalBase<wxMessageDialog, FileAddMessage>
{
public:
    explicit FileAddMessage(wxString* title, wxString* text) : m_title(title), m_text(text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        *m_title = dialog->GetTitle();
        *m_text = dialog->GetMessage();
        return wxID_OK;
    }

private:
    wxString* m_title;
    wxString* m_text;
};

// Lets the folder search run for real and answers the order dialog with OK.
class FileAddDropUser : public wxModalDialogHook
{
public:
    FileAddDropUser() { Register(); }
    ~FileAddDropUser() override { Unregister(); }
    int orderDialogs = 0;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dynamic_cast<CSelectFileOrderDialog*>(dialog)) {
            ++orderDialogs;
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

CKestrelStatusFrame* fileAddStatusFrame()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* status = dynamic_cast<CKestrelStatusFrame*>(window); status && !wxPendingDelete.Member(window))
            return status;
    return nullptr;
}

class FileAdd : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(main_window_test::prepareProgram());
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
    }
    static void TearDownTestSuite() { main_window_test::releaseProgram(); }

    void SetUp() override
    {
        m_folder = wxFileName::CreateTempFileName("fileadd");
        wxRemoveFile(m_folder);
        ASSERT_TRUE(wxFileName::Mkdir(m_folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        getMovieEditorApp()->setAutosaveInterval(5);
        m_frame = main_window_test::openWindow<FileAddFrame>();
    }
    void TearDown() override
    {
        // The track list's thumbnail worker reads the pictures: it ends, and what it found is told, while they are
        // still there, so no late report of them reaches the next case.
        if (m_frame && m_frame->getTrackList())
            if (const peru::P<CTrackListBoxVideoItemResolver> resolver = m_frame->getTrackList()->getResolver()) {
                resolver->clear();
                resolver->joinWorker();
            }
        graphics::DispatchPendingEvents();
        main_window_test::closeWindow(m_frame);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    }

    // A small picture (or, for other extensions, a file no decoder reads) in the test's folder.
    wxString file(const wxString& name, const wxString& subfolder = wxString())
    {
        wxString folder = m_folder;
        if (!subfolder.empty()) {
            folder += "/" + subfolder;
            wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        }
        const wxString path = folder + "/" + name;
        if (name.EndsWith(".png")) {
            wxImage image(16, 12);
            image.SetRGB(wxRect(0, 0, 16, 12), 200, 40, 40);
            EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
        } else if (name.EndsWith(".jpg")) {
            wxImage image(64, 48);
            image.SetRGB(wxRect(0, 0, 64, 48), 40, 160, 40);
            EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_JPEG));
        } else {
            wxFFile(path, "wb").Write("not a video");
        }
        return path;
    }

    std::vector<wxString> mainRowNames()
    {
        std::vector<wxString> names;
        CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get()))
                names.push_back(picture->getFile().GetFullName());
        return names;
    }

    void clickAdd()
    {
        auto* add = wxDynamicCast(m_frame->FindWindow(XRCID("MovieAddButton")), wxButton);
        ASSERT_NE(add, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, add->GetId());
        click.SetEventObject(add);
        add->GetEventHandler()->ProcessEvent(click);
    }

    void dropOnFrame(wxDropFilesEvent& drop)
    {
        m_frame->GetEventHandler()->ProcessEvent(drop);
        graphics::DispatchPendingEvents();
    }

    wxString m_folder;
    FileAddFrame* m_frame = nullptr;
};

TEST_F(FileAdd, ProjectFileWildcardOfTheSlideshowWindow)
{
    EXPECT_EQ(m_frame->getProjectFileWildcard(), "SlideshowEditor project (*.sedprj)|*.sedprj|All files (*.*)|*.*");
}

TEST_F(FileAdd, OneChosenPictureIsAddedWithoutTheOrderDialog)
{
    const wxString picture = file("single.png");
    bool statusShown = false;
    m_frame->duringAdd = [&](std::size_t) { statusShown = fileAddStatusFrame() && fileAddStatusFrame()->IsShown(); };
    wxTEST_DIALOG(clickAdd(), FileAddChoice(picture));
    EXPECT_TRUE(statusShown);
    ASSERT_EQ(m_frame->calls.size(), 1u);
    EXPECT_DOUBLE_EQ(m_frame->calls[0].position, -1);
    EXPECT_EQ(mainRowNames(), std::vector<wxString>{"single.png"});
    EXPECT_TRUE(m_frame->isModified());
    EXPECT_TRUE(m_frame->isModifiedSinceAutosave());
    EXPECT_TRUE(m_frame->GetTitle().EndsWith("*"));
    EXPECT_TRUE(m_frame->getTrackList()->getEmptyText().empty());
    EXPECT_TRUE(m_frame->isAutosaveTimerRunning());
    EXPECT_FALSE(m_frame->isAddingFiles());
}

TEST_F(FileAdd, ThreePicturesAreAppendedInTheChosenOrderAndGetThumbnails)
{
    wxArrayString pictures;
    for (const char* name : {"a.png", "b.png", "c.png"})
        pictures.Add(file(name));
    wxDropFilesEvent drop = testsupport::dropFilesEvent(pictures, wxPoint(0, 0));
    wxTEST_DIALOG(dropOnFrame(drop), FileAddOrder(wxID_OK, true));
    EXPECT_EQ(mainRowNames(), (std::vector<wxString>{"c.png", "b.png", "a.png"}));
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*m_frame->getTrackList()), "");
    ASSERT_EQ(m_frame->calls.size(), 3u);
    for (const FileAddFrame::Call& call : m_frame->calls)
        EXPECT_DOUBLE_EQ(call.position, -1) << call.name;

    // The run paused the thumbnail worker; it must have resumed it.
    CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
    const auto missingThumbnails = [&row] {
        int missing = 0;
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get()))
                missing += picture->getThumbnail() ? 0 : 1;
        return missing;
    };
    const wxLongLong giveUp = wxGetLocalTimeMillis() + 20000;
    while (missingThumbnails() > 0 && wxGetLocalTimeMillis() < giveUp) {
        graphics::DispatchPendingEvents();
        wxMilliSleep(5);
    }
    EXPECT_EQ(missingThumbnails(), 0);
}

// Dropped files and a folder's files, in no order, come to the order dialog in its first order, by name with numbers
// as numbers and case ignored, and go in so when it is confirmed as it came.
TEST_F(FileAdd, DroppedFilesComeToTheOrderDialogInNaturalOrder)
{
    wxArrayString dropped;
    for (const char* name : {"img10.png", "IMG2.png", "img1.png"})
        dropped.Add(file(name));
    file("img3.png", "more");
    file("Img20.png", "more");
    dropped.Add(m_folder + "/more");
    wxDropFilesEvent drop = testsupport::dropFilesEvent(dropped, wxPoint(0, 0));
    wxTEST_DIALOG(dropOnFrame(drop), FileAddOrder(wxID_OK));
    EXPECT_EQ(mainRowNames(), (std::vector<wxString>{"img1.png", "IMG2.png", "img3.png", "img10.png", "Img20.png"}));
}

TEST_F(FileAdd, CancellingTheOrderDialogAddsNothingAndKeepsTheAutosaveTimer)
{
    m_frame->restartAutosaveTimer();
    ASSERT_TRUE(m_frame->isAutosaveTimerRunning());
    wxArrayString pictures;
    pictures.Add(file("a.png"));
    pictures.Add(file("b.png"));
    wxDropFilesEvent drop = testsupport::dropFilesEvent(pictures, wxPoint(0, 0));
    wxTEST_DIALOG(dropOnFrame(drop), FileAddOrder(wxID_CANCEL));
    EXPECT_TRUE(m_frame->calls.empty());
    EXPECT_FALSE(m_frame->getTrackList()->hasItems());
    EXPECT_FALSE(m_frame->isModified());
    EXPECT_TRUE(m_frame->isAutosaveTimerRunning());
}

TEST_F(FileAdd, APictureDurationOfZeroAddsNothingAndShowsNoStatusFrame)
{
    for (double duration : {0.0, -3.0}) {
        m_frame->pictureDuration = duration;
        wxTEST_DIALOG(m_frame->addFiles(-1), FileAddChoice(file("a.png")));
        EXPECT_TRUE(m_frame->calls.empty()) << duration;
        EXPECT_FALSE(m_frame->isModified()) << duration;
        for (wxWindow* window : wxTopLevelWindows)
            EXPECT_EQ(dynamic_cast<CKestrelStatusFrame*>(window), nullptr) << duration;
    }
}

TEST_F(FileAdd, AFolderDroppedOnTheTrackListGoesInAtTheTimeUnderThePoint)
{
    m_frame->pictureDuration = 5;
    CSlideshowTrackListBox* list = m_frame->getTrackList();
    for (const char* name : {"p1.png", "p2.png", "p3.png", "p4.png"})
        projecttest::addPictureItem(*list, wxFileName(file(name, "existing")), 5, -1);
    projecttest::layOut(*list, nullptr, 5, 1);
    list->setTimeScale(20);
    const wxString dropped = m_folder + "/dropped";
    for (const char* name : {"b.png", "a.png", "c.png", "notes.txt"})
        file(name, "dropped");

    const std::vector<graphics::CDoublePoint> at = list->getTimePositions(12.5);
    ASSERT_FALSE(at.empty());
    const wxPoint point(static_cast<int>(at[0].x + 0.5), static_cast<int>(at[0].y) + 60);
    ASSERT_DOUBLE_EQ(list->getTimeAt(point.x, point.y), 12.5);
    auto* target = dynamic_cast<wxFileDropTarget*>(list->GetDropTarget());
    ASSERT_NE(target, nullptr);
    FileAddDropUser user;
    wxArrayString paths;
    paths.Add(dropped);
    EXPECT_TRUE(target->OnDropFiles(point.x, point.y, paths));
    graphics::DispatchPendingEvents();

    EXPECT_EQ(user.orderDialogs, 1);
    ASSERT_EQ(m_frame->calls.size(), 3u);
    const double expected[] = {12.5, 12.501, 12.502};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(m_frame->calls[i].position, expected[i], 1e-9) << m_frame->calls[i].name;
    EXPECT_EQ(mainRowNames(),
              (std::vector<wxString>{"p1.png", "p2.png", "p3.png", "a.png", "b.png", "c.png", "p4.png"}));
    EXPECT_EQ(projecttest::rowsAgainstTheirShow(*list), "");
    EXPECT_TRUE(m_frame->isModified());
}

// Pictures dragged from another program (a file manager) and let go of over the track list or elsewhere on the window
// go in: the names reach the window through the program's own read. A list of names longer than a drop takes is
// refused with a word, before the dragging program has handed all of it over. Each drop is told its end.
TEST_F(FileAdd, PicturesDraggedFromAnotherProgramGoInWhereTheyAreLetGoOf)
{
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    m_frame->pictureDuration = 5;
    ASSERT_TRUE(testsupport::showOnScreen(*m_frame));
    const wxString list = m_folder + "/names";
    wxFile(list, wxFile::write).Write("file://" + file("a.png") + "\r\nfile://" + file("b.png") + "\r\n");
    constexpr std::size_t kTooLong = peru::win32::kMaxDroppedFileListBytes + 1000000;
    const struct
    {
        const char* name;
        wxWindow* window;
    } places[] = {{"the track list", m_frame->getTrackList()}, {"the preview", m_frame->getPreviewPanel()}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        ASSERT_NE(place.window, nullptr);
        const wxRect area = place.window->GetScreenRect();
        const wxPoint at = area.GetPosition() + area.GetSize() / 2;
        {
            SCOPED_TRACE("two pictures");
            m_frame->calls.clear();
            FileAddDropUser user;
            ASSERT_EQ(testsupport::dragFromAfar(
                          [&] { return owner.dragFile(at.x, at.y, "text/uri-list", std::string(list.utf8_str())); }),
                      "dropped");
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return m_frame->calls.size() == 2; }, 1500));
            EXPECT_EQ(m_frame->calledNames(), (std::vector<wxString>{"a.png", "b.png"}));
            EXPECT_EQ(owner.dropFinished(), 1);
            graphics::DispatchPendingEvents();
        }
        {
            SCOPED_TRACE("names beyond what a drop takes");
            m_frame->calls.clear();
            testsupport::CMessageBoxes boxes;
            const long long sentBefore = owner.sentBytes();
            ASSERT_EQ(testsupport::dragFromAfar([&] { return owner.dragHuge(at.x, at.y, "text/uri-list", kTooLong); }),
                      "dropped");
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return owner.dropFinished() >= 0; }, 1500));
            EXPECT_EQ(owner.dropFinished(), 0);
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !boxes.texts.empty(); }, 100));
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_NE(boxes.texts[0].find("too many"), std::string::npos) << boxes.texts[0];
            EXPECT_LT(owner.sentBytes() - sentBefore, static_cast<long long>(kTooLong))
                << "the dragging program was asked for all of its names";
            EXPECT_TRUE(m_frame->calls.empty());
        }
        {
            // The dragging program says how long its names are before it hands them over: the drop is refused for
            // that at once, not taken for a program that does not answer while it still hands them over.
            SCOPED_TRACE("names beyond what a drop takes, handed over slowly");
            m_frame->calls.clear();
            testsupport::CMessageBoxes boxes;
            ASSERT_TRUE(owner.pace(40));
            ASSERT_EQ(testsupport::dragFromAfar([&] { return owner.dragHuge(at.x, at.y, "text/uri-list", kTooLong); }),
                      "dropped");
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !boxes.texts.empty(); }, 1500));
            ASSERT_TRUE(owner.pace(0));
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return owner.dropFinished() >= 0; }, 1500));
            EXPECT_EQ(owner.dropFinished(), 0);
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_NE(boxes.texts[0].find("too many"), std::string::npos) << boxes.texts[0];
            EXPECT_TRUE(m_frame->calls.empty());
        }
    }
}

// The slideshow takes pictures only: a video is refused for that, in plain words, not for a missing codec.
TEST_F(FileAdd, ADroppedVideoFileIsRefusedAsNoPicture)
{
    wxString title;
    wxString text;
    wxArrayString dropped;
    dropped.Add(file("clip.avi"));
    dropped.Add(file("a.png"));
    // The frame's own corner, away from the track list: the files go at the end.
    wxDropFilesEvent drop = testsupport::dropFilesEvent(dropped, wxPoint(0, 0));
    wxTEST_DIALOG(dropOnFrame(drop), FileAddOrder(wxID_OK), FileAddMessage(&title, &text));
    EXPECT_EQ(title, "Not added");
    EXPECT_EQ(text, "These files are not pictures. A slideshow is made of pictures only; videos and other files "
                    "cannot be added.\n\nclip.avi\n");
    EXPECT_EQ(mainRowNames(), std::vector<wxString>{"a.png"});
    ASSERT_FALSE(m_frame->calls.empty());
    EXPECT_DOUBLE_EQ(m_frame->calls.back().position, -1);
}

TEST_F(FileAdd, AJpegWhoseDataEndsEarlyIsRefusedInPlainWords)
{
    const wxString cut = file("cut.jpg");
    wxMemoryBuffer bytes;
    {
        wxFFile in(cut, "rb");
        bytes.SetDataLen(in.Read(bytes.GetWriteBuf(static_cast<std::size_t>(in.Length())), in.Length()));
    }
    wxFFile(cut, "wb").Write(bytes.GetData(), bytes.GetDataLen() / 2);
    wxString title;
    wxString text;
    wxArrayString dropped;
    dropped.Add(file("whole.jpg"));
    dropped.Add(cut);
    wxDropFilesEvent drop = testsupport::dropFilesEvent(dropped, wxPoint(0, 0));
    wxTEST_DIALOG(dropOnFrame(drop), FileAddOrder(wxID_OK), FileAddMessage(&title, &text));
    EXPECT_EQ(title, "Not added");
    EXPECT_EQ(text, "These pictures are damaged: their data ends early, so part of each picture is missing. They "
                    "were not added.\n\ncut.jpg\n");
    EXPECT_EQ(mainRowNames(), std::vector<wxString>{"whole.jpg"});
}

TEST_F(FileAdd, AbortDuringTheFifthOfTenFilesStopsAfterItAndListsOnlyTriedFiles)
{
    wxArrayString paths;
    for (int i = 1; i <= 10; ++i)
        paths.Add(file(wxString::Format("%02d.%s", i, i == 3 || i == 8 ? "avi" : "png")));
    m_frame->duringAdd = [](std::size_t index) {
        if (index != 4)
            return;
        CKestrelStatusFrame* status = fileAddStatusFrame();
        ASSERT_NE(status, nullptr);
        auto* abort = XRCCTRL(*status, "AbortButton", wxButton);
        ASSERT_NE(abort, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, abort->GetId());
        click.SetEventObject(abort);
        abort->GetEventHandler()->ProcessEvent(click);
    };
    wxString title;
    wxString text;
    wxDropFilesEvent drop = testsupport::dropFilesEvent(paths, wxPoint(0, 0));
    wxTEST_DIALOG(dropOnFrame(drop), FileAddOrder(wxID_OK), FileAddMessage(&title, &text));
    EXPECT_EQ(m_frame->calledNames(), (std::vector<wxString>{"01.png", "02.png", "03.avi", "04.png", "05.png"}));
    EXPECT_EQ(mainRowNames(), (std::vector<wxString>{"01.png", "02.png", "04.png", "05.png"}));
    EXPECT_TRUE(text.EndsWith("\n\n03.avi\n")) << text;
    EXPECT_TRUE(m_frame->isModified());
}

TEST_F(FileAdd, TheWindowTakesNoInputWhileFilesGoInButTheStatusFrameDoes)
{
    wxWindow* deleteButton = m_frame->FindWindow(XRCID("MovieDeleteButton"));
    ASSERT_NE(deleteButton, nullptr);
    bool frameEnabled = true;
    bool deleteEnabled = true;
    bool statusEnabled = false;
    m_frame->duringAdd = [&](std::size_t) {
        frameEnabled = m_frame->IsEnabled();
        deleteEnabled = deleteButton->IsEnabled();
        statusEnabled = fileAddStatusFrame() && fileAddStatusFrame()->IsEnabled();
    };
    wxTEST_DIALOG(m_frame->addFiles(-1), FileAddChoice(file("a.png")));
    ASSERT_EQ(m_frame->calls.size(), 1u);
    EXPECT_FALSE(frameEnabled);
    EXPECT_FALSE(deleteEnabled);
    EXPECT_TRUE(statusEnabled);
    EXPECT_TRUE(m_frame->IsEnabled());
}

// A dropped clip is measured by the run's thread, not the window's, and goes in with what was read: its row reads the
// file no more.
TEST_F(FileAdd, ADroppedClipIsMeasuredOnceByTheRun)
{
    main_window_test::closeWindow(m_frame);
    m_frame = main_window_test::openWindow<ClipAddFrame>();
    const wxString whole = m_folder + "/whole.mp4";
    kestrel::media::testgen::ClipSpec spec;
    spec.width = 64;
    spec.height = 36;
    spec.audio = false;
    kestrel::media::testgen::writeClip(whole.ToStdString(), spec);
    const P<CKestrelHandler> engine = getMovieEditorApp()->getKestrelHandler();
    const std::uint64_t probesBefore = engine->getProbeCount();
    wxDropFilesEvent second = testsupport::dropFilesEvent(wxArrayString(1, &whole), wxPoint(0, 0));
    dropOnFrame(second);
    ASSERT_EQ(m_frame->getTrackList()->countVideoClips(), 1);
    CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
    auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(row.getItem(row.getItemCount() - 1).get());
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->hasMedia());
    EXPECT_EQ(clip->getVideoSize(), wxSize(64, 36));
    EXPECT_EQ(engine->getProbeCount() - probesBefore, 1u) << "measured once, by the run";
    // The workers open its grabbers from what was read.
    const P<CTrackListBoxVideoItemResolver> resolver = m_frame->getTrackList()->getResolver();
    ASSERT_TRUE(clip_item_test::waitForClipRead(*clip, 3000));
    EXPECT_TRUE(clip->getPreviewGrabber());
    EXPECT_EQ(engine->getProbeCount() - probesBefore, 1u);
}

} // namespace

// Names an old camera or archive wrote in Latin-1 come in by a drop of files and by a drop of a folder (in a folder
// of such a name, too), and keep their bytes: the pictures are read and get thumbnails. (The toolkit's chooser
// cannot be steered to select such a name here; what it answers is converted by the same file-name conversion.)
TEST_F(FileAdd, NamesThatAreNotUtf8ComeInByDropsAndKeepTheirBytes)
{
    peru::useNativePathConversion();
    const std::string folderBytes = std::string(m_folder.utf8_str()) + "/Fotos \xe9t\xe9";
    const wxString folder = peru::fromNativePathWx(folderBytes);
    const auto picture = [&](const std::string& name, const std::string& subfolder) {
        return file(peru::fromNativePathWx(name), peru::fromNativePathWx(subfolder));
    };
    const std::string sub = "Fotos \xe9t\xe9";
    wxArrayString dropped;
    dropped.Add(picture("caf\xe9.png", sub));
    dropped.Add(picture("\xff\xfe.png", sub));
    dropped.Add(picture("na\xefve.png", sub));
    picture("r\xe9sum\xe9.png", sub + "/Ordner \xe4");
    // The names are on disk as those bytes.
    struct stat info;
    for (const char* name : {"/caf\xe9.png", "/\xff\xfe.png", "/na\xefve.png", "/Ordner \xe4/r\xe9sum\xe9.png"})
        EXPECT_EQ(::stat((folderBytes + name).c_str(), &info), 0) << name;

    wxDropFilesEvent drop = testsupport::dropFilesEvent(dropped, wxPoint(0, 0));
    wxTEST_DIALOG(dropOnFrame(drop), FileAddOrder(wxID_OK));
    FileAddDropUser user;
    wxArrayString folders;
    folders.Add(folder + peru::fromNativePathWx("/Ordner \xe4"));
    auto* target = dynamic_cast<wxFileDropTarget*>(m_frame->getTrackList()->GetDropTarget());
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->OnDropFiles(0, 0, folders));
    graphics::DispatchPendingEvents();

    std::vector<std::string> added;
    CDynamicRowListBoxRowImpl& row = m_frame->getTrackList()->getMainRow();
    for (int i = 0; i < row.getItemCount(); ++i)
        if (auto* item = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get()))
            added.push_back(peru::toNativePathWx(item->getFile().GetFullPath()));
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added,
              (std::vector<std::string>{folderBytes + "/Ordner \xe4/r\xe9sum\xe9.png", folderBytes + "/caf\xe9.png",
                                        folderBytes + "/na\xefve.png", folderBytes + "/\xff\xfe.png"}));
    const auto missingThumbnails = [&row] {
        int missing = 0;
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* item = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get()))
                missing += item->getThumbnail() ? 0 : 1;
        return missing;
    };
    const wxLongLong giveUp = wxGetLocalTimeMillis() + 20000;
    while (missingThumbnails() > 0 && wxGetLocalTimeMillis() < giveUp) {
        graphics::DispatchPendingEvents();
        wxMilliSleep(5);
    }
    EXPECT_EQ(missingThumbnails(), 0);
}

namespace {

// Pictures on a share whose look-ups hang (a stat of the name never returns while it is held), beside pictures that
// answer, with a window manager as a user's desktop has one.
class FileAddHeldShare : public FileAdd
{
protected:
    void SetUp() override
    {
        // In a process of its own: what the toolkit learnt of the window manager here outlasts the case, and a later
        // case without one would wait for it to give its window the keyboard.
        m_elsewhere = testsupport::ranInAProcessOfItsOwn();
        if (m_elsewhere)
            return;
        ASSERT_EQ(m_manager.start(), "");
        FileAdd::SetUp();
        std::string reason;
        m_system = testsupport::CHeldFileSystem::mount(m_folder.utf8_string(), reason);
        if (!m_system)
            GTEST_SKIP() << reason;
        m_system->addFile("held.png", testsupport::solidPictureBytes(16, 12, *wxBLUE, wxBITMAP_TYPE_PNG), false);
        m_held = wxString::FromUTF8(m_system->pathOf("held.png"));
        ASSERT_TRUE(testsupport::showOnScreen(*m_frame));
    }
    void TearDown() override
    {
        if (m_elsewhere)
            return;
        getMovieEditorApp()->getKestrelHandler()->setProbeTimeLimit(std::chrono::milliseconds(30000));
        if (m_system)
            m_system->release();
        testsupport::yieldAndPumpFor([] { return peru::readingThreadsUnderWay() == 0; }, std::chrono::seconds(20));
        EXPECT_EQ(peru::readingThreadsUnderWay(), 0) << "the look-ups ended once they were let go";
        if (m_closed && !*m_closed)
            m_frame = nullptr;
        // Unmounted before its folder goes.
        m_system.reset();
        FileAdd::TearDown();
    }

    // The window's heartbeat while a look-up of the share is held, with the file add's progress.
    struct Heartbeat : testsupport::CHeldShareHeartbeat<CKestrelStatusFrame>
    {
        explicit Heartbeat(const testsupport::CHeldFileSystem& share)
            : CHeldShareHeartbeat(share, [] { return fileAddStatusFrame(); })
        {}
    };

    bool m_elsewhere = false;
    testsupport::CWindowManager m_manager;
    std::unique_ptr<testsupport::CHeldFileSystem> m_system;
    wxString m_held;
    std::optional<wxWeakRef<wxFrame>> m_closed;
};

// Dropped by another program's drag onto the track list, and chosen with Add pictures: the window goes on answering
// while the share holds the look-up, shows the progress with its Abort, leaves the name out once the look-up has had
// its time, names it in a box, and adds the pictures that answered.
TEST_F(FileAddHeldShare, APictureWhoseLookUpHangsIsLeftOutAndNamedWhileTheWindowAnswers)
{
    if (m_elsewhere)
        return;
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    m_frame->pictureDuration = 5;
    // Long enough for the progress to come up.
    getMovieEditorApp()->getKestrelHandler()->setProbeTimeLimit(std::chrono::milliseconds(1500));
    const wxString good = file("good.png");
    const wxString names = m_folder + "/names";
    wxFile(names, wxFile::write).Write("file://" + good + "\r\nfile://" + m_held + "\r\n");
    const testsupport::CHeldShareGuard guard(*m_system, std::chrono::seconds(10));
    std::string told;
    const struct
    {
        const char* name;
        std::function<void()> add;
        std::vector<wxString> added;
    } ways[] = {
        // The chooser has the file before the share stops answering: what it asks of the share then is its own.
        {"chosen with Add pictures",
         [&] {
             wxString title;
             wxString text;
             wxTEST_DIALOG(clickAdd(), FileAddChoice(m_held, [&] { m_system->holdLookupsOf("held.png"); }),
                           FileAddMessage(&title, &text));
             told = text.utf8_string();
         },
         {}},
        {"dragged from another program onto the track list",
         [&] {
             const wxRect area = m_frame->getTrackList()->GetScreenRect();
             const wxPoint at = area.GetPosition() + area.GetSize() / 2;
             EXPECT_EQ(testsupport::dragFromAfar(
                           [&] { return owner.dragFile(at.x, at.y, "text/uri-list", std::string(names.utf8_str())); }),
                       "dropped");
         },
         {"good.png"}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        m_frame->calls.clear();
        told.clear();
        testsupport::CMessageBoxes boxes;
        const Heartbeat heartbeat(*m_system);
        way.add();
        EXPECT_TRUE(testsupport::yieldAndPumpFor(
            [&] { return (!boxes.texts.empty() || !told.empty()) && !m_frame->isAddingFiles(); },
            std::chrono::seconds(20)));
        if (!told.empty())
            boxes.texts.push_back(told);
        EXPECT_FALSE(guard.released()) << "the window's thread waited for the share";
        EXPECT_GT(heartbeat.whileHeld, 5) << "the window answered while the share held the look-up";
        EXPECT_TRUE(heartbeat.progressWithAbort);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("did not answer in time"), std::string::npos) << boxes.texts[0];
        EXPECT_NE(boxes.texts[0].find(m_held.utf8_string()), std::string::npos) << boxes.texts[0];
        EXPECT_EQ(m_frame->calledNames(), way.added);
        EXPECT_TRUE(m_frame->IsEnabled());
    }
    EXPECT_EQ(mainRowNames(), std::vector<wxString>{"good.png"});
}

// Quit, asked of the window manager while the share holds the look-up of a dropped name, ends the program's window
// at once; nothing is added.
TEST_F(FileAddHeldShare, TheWindowManagersCloseEndsAGatheringHeldByTheShare)
{
    if (m_elsewhere)
        return;
    m_frame->pictureDuration = 5;
    m_system->holdLookupsOf("held.png");
    const testsupport::CHeldShareGuard guard(*m_system, std::chrono::seconds(10));
    m_closed = wxWeakRef<wxFrame>(m_frame);
    Heartbeat heartbeat(*m_system);
    bool closeSent = false;
    heartbeat.onProgress = [&](CKestrelStatusFrame&) { closeSent = testsupport::closeFromWindowManager(*m_frame); };
    testsupport::CMessageBoxes boxes;
    wxDropFilesEvent drop = testsupport::dropFilesEvent(wxArrayString(1, &m_held), wxPoint(0, 0));
    m_frame->GetEventHandler()->ProcessEvent(drop);
    EXPECT_TRUE(testsupport::yieldAndPumpFor([&] { return !*m_closed; }, std::chrono::seconds(20)))
        << "the window went";
    EXPECT_TRUE(closeSent);
    EXPECT_FALSE(guard.released()) << "the window's thread waited for the share";
    EXPECT_TRUE(boxes.texts.empty());
}

} // namespace
