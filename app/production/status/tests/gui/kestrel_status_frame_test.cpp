// The decoder-probing status frame: the engine's reports from its probing thread and the stop answer.
#include "app/production/status/kestrel_status_frame.h"

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/xrc/xmlres.h>

#include "app/shell/movie_editor_app.h"
#include "cmake/test_main/test_paths.h"
#include "tests/support/program_folder.h"

namespace {

void pumpKestrelStatus()
{
    for (int round = 0; round < 3; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

class KestrelStatusFrame : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin().empty());
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }
};

// Reports from the probing thread show once the GUI thread handles its events; after Abort the
// report answers -1 so the engine stops probing.
TEST_F(KestrelStatusFrame, ShowsDecoderReportsAndStopsAfterAbort)
{
    auto* frame = new med::CKestrelStatusFrame(nullptr);
    kestrel::IDecoderProgress* sink = frame;
    auto* status = XRCCTRL(*frame, "StatusText3", wxStaticText);

    int answer = 1;
    std::thread([&] { answer = sink->decoderProgress("mp3 decoder", "audio 0"); }).join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(status->GetLabel(), wxString());
    pumpKestrelStatus();
    EXPECT_EQ(status->GetLabel(), wxS("Trying mp3 decoder on audio 0"));

    auto* abort = XRCCTRL(*frame, "AbortButton", wxButton);
    wxCommandEvent click(wxEVT_BUTTON, abort->GetId());
    click.SetEventObject(abort);
    abort->ProcessWindowEvent(click);
    std::thread([&] { answer = sink->decoderProgress("h264", "video 1"); }).join();
    EXPECT_EQ(answer, -1);
    pumpKestrelStatus();
    EXPECT_EQ(status->GetLabel(), wxS("Trying h264 on video 1"));

    // Only the frame's own event, with its id, sets the text.
    wxCommandEvent other(wxEVT_BUTTON, med::CKestrelStatusFrame::kUpdateEventId);
    other.SetString(wxS("not a report"));
    frame->ProcessWindowEvent(other);
    EXPECT_EQ(status->GetLabel(), wxS("Trying h264 on video 1"));

    frame->Destroy();
    pumpKestrelStatus();
}

} // namespace
