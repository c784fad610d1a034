// Files dragged from another program (a helper process that drags, tests/support/clipboard_owner.h) and let go of over
// a window that takes them: the names reach the window's target as the toolkit hands them over, no more of them than
// a drop takes and no longer than the dragging program's time limit, with a word when the drop was refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "cmake/test_main/test_paths.h"
#include "framework/core/text/wx_string.h"
#include "framework/platform/toolkit/file_drop.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/drag_from_afar.h"
#include "tests/support/message_boxes.h"
#include "tests/support/window_checks.h"

namespace {

using testsupport::CMessageBoxes;

// A target that keeps what it was handed, as the program's targets start their work after the drop.
class CKeptFiles : public wxFileDropTarget
{
public:
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override
    {
        at = wxPoint(x, y);
        kept = names;
        ++drops;
        return true;
    }
    wxArrayString kept;
    wxPoint at;
    int drops = 0;
};

// A window on the screen whose panel takes drops of files through the bounded read.
struct DropWindow
{
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CKeptFiles* target = nullptr;
    bool shown = false;
};

DropWindow showDropWindow()
{
    DropWindow window;
    window.frame = new wxFrame(nullptr, wxID_ANY, "files", {100, 100}, {400, 300});
    window.panel = new wxPanel(window.frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(window.panel, 1, wxEXPAND);
    window.frame->SetSizer(sizer);
    window.target = new CKeptFiles();
    window.panel->SetDropTarget(window.target);
    peru::win32::boundFileDrops(window.panel);
    window.shown = testsupport::showOnScreen(*window.frame);
    if (!window.shown)
        window.frame->Destroy();
    return window;
}

// Names of files that fit, names beyond what a drop takes, and a program that never hands its names over: the
// first reach the target, the others do not and the user is told why. Each drop is told its end, and the window
// goes on answering meanwhile.
TEST(FileDrop, TheNamesOfDroppedFilesAreTakenNoFurtherThanADropTakes)
{
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumetta-file-drop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string list = (folder / "list").string();
    std::ofstream(list) << "file://" << (folder / "one.png").string() << "\r\nfile://"
                        << (folder / "two%20words.jpg").string() << "\r\n";
    constexpr std::size_t kTooLong = peru::win32::kMaxDroppedFileListBytes + 1000000;

    const DropWindow window = showDropWindow();
    ASSERT_TRUE(window.shown);
    wxFrame* const frame = window.frame;
    wxPanel* const panel = window.panel;
    CKeptFiles* const target = window.target;

    struct Case
    {
        const char* name;
        std::function<std::string(int x, int y)> drag;
        // What the target was handed; nothing when the drop is refused.
        wxArrayString names;
        const char* box;
    };
    wxArrayString both;
    both.Add((folder / "one.png").string());
    both.Add((folder / "two words.jpg").string());
    const Case cases[] = {
        {"two files", [&](int x, int y) { return owner.dragFile(x, y, "text/uri-list", list); }, both, nullptr},
        {"names beyond what a drop takes",
         [&](int x, int y) { return owner.dragHuge(x, y, "text/uri-list", kTooLong); },
         {},
         "too many"},
        {"a program that never hands them over",
         [&](int x, int y) { return owner.dragAndStall(x, y, "text/uri-list"); },
         {},
         "does not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageBoxes boxes;
        target->kept.clear();
        target->drops = 0;
        const wxRect area = panel->GetScreenRect();
        const wxPoint at = area.GetPosition() + area.GetSize() / 2;
        const long long sentBefore = owner.sentBytes();
        ASSERT_EQ(testsupport::dragFromAfar([&] { return c.drag(at.x, at.y); }), "dropped");
        if (!c.box) {
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return target->drops > 0; }, 1000));
            EXPECT_EQ(target->kept, c.names);
            EXPECT_EQ(target->at, panel->ScreenToClient(at));
        } else if (c.names.empty() && *c.box == 'd') {
            // The window answers while it waits for the names.
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return peru::win32::fileDropWaits(panel); }, 500));
            EXPECT_EQ(owner.dropFinished(), -1);
        }
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return owner.dropFinished() >= 0; }, 1500))
            << "the drop was never told its end";
        EXPECT_FALSE(peru::win32::fileDropWaits(panel));
        EXPECT_EQ(owner.dropFinished(), c.box ? 0 : 1);
        EXPECT_LT(owner.sentBytes() - sentBefore, static_cast<long long>(kTooLong))
            << "the dragging program was asked for all of its names";
        if (c.box) {
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !boxes.texts.empty(); }, 100));
            EXPECT_EQ(target->drops, 0);
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_NE(boxes.texts[0].find(c.box), std::string::npos) << boxes.texts[0];
        } else {
            EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
        }
    }
    frame->Destroy();
    testsupport::flushEvents();
    std::filesystem::remove_all(folder);
}

// A drop of files ends as a copy: the dragging program is never asked to delete them, nor told they were moved, and a
// drag that offers them only to be moved is refused.
TEST(FileDrop, ADropEndsAsACopyAndNeverHasTheFilesDeleted)
{
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumetta-file-drop-copy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string list = (folder / "list").string();
    std::ofstream(list) << "file://" << (folder / "one.png").string() << "\r\n";

    const DropWindow window = showDropWindow();
    ASSERT_TRUE(window.shown);
    wxFrame* const frame = window.frame;
    wxPanel* const panel = window.panel;
    CKeptFiles* const target = window.target;

    struct Case
    {
        const char* name;
        bool moveOnly;
        int drops;
        const char* deletes;
    } const cases[] = {
        {"a drag that offers a copy", false, 1, "0 XdndActionCopy"},
        {"a drag that offers a move only", true, 0, "0 None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->drops = 0;
        const wxRect area = panel->GetScreenRect();
        const wxPoint at = area.GetPosition() + area.GetSize() / 2;
        ASSERT_EQ(testsupport::dragFromAfar([&] {
                      return c.moveOnly ? owner.dragToMove(at.x, at.y, "text/uri-list", list)
                                        : owner.dragFile(at.x, at.y, "text/uri-list", list);
                  }),
                  "dropped");
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return owner.dropFinished() >= 0; }, 1500))
            << "the drop was never told its end";
        EXPECT_EQ(owner.dropFinished(), c.drops);
        EXPECT_EQ(target->drops, c.drops);
        EXPECT_EQ(owner.dropDeletes(), c.deletes);
    }
    frame->Destroy();
    testsupport::flushEvents();
    std::filesystem::remove_all(folder);
}

// The list as dragging programs hand it over: lines ended by "\r\n" or by "\n" alone, comments, escapes, names of
// another machine and a list that goes on past the zero that ends it. Nothing is read beyond the list's bytes.
TEST(FileDrop, TheNamesAreReadFromTheListAsItsLinesGive)
{
    struct Case
    {
        const char* name;
        std::string list;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"ends of lines of both kinds and none at the end",
         "file:///a/one.png\r\nfile:///a/two.png\nfile:///a/three.png",
         {"/a/one.png", "/a/two.png", "/a/three.png"}},
        {"comments and empty lines", "# from a file manager\r\n\r\nfile:///a/one.png\r\n\r\n", {"/a/one.png"}},
        {"escapes: a space, UTF-8, bytes that are no UTF-8, a line break",
         "file:///a/two%20words.jpg\r\nfile:///a/caf%C3%A9.jpg\r\nfile:///a/%E9t%E9.jpg\r\nfile:///a/b%0Ac.jpg\r\n",
         {"/a/two words.jpg", "/a/caf\xc3\xa9.jpg", "/a/\xe9t\xe9.jpg", "/a/b\nc.jpg"}},
        {"this machine's name and another's",
         "file://localhost/a/here.jpg\r\nfile://elsewhere/a/there.jpg\r\n",
         {"/a/here.jpg"}},
        {"no files", "https://example.org/a.jpg\r\nfile:relative.jpg\r\nnonsense\r\n", {}},
        {"a zero ends the list", std::string("file:///a/one.png\r\n\0file:///a/two.png\r\n", 39), {"/a/one.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held in memory of its exact size, with no zero after it, as the dragging program's bytes are.
        const std::unique_ptr<unsigned char[]> bytes(new unsigned char[c.list.size()]);
        std::memcpy(bytes.get(), c.list.data(), c.list.size());
        const wxArrayString names = peru::win32::droppedFileNames(bytes.get(), c.list.size());
        std::vector<std::string> got;
        for (const wxString& name : names)
            got.push_back(peru::toNativePathWx(name));
        EXPECT_EQ(got, c.names);
    }
}

} // namespace
