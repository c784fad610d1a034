// A project of many pictures through the real window, its memory measured as the growth of the peak of a process
// that runs this case alone.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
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

namespace {

// A project of two pictures with one long token between them: a comment, white space or an attribute of an element
// the reader passes over.
struct LargeTokenCase
{
    const char* name;
    const char* before;
    char fill;
    const char* after;
    // The token stays in the toolkit's tree, at four bytes a character, and the parser holds it once more while the
    // element is made.
    bool kept;
};

class ProjectFileLargeToken : public testing::TestWithParam<LargeTokenCase>
{
};

} // namespace

// A large file is read as its bytes and parsed from them, on the load thread: the window's memory grows by less than
// three times the file, beside what the toolkit's tree keeps of it. Reading it as the toolkit's text first took
// about ten times the file (a comment of 120 MB: 1.4 GB; an attribute of 40 MB: 782 MB).
TEST_P(ProjectFileLargeToken, LoadsWithinAFewTimesTheFilesSize)
{
    if (testsupport::ranInAProcessOfItsOwn())
        GTEST_SKIP() << "ran in a process of its own";
    const LargeTokenCase& c = GetParam();
    ASSERT_TRUE(project_file_test::prepareProgram());
    wxString folder = wxFileName::CreateTempFileName("projectlarge");
    wxRemoveFile(folder);
    wxFileName::Mkdir(folder);
    const wxString photos[] = {memoryPhoto(folder, "red.jpg", 200), memoryPhoto(folder, "blue.jpg", 20)};
    const std::size_t length = 32u << 20;
    const wxString project = folder + "/large.sedprj";
    {
        std::ofstream out(project.utf8_string());
        out << "<movieeditor version=\"2\" slideshow=\"true\"><title name=\"x\"/>"
               "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/>";
        const bool outsideTracks = c.kept;
        const auto token = [&] { out << c.before << std::string(length, c.fill) << c.after; };
        if (outsideTracks)
            token();
        out << "<tracks><picture filename=\"file://" << photos[0].utf8_string() << "\" duration=\"4\"/>";
        if (!outsideTracks)
            token();
        out << "<picture filename=\"file://" << photos[1].utf8_string() << "\" duration=\"4\"/></tracks></movieeditor>";
        out.close();
        // A full disk cuts the file short, which the load would rightly refuse.
        ASSERT_TRUE(out) << "the project of " << length << " bytes could not be written";
    }
    const long fileKiB = long(wxFileName(project).GetSize().GetValue() / 1024);

    auto* frame = main_window_test::openWindow<MemoryFrameUnderTest>();
    const long before = memoryPeakKiB();
    ASSERT_TRUE(frame->loadProjectFile(wxFileName(project), true));
    EXPECT_EQ(frame->getTrackList()->countPictures(), 2);
    const long grown = memoryPeakKiB() - before;
    RecordProperty("peak_growth_kib", static_cast<int>(grown));
    const long keptKiB = c.kept ? 5 * long(length / 1024) : 0;
    EXPECT_LT(grown, 3 * fileKiB + keptKiB) << "KiB, for a file of " << fileKiB << " KiB";
    main_window_test::closeWindow(frame);
    project_file_test::releaseProgram();
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

INSTANTIATE_TEST_SUITE_P(Tokens, ProjectFileLargeToken,
                         testing::Values(LargeTokenCase{"comment", "<!--", 'c', "-->", false},
                                         LargeTokenCase{"spaces", "", ' ', "", false},
                                         LargeTokenCase{"attribute", "<note text=\"", 'a', "\"/>", true}),
                         [](const testing::TestParamInfo<LargeTokenCase>& info) { return info.param.name; });
