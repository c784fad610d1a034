// Pasting into the text editor what another program holds, with the keys a user presses under a window manager
// (another program is a helper process that owns the clipboard, tests/support/clipboard_owner.h): no more text than
// a title holds, the toolkit's rich text read as a document's is or refused in the program's own words, a picture
// within the pixel budget, and an owner that never answers holding neither the keys nor Escape.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <X11/Xlib.h>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/richtext/richtextxml.h>

#include "cmake/test_main/test_paths.h"
#include "graphics/dialogs/tests/gui/paste_checks.h"
#include "graphics/dialogs/text/clipboard_paste.h"
#include "graphics/dialogs/text/edit_text_dialog.h"
#include "graphics/dialogs/text/rich_text_ctrl.h"
#include "graphics/document/graphic_text.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/drag_from_afar.h"
#include "tests/support/own_process.h"
#include "tests/support/typing_under_a_window_manager.h"
#include "tests/support/x_keyboard.h"

using namespace graphics;
using namespace graphics::components;

namespace {

std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::string path = wxFileName::GetTempDir().utf8_string() + "/lumetta_paste_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The toolkit's rich text of the words, bold, as a program of the toolkit puts it on the clipboard.
std::string boldRichText(const wxString& words)
{
    wxRichTextBuffer buffer;
    buffer.BeginBold();
    buffer.AddParagraph(words);
    buffer.EndBold();
    wxRichTextXMLHandler handler;
    wxMemoryOutputStream out;
    handler.SaveFile(&buffer, out);
    std::string xml(out.GetLength(), '\0');
    out.CopyTo(xml.data(), xml.size());
    return xml;
}

// The helper's long text (lines of words) as far as the editor takes it.
wxString longTextStart()
{
    const wxString line = "The quick brown fox jumps over the lazy dog, and again and again.\n";
    wxString text;
    while (text.length() < kMaxPastedCharacters)
        text += line;
    return text.Left(kMaxPastedCharacters);
}

int picturesIn(wxRichTextBuffer& buffer)
{
    int count = 0;
    for (wxRichTextObjectList::compatibility_iterator paragraph = buffer.GetChildren().GetFirst(); paragraph;
         paragraph = paragraph->GetNext())
        if (auto* box = dynamic_cast<wxRichTextCompositeObject*>(paragraph->GetData()))
            for (wxRichTextObjectList::compatibility_iterator child = box->GetChildren().GetFirst(); child;
                 child = child->GetNext())
                count += dynamic_cast<wxRichTextImage*>(child->GetData()) ? 1 : 0;
    return count;
}

bool pasteOffered(CEditTextDialog& dialog)
{
    return dialog.GetToolBar()->GetToolEnabled(wxID_PASTE);
}

// Runs the editor on a title's text as the graphic editor does, preview and all, under the window manager; the step
// runs once the editor is active with the keyboard in its text, and the run goes on until the step or what it
// started ends it. Whether the user confirmed.
bool runTitleEditor(const std::function<void(CEditTextDialog&)>& step)
{
    const peru::P<CGraphicElement> element = CGraphicText::Create();
    auto* dialog = new CEditTextDialog(nullptr, nullptr, wxDEFAULT_FRAME_STYLE, true, true, element.get());
    wxRichTextBuffer buffer;
    buffer.AddParagraph("Left alone");
    dialog->CallAfter([dialog, step] {
        // The keys go where the user looks, into the editor; a manager on a busy machine may be slow to activate it
        // (its activation is not what is tried here: a key that went elsewhere fails the case itself).
        EXPECT_TRUE(testsupport::settledOnScreen(*dialog, false));
        if (!dialog->IsActive())
            testsupport::keyboardTo(*dialog);
        dialog->GetTextCtrl()->SetFocus();
        step(*dialog);
        // A step that stopped short leaves no run behind.
        if (dialog->IsShown())
            dialog->EndModal(wxID_CANCEL);
    });
    const bool confirmed = dialog->Edit(0, buffer);
    dialog->Destroy();
    testsupport::flushEvents();
    return confirmed;
}

TEST(TextEditorPaste, CtrlVPastesWhatAnotherProgramHoldsNoMoreThanATitleTakes)
{
    // Its own process: the window manager's.
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = testsupport::startWindowManager(manager);
    ASSERT_NE(display, nullptr);
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    const std::string picture = writeFile("picture.png", testsupport::blackPng(8, 6, 2));
    const std::string pictureBomb = writeFile("bomb.png", testsupport::headerOnlyPng(100000, 100000));
    const std::string bold = writeFile("bold.xml", boldRichText("Bold words"));
    const std::string longRich = writeFile("long.xml", boldRichText(wxString('r', kMaxPastedCharacters + 2000)));
    const std::string fullRich = writeFile("full.xml", boldRichText(wxString('f', kMaxPastedCharacters)));
    const std::string brokenRich = writeFile("broken.xml", "<?xml version=\"1.0\"?><richtext><paragraphlayout>");
    const std::string added = "Left alone";
    // What the owner sent for the last paste.
    long long sentForPaste = 0;

    struct Case
    {
        const char* name;
        std::function<bool(CRichTextCtrl&)> offer;
        // The text after the paste, and what else it must show.
        wxString text;
        std::function<void(CRichTextCtrl&)> check;
        // What the box says, when one comes.
        const char* message;
    };
    const Case cases[] = {
        {"another program's text",
         [&](CRichTextCtrl&) { return owner.offerText("from elsewhere"); },
         added + "from elsewhere",
         {},
         nullptr},
        {"a copy of the editor's own",
         [&](CRichTextCtrl& text) {
             text.SetSelection(0, 4);
             const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
             const Window before = XGetSelectionOwner(display, clipboard);
             const bool copied = testsupport::pressWithControl(display, 'c') && testsupport::yieldAndPumpUntil([&] {
                                     return XGetSelectionOwner(display, clipboard) != before;
                                 });
             text.SelectNone();
             text.SetInsertionPointEnd();
             return copied;
         },
         added + "Left",
         {},
         nullptr},
        {"1 MB of text",
         [&](CRichTextCtrl&) { return owner.offerHuge("UTF8_STRING", 1 << 20); },
         added + longTextStart(),
         {},
         "only its first 10000 characters were pasted"},
        {"the toolkit's rich text", [&](CRichTextCtrl&) { return owner.offerFile("wxRichText", bold); },
         added + "Bold words",
         [&](CRichTextCtrl& text) {
             wxRichTextAttr style;
             ASSERT_TRUE(text.GetStyle(static_cast<long>(added.size()) + 1, style));
             EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD);
         },
         nullptr},
        {"a rich text as long as a title takes",
         [&](CRichTextCtrl&) { return owner.offerFile("wxRichText", fullRich); },
         added + wxString('f', kMaxPastedCharacters),
         {},
         nullptr},
        {"a rich text longer than a title takes",
         [&](CRichTextCtrl&) { return owner.offerFile("wxRichText", longRich); },
         added + wxString('r', kMaxPastedCharacters),
         {},
         "only its first 10000 characters were pasted"},
        {"a rich text longer than a title takes, before the text, undone",
         [&](CRichTextCtrl& text) {
             text.SetInsertionPoint(0);
             return owner.offerFile("wxRichText", longRich);
         },
         wxString('r', kMaxPastedCharacters) + added,
         [&](CRichTextCtrl& text) {
             EXPECT_LE(text.GetCaretPosition(), text.GetLastPosition());
             // The step takes away what was pasted, and nothing of the text after it.
             text.Undo();
             EXPECT_EQ(text.GetValue(), added);
         },
         "only its first 10000 characters were pasted"},
        {"a rich text that does not parse",
         [&](CRichTextCtrl&) { return owner.offerFile("wxRichText", brokenRich); },
         added,
         {},
         "cannot be read"},
        {"32 MB of rich text", [&](CRichTextCtrl&) { return owner.offerHuge("wxRichText", 32 << 20); }, added,
         [&](CRichTextCtrl&) {
             EXPECT_LE(sentForPaste, static_cast<long long>(kMaxPastedRichTextBytes + 2 * 64 * 1024))
                 << "the owner's long text was read further than a paste takes";
         },
         "larger than a title takes"},
        {"a picture", [&](CRichTextCtrl&) { return owner.offerFile("image/png", picture); }, "",
         [&](CRichTextCtrl& text) { EXPECT_EQ(picturesIn(text.GetBuffer()), 1); }, nullptr},
        {"a picture beyond the pixel budget",
         [&](CRichTextCtrl&) { return owner.offerFile("image/png", pictureBomb); },
         added,
         {},
         "cannot be read"},
    };

    CLogRecorder log;
    runTitleEditor([&](CEditTextDialog& dialog) {
        CRichTextCtrl* text = dialog.GetTextCtrl();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            wxRichTextBuffer start;
            start.AddParagraph(added);
            text->LoadBuffer(start);
            text->SetInsertionPointEnd();
            const long long sentBefore = owner.sentBytes();
            ASSERT_TRUE(c.offer(*text));
            // The user sees Paste offered before pressing its key.
            ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return pasteOffered(dialog); }));
            CMessageBoxes boxes;
            // A paste is one step of the text's history.
            const auto steps = [&] { return text->GetCommandProcessor()->GetCommands().GetCount(); };
            const std::size_t before = steps();
            ASSERT_TRUE(testsupport::pressWithControl(display, 'v'));
            EXPECT_TRUE(testsupport::yieldAndPumpUntil(
                [&] { return !text->IsPasting() && (steps() != before || !boxes.texts.empty()); }, 1000))
                << "the paste came to no end";
            sentForPaste = owner.sentBytes() - sentBefore;
            if (!c.text.empty()) {
                EXPECT_EQ(text->GetValue(), c.text) << text->GetValue().length() << " characters";
            }
            if (c.check)
                c.check(*text);
            if (c.message) {
                EXPECT_EQ(boxes.texts.size(), 1u);
                EXPECT_NE(boxes.texts.empty() ? std::string::npos : boxes.texts[0].find(c.message), std::string::npos)
                    << (boxes.texts.empty() ? "no box" : boxes.texts[0]);
            } else {
                EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
            }
            std::printf("%s: %lld bytes sent by the owner\n", c.name, sentForPaste);
        }
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(log.all.find("forgotten"), std::string::npos) << log.all;
    for (const std::string& path : {picture, pictureBomb, bold, longRich, fullRich, brokenRich})
        std::remove(path.c_str());
}

// The pointer pressed at one point of the screen, moved in small steps to another as a hand moves it, and let go
// there: from a thread of its own with its own connection to the display, since the drag runs a loop of its own on
// the window's thread.
class CPointerDrag
{
public:
    CPointerDrag(wxPoint from, wxPoint to)
        : m_thread([this, from, to] {
              using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
              using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
              const auto motion = reinterpret_cast<FakeMotion>(::dlsym(RTLD_DEFAULT, "XTestFakeMotionEvent"));
              const auto button = reinterpret_cast<FakeButton>(::dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"));
              Display* display = XOpenDisplay(nullptr);
              if (display && motion && button) {
                  const auto pause = [display](int ms) {
                      XSync(display, False);
                      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                  };
                  motion(display, -1, from.x, from.y, 0);
                  pause(100);
                  button(display, 1, True, 0);
                  pause(200);
                  constexpr int kSteps = 20;
                  for (int step = 1; step <= kSteps; ++step) {
                      motion(display, -1, from.x + (to.x - from.x) * step / kSteps,
                             from.y + (to.y - from.y) * step / kSteps, 0);
                      pause(40);
                  }
                  pause(300);
                  button(display, 1, False, 0);
                  pause(50);
              }
              if (display)
                  XCloseDisplay(display);
              m_done = true;
          })
    {}
    ~CPointerDrag() { m_thread.join(); }
    bool done() const { return m_done; }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Where on the screen the caret stands at the caret's position (-1 before the first character), half-way down it.
wxPoint caretOnScreen(CRichTextCtrl& text, long caret)
{
    wxRect rect;
    EXPECT_TRUE(text.GetCaretPositionForIndex(caret, rect));
    const wxPoint within = text.GetPhysicalPoint(wxPoint(rect.x, rect.y + rect.height / 2));
    return text.ClientToScreen(within);
}

// A drag of the title's rich text moves it as the program reads a pasted rich text, styles and all, and never shows
// the toolkit's developer message about its rich-text reader.
TEST(TextEditorDrop, ADraggedRichTextMovesWithItsStylesWithoutTheToolkitsMessage)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = testsupport::startWindowManager(manager);
    ASSERT_NE(display, nullptr);
    CLogRecorder log;
    CMessageBoxes boxes;
    runTitleEditor([&](CEditTextDialog& dialog) {
        CRichTextCtrl* text = dialog.GetTextCtrl();
        wxRichTextBuffer start;
        start.AddParagraph("Left ");
        text->LoadBuffer(start);
        text->SetInsertionPointEnd();
        text->BeginBold();
        text->WriteText("BOLD");
        text->EndBold();
        text->WriteText(" end");
        ASSERT_EQ(text->GetValue(), "Left BOLD end");
        text->SetSelection(5, 9);
        testsupport::flushEvents();
        // From the middle of the selected word to before the first letter of the text.
        const wxPoint from = caretOnScreen(*text, 6);
        const wxPoint to = caretOnScreen(*text, -1) + wxPoint(1, 0);
        {
            CPointerDrag drag(from, to);
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return drag.done(); }, 1000));
            testsupport::yieldAndPumpUntil([&] { return text->GetValue() != "Left BOLD end"; }, 100);
        }
        EXPECT_EQ(text->GetValue(), "BOLDLeft  end");
        wxRichTextAttr style;
        ASSERT_TRUE(text->GetStyle(1, style));
        EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD) << "the drop kept the word's style";
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(log.all.find("forgotten"), std::string::npos) << log.all;
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
}

// Another program drags the toolkit's rich text over the text and lets go of it there. What it hands over goes in as a
// paste puts it in; more than a paste takes is refused before the program has handed all of it over; a program that
// never hands its data over holds neither the keys nor the window, and the drop gives up at the paste's time limit.
// Each drop is told its end, so the dragging program waits no longer.
TEST(TextEditorDrop, ADropFromAnotherProgramIsTakenNoFurtherThanAPasteTakes)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = testsupport::startWindowManager(manager);
    ASSERT_NE(display, nullptr);
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    CPatience patience(owner, std::chrono::seconds(40));
    const std::string bold = writeFile("drop.xml", boldRichText("Dropped words"));
    constexpr std::size_t kHugeBytes = 3000000;

    struct Case
    {
        const char* name;
        std::function<std::string(int x, int y)> drag;
        // Typed once the drop is let go of.
        const char* typed;
        // In the text afterwards; nothing of the drop when empty.
        const char* dropped;
        // What the box says, if one comes.
        const char* box;
    };
    const Case cases[] = {
        {"a rich text", [&](int x, int y) { return owner.dragFile(x, y, kRichTextFormat, bold); }, "", "Dropped words",
         nullptr},
        {"3 MB of it", [&](int x, int y) { return owner.dragHuge(x, y, kRichTextFormat, kHugeBytes); }, "", "",
         "larger than a title takes"},
        {"a program that never hands it over", [&](int x, int y) { return owner.dragAndStall(x, y, kRichTextFormat); },
         "xyz", "", "does not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageBoxes boxes;
        CLogRecorder log;
        runTitleEditor([&](CEditTextDialog& dialog) {
            CRichTextCtrl* text = dialog.GetTextCtrl();
            const wxRect area = text->GetScreenRect();
            const long long sentBefore = owner.sentBytes();
            const wxPoint at = area.GetPosition() + area.GetSize() / 2;
            ASSERT_EQ(testsupport::dragFromAfar([&] { return c.drag(at.x, at.y); }), "dropped");
            if (*c.typed) {
                // The drop reaches the window a moment after the program let go of it.
                EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return text->IsTakingDrop(); }, 500));
                ASSERT_TRUE(testsupport::typeOnKeyboard(display, c.typed));
                EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return text->GetValue().Contains(c.typed); }, 1000))
                    << "the letters typed after the drop did not land";
                EXPECT_TRUE(text->IsTakingDrop());
            }
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return owner.dropFinished() >= 0; }, 1500))
                << "the drop was never told its end";
            EXPECT_FALSE(text->IsTakingDrop());
            EXPECT_EQ(owner.dropFinished(), *c.dropped ? 1 : 0);
            if (*c.dropped) {
                EXPECT_TRUE(text->GetValue().Contains(c.dropped)) << text->GetValue();
                wxRichTextAttr style;
                ASSERT_TRUE(text->GetStyle(text->GetValue().Find(c.dropped) + 1, style));
                EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD) << "the drop kept its style";
            } else {
                // The letters went in where the drop was let go of.
                EXPECT_EQ(text->GetValue().length(), wxString("Left alone").length() + std::strlen(c.typed))
                    << "nothing is dropped: " << text->GetValue();
            }
            EXPECT_LT(owner.sentBytes() - sentBefore, static_cast<long long>(kHugeBytes))
                << "the dragging program was asked for all of its data";
            if (c.box) {
                EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !boxes.texts.empty(); }, 100));
            }
            dialog.EndModal(wxID_CANCEL);
        });
        if (c.box) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_NE(boxes.texts[0].find(c.box), std::string::npos) << boxes.texts[0];
        } else {
            EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
        }
        EXPECT_EQ(log.all.find("forgotten"), std::string::npos) << log.all;
        EXPECT_FALSE(patience.ranOut());
    }
}

// Another program held a text the user copied and then hangs: it takes the clipboard again and never answers. Paste
// still shows the text it held until the desktop gives up asking what the new owner offers, and the user presses
// Ctrl+V. The editor goes on answering: letters typed meanwhile land, Escape closes it at once, and left alone the
// paste gives up at its time limit with a word to the user. The owner stays silent throughout; should the editor not
// come back, the test ends the owner after a while and fails.
TEST(TextEditorPaste, AnOwnerThatNeverAnswersHoldsNeitherTheKeysNorEscape)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    Display* display = testsupport::startWindowManager(manager);
    ASSERT_NE(display, nullptr);
    testsupport::CClipboardOwner owner(lumetta::test::path("CLIPBOARD_OWNER"));
    ASSERT_TRUE(owner.isReady());
    CPatience patience(owner, std::chrono::seconds(30));

    struct Case
    {
        const char* name;
        // Escape once the letters have landed; else the paste is left to its time limit.
        bool escape;
        const char* typed;
    };
    const Case cases[] = {{"Escape while the paste waits", true, "abc"},
                          {"the paste left to its time limit", false, "xyz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageBoxes boxes;
        bool closedWhileSilent = false;
        const bool confirmed = runTitleEditor([&](CEditTextDialog& dialog) {
            CRichTextCtrl* text = dialog.GetTextCtrl();
            text->SetInsertionPointEnd();
            ASSERT_TRUE(owner.offerText("copied before"));
            ASSERT_TRUE(testsupport::yieldAndPumpUntil([&] { return pasteOffered(dialog); }));
            ASSERT_TRUE(owner.takeSilently());
            ASSERT_TRUE(testsupport::pressWithControl(display, 'v'));
            ASSERT_TRUE(testsupport::typeOnKeyboard(display, c.typed));
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return text->GetValue().Contains(c.typed); }, 1000))
                << "the letters typed after Ctrl+V did not land";
            if (c.escape) {
                EXPECT_TRUE(text->IsPasting());
                ASSERT_TRUE(testsupport::typeOnKeyboard(display, "\x1b"));
                EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !dialog.IsShown(); }, 1000));
                closedWhileSilent = !dialog.IsShown() && !patience.ranOut();
                return;
            }
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !boxes.texts.empty(); }, 3000))
                << "the paste did not give up";
            EXPECT_FALSE(patience.ranOut()) << "the paste gave up only once the owner had gone";
            EXPECT_FALSE(text->IsPasting());
            EXPECT_EQ(text->GetValue(), wxString("Left alone") + c.typed) << "nothing is pasted";
        });
        EXPECT_FALSE(confirmed);
        if (c.escape) {
            EXPECT_TRUE(closedWhileSilent) << "Escape closed the editor only once the owner had gone";
            EXPECT_TRUE(boxes.texts.empty()) << "a paste the user left with Escape says nothing";
        } else {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_NE(boxes.texts[0].find("does not answer"), std::string::npos) << boxes.texts[0];
        }
    }
}

} // namespace
