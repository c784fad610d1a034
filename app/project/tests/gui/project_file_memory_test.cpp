// A project of many pictures through the real window, its memory measured as the growth of the peak of a process
// that runs this case alone.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <sys/resource.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>

#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/project_file_test_program.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "tests/support/own_process.h"

using namespace med;

namespace {

class MemoryFrameUnderTest : public CSlideshowEditorFrame
{
public:
    MemoryFrameUnderTest() : CSlideshowEditorFrame(nullptr) {}
    void promptAddFiles() override {}
    void exitMainLoop() override {}
};

long memoryPeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool memoryPumpUntil(const std::function<bool()>& done, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A 2000 x 1500 photo of one colour with a lighter band; JPEG.
wxString memoryPhoto(const wxString& folder, const char* name, unsigned char red)
{
    wxImage image(2000, 1500);
    image.SetRGB(wxRect(0, 0, 2000, 1500), red, 90, 60);
    image.SetRGB(wxRect(0, 600, 2000, 300), 230, 230, 200);
    const wxString path = folder + "/" + name;
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_JPEG));
    return path;
}

} // namespace

// 800 pictures of two photos: each photo's thumbnail is made once and only the items drawn hold a drawing, so the
// show costs little more than its items. Each item used to keep a 512-pixel bitmap of its own (about 590 KB, some
// 470 MB for these) and every one was decoded whole.
TEST(ProjectFileMemory, ManyPicturesOfAFewPhotosHoldNoPicturesOfTheirOwn)
{
    if (testsupport::ranInAProcessOfItsOwn())
        GTEST_SKIP() << "ran in a process of its own";
    ASSERT_TRUE(project_file_test::prepareProgram());
    wxString folder = wxFileName::CreateTempFileName("projectmemory");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    const wxString photos[] = {memoryPhoto(folder, "red.jpg", 200), memoryPhoto(folder, "blue.jpg", 20)};
    const int count = 800;
    wxString text = "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
                    "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/><tracks>";
    for (int i = 0; i < count; ++i)
        text += "<picture filename=\"file://" + photos[i % 2] + "\" duration=\"4\"/>";
    text += "</tracks></movieeditor>";
    const wxString project = folder + "/many.sedprj";
    {
        wxFFile out(project, "w");
        ASSERT_TRUE(out.Write(text));
    }

    auto* frame = main_window_test::openWindow<MemoryFrameUnderTest>();
    CSlideshowTrackListBox* list = frame->getTrackList();
    const peru::P<CTrackListBoxVideoItemResolver> resolver = list->getResolver();
    const long before = memoryPeakKiB();
    ASSERT_TRUE(frame->loadProjectFile(wxFileName(project), true));
    ASSERT_EQ(list->countPictures(), count);
    EXPECT_TRUE(memoryPumpUntil([&] { return resolver->getPendingCount() == 0 && !resolver->hasWorker(); }, 300));
    CDynamicRowListBoxRowImpl& row = list->getMainRow();
    const auto countDrawn = [&] {
        int drawn = 0;
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get()))
                drawn += picture->getThumbnail() ? 1 : 0;
        return drawn;
    };
    const auto allSized = [&] {
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get()))
                if (picture->getImageSize() != wxSize(384, 288))
                    return false;
        return true;
    };
    // The thumbnails' deliveries and the paint that follows them reach the list over a few rounds on a busy machine.
    EXPECT_TRUE(memoryPumpUntil(
        [&] {
            list->Refresh();
            list->Update();
            return allSized() && countDrawn() > 0;
        },
        30))
        << "every picture has its size and the items on the screen are drawn";
    const long grown = memoryPeakKiB() - before;
    RecordProperty("peak_growth_kib", static_cast<int>(grown));
    EXPECT_LT(grown, 80 * 1024) << "KiB";

    for (int i = 0; i < row.getItemCount(); ++i)
        if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get())) {
            EXPECT_EQ(picture->getFrameCount(), 0);
            EXPECT_EQ(picture->getImageSize(), wxSize(384, 288));
        }
    const int drawn = countDrawn();
    EXPECT_LT(drawn, 100);
    EXPECT_EQ(resolver->getThumbnailCache()->getCount(), 2u) << "one thumbnail per photo";
    main_window_test::closeWindow(frame);
    project_file_test::releaseProgram();
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}
