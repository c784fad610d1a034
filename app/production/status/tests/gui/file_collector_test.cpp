/*
 * Runs CFileCollector over real files in a temporary folder and checks both the array it fills and
 * the dialog it shows. Each test makes its files below m_root, sets a watcher on modal dialogs
 * where the dialog matters, and calls collect. The search is over or cancelled when collect
 * returns, so results and the watcher's records are compared right after the call.
 */
#include "app/production/status/file_collector.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "cmake/test_main/test_paths.h"

namespace {

// Records every dialog the collector shows and, when asked, queues a click on its Cancel button,
// which the search handles while it dispatches events.
class CDialogWatcher : public wxModalDialogHook
{
public:
    explicit CDialogWatcher(bool cancel) : m_cancel(cancel) { Register(); }
    ~CDialogWatcher() override { Unregister(); }

    int shown = 0;
    wxString title;
    wxString label;

protected:
    int Enter(wxDialog* dialog) override
    {
        ++shown;
        title = dialog->GetTitle();
        if (auto* text = XRCCTRL(*dialog, "ActualDirectoryStaticText", wxStaticText))
            label = text->GetLabel();
        // The click is queued rather than processed, because the dialog is only about to open
        // here. QueueEvent takes ownership of the heap event, so it must not be deleted. As a
        // command event it climbs from the button to the dialog's handlers.
        if (m_cancel) {
            auto* button = XRCCTRL(*dialog, "CancelButton", wxButton);
            wxCommandEvent* click = new wxCommandEvent(wxEVT_BUTTON, button->GetId());
            click->SetEventObject(button);
            button->GetEventHandler()->QueueEvent(click);
        }
        // wxID_NONE lets the dialog open as usual; another value would become the result of
        // ShowModal without the dialog being shown.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    bool m_cancel;
};

class FileCollector : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }
    void SetUp() override
    {
        m_root = wxFileName::CreateTempFileName(wxS("collect"));
        // CreateTempFileName reserves the name by creating an empty file, which has to go before a
        // folder can take the same name.
        wxRemoveFile(m_root);
        ASSERT_TRUE(wxFileName::Mkdir(m_root));
    }
    void TearDown() override { wxFileName::Rmdir(m_root, wxPATH_RMDIR_RECURSIVE); }

    wxString make(const wxString& relative)
    {
        const wxString path = m_root + wxS("/") + relative;
        wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFile(path, wxFile::write).Write(wxS("x"));
        return path;
    }
    static wxArrayString list(std::initializer_list<wxString> items)
    {
        wxArrayString out;
        for (const wxString& item : items)
            out.Add(item);
        return out;
    }
    // A folder's entries come in no fixed order, so the results of a search are sorted before they
    // are compared.
    static std::vector<wxString> sorted(const wxArrayString& items)
    {
        std::vector<wxString> out(items.begin(), items.end());
        std::sort(out.begin(), out.end());
        return out;
    }

    wxString m_root;
};

TEST_F(FileCollector, FolderSearchTakesMatchingEndingsRecursivelyWithHiddenEntries)
{
    const wxString photo = make(wxS("photo.JPG"));
    make(wxS("notes.txt"));
    const wxString hidden = make(wxS("sub/.hidden.jpg"));
    const wxString deep = make(wxS(".secret/deeper/shot.jpg"));
    // An extension is compared with the end of the whole name, ignoring case: ".jpg" takes
    // photo.JPG and "es.TXT" takes notes.txt. The stale entry put into the array below must be
    // gone after each search, even when nothing matches.
    const struct
    {
        const char* extension;
        std::vector<wxString> expected;
    } cases[] = {
        {".jpg", {deep, hidden, photo}},
        // Without a dot the letters are matched at the end of the name.
        {"pg", {deep, hidden, photo}},
        {"es.TXT", {m_root + wxS("/notes.txt")}},
        {".png", {}},
    };
    for (const auto& c : cases) {
        CDialogWatcher watcher(false);
        med::CFileCollector collector(nullptr, false);
        wxArrayString out;
        out.Add(wxS("stale"));
        collector.collect(list({m_root}), list({wxString::FromUTF8(c.extension)}), out);
        EXPECT_EQ(sorted(out), sorted(wxArrayString(c.expected.size(), c.expected.data())))
            << c.extension << ": " << wxJoin(out, ' ').utf8_str();
        EXPECT_EQ(watcher.shown, 1);
        EXPECT_EQ(watcher.title, wxS("Searching for files"));
        EXPECT_EQ(watcher.label, wxS("Checking folders..."));
        // The label names the folder being searched.
        EXPECT_TRUE(
            XRCCTRL(*collector.getDialog(), "ActualDirectoryStaticText", wxStaticText)->GetLabel().StartsWith(m_root));
    }
}

TEST_F(FileCollector, PlainFilesNeedNoDialogAndKeepOrderUnlessSorted)
{
    const wxString img10 = make(wxS("img10.jpg"));
    const wxString img3 = make(wxS("IMG3.jpg"));
    const wxString img2 = make(wxS("img2.jpg"));
    const wxString missing = m_root + wxS("/gone.jpg");
    // Sorting ignores case and compares digits as numbers: gone, img2, IMG3, img10. A plain
    // character comparison would put IMG3 first and img10 before img2. Unsorted, the paths stay in
    // the order they were given.
    for (const bool sort : {false, true}) {
        CDialogWatcher watcher(false);
        med::CFileCollector collector(nullptr, sort);
        wxArrayString out;
        collector.collect(list({img10, missing, img3, img2}), list({wxS(".jpg")}), out);
        EXPECT_EQ(watcher.shown, 0);
        // A path that does not exist is taken as a file; plain files are not filtered by extension.
        const std::vector<wxString> expected = sort ? std::vector<wxString>{missing, img2, img3, img10}
                                                    : std::vector<wxString>{img10, missing, img3, img2};
        EXPECT_EQ(std::vector<wxString>(out.begin(), out.end()), expected) << sort;
    }
}

TEST_F(FileCollector, FoundFilesComeBeforePlainFiles)
{
    const wxString inside = make(wxS("album/a.jpg"));
    const wxString plain = make(wxS("b.jpg"));
    CDialogWatcher watcher(false);
    med::CFileCollector collector(nullptr, false);
    wxArrayString out;
    collector.collect(list({plain, m_root + wxS("/album")}), list({wxS(".jpg")}), out);
    EXPECT_EQ(std::vector<wxString>(out.begin(), out.end()), (std::vector<wxString>{inside, plain}));
}

TEST_F(FileCollector, CancelGivesAnEmptyResultAlsoForPlainFiles)
{
    make(wxS("a/one.jpg"));
    make(wxS("a/b/two.jpg"));
    const wxString plain = make(wxS("plain.jpg"));
    CDialogWatcher watcher(true);
    med::CFileCollector collector(nullptr, false);
    wxArrayString out;
    out.Add(wxS("stale"));
    // Cancelling discards everything: the files found so far, the plain path that needed no
    // search, and what the array held before.
    collector.collect(list({m_root + wxS("/a"), plain}), list({wxS(".jpg")}), out);
    EXPECT_EQ(watcher.shown, 1);
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(FileCollector, LinksToFoldersAreNotEnteredButLinksToFilesAreCollected)
{
    const wxString picture = make(wxS("top/pic.jpg"));
    // up.jpg points back to the folder that holds top, so entering it would lead to
    // top/up.jpg/top/up.jpg and on without end. The endings searched for below leave out up.jpg
    // itself, so it can show up only through files found behind it.
    ASSERT_EQ(symlink(m_root.utf8_str(), (m_root + wxS("/top/up.jpg")).utf8_str()), 0);
    ASSERT_EQ(symlink(picture.utf8_str(), (m_root + wxS("/top/again.jpg")).utf8_str()), 0);
    CDialogWatcher watcher(false);
    med::CFileCollector collector(nullptr, false);
    wxArrayString out;
    collector.collect(list({m_root + wxS("/top")}), list({wxS("again.jpg"), wxS("pic.jpg")}), out);
    EXPECT_EQ(sorted(out), (std::vector<wxString>{m_root + wxS("/top/again.jpg"), picture}));
}

TEST_F(FileCollector, PathListIsSplitAtZeros)
{
    const wxString b = make(wxS("b.jpg"));
    const wxString a = make(wxS("a.jpg"));
    std::u16string text;
    for (const wxString& path : {b, a}) {
        for (const wxUniChar c : path)
            text += static_cast<char16_t>(c.GetValue());
        // Each path ends with a zero and one more zero closes the list, as in b.jpg, 0, a.jpg, 0,
        // 0. The collector sorts, hence a before b in the result.
        text += u'\0';
    }
    text += u'\0';
    med::CFileCollector collector(nullptr, true);
    wxArrayString out;
    collector.collectPathList(text.c_str(), list({wxS(".jpg")}), out);
    EXPECT_EQ(std::vector<wxString>(out.begin(), out.end()), (std::vector<wxString>{a, b}));
    // A null list counts as an empty one and still clears the two paths left from the call before.
    collector.collectPathList(nullptr, list({wxS(".jpg")}), out);
    EXPECT_TRUE(out.IsEmpty());
}

} // namespace
