// The text editor's text area under the virtual X server: buffers in and out, its undo history, the outline drawn
// around text in the background colour, and its caret.
#include "graphics/dialogs/text/rich_text_ctrl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "graphics/document/toolkit_helpers.h"
#include "tests/support/own_process.h"
#include "tests/support/screen_shot.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using graphics::components::CRichTextCtrl;

namespace {

class RichTextCtrl : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Rich text", wxPoint(20, 20), wxSize(320, 160));
        ctrl = new CRichTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxBORDER_NONE);
    }
    void TearDown() override
    {
        frame->Destroy();
        graphics::DispatchPendingEvents();
        wxTheApp->ProcessIdle();
    }

    wxFrame* frame = nullptr;
    CRichTextCtrl* ctrl = nullptr;
};

// "plain " then a bold red run, an underlined link and a centred second paragraph.
void richTextFixture(wxRichTextBuffer& buffer)
{
    buffer.AddParagraph("plain ");
    wxRichTextAttr bold;
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    bold.SetTextColour(*wxRED);
    buffer.InsertTextWithUndo(6, "bold", nullptr);
    buffer.SetStyle(wxRichTextRange(6, 9), bold);
    wxRichTextAttr link;
    link.SetURL("http://example.org/");
    link.SetFontUnderlined(true);
    buffer.InsertTextWithUndo(10, " link", nullptr);
    buffer.SetStyle(wxRichTextRange(11, 14), link);
    buffer.AddParagraph("centred");
    wxRichTextAttr centred;
    centred.SetAlignment(wxTEXT_ALIGNMENT_CENTRE);
    centred.SetLeftIndent(120);
    buffer.SetStyle(wxRichTextRange(16, 22), centred);
}

wxRichTextAttr richTextStyleAt(wxRichTextBuffer& buffer, long position)
{
    wxRichTextAttr style;
    buffer.GetStyle(position, style);
    return style;
}

} // namespace

TEST_F(RichTextCtrl, LoadedTextCannotBeUndoneAwayAndTheSourceStaysUntouched)
{
    ctrl->WriteText("typed before");
    ASSERT_TRUE(ctrl->CanUndo());
    wxRichTextBuffer source;
    source.AddParagraph("loaded");
    EXPECT_TRUE(ctrl->LoadBuffer(source));
    EXPECT_FALSE(ctrl->CanUndo());
    ctrl->Undo();
    EXPECT_EQ(ctrl->GetValue(), "loaded");
    // Edits after loading are undoable again, and never reach the source.
    ctrl->SetInsertionPointEnd();
    ctrl->WriteText("!");
    EXPECT_TRUE(ctrl->CanUndo());
    EXPECT_EQ(source.GetText(), "loaded");
    ctrl->Undo();
    EXPECT_EQ(ctrl->GetValue(), "loaded");
}

TEST_F(RichTextCtrl, CopyingOutReplacesTheTargetWholly)
{
    ctrl->WriteText("new");
    wxRichTextBuffer target;
    target.AddParagraph("old first");
    target.AddParagraph("old second");
    ctrl->CopyContentTo(target);
    EXPECT_EQ(target.GetText(), "new");
    EXPECT_EQ(target.GetChildCount(), 1u);
}

TEST_F(RichTextCtrl, ARoundTripKeepsCharacterAndParagraphStylesAndLinks)
{
    wxRichTextBuffer source;
    richTextFixture(source);
    ctrl->LoadBuffer(source);
    wxRichTextBuffer out;
    ctrl->CopyContentTo(out);
    CRichTextCtrl* second = new CRichTextCtrl(frame);
    second->LoadBuffer(out);
    wxRichTextBuffer& back = second->GetBuffer();

    EXPECT_EQ(back.GetText(), source.GetText());
    EXPECT_NE(richTextStyleAt(back, 0).GetFontWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(richTextStyleAt(back, 7).GetFontWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(richTextStyleAt(back, 7).GetTextColour(), *wxRED);
    EXPECT_EQ(richTextStyleAt(back, 12).GetURL(), "http://example.org/");
    EXPECT_TRUE(richTextStyleAt(back, 12).GetFontUnderlined());
    EXPECT_TRUE(richTextStyleAt(back, 0).GetURL().empty());
    EXPECT_EQ(richTextStyleAt(back, 18).GetAlignment(), wxTEXT_ALIGNMENT_CENTRE);
    EXPECT_EQ(richTextStyleAt(back, 18).GetLeftIndent(), 120);
    EXPECT_NE(richTextStyleAt(back, 0).GetAlignment(), wxTEXT_ALIGNMENT_CENTRE);
}

namespace {

struct RichTextInk
{
    int grey = 0; // the outline: equal channels between black and white (the black caret is no outline)
    int blue = 0; // blue text, also where it blends into white
};

RichTextInk richTextInkOf(const wxImage& image)
{
    RichTextInk ink;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (r == g && g == b && r >= 100 && r < 230)
                ++ink.grey;
            else if (b - r > 50)
                ++ink.blue;
        }
    return ink;
}

// Paints until the control shows the ink looked for; bounded, never a measure of time.
template <class Seen> RichTextInk richTextPaintedInk(wxFrame* frame, CRichTextCtrl* ctrl, Seen seen)
{
    frame->Show();
    frame->Raise();
    // The server shows nothing of the window before a window manager has framed and placed it.
    EXPECT_TRUE(testsupport::settledOnScreen(*frame));
    RichTextInk ink;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        ctrl->Refresh();
        ctrl->Update();
        graphics::DispatchPendingEvents();
        ink = richTextInkOf(testsupport::screenShotOf(ctrl));
        if (seen(ink))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ink;
}

} // namespace

TEST_F(RichTextCtrl, TextInTheBackgroundColourGetsAGreyOutlineAndOtherTextNone)
{
    struct Case
    {
        wxColour text;
        bool outlined;
    };
    for (const Case& c : {Case{*wxWHITE, true}, Case{wxColour(0, 0, 255), false}}) {
        SCOPED_TRACE(c.text.GetAsString().utf8_string());
        TearDown();
        SetUp();
        ctrl->SetBackgroundColour(*wxWHITE);
        ctrl->SetFont(wxFont(28, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
        ctrl->BeginTextColour(c.text);
        ctrl->WriteText("HALO");
        ctrl->EndTextColour();
        ctrl->SetInsertionPoint(0);
        const RichTextInk ink = richTextPaintedInk(
            frame, ctrl, [&](const RichTextInk& seen) { return (c.outlined ? seen.grey : seen.blue) > 20; });
        if (c.outlined) {
            EXPECT_GT(ink.grey, 20);
        } else {
            EXPECT_GT(ink.blue, 20);
            EXPECT_EQ(ink.grey, 0);
        }
    }
}

// The text area with the keyboard shows its caret, in black, where typing goes: an empty text shows nothing else.
// The keyboard comes as a window manager gives it, in a process where no earlier case's window had it.
TEST_F(RichTextCtrl, TheCaretShowsWhereTypingGoes)
{
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    ASSERT_EQ(manager.start(), "");
    ctrl->SetBackgroundColour(*wxWHITE);
    frame->Show();
    ASSERT_TRUE(testsupport::settledOnScreen(*frame));
    ctrl->SetFocus();
    int black = 0;
    testsupport::yieldAndPumpUntil([&] {
        const wxImage shot = testsupport::screenShotOf(ctrl);
        black = 0;
        for (int y = 0; y < shot.GetHeight(); ++y)
            for (int x = 0; x < shot.GetWidth(); ++x)
                black += shot.GetRed(x, y) < 40 && shot.GetGreen(x, y) < 40 && shot.GetBlue(x, y) < 40 ? 1 : 0;
        return black > 0;
    });
    EXPECT_GT(black, 0) << "no caret";
}
