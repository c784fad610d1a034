// A picture pasted onto a title goes into the project as it came and once: saved, loaded and saved again, its bytes
// stay the same, and the project holds them a single time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/xml/xml.h>

#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/project_file_test_program.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "framework/core/toolkit/xml_load.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/picture_file.h"
#include "graphics/editor/editor.h"
#include "tests/support/window_checks.h"
#include "rows_draw_show.h"

using namespace med;

namespace {

class TitlePictureFrame : public CSlideshowEditorFrame
{
public:
    void promptAddFiles() override {}
    TitlePictureFrame() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }
    void exitMainLoop() override {}
    graphics::components::CEditor* titleEditor() { return getClipEditorEditor(); }
};

// Every "attachment-bitmap" of the project text: its extension and its bytes.
void titlePictures(const wxXmlNode* node, std::vector<std::pair<std::string, std::string>>& found)
{
    for (; node; node = node->GetNext()) {
        if (node->GetName() == "attachment-bitmap" && node->GetChildren()) {
            const std::vector<unsigned char> bytes =
                graphics::Base64Decode(node->GetChildren()->GetContent().ToStdString(wxConvISO8859_1));
            found.emplace_back(node->GetAttribute("extension").utf8_string(), std::string(bytes.begin(), bytes.end()));
        }
        titlePictures(node->GetChildren(), found);
    }
}

std::vector<std::pair<std::string, std::string>> titlePicturesOf(const wxString& text)
{
    std::vector<std::pair<std::string, std::string>> found;
    wxXmlDocument document;
    const wxScopedCharBuffer bytes = text.utf8_str();
    if (peru::loadXmlText(document, std::string_view(bytes.data(), bytes.length())) && document.GetRoot())
        titlePictures(document.GetRoot(), found);
    return found;
}

class TitlePictureWindow : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(project_file_test::prepareProgram()); }
    static void TearDownTestSuite() { project_file_test::releaseProgram(); }
    void SetUp() override
    {
        m_aspect = getMovieEditorApp()->getAspectRatio();
        m_folder = wxFileName::CreateTempFileName("titlepicture");
        wxRemoveFile(m_folder);
        wxFileName::Mkdir(m_folder);
        m_frame = main_window_test::openWindow<TitlePictureFrame>();
        // A picture to lay the title over.
        wxImage photo(64, 36);
        photo.SetRGB(wxRect(0, 0, 64, 36), 200, 40, 40);
        ASSERT_TRUE(photo.SaveFile(m_folder + "/photo.png", wxBITMAP_TYPE_PNG));
        projecttest::addPictureItem(*m_frame->getTrackList(), wxFileName(m_folder + "/photo.png"), 5, -1);
        m_frame->layoutTrackList();
    }
    void TearDown() override
    {
        main_window_test::closeWindow(m_frame);
        getMovieEditorApp()->setAspectRatio(m_aspect);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
    }

    int m_aspect = 0;
    wxString m_folder;
    TitlePictureFrame* m_frame = nullptr;
};

TEST_F(TitlePictureWindow, APastedPictureIsStoredOnceAsItCameThroughEverySave)
{
    // Noise, which any new JPEG encoding would change and no PNG makes much smaller than its pixels.
    wxImage pasted(160, 90);
    std::uint32_t noise = 1;
    for (int i = 0; i < 160 * 90 * 3; ++i) {
        noise = noise * 1103515245u + 12345u;
        pasted.GetData()[i] = static_cast<unsigned char>(noise >> 16);
    }
    {
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(pasted)));
    }
    m_frame->selectTime(1, true);
    m_frame->titleEditor()->Paste();
    // The clipboard's owner, this process, hands it over while the window's events go on.
    ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return !m_frame->titleEditor()->IsPasting(); }));
    {
        // Owning the clipboard, this process would hold a later case's own process, which asks it what the
        // clipboard offers while this one waits for it to end.
        wxClipboardLocker lock;
        wxTheClipboard->Clear();
    }

    std::string first;
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        wxString text;
        m_frame->saveState(text, false);
        const auto pictures = titlePicturesOf(text);
        // In the title's document only: the project's render description leaves it to the document.
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].first, "png");
        if (save == 0) {
            first = pictures[0].second;
            wxImage stored;
            ASSERT_TRUE(graphics::LoadPictureBytes(first.data(), first.size(), stored, wxBITMAP_TYPE_PNG));
            ASSERT_EQ(stored.GetSize(), pasted.GetSize());
            EXPECT_EQ(std::memcmp(stored.GetData(), pasted.GetData(), 160 * 90 * 3), 0) << "every pixel as pasted";
        }
        EXPECT_EQ(pictures[0].second, first) << "the same bytes at every save";
        // The project's text holds the picture once, as Base64 a third larger than it: its render description leaves
        // the picture to the title's document.
        EXPECT_LT(text.length(), first.size() * 4 / 3 + 20000);
        main_window_test::DialogAnswers answers;
        m_frame->loadState(text, false);
    }
}

} // namespace
