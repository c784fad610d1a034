// The dialog after a successful production: its grid of picture buttons, the action each click answers
// with, and the texts of a language pack on the buttons.
#include "app/production/finished_encoding_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/core/catalogues/skin_manager.h"
#include "cmake/test_main/test_paths.h"
#include "framework/core/locale/string_localizer.h"
#include "framework/core/object/services.h"
#include "framework/core/text/wx_string.h"
#include "graphics/editor/bitmap_button.h"
#include "tests/support/dialog_step.h"
#include "tests/support/own_process.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

namespace {

using FinishedDialog = med::CFinishedEncodingDialog;

// A left click released over the middle of the window, as the mouse gives it.
void finishedClick(wxWindow& window)
{
    wxMouseEvent up(wxEVT_LEFT_UP);
    // Measured from the window's own top left, as mouse events are: a 72 x 72 button gets (36,
    // 36).
    up.SetPosition(wxPoint(window.GetSize().x / 2, window.GetSize().y / 2));
    up.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(up);
}

// Draws the button into a bitmap of its own size through PaintButton, so neither the screen nor a
// paint event takes part and two buttons can be compared pixel by pixel.
wxImage finishedPaintedButton(graphics::components::CBitmapButton& button)
{
    wxBitmap bitmap(button.GetSize());
    {
        // The inner block ends the memory DC before the conversion: a bitmap still selected into a
        // DC must not be read.
        wxMemoryDC dc(bitmap);
        button.PaintButton(dc);
    }
    return bitmap.ConvertToImage();
}

// The sizes are compared first, and && stops there when they differ, so std::equal does not run
// past the end of a smaller picture. An image holds three bytes a pixel: 72 x 72 makes 15552. A
// separate alpha channel is not looked at.
bool sameFinishedPixels(const wxImage& a, const wxImage& b)
{
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

class FinishedEncodingDialog : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin({"default"}).empty());
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/skins/default/med.xrc"));
    }

    // Gives the ids in the order of the sizer's items, which is the order a grid fills its cells,
    // row by row. GetWindow() is null for a spacer, so the panel's sizer must hold windows alone.
    static std::vector<int> buttonIds(FinishedDialog& dialog)
    {
        std::vector<int> ids;
        for (wxSizerItem* item : XRCCTRL(dialog, "ContentPanel", wxPanel)->GetSizer()->GetChildren())
            ids.push_back(item->GetWindow()->GetId());
        return ids;
    }
};

// An empty address gives a 2 x 2 grid. An address adds button 6250 as the third of the first row,
// which makes three columns and leaves the last cell of the second row empty.
TEST_F(FinishedEncodingDialog, LaysOutFourButtonsOrFiveWithAnAddress)
{
    wxFrame parent(nullptr, wxID_ANY, wxS("main"), wxPoint(100, 80), wxSize(900, 700));
    struct Case
    {
        const char* address;
        int columns;
        std::vector<int> ids;
        std::vector<std::vector<int>> rows;
    };
    const Case cases[] = {
        {"", 2, {6246, 6248, 6247, 6249}, {{6246, 6248}, {6247, 6249}}},
        {"https://video.example/watch/1", 3, {6246, 6248, 6250, 6247, 6249}, {{6246, 6248, 6250}, {6247, 6249}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The dialog is never run here: the grid, the positions, the texts and the centring must
        // all be in place when the constructor returns.
        FinishedDialog dialog(&parent, wxString::FromUTF8(c.address));
        auto* grid = dynamic_cast<wxGridSizer*>(XRCCTRL(dialog, "ContentPanel", wxPanel)->GetSizer());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetRows(), 2);
        EXPECT_EQ(grid->GetCols(), c.columns);
        EXPECT_EQ(grid->GetHGap(), 0);
        EXPECT_EQ(grid->GetVGap(), 0);
        EXPECT_EQ(buttonIds(dialog), c.ids);
        // FindWindow gives null for a missing button, so this also proves that an empty address
        // makes no address button, not even a hidden one.
        EXPECT_EQ(dialog.FindWindow(FinishedDialog::kOpenAddressButtonId) != nullptr, c.columns == 3);
        // Each row's buttons share their top, left to right; the second row lies below the first.
        int rowTop = -1;
        for (const std::vector<int>& row : c.rows) {
            const int top = dialog.FindWindow(row[0])->GetPosition().y;
            EXPECT_GT(top, rowTop);
            rowTop = top;
            for (std::size_t i = 1; i < row.size(); ++i) {
                EXPECT_EQ(dialog.FindWindow(row[i])->GetPosition().y, top);
                EXPECT_GT(dialog.FindWindow(row[i])->GetPosition().x, dialog.FindWindow(row[i - 1])->GetPosition().x);
            }
        }
        for (const int id : c.ids) {
            auto* button = dynamic_cast<graphics::components::CBitmapButton*>(dialog.FindWindow(id));
            ASSERT_NE(button, nullptr) << id;
            EXPECT_EQ(button->GetName(), wxS("CBitmapButton"));
            EXPECT_NE(button->GetAnimator(), nullptr) << "hover glow on";
            EXPECT_GE(button->GetSize().x, 72);
            EXPECT_GE(button->GetSize().y, 72);
        }
        EXPECT_EQ(XRCCTRL(dialog, "FirstTextLabel", wxStaticText)->GetLabel(), wxS("Finished encoding"));
        EXPECT_EQ(XRCCTRL(dialog, "SecondTextLabel", wxStaticText)->GetLabel(),
                  wxS("The encoding was finished successfully. What would you like to do now?"));
        EXPECT_EQ(XRCCTRL(dialog, "TopLeftIcon", wxStaticBitmap)->GetBitmap().GetSize(), wxSize(32, 32));
        const wxRect outer = parent.GetRect(), inner = dialog.GetRect();
        // The dialog's middle lies on its parent's, with the same integer halving: over a 900 wide
        // parent at x 100, a dialog of 400 would start at 100 + 500 / 2 = 350.
        EXPECT_EQ(inner.x, outer.x + (outer.width - inner.width) / 2);
        EXPECT_EQ(inner.y, outer.y + (outer.height - inner.height) / 2);
    }
}

// Each case gets a fresh dialog, since a run ends with its first answer. The address is given to
// all of them: without it there would be no button 6250 to click.
TEST_F(FinishedEncodingDialog, AnswersWithTheActionOfTheButtonClicked)
{
    const wxString address = wxS("https://video.example/watch/1");
    struct Case
    {
        const char* what;
        std::function<void(wxDialog&)> step;
        int action;
    };
    // Makes a step out of an id. The inner lambda copies the id, so it stays valid after clickOn
    // has returned.
    const auto clickOn = [](int id) { return [id](wxDialog& dialog) { finishedClick(*dialog.FindWindow(id)); }; };
    const Case cases[] = {
        {"play", clickOn(6246), 4},
        {"folder", clickOn(6248), 3},
        {"address", clickOn(6250), 5},
        {"new project", clickOn(6247), 1},
        {"open project", clickOn(6249), 2},
        {"Close",
         [](wxDialog& dialog) {
             // Close is a plain wxButton, which reports a click as a command event; the picture
             // buttons take the mouse event itself.
             auto* close = XRCCTRL(dialog, "CloseButton", wxButton);
             wxCommandEvent click(wxEVT_BUTTON, close->GetId());
             click.SetEventObject(close);
             close->GetEventHandler()->ProcessEvent(click);
         },
         0},
        {"close box", [](wxDialog& dialog) { dialog.Close(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FinishedDialog dialog(nullptr, address);
        testsupport::DialogStep user(c.step);
        // The table spells the actions as numbers, so a renumbering of the dialog's constants
        // shows up here: 0 stands for leaving without a choice, 1 to 5 for the five picture
        // buttons.
        EXPECT_EQ(dialog.run(), c.action);
    }
}

// Escape on the keyboard ends the dialog as its Close button does, under a window manager, which gives the dialog
// the keyboard as a user's desktop does, and bare.
TEST_F(FinishedEncodingDialog, EscapeClosesItAsTheCloseButtonDoes)
{
    // Its own process: a manager started after this process's earlier windows may keep the keyboard from a new one.
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    for (const bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "under a window manager" : "bare");
        // Built in both rounds but started in the managed one alone. It is declared before the
        // dialog and so outlives it, and it is gone again before the bare round begins.
        testsupport::CWindowManager manager;
        if (managed) {
            ASSERT_EQ(manager.start(), "");
        }
        FinishedDialog dialog(nullptr, wxS("https://video.example/watch/1"));
        bool focused = false;
        testsupport::DialogStep user([&](wxDialog& shown) {
            ASSERT_TRUE(testsupport::settledOnScreen(shown));
            // Without a window manager the keyboard follows the pointer.
            wxWindow* play = shown.FindWindow(FinishedDialog::kPlayButtonId);
            wxUIActionSimulator().MouseMove(play->GetScreenRect().GetPosition() + wxPoint(4, 4));
            play->SetFocus();
            // A key goes to the window that has the focus, so Escape must wait until the button
            // really has it.
            focused = testsupport::yieldAndPumpUntil([&] { return play->HasFocus(); });
            wxUIActionSimulator().Char(WXK_ESCAPE);
            testsupport::yieldAndPumpUntil([&] { return !shown.IsModal(); });
        });
        EXPECT_EQ(dialog.run(), FinishedDialog::kActionNone);
        EXPECT_TRUE(focused);
        EXPECT_EQ(user.shown, 1);
    }
}

// A button's text is checked here as painted pixels, so the test compares whole pictures: the
// dialog's button against one made on the spot from the same pictures, size and centring with a
// known text.
TEST_F(FinishedEncodingDialog, ButtonsShowTheLanguagePacksTexts)
{
    // A localizer of the test's own, filled as an activated pack fills it, given back at the end.
    peru::P<peru::IStringLocalizer>& texts = peru::getStringLocalizer();
    // A copy and not a reference: texts names the global holder itself, so the assignment below
    // would change a reference along with it. The copy also keeps the earlier localizer alive.
    const peru::P<peru::IStringLocalizer> saved = texts;
    texts = peru::adoptPtr(new peru::CStringLocalizer);
    struct Case
    {
        int id;
        const char16_t* key;
        const char16_t* translation;
        const char16_t* english;
        const char* picture;
    };
    const Case cases[] = {
        {6246, u"med.CFinishedEncodingDialog.playfile", u"Video abspielen", u"Play the produced video file",
         "72x72_finishedEncoding_play"},
        {6248, u"med.CFinishedEncodingDialog.openfolder", u"Zielordner öffnen", u"Open the target folder",
         "72x72_openfolder"},
        {6250, u"med.CFinishedEncodingDialog.openbrowser", u"Adresse im Browser öffnen",
         u"Open uploaded url in browser", "72x72_openweb"},
        {6247, u"med.CFinishedEncodingDialog.newproject", u"Neues Projekt", u"Create a new Project",
         "72x72_newProject"},
        {6249, u"med.CFinishedEncodingDialog.openproject", u"Anderes Projekt öffnen", u"Open another project",
         "72x72_openProject"},
    };
    for (const Case& c : cases)
        texts->set(peru::String(c.key), peru::String(c.translation));
    texts->set(peru::String(u"med.CFinishedEncodingDialog.title1"), peru::String(u"Fertig"));
    {
        // Its own block, so the dialog is gone before the earlier localizer comes back.
        FinishedDialog dialog(nullptr, wxS("https://video.example/watch/1"));
        EXPECT_EQ(XRCCTRL(dialog, "FirstTextLabel", wxStaticText)->GetLabel(), wxS("Fertig"));
        auto* content = XRCCTRL(dialog, "ContentPanel", wxPanel);
        const auto skin = [](const char* picture, const char* state) {
            return *med::getSkinManager()
                        ->getBitmap(wxString::FromUTF8(picture) + wxString::FromUTF8(state) + wxS(".png"))
                        ->getBitmap();
        };
        // Each button paints exactly as a button with the pack's text, and not as one with the English one.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.picture);
            auto* button = dynamic_cast<graphics::components::CBitmapButton*>(dialog.FindWindow(c.id));
            ASSERT_NE(button, nullptr);
            const auto reference = [&](const char16_t* text) {
                auto* made = new graphics::components::CBitmapButton(
                    content, wxID_ANY, peru::toWxString(peru::String(text)), skin(c.picture, ""),
                    skin(c.picture, "_hover"), skin(c.picture, "_pressed"));
                made->SetCenterBitmap(true);
                // The comparison starts with the size, and a button's own size could follow its
                // text, so the reference takes the size of the button it is held against.
                made->SetSize(button->GetSize());
                const wxImage painted = finishedPaintedButton(*made);
                made->Destroy();
                return painted;
            };
            const wxImage shown = finishedPaintedButton(*button);
            EXPECT_TRUE(sameFinishedPixels(shown, reference(c.translation)));
            // Shows that the comparison can tell two texts apart; if the buttons painted no text
            // at all, the check above would still pass.
            EXPECT_FALSE(sameFinishedPixels(shown, reference(c.english)));
        }
    }
    texts = saved;
}

} // namespace
