// Pasting onto the graphic editor's page what another program holds, with the keys a user presses under a window
// manager (another program is a helper process that owns the clipboard, tests/support/clipboard_owner.h): no more
// text than a title holds, pictures within the pixel budget, the program's own document read as a document of
// another process is, Paste offered only for what the clipboard's owner tells now, and an owner that never hands
// anything over holding neither the keys nor the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <X11/Xlib.h>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "cmake/test_main/test_paths.h"
#include "graphics/dialogs/tests/gui/paste_checks.h"
#include "graphics/document/clipboard.h"
#include "graphics/document/clipboard_read.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_text.h"
#include "graphics/editor/editor.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/own_process.h"
#include "tests/support/typing_under_a_window_manager.h"
#include "tests/support/x_keyboard.h"

using namespace graphics;
using namespace graphics::components;

namespace {

std::string pasteFile(const std::string& name, const std::string& bytes)
{
    const std::string path = wxFileName::GetTempDir().utf8_string() + "/lumetta_editor_paste_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A graphic editor on a 200 x 150 page in a frame the window manager made active, the keyboard in the editor.
class CEditorWindow
{
public:
    CEditorWindow()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Title", wxPoint(40, 40), wxSize(500, 400));
        auto* panel = new wxPanel(frame);
        editor = new CEditor(panel, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), wxBORDER_NONE);
        newPage();
        active = testsupport::showActive(frame) || testsupport::keyboardTo(*frame);
        editor->SetFocus();
        testsupport::flushEvents();
    }
    ~CEditorWindow()
    {
        if (frame)
            frame->Destroy();
        testsupport::flushEvents();
    }
    // An empty page in the editor.
    void newPage()
    {
        document = CGraphicDocument::Create();
        document->SetContentBox(CDoubleRect(0, 0, 200, 150));
        editor->SetDocument(document);
    }
    bool pasteOffered() const { return editor->IsCommandEnabled(kCmdPaste); }

    wxFrame* frame = nullptr;
    CEditor* editor = nullptr;
    peru::P<CGraphicDocument> document;
    bool active = false;
};

wxString pastedText(const CGraphicDocument& document, int index)
{
    CGraphicText* text = castToGraphicText(document.GetElement(index).get());
    return text ? text->GetPlainText() : wxString("(no text)");
}

TEST(GraphicEditorPaste, CtrlVPastesWhatAnotherProgramHoldsNoMoreThanATitleTakes)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = testsupport::startWindowManager(manager);
    ASSERT_NE(display, nullptr);
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    const std::string picture = pasteFile("picture.png", testsupport::blackPng(8, 6, 2));
    const std::string pictureBomb = pasteFile("bomb.png", testsupport::headerOnlyPng(100000, 100000));

    struct Case
    {
        const char* name;
        std::function<bool()> offer;
        // What the page holds after the paste, element by element: 't' a text, 'i' a picture.
        std::string added;
        // The text pasted, when one is.
        wxString text;
        // What the box says, when one comes.
        const char* message;
    };
    const wxString line = "The quick brown fox jumps over the lazy dog, and again and again.\n";
    wxString longStart;
    while (longStart.length() < kMaxClipboardTextCharacters)
        longStart += line;
    longStart.Truncate(kMaxClipboardTextCharacters);
    const Case cases[] = {
        {"another program's text", [&] { return owner.offerText("from elsewhere"); }, "t", "from elsewhere", nullptr},
        {"1 MB of text", [&] { return owner.offerHuge("UTF8_STRING", 1 << 20); }, "t", longStart,
         "only its first 10000 characters were pasted"},
        {"a picture", [&] { return owner.offerFile("image/png", picture); }, "i", "", nullptr},
        {"a picture beyond the pixel budget", [&] { return owner.offerFile("image/png", pictureBomb); }, "", "",
         "cannot be read"},
        {"a document of the program's format that is none",
         [&] {
             return owner.offer({{kGraphicDocumentFormatId, "no archive at all"}});
         },
         "", "", "cannot be read"},
    };

    CLogRecorder log;
    CEditorWindow window;
    EXPECT_TRUE(window.active) << "the window manager gave the editor no keyboard";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.newPage();
        ASSERT_TRUE(c.offer());
        // The user sees Paste offered before pressing its key.
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return window.pasteOffered(); }));
        CMessageBoxes boxes;
        const int steps = window.editor->GetOperationHistory()->GetCount();
        ASSERT_TRUE(testsupport::pressWithControl(display, 'v'));
        EXPECT_TRUE(testsupport::yieldAndPumpUntil(
            [&] {
                return !window.editor->IsPasting() &&
                       (window.editor->GetOperationHistory()->GetCount() != steps || !boxes.texts.empty());
            },
            1000))
            << "the paste came to no end";
        std::string added;
        for (int i = 0; i < window.document->GetCount(); ++i)
            added += window.document->GetElement(i)->GetType() == kTypeText    ? 't'
                     : window.document->GetElement(i)->GetType() == kTypeImage ? 'i'
                                                                               : '?';
        EXPECT_EQ(added, c.added);
        if (!c.added.empty()) {
            EXPECT_EQ(window.editor->GetOperationHistory()->GetCount(), steps + 1) << "one step of the history";
        }
        if (!c.text.empty() && added == "t") {
            const wxString text = pastedText(*window.document, 0);
            // Its lines are paragraphs, which the plain text joins with a space.
            wxString expected = c.text;
            expected.Replace("\n", " ");
            EXPECT_EQ(text, expected) << text.length() << " characters";
        }
        if (c.message) {
            EXPECT_EQ(boxes.texts.size(), 1u);
            EXPECT_NE(boxes.texts.empty() ? std::string::npos : boxes.texts[0].find(c.message), std::string::npos)
                << (boxes.texts.empty() ? "no box" : boxes.texts[0]);
        } else {
            EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
        }
    }
    EXPECT_EQ(log.all.find("forgotten"), std::string::npos) << log.all;
    for (const std::string& path : {picture, pictureBomb})
        std::remove(path.c_str());
}

// Another program takes the clipboard and hangs. An owner that answers nothing at all leaves nothing to paste: Paste
// goes off at once, where it showed what the last owner offered. One that tells what it offers and then never hands
// it over holds the paste, not the window: keys pressed meanwhile work, closing the window ends the paste at once,
// and left alone the paste gives up at its time limit with a word to the user. The owner stays silent throughout;
// should the window not come back, the test ends the owner after a while and fails.
TEST(GraphicEditorPaste, AnOwnerThatNeverAnswersHoldsNeitherPasteNorTheWindow)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = testsupport::startWindowManager(manager);
    ASSERT_NE(display, nullptr);
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    CPatience patience(owner, std::chrono::seconds(40));

    {
        CEditorWindow window;
        ASSERT_TRUE(owner.offerText("copied before"));
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return window.pasteOffered(); }));
        ASSERT_TRUE(owner.takeSilently());
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !window.pasteOffered(); }))
            << "Paste still offers what the last owner held";
        EXPECT_FALSE(CClipboard::Get()->OffersPaste());
        // A program that answers again offers again.
        ASSERT_TRUE(owner.offerText("answering again"));
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return window.pasteOffered(); }));
    }

    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "the window closed while the paste waits" : "the paste left to its time limit");
        CMessageBoxes boxes;
        auto window = std::make_unique<CEditorWindow>();
        for (int i = 0; i < 3; ++i) {
            peru::P<CGraphicElement> text = CGraphicText::Create();
            text->SetSize(20, 10);
            text->SetCenter(CDoublePoint(30 + 40 * i, 40));
            window->document->AddElement(text);
        }
        ASSERT_TRUE(owner.takeAndStall());
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return window->pasteOffered(); }));
        ASSERT_TRUE(testsupport::pressWithControl(display, 'v'));
        ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return window->editor->IsPasting(); }, 1000));
        // Select All from the keyboard while the owner keeps the paste waiting.
        ASSERT_TRUE(testsupport::pressWithControl(display, 'a'));
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return window->editor->GetSelection().size() == 3; }, 1000))
            << "a key pressed after Ctrl+V did not land";
        EXPECT_TRUE(window->editor->IsPasting());
        EXPECT_FALSE(patience.ranOut()) << "the keys landed only once the owner had gone";
        if (close) {
            const auto before = std::chrono::steady_clock::now();
            window.reset();
            EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2))
                << "closing the window waited for the owner";
            EXPECT_TRUE(boxes.texts.empty()) << "a paste the user left says nothing";
            continue;
        }
        EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !boxes.texts.empty(); }, 1000))
            << "the paste did not give up";
        EXPECT_FALSE(patience.ranOut()) << "the paste gave up only once the owner had gone";
        EXPECT_FALSE(window->editor->IsPasting());
        EXPECT_EQ(window->document->GetCount(), 3) << "nothing is pasted";
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("does not answer"), std::string::npos) << boxes.texts[0];
    }
}

} // namespace
