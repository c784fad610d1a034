#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

#include "app/production/status/kestrel_status_frame.h"
#include "app/production/status/status_frame.h"
#include "app/project/files/project_file_reader.h"
#include "tests/support/program_folder.h"

namespace {

using ProgressReport = std::pair<std::uint64_t, std::uint64_t>;

std::vector<ProgressReport> g_projectFileProgress;
std::function<void(const ProgressReport&)> g_projectFileProgressHook;

class ProjectFileTaskbarList : public peru::win32::CTaskbarList
{
public:
    using CTaskbarList::CTaskbarList;
    void setProgress(std::uint64_t completed, std::uint64_t total) override
    {
        g_projectFileProgress.emplace_back(completed, total);
        if (g_projectFileProgressHook)
            g_projectFileProgressHook(g_projectFileProgress.back());
    }
};

peru::P<peru::win32::CTaskbarList> createProjectFileTaskbarList(void* window)
{
    peru::P<peru::win32::CTaskbarList> list;
    peru::createInto<ProjectFileTaskbarList>(list, window);
    return list;
}

// The status frame's layout, from the skin the program is built with.
bool loadStatusFrameLayout()
{
    if (testsupport::formProgramFolderWithBuiltSkin().empty())
        return false;
    wxXmlResource::Get()->InitAllHandlers();
    return wxXmlResource::Get()->Load(wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() +
                                      wxS("/skins/default/med.xrc"));
}

// Abort pressed on the frame, as the user does.
bool pressAbort(med::CKestrelStatusFrame& frame)
{
    auto* button = wxDynamicCast(frame.FindWindow(XRCID("AbortButton")), wxButton);
    if (!button)
        return false;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

// A status frame's layout, a window for its frames, and its progress heard of as the taskbar hears of it.
class ProjectFileProgress : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loadStatusFrameLayout());
        g_projectFileProgress.clear();
        med::setTaskbarListCreator(&createProjectFileTaskbarList);
        parent = new wxFrame(nullptr, wxID_ANY, wxS("parent"));
    }
    void TearDown() override
    {
        g_projectFileProgressHook = nullptr;
        if (parent)
            parent->Destroy();
        wxTheApp->ProcessPendingEvents();
        med::setTaskbarListCreator(nullptr);
    }
    // The reader lets go of its frame, and the frame goes.
    static void letGo(med::CSettingsReader& reader, med::CKestrelStatusFrame* frame)
    {
        reader.setStatusFrame(nullptr);
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }

    wxFrame* parent = nullptr;
};

// The parse runs on a thread of its own, as the load does; its steps reach the frame once the GUI thread
// dispatches its events.
TEST_F(ProjectFileProgress, StepsReachTheStatusFrameFromTheLoadThread)
{
    struct Case
    {
        const char* text;
        std::vector<ProgressReport> steps;
    } const cases[] = {
        {"<movieeditor version=\"2\" slideshow=\"true\"><title/><display-system norm=\"pal\" aspect-ratio=\"4:3\"/>"
         "</movieeditor>",
         {{1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}}},
        {"<movieeditor version=\"2\" slideshow=\"true\"><display-system norm=\"pal\" aspect-ratio=\"4:3\"/>"
         "</movieeditor>",
         {{1, 7}, {2, 7}}},
    };
    for (const Case& c : cases) {
        g_projectFileProgress.clear();
        auto* frame = new med::CKestrelStatusFrame(parent);
        peru::P<med::CSettingsReader> reader = med::CSettingsReader::create(nullptr, false);
        reader->setText(c.text);
        reader->setStatusFrame(frame);
        std::thread load([reader] { reader->parse(); });
        load.join();
        EXPECT_TRUE(g_projectFileProgress.empty()) << "shown only on the GUI thread";
        for (int round = 0; round < 3; ++round)
            wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(g_projectFileProgress, c.steps);
        frame->Destroy();
    }
}

// Abort pressed while the tracks are read stops the parse among them: the reader says it was cancelled, and has not
// gone on to the end.
TEST_F(ProjectFileProgress, AbortStopsTheParseAmongTheTracks)
{
    const wxString picture = wxFileName::CreateTempFileName("progresspicture");
    wxString text = "<movieeditor version=\"2\" slideshow=\"true\"><title/><display-system norm=\"pal\" "
                    "aspect-ratio=\"4:3\"/><tracks>";
    for (int i = 0; i < 1000; ++i)
        text += "<picture filename=\"file://" + picture + "\" duration=\"4\"/>";
    text += "</tracks></movieeditor>";
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "Abort pressed" : "no Abort");
        auto* frame = new med::CKestrelStatusFrame(parent);
        if (abort) {
            ASSERT_TRUE(pressAbort(*frame));
        }
        peru::P<med::CSettingsReader> reader = med::CSettingsReader::create(nullptr, false);
        reader->setText(text);
        reader->setStatusFrame(frame);
        bool parsed = false;
        std::thread load([&] { parsed = reader->parse(); });
        load.join();
        EXPECT_EQ(parsed, !abort);
        EXPECT_EQ(reader->wasCancelled(), abort);
        if (abort)
            EXPECT_LT(reader->getRecords().size(), 100u);
        else
            EXPECT_EQ(reader->getRecords().size(), 1001u);
        letGo(*reader, frame);
    }
    wxRemoveFile(picture);
}

// Abort pressed while the text is parsed stops the parse itself: the reader keeps nothing of a tree it has not
// finished, and the bar had swept over the megabytes parsed until then. (The parse runs on this thread here, where
// each report reaches the taskbar as it is made, and Abort is pressed at the one of the parse's middle.)
TEST_F(ProjectFileProgress, AbortStopsTheParseItself)
{
    const wxString picture = wxFileName::CreateTempFileName("progresspicture");
    std::string text = "<movieeditor version=\"2\" slideshow=\"true\"><title/><display-system norm=\"pal\" "
                       "aspect-ratio=\"4:3\"/><tracks>";
    const std::string entry = "<picture filename=\"file://" + picture.utf8_string() + "\" duration=\"4\" note=\"" +
                              std::string(200, 'n') + "\"/>";
    std::size_t pictures = 0;
    for (; text.size() < (std::size_t(4) << 20); ++pictures)
        text += entry;
    text += "</tracks></movieeditor>";
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "Abort pressed" : "no Abort");
        g_projectFileProgress.clear();
        auto* frame = new med::CKestrelStatusFrame(parent);
        peru::P<med::CSettingsReader> reader = med::CSettingsReader::create(nullptr, false);
        reader->setText(wxString::FromUTF8(text));
        reader->setStatusFrame(frame);
        // A text's bytes are all there: the sweep starts at its half, 2 of its 4 megabytes.
        g_projectFileProgressHook = [&](const ProgressReport& step) {
            if (abort && step == ProgressReport(3, 4))
                pressAbort(*frame);
        };
        const bool parsed = reader->parse();
        g_projectFileProgressHook = nullptr;
        EXPECT_EQ(parsed, !abort);
        EXPECT_EQ(reader->wasCancelled(), abort);
        const auto parseSteps = std::count_if(g_projectFileProgress.begin(), g_projectFileProgress.end(),
                                              [](const ProgressReport& step) { return step.second == 4; });
        if (abort) {
            EXPECT_TRUE(reader->getRecords().empty());
            EXPECT_EQ(g_projectFileProgress.back(), ProgressReport(3, 4)) << "nothing after Abort";
        } else {
            EXPECT_EQ(reader->getRecords().size(), pictures + 1);
            EXPECT_EQ(parseSteps, 3) << "the parse's megabytes: 2, 3 and 4 of 4";
            EXPECT_EQ(g_projectFileProgress.back(), ProgressReport(7, 7));
        }
        letGo(*reader, frame);
    }
    wxRemoveFile(picture);
}

// A project file given to the reader is read on the load thread, with the bar showing how many of its megabytes are
// in before the parse's steps; Abort pressed stops the read at once, and nothing is parsed.
TEST_F(ProjectFileProgress, AFileIsReadOnTheLoadThreadAndAbortStopsTheRead)
{
    const wxString project = wxFileName::CreateTempFileName("progressfile");
    {
        std::ofstream out(project.utf8_string());
        out << "<movieeditor version=\"2\" slideshow=\"true\"><title/><display-system norm=\"pal\" "
               "aspect-ratio=\"4:3\"/><!--"
            << std::string(std::size_t(12) << 20, 'c') << "--></movieeditor>";
    }
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "Abort pressed" : "no Abort");
        g_projectFileProgress.clear();
        auto* frame = new med::CKestrelStatusFrame(parent);
        if (abort) {
            ASSERT_TRUE(pressAbort(*frame));
        }
        peru::P<med::CSettingsReader> reader = med::CSettingsReader::create(nullptr, false);
        reader->setFile(project);
        reader->setStatusFrame(frame);
        bool parsed = false;
        std::thread load([&] { parsed = reader->parse(); });
        load.join();
        for (int round = 0; round < 3; ++round)
            wxTheApp->ProcessPendingEvents();
        EXPECT_EQ(parsed, !abort);
        EXPECT_EQ(reader->wasCancelled(), abort);
        if (abort) {
            EXPECT_EQ(g_projectFileProgress, (std::vector<ProgressReport>{{1, 7}, {0, 12}}));
            EXPECT_TRUE(reader->getRecords().empty());
        } else {
            // The megabytes read, in order, then the parse's steps.
            std::vector<std::uint64_t> read;
            std::size_t lastRead = 0;
            for (std::size_t i = 0; i < g_projectFileProgress.size(); ++i)
                if (g_projectFileProgress[i].second == 12) {
                    read.push_back(g_projectFileProgress[i].first);
                    lastRead = i;
                }
            ASSERT_GE(read.size(), 3u);
            EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
            EXPECT_EQ(read.front(), 0u);
            EXPECT_EQ(read.back(), 12u);
            const std::vector<ProgressReport> after(g_projectFileProgress.begin() + std::ptrdiff_t(lastRead) + 1,
                                                    g_projectFileProgress.end());
            ASSERT_FALSE(after.empty());
            EXPECT_EQ(after.back(), ProgressReport(7, 7));
            EXPECT_EQ(reader->getRecords().size(), 1u) << "the display system";
        }
        letGo(*reader, frame);
    }
    wxRemoveFile(project);
}

} // namespace
