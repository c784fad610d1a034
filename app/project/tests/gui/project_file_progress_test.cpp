#include <gtest/gtest.h>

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

using ProjectFileProgress = std::pair<std::uint64_t, std::uint64_t>;

std::vector<ProjectFileProgress> g_projectFileProgress;

class ProjectFileTaskbarList : public peru::win32::CTaskbarList
{
public:
    using CTaskbarList::CTaskbarList;
    void setProgress(std::uint64_t completed, std::uint64_t total) override
    {
        g_projectFileProgress.emplace_back(completed, total);
    }
};

peru::P<peru::win32::CTaskbarList> createProjectFileTaskbarList(void* window)
{
    peru::P<peru::win32::CTaskbarList> list;
    peru::createInto<ProjectFileTaskbarList>(list, window);
    return list;
}

// The parse runs on a thread of its own, as the load does; its steps reach the frame once the GUI thread
// dispatches its events.
TEST(ProjectFileProgress, StepsReachTheStatusFrameFromTheLoadThread)
{
    ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin().empty());
    wxXmlResource::Get()->InitAllHandlers();
    const wxString layout =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + wxS("/skins/default/med.xrc");
    ASSERT_TRUE(wxXmlResource::Get()->Load(layout));
    med::setTaskbarListCreator(&createProjectFileTaskbarList);
    auto* parent = new wxFrame(nullptr, wxID_ANY, wxS("parent"));

    struct Case
    {
        const char* text;
        std::vector<ProjectFileProgress> steps;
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
    parent->Destroy();
    wxTheApp->ProcessPendingEvents();
    med::setTaskbarListCreator(nullptr);
}

// Abort pressed while the tracks are read stops the parse among them: the reader says it was cancelled, and has not
// gone on to the end.
TEST(ProjectFileProgress, AbortStopsTheParseAmongTheTracks)
{
    ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin().empty());
    wxXmlResource::Get()->InitAllHandlers();
    const wxString layout =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + wxS("/skins/default/med.xrc");
    ASSERT_TRUE(wxXmlResource::Get()->Load(layout));
    const wxString picture = wxFileName::CreateTempFileName("progresspicture");
    wxString text = "<movieeditor version=\"2\" slideshow=\"true\"><title/><display-system norm=\"pal\" "
                    "aspect-ratio=\"4:3\"/><tracks>";
    for (int i = 0; i < 1000; ++i)
        text += "<picture filename=\"file://" + picture + "\" duration=\"4\"/>";
    text += "</tracks></movieeditor>";
    auto* parent = new wxFrame(nullptr, wxID_ANY, wxS("parent"));
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "Abort pressed" : "no Abort");
        auto* frame = new med::CKestrelStatusFrame(parent);
        if (abort) {
            auto* button = wxDynamicCast(frame->FindWindow(XRCID("AbortButton")), wxButton);
            ASSERT_NE(button, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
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
        reader->setStatusFrame(nullptr);
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    parent->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxRemoveFile(picture);
}

} // namespace
