// The text editor dialog under the virtual X server: its commands on the text, its modal run and placement,
// the pickers it opens, and its run through the graphic editor's element-dialog slot.
#include "graphics/dialogs/text/edit_text_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/testing.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "graphics/dialogs/tests/gui/editor_on_a_frame.h"
#include "graphics/dialogs/text/rich_text_ctrl.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_text_circle.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/editor_commands.h"
#include "graphics/editor/element_dialogs.h"
#include "tests/support/screen_shot.h"
#include "tests/support/window_manager.h"

// After the toolkit's headers, whose names its macros would clash with.

// Answers the text-entry box with a value and a button.
template <> class wxExpectModal<wxTextEntryDialog> : public wxExpectModalBase<wxTextEntryDialog>
{
public:
    // The base class copies this expectation by its own type and hands OnInvoked only a dialog
    // that matches the template argument, so the value and the button are held by value.
    // wxTEST_DIALOG fails the test if the box does not appear while its code runs.
    explicit wxExpectModal(const wxString& value, int id = wxID_OK) : m_value(value), m_id(id) {}

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override
    {
        // The value goes in before the button is reported, because the code that opened the box
        // reads it as soon as ShowModal returns.
        dialog->SetValue(m_value);
        return m_id;
    }

private:
    wxString m_value;
    int m_id;
};

using namespace graphics;
using namespace graphics::components;

namespace {

// Answers every modal dialog of the kind through the function, without showing it.
template <class Dialog> class CAnswerModal : public wxModalDialogHook
{
public:
    // Registering and unregistering follow the object's scope, so the hook answers dialogs only
    // while the local variable lives. Declare it before the command that opens the dialog.
    explicit CAnswerModal(std::function<int(Dialog&)> answer) : m_answer(std::move(answer)) { Register(); }
    ~CAnswerModal() override { Unregister(); }
    int calls = 0;

protected:
    // The toolkit calls this at the start of each ShowModal. A result other than wxID_NONE becomes
    // ShowModal's own result and the window never appears, so the answer function must return a
    // real button id.
    int Enter(wxDialog* dialog) override
    {
        auto* typed = dynamic_cast<Dialog*>(dialog);
        // Dialogs of another kind get wxID_NONE, which lets them run as usual and leaves the count
        // alone.
        if (!typed)
            return wxID_NONE;
        ++calls;
        return m_answer(*typed);
    }
    // The base class declares this pure virtual, so it has to exist. Nothing is left to undo here,
    // since an answered dialog never starts its modal run.
    void Exit(wxDialog*) override {}

private:
    std::function<int(Dialog&)> m_answer;
};

class CTopicRecorder : public peru::CObject, public peru::IHelp
{
public:
    void showTopic(const peru::String& topic) override { topics.push_back(peru::toWxString(topic)); }
    std::vector<wxString> topics;
};

class CFixedContent : public peru::CObject, public IContentProvider
{
public:
    // Only "title" has content. The empty string for other ids lets the plain-mode test check that
    // an unknown id keeps the edited text.
    wxString GetContent(const wxString& id) override { return id == "title" ? wxString("Provided") : wxString(); }
};

// Reads the style as it is seen at one character, with paragraph and character attributes
// combined. Positions count from 0, so in "abc" position 1 is the b. GetStyle's result is not
// checked: a position outside the text gives an attribute with nothing set.
wxRichTextAttr editTextStyleAt(wxRichTextBuffer& buffer, long position)
{
    wxRichTextAttr style;
    buffer.GetStyle(position, style);
    return style;
}

// The count covers the whole command history, so tests compare it before and after a command, or
// with 0 right after load().
size_t editTextUndoCount(CRichTextCtrl* ctrl)
{
    return ctrl->GetBuffer().GetCommandProcessor()->GetCommands().GetCount();
}

// Sends a command straight to the dialog's handlers, as the menu or the tool bar would, and
// returns when they have run. Controls such as the colour box and the help button send other event
// types, so those callers name the type. The event carries no value: a handler has to read the
// control itself.
void editTextCommand(CEditTextDialog* dialog, int id, wxEventType type = wxEVT_MENU)
{
    wxCommandEvent event(type, id);
    event.SetEventObject(dialog);
    dialog->ProcessWindowEvent(event);
}

class EditTextDialog : public testing::Test
{
protected:
    // Tests that loop over cases also call this to drop the previous dialog. The pointer is left
    // as it was, so a make() must follow before the dialog is used again or the fixture ends.
    void TearDown() override
    {
        if (dialog)
            dialog->Destroy();
        // Destroy() only marks a top-level window for deletion. Handling the pending events and
        // then one idle pass deletes it here, before the next dialog or test starts.
        DispatchPendingEvents();
        wxTheApp->ProcessIdle();
    }

    // The dialog belongs to the toolkit once created, so it is held by a plain pointer and ended
    // with Destroy(). Tests switch the menu bar off for the form that is placed over a table cell.
    CEditTextDialog* make(CGraphicElement* element = nullptr, const peru::P<peru::IHelp>& help = {},
                          bool withMenuBar = true)
    {
        dialog = new CEditTextDialog(help, nullptr, wxDEFAULT_FRAME_STYLE, withMenuBar, true, element);
        return dialog;
    }
    // The text in the control, caret at the start, undo history empty.
    CRichTextCtrl* load(const wxString& text)
    {
        // A separate buffer is loaded instead of typing into the control, since typing would leave
        // undo steps behind and move the caret.
        wxRichTextBuffer buffer;
        buffer.AddParagraph(text);
        dialog->GetTextCtrl()->LoadBuffer(buffer);
        return dialog->GetTextCtrl();
    }
    // Runs Edit; the step runs inside the modal run, which then ends with the code.
    bool run(int mode, wxRichTextBuffer& buffer, int code, std::function<void()> step = {},
             const wxRect& rect = wxRect(), wxEvent* start = nullptr)
    {
        // Queued before Edit() because Edit() blocks: the call runs from the modal loop, and
        // EndModal() there is what lets Edit() return. Without it the test would hang. The step
        // may use the test's locals by reference, since they outlive the blocked call.
        dialog->CallAfter([this, code, step] {
            if (step)
                step();
            dialog->EndModal(code);
        });
        return dialog->Edit(mode, buffer, rect, start);
    }

    CEditTextDialog* dialog = nullptr;
};

} // namespace

// Each row gives a command, the attribute it works on, its value before and after, and whether an
// undo step is expected. Indent moves by 100 and stops at 0, so 60 becomes 160 or 0. Paragraph
// spacing moves by 20 but is refused when less than a whole step is left: 20 becomes 0, while 19
// stays 19. Normal line spacing ends as 0, not as 10.
TEST_F(EditTextDialog, ParagraphStepsChangeOnlyTheirOwnAttribute)
{
    struct Case
    {
        int command;
        long flag;
        int before;
        int after;
        bool applied;
    };
    const Case cases[] = {
        {CEditTextDialog::kIndentMore, wxTEXT_ATTR_LEFT_INDENT, 60, 160, true},
        {CEditTextDialog::kIndentLess, wxTEXT_ATTR_LEFT_INDENT, 60, 0, true},
        {CEditTextDialog::kIndentLess, wxTEXT_ATTR_LEFT_INDENT, 0, 0, false},
        {CEditTextDialog::kParagraphSpacingMore, wxTEXT_ATTR_PARA_SPACING_AFTER, 0, 20, true},
        {CEditTextDialog::kParagraphSpacingLess, wxTEXT_ATTR_PARA_SPACING_AFTER, 19, 19, false},
        {CEditTextDialog::kParagraphSpacingLess, wxTEXT_ATTR_PARA_SPACING_AFTER, 20, 0, true},
        {CEditTextDialog::kLineSpacingOneHalf, wxTEXT_ATTR_LINE_SPACING, 10, 15, true},
        {CEditTextDialog::kLineSpacingDouble, wxTEXT_ATTR_LINE_SPACING, 10, 20, true},
        {CEditTextDialog::kLineSpacingNormal, wxTEXT_ATTR_LINE_SPACING, 20, 0, true},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " from " << c.before);
        CRichTextCtrl* text = load("one paragraph");
        wxRichTextAttr start;
        // The attribute under test starts at the row's value and the others at fixed ones. 30 and
        // 40 differ from each other and from zero, so a command that resets or mixes up its
        // neighbours shows in the checks below.
        start.SetLeftIndent(c.flag == wxTEXT_ATTR_LEFT_INDENT ? c.before : 30);
        start.SetParagraphSpacingAfter(c.flag == wxTEXT_ATTR_PARA_SPACING_AFTER ? c.before : 40);
        start.SetLineSpacing(c.flag == wxTEXT_ATTR_LINE_SPACING ? c.before : 10);
        text->GetBuffer().SetStyle(text->GetBuffer().GetOwnRange(), start);
        // With no selection the command works on the paragraph that holds the caret, so any
        // position inside the text would do. The same position is read back afterwards.
        text->SetInsertionPoint(3);
        // Counted after the starting style is set, because SetStyle itself may add a step to the
        // history.
        const size_t undo = editTextUndoCount(text);
        editTextCommand(dialog, c.command);
        const wxRichTextAttr after = editTextStyleAt(text->GetBuffer(), 3);
        const int value = c.flag == wxTEXT_ATTR_LEFT_INDENT          ? after.GetLeftIndent()
                          : c.flag == wxTEXT_ATTR_PARA_SPACING_AFTER ? after.GetParagraphSpacingAfter()
                                                                     : after.GetLineSpacing();
        EXPECT_EQ(value, c.after);
        // A refused step must not leave an empty entry in the history, or the user's next undo
        // would seem to do nothing.
        EXPECT_EQ(editTextUndoCount(text), undo + (c.applied ? 1 : 0));
        // The other paragraph attributes stay as they were.
        if (c.flag != wxTEXT_ATTR_LEFT_INDENT) {
            EXPECT_EQ(after.GetLeftIndent(), 30);
        }
        if (c.flag != wxTEXT_ATTR_PARA_SPACING_AFTER) {
            EXPECT_EQ(after.GetParagraphSpacingAfter(), 40);
        }
        EXPECT_EQ(text->GetValue(), "one paragraph");
    }
}

// Choosing a colour is played in two parts: the box is set, then its event is sent by hand. Both
// halves of the test send the same event, so only the selection makes the difference.
TEST_F(EditTextDialog, TheColourBoxColoursTheSelectionAndNothingWithoutOne)
{
    make();
    CRichTextCtrl* text = load("abc");
    CColorComboBox* box = dialog->GetColourBox();
    ASSERT_TRUE(box);
    box->SelectColour(*wxRED);
    editTextCommand(dialog, CEditTextDialog::kColourBox, wxEVT_COMBOBOX);
    for (long i = 0; i < 3; ++i)
        EXPECT_NE(editTextStyleAt(text->GetBuffer(), i).GetTextColour(), *wxRED) << i;
    // Without a selection no command may be recorded at all, not even one that changes nothing.
    EXPECT_EQ(editTextUndoCount(text), 0u);

    // The end is exclusive, so 1 to 2 selects only the b. Its neighbours on both sides are checked
    // to catch a range that is one too long.
    text->SetSelection(1, 2);
    editTextCommand(dialog, CEditTextDialog::kColourBox, wxEVT_COMBOBOX);
    EXPECT_NE(editTextStyleAt(text->GetBuffer(), 0).GetTextColour(), *wxRED);
    EXPECT_EQ(editTextStyleAt(text->GetBuffer(), 1).GetTextColour(), *wxRED);
    EXPECT_NE(editTextStyleAt(text->GetBuffer(), 2).GetTextColour(), *wxRED);
}

// The label has the form face, size, style, and is rebuilt by UpdateFontInfo() from the letters
// selected. A new label that differs from the shown one only in letter case is not written to the
// button.
TEST_F(EditTextDialog, TheFontButtonNamesFaceSizeAndStyleAndIgnoresACaseOnlyChange)
{
    make();
    CRichTextCtrl* text = load("abc");
    wxRichTextAttr style;
    style.SetFontFaceName("DejaVu Sans");
    style.SetFontSize(14);
    style.SetFontWeight(wxFONTWEIGHT_BOLD);
    text->GetBuffer().SetStyle(text->GetBuffer().GetOwnRange(), style);
    text->SetSelection(0, 2);
    dialog->UpdateFontInfo();
    wxButton* button = dialog->GetFontButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetLabel(), "Font: DejaVu Sans, 14, Bold");
    // Put on by hand to tell the two outcomes apart: had UpdateFontInfo() written the label again,
    // the mixed-case text would be back.
    button->SetLabel("FONT: DEJAVU SANS, 14, BOLD");
    dialog->UpdateFontInfo();
    EXPECT_EQ(button->GetLabel(), "FONT: DEJAVU SANS, 14, BOLD");
    // Going from 14 to 16 makes a difference beyond letter case, so this time the label has to be
    // replaced.
    style.SetFontSize(16);
    text->GetBuffer().SetStyle(text->GetBuffer().GetOwnRange(), style);
    dialog->UpdateFontInfo();
    EXPECT_EQ(button->GetLabel(), "Font: DejaVu Sans, 16, Bold");
}

// The empty text editor's font button names the font the letters typed next get: before the first letter, and after
// the letters the user types (real key presses) are in.
TEST_F(EditTextDialog, TheFontButtonOfAnEmptyTextNamesTheFontTheTypedLettersGet)
{
    const peru::P<CGraphicElement> element = CGraphicText::Create();
    make(element.get(), {}, true);
    wxRichTextBuffer buffer;
    wxString before, after, letters;
    // Runs inside the modal loop of the Edit() call below. Capturing by reference works because
    // Edit() does not return, and the locals stay alive, until EndModal() is called at the end.
    dialog->CallAfter([&] {
        CRichTextCtrl* text = dialog->GetTextCtrl();
        // Each round handles the waiting events and then sleeps 10 ms, which gives the X server
        // time to answer. The true argument makes a nested Yield return quietly instead of raising
        // an assertion.
        const auto pump = [](int rounds) {
            for (int i = 0; i < rounds; ++i) {
                wxTheApp->Yield(true);
                wxMilliSleep(10);
            }
        };
        // Waits at most 200 rounds of 10 ms, about two seconds, for the window to appear. A window
        // that never shows then fails in the checks instead of hanging the test.
        for (int i = 0; i < 200 && !text->IsShownOnScreen(); ++i)
            pump(1);
        pump(20);
        // The window brings its controls up to date when it is idle.
        wxTheApp->ProcessIdle();
        before = dialog->GetFontButton()->GetLabel();
        // The simulator sends key presses to the window system, not to a control, so they reach
        // whatever has the focus. The test therefore also relies on the text area being focused
        // when the dialog opens.
        wxUIActionSimulator user;
        user.Text("abc");
        // The key presses arrive as events some time after Text() returns, so the value is polled
        // before the label is read.
        for (int i = 0; i < 200 && text->GetValue() != "abc"; ++i)
            pump(1);
        wxTheApp->ProcessIdle();
        after = dialog->GetFontButton()->GetLabel();
        // The font the buffer draws the letters in: their style, and the toolkit's for what it leaves open.
        wxRichTextAttr style;
        // Position 1 is the b, a typed letter with others on both sides.
        text->GetStyle(1, style);
        const wxFont drawn = text->GetBuffer().GetFontTable().FindFont(style);
        letters = wxString::Format("Font: %s, %d, Normal", drawn.GetFaceName(), drawn.GetPointSize());
        dialog->EndModal(wxID_OK);
    });
    ASSERT_TRUE(dialog->Edit(0, buffer, wxRect(), nullptr));
    // The label after typing is checked first: if it is wrong as well, the fault lies in how the
    // button names fonts and not only in what it shows for an empty text.
    EXPECT_EQ(after, letters);
    EXPECT_EQ(before, letters) << "the button named another font than the letters got";
}

// The symbol goes in at the caret. A font name chosen in the picker applies to that one character,
// while an empty one means the symbol takes the face of the text around it.
TEST_F(EditTextDialog, ASymbolWithAnotherFontChangesTheFaceOfExactlyOneCharacter)
{
    struct Case
    {
        wxString font;
        wxString expectedFace;
    };
    for (const Case& c : {Case{"DejaVu Serif", "DejaVu Serif"}, Case{"", "DejaVu Sans"}}) {
        SCOPED_TRACE(c.font.utf8_string());
        TearDown();
        make();
        CRichTextCtrl* text = load("abc");
        wxRichTextAttr face;
        face.SetFontFaceName("DejaVu Sans");
        text->GetBuffer().SetStyle(text->GetBuffer().GetOwnRange(), face);
        text->SetInsertionPoint(1);
        // Sets the symbol and font on the picker as the user's choice would, then reports OK. The
        // caret stands after the a, so the symbol becomes character 1 and the b moves to 2.
        CAnswerModal<wxSymbolPickerDialog> picker([&](wxSymbolPickerDialog& d) {
            d.SetSymbol(wxString::FromUTF8("\xce\xa9"));
            d.SetFontName(c.font);
            return wxID_OK;
        });
        editTextCommand(dialog, CEditTextDialog::kSymbol);
        EXPECT_EQ(picker.calls, 1);
        // The literal is split because a hexadecimal escape takes every hex digit that follows:
        // joined up, the b and c would be read as part of the last byte.
        EXPECT_EQ(text->GetValue(), wxString::FromUTF8("a\xce\xa9"
                                                       "bc"));
        EXPECT_EQ(editTextStyleAt(text->GetBuffer(), 0).GetFontFaceName(), "DejaVu Sans");
        EXPECT_EQ(editTextStyleAt(text->GetBuffer(), 1).GetFontFaceName(), c.expectedFace);
        EXPECT_EQ(editTextStyleAt(text->GetBuffer(), 2).GetFontFaceName(), "DejaVu Sans");
        EXPECT_EQ(editTextStyleAt(text->GetBuffer(), 3).GetFontFaceName(), "DejaVu Sans");
    }
}

namespace {
wxString editTextJapanese()
{
    return "ja-JP";
}
// The same tag in capitals, used to show that the comparison is sensitive to case.
wxString editTextJapaneseUpper()
{
    return "JA-JP";
}
} // namespace

// One dialog serves all three cases, with the hook changed in between, so the tag has to be read
// each time the picker opens and not once when the dialog is built.
TEST_F(EditTextDialog, TheSymbolPickerOpensOnHiraganaOnlyForTheExactJapaneseTag)
{
    struct Case
    {
        LanguageTagHook tag;
        bool hiragana;
    };
    make();
    load("abc");
    for (const Case& c : {Case{&editTextJapanese, true}, Case{&editTextJapaneseUpper, false}, Case{nullptr, false}}) {
        SetLanguageTagHook(c.tag);
        wxString subset;
        CAnswerModal<CSymbolPickerDialog> picker([&](CSymbolPickerDialog& d) {
            // As when the picker shows: filling its controls must keep the subset.
            d.TransferDataToWindow();
            // Read inside the hook, since the picker exists only while the command runs.
            subset = d.m_subsetCtrl->GetStringSelection();
            return wxID_CANCEL;
        });
        editTextCommand(dialog, CEditTextDialog::kSymbol);
        EXPECT_EQ(picker.calls, 1);
        EXPECT_EQ(subset == "Hiragana", c.hiragana) << subset;
    }
    // The hook is set through a free function and not on the dialog, so it would outlast this
    // fixture. Clearing it keeps later tests independent of the cases above.
    SetLanguageTagHook(nullptr);
    EXPECT_EQ(dialog->GetTextCtrl()->GetValue(), "abc");
}

// The same command is answered twice: with an empty address, which must leave the text alone, and
// with a real one, which is inserted at the caret and carries the link style.
TEST_F(EditTextDialog, InsertUrlWritesABlueUnderlinedLinkAndAnEmptyAnswerNothing)
{
    make();
    CRichTextCtrl* text = load("go ");
    text->SetInsertionPointEnd();
    wxTEST_DIALOG(editTextCommand(dialog, CEditTextDialog::kUrl), wxExpectModal<wxTextEntryDialog>(""));
    EXPECT_EQ(text->GetValue(), "go ");
    wxTEST_DIALOG(editTextCommand(dialog, CEditTextDialog::kUrl),
                  wxExpectModal<wxTextEntryDialog>("http://example.org/"));
    EXPECT_EQ(text->GetValue(), "go http://example.org/");
    // "go " takes positions 0 to 2 and the address's 19 characters take 3 to 21. Position 5
    // therefore lies inside the link, and position 1, checked below, outside it.
    const wxRichTextAttr link = editTextStyleAt(text->GetBuffer(), 5);
    EXPECT_EQ(link.GetURL(), "http://example.org/");
    EXPECT_EQ(link.GetTextColour(), *wxBLUE);
    EXPECT_TRUE(link.GetFontUnderlined());
    EXPECT_TRUE(editTextStyleAt(text->GetBuffer(), 1).GetURL().empty());

    // A click on the link is consumed and changes nothing.
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    // The range handed over is 3 to 22, with the end just past the link's last character.
    wxTextUrlEvent url(CEditTextDialog::kTextCtrl, click, 3, 22);
    url.SetEventObject(text);
    // A true result means a handler took the event without skipping it, so the click goes no
    // further.
    EXPECT_TRUE(dialog->ProcessWindowEvent(url));
    EXPECT_EQ(text->GetValue(), "go http://example.org/");
}

// Circle type 0 is convex and 1 is concave. The two tools act as a pair: choosing one has to
// release the other, and a new circle text starts out convex.
TEST_F(EditTextDialog, ConvexAndConcavAreExclusiveOnCircleTextsAndAbsentOnOthers)
{
    const peru::P<CGraphicElement> plain = CGraphicText::Create();
    make(plain.get());
    EXPECT_FALSE(dialog->GetToolBar()->FindById(CEditTextDialog::kConvex));
    EXPECT_FALSE(dialog->GetToolBar()->FindById(CEditTextDialog::kConcave));
    TearDown();

    const peru::P<CGraphicElement> circle = CGraphicTextCircle::Create();
    circle->SetSize(80, 80);
    make(circle.get());
    wxToolBar* bar = dialog->GetToolBar();
    ASSERT_TRUE(bar->FindById(CEditTextDialog::kConvex));
    ASSERT_TRUE(bar->FindById(CEditTextDialog::kConcave));
    // Tool states are normally brought up to date in idle time. This asks for it at once, because
    // the test runs no event loop here.
    dialog->UpdateWindowUI();
    EXPECT_TRUE(bar->GetToolState(CEditTextDialog::kConvex));
    EXPECT_FALSE(bar->GetToolState(CEditTextDialog::kConcave));

    editTextCommand(dialog, CEditTextDialog::kConcave);
    EXPECT_EQ(dialog->GetCircleType(), 1);
    // No update is requested between the command and this check, so the command itself must set
    // both tools.
    EXPECT_FALSE(bar->GetToolState(CEditTextDialog::kConvex));
    EXPECT_TRUE(bar->GetToolState(CEditTextDialog::kConcave));
    // The preview's working copy follows; the caller's element does not.
    EXPECT_EQ(AsGraphicTextCircle(dialog->GetWorkingElement(), false)->GetCircleType(), 1);
    EXPECT_EQ(AsGraphicTextCircle(circle.get(), false)->GetCircleType(), 0);

    editTextCommand(dialog, CEditTextDialog::kConvex);
    EXPECT_EQ(dialog->GetCircleType(), 0);
    EXPECT_TRUE(bar->GetToolState(CEditTextDialog::kConvex));
    EXPECT_FALSE(bar->GetToolState(CEditTextDialog::kConcave));
}

// Without a help object the command is still sent once, to show that the handler copes with having
// nothing to call. With one, exactly one topic must be asked for.
TEST_F(EditTextDialog, TheHelpButtonExistsOnlyWithAHelpObjectAndShowsTheTextTopic)
{
    make();
    EXPECT_FALSE(dialog->FindWindow(CEditTextDialog::kHelp));
    editTextCommand(dialog, CEditTextDialog::kHelp);
    TearDown();

    // The test keeps its own reference to the recorder, so the topics can be read after the dialog
    // has used it.
    const peru::P<CTopicRecorder> help = peru::adoptPtr(new CTopicRecorder());
    make(nullptr, help);
    auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(CEditTextDialog::kHelp));
    ASSERT_TRUE(button);
    editTextCommand(dialog, CEditTextDialog::kHelp, wxEVT_BUTTON);
    ASSERT_EQ(help->topics.size(), 1u);
    EXPECT_EQ(help->topics[0], "graphics_edit_text");
}

TEST_F(EditTextDialog, CtrlIBelongsToItalicAloneAndCtrlASelectsAll)
{
    make();
    wxMenuBar* bar = dialog->GetMenuBar();
    ASSERT_TRUE(bar);
    // The accelerator is the part of the label after the tab. Symbol must have no tab at all,
    // since a second item with the same keys would compete with Italic.
    EXPECT_TRUE(bar->FindItem(CEditTextDialog::kItalic)->GetItemLabel().EndsWith("\tCtrl+I"));
    EXPECT_EQ(bar->FindItem(CEditTextDialog::kSymbol)->GetItemLabel().Find('\t'), wxNOT_FOUND);
    CRichTextCtrl* text = load("select me");
    // Select-all is tried with the dialog shown and the text area focused, which needs no modal
    // run.
    dialog->Show();
    text->SetFocus();
    editTextCommand(dialog, wxID_SELECTALL);
    EXPECT_EQ(text->GetStringSelection(), "select me");
}

TEST_F(EditTextDialog, AnElementThatIsNoTextIsRefused)
{
    const peru::P<CGraphicElement> box =
        peru::adoptPtr<CGraphicElement>(new CGraphicRectangle(CDoubleRect(0, 0, 10, 10), *wxBLACK_PEN, *wxRED_BRUSH));
    // The constructor throws while make() is still evaluating the new expression, so the
    // assignment never happens and no dialog exists.
    EXPECT_THROW(make(box.get()), peru::CCastError);
    // Keeps TearDown() from destroying a dialog that was never built.
    dialog = nullptr;
}

// ---- the modal run ----

TEST_F(EditTextDialog, OkCopiesTheEditedTextOutAndCancelLeavesTheBufferAlone)
{
    // The buffer is both input and output of Edit(). OK replaces its text with the edited one,
    // while cancel has to leave it as passed in, although the control was changed.
    for (const int code : {wxID_OK, wxID_CANCEL}) {
        SCOPED_TRACE(code);
        TearDown();
        make();
        wxRichTextBuffer buffer;
        buffer.AddParagraph("before");
        // Ended by the buttons themselves, while the text area has the focus.
        dialog->CallAfter([this, code] {
            CRichTextCtrl* text = dialog->GetTextCtrl();
            EXPECT_EQ(text->GetValue(), "before");
            // Loading the caller's text must not count as an edit, or the first undo would empty
            // the control.
            EXPECT_FALSE(text->CanUndo());
            text->SetInsertionPointEnd();
            text->WriteText(" after");
            // The OK button has an id of the dialog's own, while cancel uses the toolkit's
            // standard one.
            wxWindow* button = dialog->FindWindow(code == wxID_OK ? int(CEditTextDialog::kOk) : int(wxID_CANCEL));
            if (!button) {
                ADD_FAILURE() << "no button " << code;
                // With no button to press nothing would end the modal loop, so it is ended here
                // and the test fails instead of hanging.
                dialog->EndModal(code);
                return;
            }
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            // The event starts at the button and travels up to the dialog, the way a real click
            // does.
            button->GetEventHandler()->ProcessEvent(click);
        });
        const bool confirmed = dialog->Edit(0, buffer);
        EXPECT_EQ(confirmed, code == wxID_OK);
        EXPECT_EQ(buffer.GetText(), code == wxID_OK ? "before after" : "before");
    }
}

// Mode 1 drops mixed formatting: the whole result takes the style of the first character. When the
// content id is known to the provider, the provider's text replaces the edited one, still in that
// style. An empty or unknown id keeps "abcd".
TEST_F(EditTextDialog, PlainModeGivesPlainTextInTheFirstCharactersStyleOrTheProvidedContent)
{
    struct Case
    {
        wxString contentId;
        wxString expected;
    };
    SetContentProvider(peru::adoptPtr(new CFixedContent()));
    for (const Case& c : {Case{"", "abcd"}, Case{"title", "Provided"}, Case{"unknown", "abcd"}}) {
        SCOPED_TRACE(c.contentId.utf8_string());
        TearDown();
        make();
        dialog->SetContentId(c.contentId);
        wxRichTextBuffer buffer;
        buffer.AddParagraph("abcd");
        wxRichTextAttr first;
        first.SetFontFaceName("DejaVu Serif");
        first.SetFontWeight(wxFONTWEIGHT_BOLD);
        first.SetFontSize(15);
        // Ranges on the buffer include their end, so 0 to 1 covers a and b, and 2 to 3 covers c
        // and d.
        buffer.SetStyle(wxRichTextRange(0, 1), first);
        wxRichTextAttr second;
        second.SetFontFaceName("DejaVu Sans");
        second.SetFontStyle(wxFONTSTYLE_ITALIC);
        buffer.SetStyle(wxRichTextRange(2, 3), second);
        ASSERT_TRUE(run(1, buffer, wxID_OK));
        EXPECT_EQ(buffer.GetText(), c.expected);
        // "Provided" is longer than the four original letters, so the loop also shows that the
        // style covers the new text in full and not just the first characters.
        for (long i = 0; i < static_cast<long>(c.expected.length()); ++i) {
            const wxRichTextAttr style = editTextStyleAt(buffer, i);
            EXPECT_EQ(style.GetFontFaceName(), "DejaVu Serif") << i;
            EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD) << i;
            // Italic was set only on the second pair of letters, so finding it anywhere would mean
            // some of their style survived.
            EXPECT_NE(style.GetFontStyle(), wxFONTSTYLE_ITALIC) << i;
        }
    }
    // The provider is shared beyond this dialog, so it is removed again for the tests that follow.
    SetContentProvider(nullptr);
}

// An emptied text has no first character to take a style from. Edit() must still report OK, and
// the caller's "gone" must not survive.
TEST_F(EditTextDialog, AnEmptyTextInPlainModeComesBackAsTheStyledCopy)
{
    make();
    wxRichTextBuffer buffer;
    buffer.AddParagraph("gone");
    ASSERT_TRUE(run(1, buffer, wxID_OK, [this] { dialog->GetTextCtrl()->Clear(); }));
    EXPECT_EQ(buffer.GetText(), "");
}

// The text area starts 4 pixels left of and above the given rectangle and is at least 450 by 50.
// So 120 by 20 at (200, 300) becomes 450 by 50 at (196, 296), while 500 by 120 is above both
// minimums and keeps its size.
TEST_F(EditTextDialog, ThePlacementRectangleIsEnlargedAndTheTextAreaLiesOverIt)
{
    struct Case
    {
        wxRect rect;
        wxRect area;
    };
    const Case cases[] = {
        {wxRect(200, 300, 120, 20), wxRect(196, 296, 450, 50)},
        {wxRect(150, 250, 500, 120), wxRect(146, 246, 500, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height);
        TearDown();
        make(nullptr, {}, false);
        wxRichTextBuffer buffer;
        buffer.AddParagraph("cell");
        wxRect seen;
        // Under a window manager the text area passes its place before the manager has framed the window, and moves
        // once more when the program places it inside the frame, which it does once the manager has made the window
        // active: it is read from then on, and must stay at the place for a while. (A narrow window's tool bar
        // keeps some of its controls in its overflow menu, unmapped: the window's children are no sign here.)
        dialog->CallAfter([&] {
            const bool manager = testsupport::windowManagerRuns();
            EXPECT_TRUE(testsupport::yieldAndPumpUntil(
                [&] {
                    // Without a window manager nothing frames or activates the window, so the wait
                    // is over at once.
                    return !manager || (testsupport::viewableOnServer(*dialog) && testsupport::decorationsOf(*dialog) &&
                                        dialog->IsActive());
                },
                1000))
                << "framed and made active";
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            int steady = 0;
            testsupport::yieldAndPumpUntil(
                [&] {
                    CRichTextCtrl* text = dialog->GetTextCtrl();
                    seen = wxRect(text->GetScreenPosition(), text->GetSize());
                    // Counts matching readings in a row and starts again at 0 when one differs.
                    // Five in a row are needed, so an area that only passes through the right
                    // place is not accepted.
                    steady = seen == c.area ? steady + 1 : 0;
                    // The four-second deadline is checked here, so the predicate also ends the
                    // wait when the place is never reached. The last reading is then reported by
                    // the comparison after the run.
                    return steady >= 5 || std::chrono::steady_clock::now() >= until;
                },
                1000000);
            dialog->EndModal(wxID_CANCEL);
        });
        EXPECT_FALSE(dialog->Edit(0, buffer, c.rect, nullptr));
        EXPECT_EQ(seen, c.area);
    }
}

// Lets a key press in a table cell open the editor and be its first input. The step runs first
// thing in the modal loop, so a letter found there was passed on before the run began.
TEST_F(EditTextDialog, TheStartKeyReachesTheTextAreaBeforeTheRun)
{
    make(nullptr, {}, false);
    wxRichTextBuffer buffer;
    buffer.AddParagraph("ab");
    wxKeyEvent key(wxEVT_CHAR);
    // The key code and the Unicode character are set together, as in a real character event, where
    // a text control takes the letter from the Unicode field.
    key.m_keyCode = 'x';
    key.m_uniChar = 'x';
    wxString atStart;
    ASSERT_TRUE(run(
        0, buffer, wxID_OK, [&] { atStart = dialog->GetTextCtrl()->GetValue(); }, wxRect(100, 100, 80, 20), &key));
    EXPECT_NE(atStart.Find('x'), wxNOT_FOUND) << atStart;
    // Two loaded letters and the one passed on make three, so the key was neither lost nor handled
    // twice. Where it lands is left open.
    EXPECT_EQ(atStart.length(), 3u);
    EXPECT_EQ(buffer.GetText(), atStart);
}

// The user clicks into the text with the real mouse and types: the first letter lands at the click, and the next
// ones after it.
TEST_F(EditTextDialog, TheFirstLetterTypedAfterAClickLandsAtTheClick)
{
    enum class Text { Loaded, TypedFirst, Empty };
    struct Case
    {
        const char* name;
        // Over a table cell, or a title with its menus and preview.
        bool title;
        Text text;
        // Where the click lands in the text area, in its part.
        double x, y;
        const char* typedAfter;
    };
    const Case cases[] = {
        {"loaded, a click at its start, over a cell", false, Text::Loaded, 0, 0, ""},
        {"loaded, a click at its start, a title", true, Text::Loaded, 0, 0, ""},
        {"typed first, then a click at its start", true, Text::TypedFirst, 0, 0, ""},
        {"empty, a click into its middle, a title", true, Text::Empty, 0.5, 0.5, "ommerurlaub"},
        {"empty, a click into its middle, over a cell", false, Text::Empty, 0.5, 0.5, "ommerurlaub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        const peru::P<CGraphicElement> element = CGraphicText::Create();
        // A title gets an element, a menu bar and no rectangle. A cell gets none of the first two
        // and is placed by a rectangle in the Edit() call below.
        make(c.title ? element.get() : nullptr, {}, c.title);
        wxRichTextBuffer buffer;
        if (c.text == Text::Loaded)
            buffer.AddParagraph("ommerurlaub");
        wxString typed;
        dialog->CallAfter([&] {
            CRichTextCtrl* text = dialog->GetTextCtrl();
            const auto pump = [](int rounds) {
                for (int i = 0; i < rounds; ++i) {
                    wxTheApp->Yield(true);
                    wxMilliSleep(10);
                }
            };
            for (int i = 0; i < 200 && !text->IsShownOnScreen(); ++i)
                pump(1);
            pump(20);
            wxUIActionSimulator user;
            if (c.text == Text::TypedFirst) {
                user.Text("ommerurlaub");
                pump(10);
            }
            const wxSize area = text->GetClientSize();
            // The fractions 0 and 0 become the point (3, 10), just inside the area and in the left
            // part of the first letter, where a click means the start of the text. For 0.5 the
            // middle of the area is used.
            user.MouseMove(text->ClientToScreen(
                wxPoint(std::max(3, static_cast<int>(area.x * c.x)), std::max(10, static_cast<int>(area.y * c.y)))));
            pump(5);
            user.MouseClick();
            pump(10);
            // Shift with the s key types the capital, as a keyboard would.
            user.Char('s', wxMOD_SHIFT);
            pump(10);
            if (*c.typedAfter) {
                user.Text(c.typedAfter);
                pump(10);
            }
            typed = text->GetValue();
            dialog->EndModal(wxID_OK);
        });
        ASSERT_TRUE(dialog->Edit(0, buffer, c.title ? wxRect() : wxRect(100, 100, 300, 40), nullptr));
        EXPECT_EQ(typed, "Sommerurlaub");
    }
}

// A title opens with its text loaded; the user clicks the preview beside the text area, not the text, and types:
// the focus stays in the text area and the letter lands at the text's start, not after its first letter.
TEST_F(EditTextDialog, ALetterTypedAfterAClickOnThePreviewLandsAtTheStart)
{
    const peru::P<CGraphicElement> element = CGraphicText::Create();
    make(element.get(), {}, true);
    wxRichTextBuffer buffer;
    buffer.AddParagraph("ommerurlaub");
    wxString typed;
    bool textFocused = false;
    dialog->CallAfter([&] {
        CRichTextCtrl* text = dialog->GetTextCtrl();
        const auto pump = [](int rounds) {
            for (int i = 0; i < rounds; ++i) {
                wxTheApp->Yield(true);
                wxMilliSleep(10);
            }
        };
        for (int i = 0; i < 200 && !text->IsShownOnScreen(); ++i)
            pump(1);
        pump(20);
        wxUIActionSimulator user;
        CView* preview = dialog->GetPreviewView();
        const wxSize size = preview->GetClientSize();
        // A quarter across and half way down is a point in the preview and outside the text area,
        // so only the dialog's own handling can bring the keyboard back to the text.
        user.MouseMove(preview->ClientToScreen(wxPoint(size.x / 4, size.y / 2)));
        pump(5);
        user.MouseClick();
        pump(10);
        // Noted before typing, and checked after the run: if the focus was elsewhere, that
        // explains a missing letter.
        textFocused = wxWindow::FindFocus() == text;
        user.Char('s', wxMOD_SHIFT);
        pump(10);
        typed = text->GetValue();
        dialog->EndModal(wxID_OK);
    });
    ASSERT_TRUE(dialog->Edit(0, buffer, wxRect(), nullptr));
    EXPECT_TRUE(textFocused);
    EXPECT_EQ(typed, "Sommerurlaub");
}

namespace {

// The columns of red ink, run by run, and the middle row of the ink.
struct EditTextInk
{
    std::vector<std::pair<int, int>> runs;
    // Stays -1 when no red was found.
    int row = -1;
};

// Looks at one column after another. Neighbouring columns with red form a run, stored as first and
// last column, both included, so letters with clear space between them give one run each.
EditTextInk editTextRedInk(const wxImage& image)
{
    EditTextInk ink;
    int top = -1, bottom = -1, start = -1;
    // Goes one column past the right edge. That column never holds red, which closes a run that
    // reaches the edge.
    for (int x = 0; x <= image.GetWidth(); ++x) {
        bool red = false;
        // The limits take strong red only, so white paper, black lines and the pale edges of
        // smoothed letters do not count.
        for (int y = 0; x < image.GetWidth() && y < image.GetHeight(); ++y)
            if (image.GetRed(x, y) > 150 && image.GetGreen(x, y) < 100 && image.GetBlue(x, y) < 100) {
                red = true;
                top = top < 0 ? y : std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (red && start < 0)
            start = x;
        if (!red && start >= 0) {
            ink.runs.emplace_back(start, x - 1);
            start = -1;
        }
    }
    // Half way between the highest and lowest red row over all letters, so one row serves for
    // clicking each of them.
    ink.row = top < 0 ? -1 : (top + bottom) / 2;
    return ink;
}

} // namespace

// A title's text, spaced out in red, is shown in the preview beside the text area. A click on a letter there puts
// the caret before it when the click is in the letter's left half and after it when in its right half: the letter
// typed next lands there. Turned upside down, the letters stand in the preview from right to left.
TEST_F(EditTextDialog, AClickOnALetterInThePreviewPutsTheCaretThere)
{
    struct Case
    {
        std::size_t run; // the letter's place in the preview, counted from the left
        bool rightHalf;  // of that place in the preview
        const char* typed;
    };
    struct Turn
    {
        double degrees;
        std::vector<Case> cases;
    };
    const Turn turns[] = {
        {0, {{3, false, "A B C xD E F"}, {3, true, "A B C Dx E F"}, {5, true, "A B C D E Fx"}}},
        {180, {{0, true, "A B C D E xF"}, {5, true, "xA B C D E F"}}},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(testing::Message() << "turned " << turn.degrees);
        TearDown();
        const peru::P<CGraphicElement> element = CGraphicText::Create();
        element->SetSize(60, 20);
        element->SetCenter(CDoublePoint(30, 10));
        element->SetRotation(turn.degrees);
        wxRichTextBuffer buffer;
        buffer.AddParagraph("A B C D E F");
        wxRichTextAttr red;
        red.SetTextColour(*wxRED);
        red.SetFontSize(20);
        buffer.SetStyle(buffer.GetOwnRange(), red);
        // The element gets the styled text too, besides the buffer that Edit() loads.
        castToGraphicText(element.get())->SetRichTextBuffer(buffer);
        make(element.get(), {}, true);
        std::vector<wxString> typed;
        EditTextInk ink;
        dialog->CallAfter([&] {
            CRichTextCtrl* text = dialog->GetTextCtrl();
            const auto pump = [](int rounds) {
                for (int i = 0; i < rounds; ++i) {
                    wxTheApp->Yield(true);
                    wxMilliSleep(10);
                }
            };
            for (int i = 0; i < 200 && !text->IsShownOnScreen(); ++i)
                pump(1);
            pump(20);
            CView* preview = dialog->GetPreviewView();
            ink = editTextRedInk(testsupport::screenShotOf(preview));
            // Clicking makes sense only when each letter was found apart. Otherwise the run just
            // ends and the check after it reports the count, because an ASSERT in here would leave
            // the lambda without ending the modal loop.
            if (ink.runs.size() == 6) {
                wxUIActionSimulator user;
                for (const Case& c : turn.cases) {
                    const auto [left, right] = ink.runs[c.run];
                    const int width = right - left + 1;
                    // Clicks a quarter of the width in from an edge, clear of both the middle and
                    // the gap. For a letter from 100 to 119 that is 105 for the left half and 114
                    // for the right.
                    const int x = c.rightHalf ? right - width / 4 : left + width / 4;
                    user.MouseMove(preview->ClientToScreen(wxPoint(x, ink.row)));
                    pump(5);
                    user.MouseClick();
                    pump(10);
                    user.Char('x');
                    pump(10);
                    typed.push_back(text->GetValue());
                    // Removes the x again, so the next case starts from the same text and the
                    // columns measured before still hold.
                    user.Char(WXK_BACK);
                    pump(5);
                }
            }
            dialog->EndModal(wxID_OK);
        });
        // The x was deleted after each case, so OK gives back the text unchanged, as the last
        // check of the loop confirms.
        ASSERT_TRUE(dialog->Edit(0, buffer, wxRect(), nullptr));
        ASSERT_EQ(ink.runs.size(), 6u) << "the preview does not show the six letters apart";
        ASSERT_EQ(typed.size(), turn.cases.size());
        for (std::size_t i = 0; i < typed.size(); ++i)
            EXPECT_EQ(typed[i].utf8_string(), turn.cases[i].typed)
                << "place " << turn.cases[i].run << (turn.cases[i].rightHalf ? " right" : " left");
        EXPECT_EQ(buffer.GetText().utf8_string(), "A B C D E F");
    }
}

// A larger font for the whole text: the text area grows until it holds the text, where it was clipped before.
TEST_F(EditTextDialog, ALargerFontGrowsTheTextAreaToHoldTheText)
{
    make(nullptr, {}, false);
    wxRichTextBuffer buffer;
    buffer.AddParagraph("Sommerurlaub");
    int before = 0;
    int after = 0;
    int content = 0;
    ASSERT_TRUE(run(
        0, buffer, wxID_OK,
        [&] {
            CRichTextCtrl* text = dialog->GetTextCtrl();
            for (int i = 0; i < 200 && !text->IsShownOnScreen(); ++i)
                wxTheApp->Yield(true);
            // Taken once the window is on the screen, since sizes from before that may still
            // change.
            before = text->GetClientSize().y;
            wxRichTextAttr large;
            large.SetFontSize(72);
            // Only the characters are restyled, so the paragraph settings stay, and the change
            // goes into the undo history like one made by the user.
            text->SetStyleEx(text->GetBuffer().GetOwnRange(), large,
                             wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
            // A window manager takes a moment to give the window its new size.
            testsupport::yieldAndPumpUntil(
                [&] { return text->GetClientSize().y >= text->GetBuffer().GetCachedSize().y; });
            // Both heights are read whether or not the wait succeeded, so a failure shows the
            // numbers it stopped at.
            after = text->GetClientSize().y;
            content = text->GetBuffer().GetCachedSize().y;
        },
        wxRect(100, 100, 300, 40)));
    // Checks the test's own premise: if 72 points still fitted the old area, the growth check
    // below would prove nothing.
    EXPECT_GT(content, before) << "the large text did not outgrow the area";
    EXPECT_GE(after, content);
}

// The font dialog opens on the font the letters are shown in, whether they have one of their own or take the one
// the toolkit draws them in, and claims no face or size where they differ; once it closes, the keyboard is back in the
// text, where a space typed next is a space and not a press of the font button.
TEST_F(EditTextDialog, TheFontDialogOpensOnTheFontOfTheLettersAndGivesTheKeyboardBackToTheText)
{
    struct Case
    {
        const char* name;
        // The face and size set on the letters [from, to), none when empty.
        const char* face;
        int size;
        long from, to;
        // The letters selected when the dialog opens, none when empty.
        long selectFrom, selectTo;
        // What the dialog opens on; "drawn": the font the toolkit draws the letters in; an empty face: none.
        const char* shownFace;
        int shownSize;
    };
    const Case cases[] = {
        {"letters without a font of their own", "", 0, 0, 0, 0, 0, "drawn", 0},
        {"letters in a font of their own", "DejaVu Sans", 20, 0, 16, 0, 0, "DejaVu Sans", 20},
        {"a selection in another font than the rest", "DejaVu Serif", 14, 0, 6, 0, 6, "DejaVu Serif", 14},
        {"letters in two fonts, none selected", "DejaVu Serif", 14, 0, 6, 0, 0, "", 0},
    };
    make(CGraphicText::Create().get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxRichTextAttr opened;
        CAnswerModal<wxRichTextFormattingDialog> answer([&](wxRichTextFormattingDialog& font) {
            // Taken as the dialog would open. Cancelling afterwards leaves the text's font as it
            // was, so only the opening state and the focus are tested.
            opened = font.GetAttributes();
            return wxID_CANCEL;
        });
        wxRichTextBuffer buffer;
        wxWindow* focused = nullptr;
        CRichTextCtrl* text = nullptr;
        ASSERT_TRUE(run(0, buffer, wxID_OK, [&] {
            text = load("Summer trip 2024");
            if (*c.face) {
                wxRichTextAttr font;
                font.SetFontFaceName(c.face);
                font.SetFontPointSize(c.size);
                text->SetStyle(wxRichTextRange(c.from, c.to), font);
            }
            if (c.selectTo > c.selectFrom)
                text->SetSelection(c.selectFrom, c.selectTo);
            // The user clicks the font button, which takes the keyboard.
            wxButton* button = dialog->GetFontButton();
            // Focusing the button first matters: without it the text might have kept the focus all
            // along, and the last check would pass for the wrong reason.
            button->SetFocus();
            wxCommandEvent click(wxEVT_BUTTON, CEditTextDialog::kFont);
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
            // Read directly after the click is handled and before the run ends, so closing the
            // editor cannot change the answer.
            focused = wxWindow::FindFocus();
        }));
        EXPECT_EQ(answer.calls, 1);
        if (std::string(c.shownFace) == "drawn") {
            // The font the buffer draws them in, which is not the text area's own.
            wxRichTextAttr style;
            // The control still exists here because the dialog is only destroyed in TearDown(), so
            // its style and font table can be read after the run.
            text->GetStyle(0, style);
            const wxFont drawn = text->GetBuffer().GetFontTable().FindFont(style);
            EXPECT_EQ(opened.GetFontFaceName(), drawn.GetFaceName());
            EXPECT_EQ(opened.GetFontSize(), drawn.GetPointSize());
        } else if (*c.shownFace) {
            EXPECT_EQ(opened.GetFontFaceName(), c.shownFace);
            EXPECT_EQ(opened.GetFontSize(), c.shownSize);
        } else {
            // The flags are checked and not the values: where the letters differ, the attribute
            // must be marked as not set, instead of showing the first letter's font.
            EXPECT_FALSE(opened.HasFontFaceName()) << opened.GetFontFaceName();
            EXPECT_FALSE(opened.HasFontSize()) << opened.GetFontSize();
        }
        EXPECT_EQ(focused, text) << "the keyboard is back in the text";
    }
}

// ---- the modal run's own pieces ----

TEST(ModalRun, EndingARunThatNeverStartedKeepsMinusOneAndAnEndedLoopReadsItsCode)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Modal");
    peru::P<CDialogModalData> never;
    createModalData(never, frame);
    never->EndModalWithoutCode();
    EXPECT_EQ(never->GetReturnCode(), -1);
    EXPECT_TRUE(never->IsFinished());
    EXPECT_FALSE(never->GetLoop().IsRunning());
    peru::P<CDialogModalData> data;
    createModalData(data, frame);
    EXPECT_FALSE(data->IsFinished());
    // Queued before Run() blocks. The lambda holds its own reference to the data, so the object
    // lives as long as the queued call does.
    frame->CallAfter([data] { data->EndModal(5100); });
    data->GetLoop().Run();
    EXPECT_EQ(data->GetReturnCode(), 5100);
    EXPECT_TRUE(data->IsFinished());
    frame->Destroy();
    DispatchPendingEvents();
}

namespace {
// Writes the editor it finds during Do() into a variable of the caller, because the operation
// gives no other view of it.
class CEditorSeeing : public COperationEditor
{
public:
    explicit CEditorSeeing(IEditor** seen) : COperationEditor("seeing"), m_seen(seen) {}
    bool Do() override
    {
        *m_seen = GetEditor();
        return true;
    }
    void Undo() override {}

private:
    IEditor** m_seen;
};
} // namespace

TEST(ModalRun, AnEditorOperationExecutedDirectlySeesNoEditor)
{
    // A value that is neither null nor a real editor, and is never followed. If Do() did not
    // write, the check for null would fail.
    IEditor* seen = reinterpret_cast<IEditor*>(0x1);
    const peru::P<CEditorSeeing> operation = peru::adoptPtr(new CEditorSeeing(&seen));
    // Called directly and not through an editor, so no editor has been attached to the operation.
    EXPECT_TRUE(operation->Do());
    EXPECT_EQ(seen, nullptr);
}

// ---- through the graphic editor ----

namespace {

class TextThroughEditor : public EditorOnAFrame
{
protected:
    // Puts a text element with the content "old" into the editor and selects it, so that the edit
    // command has something to open.
    void SetUp() override
    {
        EditorOnAFrame::SetUp();
        text = CGraphicText::Create();
        text->SetSize(80, 30);
        text->SetTopLeft(10, 10);
        static_cast<CGraphicText*>(text.get())->SetText("old", false);
        addSelected(text);
    }
    // Types into the text editor the command opens, then ends its run with the code.
    void editWith(int code)
    {
        // The dialog is created deep inside the command, so the test has no pointer to it and
        // looks it up among the top-level windows. The call is queued first because RunCommand()
        // blocks until the dialog's run ends.
        wxTheApp->CallAfter([code] {
            for (wxWindow* window : wxTopLevelWindows) {
                // A dialog from an earlier run may still be in the list until it is deleted, so
                // only a shown one is used.
                if (auto* dialog = dynamic_cast<CEditTextDialog*>(window); dialog && dialog->IsShown()) {
                    dialog->GetTextCtrl()->SetInsertionPointEnd();
                    dialog->GetTextCtrl()->WriteText(" new");
                    dialog->EndModal(code);
                }
            }
        });
        editor->RunCommand(kCmdEdit);
    }

    peru::P<CGraphicElement> text;
};

} // namespace

// Both runs type into the control, so only the way the dialog is closed decides whether the
// element changes and a step is recorded. The cancelled run comes first, which makes the later
// count of 1 belong to OK alone.
TEST_F(TextThroughEditor, OkRecordsOneChangeTextStepAndCancelNone)
{
    // The edit command needs the dialogs to be registered. Without them it would open nothing, and
    // the checks would fail for an unrelated reason.
    ASSERT_TRUE(GetElementDialogs());
    editWith(wxID_CANCEL);
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);
    EXPECT_EQ(static_cast<CGraphicText*>(text.get())->GetPlainText(), "old");

    editWith(wxID_OK);
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 1);
    ASSERT_TRUE(editor->GetUndoOperation());
    EXPECT_EQ(editor->GetUndoOperation()->GetName(), "Change Text");
    EXPECT_EQ(static_cast<CGraphicText*>(text.get())->GetPlainText(), "old new");
    editor->Undo();
    EXPECT_EQ(static_cast<CGraphicText*>(text.get())->GetPlainText(), "old");
}

namespace {

// The texts of the element's lines as its last painting laid them out.
std::vector<wxString> laidOutLines(CGraphicText& text)
{
    std::vector<wxString> lines;
    wxRichTextBuffer& buffer = *text.GetRichTextBuffer();
    for (wxRichTextObjectList::compatibility_iterator node = buffer.GetChildren().GetFirst(); node;
         node = node->GetNext())
        if (auto* paragraph = wxDynamicCast(node->GetData(), wxRichTextParagraph))
            for (const wxRichTextLine* line : paragraph->GetLines())
                lines.push_back(buffer.GetTextForRange(line->GetAbsoluteRange()).Strip(wxString::both));
    return lines;
}

} // namespace

// A text set larger than its box holds grows the box, as one step with the text: every line shows, lines break
// between words only, the box stays on the page and never grows past it, and a text that fits keeps its box.
TEST_F(TextThroughEditor, TheBoxGrowsToHoldTheEditedTextBetweenWordsAndOnThePage)
{
    struct Case
    {
        const char* name;
        wxString text;
        int points;
        CDoubleRect box;
    };
    const Case cases[] = {
        {"a large font in a narrow box", "Summer trip 2024", 36, CDoubleRect(10, 10, 20, 8)},
        {"a small text that fits", "Hi", 10, CDoubleRect(10, 10, 80, 30)},
        {"a box at the page's right edge", "Summer trip 2024", 48, CDoubleRect(150, 100, 50, 10)},
        {"a word wider than the page", "Pneumonoultramicroscopicsilicovolcanoconiosis", 72,
         CDoubleRect(10, 10, 40, 10)},
    };
    ASSERT_TRUE(GetElementDialogs());
    auto* element = static_cast<CGraphicText*>(text.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text->SetSize(c.box.width, c.box.height);
        text->SetTopLeft(c.box.x, c.box.y);
        // The case is captured by reference, which holds because RunCommand() below returns only
        // after this has run.
        wxTheApp->CallAfter([&c] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<CEditTextDialog*>(window); dialog && dialog->IsShown()) {
                    CRichTextCtrl* area = dialog->GetTextCtrl();
                    area->Clear();
                    area->WriteText(c.text);
                    wxRichTextAttr size;
                    size.SetFontSize(c.points);
                    // The size is set after the text is written, so it covers every letter.
                    // Attributes other than the size are left open and stay as they are.
                    area->SetStyle(area->GetBuffer().GetOwnRange(), size);
                    dialog->EndModal(wxID_OK);
                }
        });
        // Starts each case with an empty history and only this element selected, so the count of 1
        // is the step of this edit alone.
        editor->ClearUndoHistory();
        editor->ClearSelection(false);
        editor->AddToSelection(text, true);
        editor->RunCommand(kCmdEdit);
        ASSERT_EQ(editor->GetOperationHistory()->GetCount(), 1) << "one step";
        ASSERT_EQ(element->GetPlainText(), c.text);
        // The edited text is laid out when the page paints, which the window system may let it do a moment later.
        editor->Refresh(false);
        testsupport::yieldAndPumpUntil([&] {
            // Forces the pending repaint on every round, since the lines are read from the layout
            // that painting makes.
            editor->Update();
            return !laidOutLines(*element).empty();
        });
        const CDoubleSize size = text->GetSize();
        const CDoubleRect bounds = text->GetBoundingRect();
        // The size of 10 points marks the case that already fits, where the box must keep its
        // exact measures.
        if (c.points == 10) {
            EXPECT_DOUBLE_EQ(size.width, c.box.width);
            EXPECT_DOUBLE_EQ(size.height, c.box.height);
        } else if (c.text.Contains(" ")) {
            EXPECT_FALSE(element->IsOverflowing()) << size.width << " x " << size.height;
            wxString joined;
            for (const wxString& line : laidOutLines(*element)) {
                EXPECT_TRUE(line == "Summer" || line == "trip" || line == "2024" || line == "Summer trip" ||
                            line == "trip 2024" || line == "Summer trip 2024")
                    << "a line of whole words: \"" << line << "\"";
                joined += (joined.empty() ? "" : " ") + line;
            }
            // The joined lines must give the whole text back, so a line lost or shown twice is
            // noticed even if each line alone is made of whole words.
            EXPECT_EQ(joined, c.text);
        } else {
            EXPECT_NEAR(size.width, 200, 0.5) << "as wide as the page, no wider";
        }
        // The small allowance is for rounding in the floating-point geometry, not for a visible
        // overlap.
        EXPECT_GE(bounds.x, -1e-6);
        EXPECT_GE(bounds.y, -1e-6);
        EXPECT_LE(bounds.x + bounds.width, 200 + 1e-6) << "on the page";
        EXPECT_LE(bounds.y + bounds.height, 150 + 1e-6) << "on the page";
        // A single undo has to bring back size and position as well as the text, which shows that
        // growing the box is part of the same step.
        editor->Undo();
        EXPECT_DOUBLE_EQ(text->GetSize().width, c.box.width) << "undone with the text";
        EXPECT_DOUBLE_EQ(text->GetSize().height, c.box.height);
        EXPECT_NEAR(text->GetBoundingRect().x, c.box.x, 1e-6);
        EXPECT_NEAR(text->GetBoundingRect().y, c.box.y, 1e-6);
    }
}
