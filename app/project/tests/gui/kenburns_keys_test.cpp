// The Ken Burns dialog opened as a user opens it, from the main window (a click on a picture of the track list, then
// on the clip editor's "Edit KenBurns effect"), answers the keyboard: Return at once, and after a Tab, presses OK and
// keeps the motion, never Help; Tab and Shift+Tab lead out of the rectangles' editor again. Under a window manager and
// bare, each in a process of its own: a manager started after this process's earlier windows may keep the keyboard from
// a new one.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/production/kenburns_dialog.h"
#include "app/project/clip_editor/video_editor_panel_editor.h"
#include "app/project/main_frame/slideshow_editor_frame.h"
#include "app/project/tests/gui/main_window_test_support.h"
#include "app/project/tests/gui/rows_draw_show.h"
#include "app/project/tests/gui/window_case_of_its_own.h"
#include "app/project/tracklist/slideshow_track_list_box.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"
#include "graphics/editor/editor.h"
#include "render/model/kenburns_params.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_keyboard.h"

using namespace med;
using peru::P;

namespace {

class KeysFrame : public CSlideshowEditorFrame
{
public:
    KeysFrame() : CSlideshowEditorFrame(nullptr) { getTrackList()->getResolver()->pause(); }
    // A new project here asks no "Add files" question.
    void promptAddFiles() override {}
};

struct KeysCase
{
    const char* name;
    // Typed on the display's keyboard once the dialog has the keyboard.
    const char* keys;
};

class KenBurnsKeys : public main_window_test::WindowCaseOfItsOwn<KeysFrame>
{
protected:
    KenBurnsKeys() : WindowCaseOfItsOwn("kenburnskeys", false) {}

    void expectReturnPressesOk();
    void expectTabLeavesTheEditor();

    // The window with two pictures, settled where the clicks aim.
    void openWithTwoPictures()
    {
        frame = main_window_test::openWindow<KeysFrame>();
        for (const char name : std::string("ab")) {
            const wxString path = folder + "/" + name + ".png";
            wxImage image(64, 36);
            image.SetRGB(wxRect(0, 0, 64, 36), 60 * (name - 'a' + 1), 90, 160);
            ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
            projecttest::addPictureItem(*frame->getTrackList(), wxFileName(path), 5, -1);
        }
        frame->layoutTrackList();
        ASSERT_TRUE(testsupport::settledOnScreen(*frame));
    }

    std::vector<P<CTrackListBoxPictureItem>> pictures()
    {
        std::vector<P<CTrackListBoxPictureItem>> found;
        CDynamicRowListBoxRowImpl& row = frame->getTrackList()->getMainRow();
        for (int i = 0; i < row.getItemCount(); ++i)
            if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(row.getItem(i).get()))
                found.emplace_back(picture);
        return found;
    }

    // The clip editor's on-screen button, once the editor shows it; false when it does not.
    bool clickClipEditorButton(int id)
    {
        auto* panel = dynamic_cast<CSlideshowVideoEditorPanelEditor*>(frame->getClipEditor());
        if (!panel)
            return false;
        P<graphics::components::CGraphicScreenControl> button;
        testsupport::yieldAndPumpUntil([&] {
            if (const P<graphics::components::CGraphicScreenControls> controls = panel->getScreenControls())
                for (int i = 0; i < controls->GetCount(); ++i)
                    if (controls->GetControl(i)->GetCommandId() == id && controls->GetControl(i)->IsVisible())
                        button = controls->GetControl(i);
            return button != nullptr;
        });
        if (!button)
            return false;
        graphics::components::CEditor* editor = panel->getEditor();
        const graphics::CDoublePoint at = editor->GetControlPosition(*button);
        const graphics::CDoublePoint size = editor->GetControlSize(*button);
        main_window_test::clickAt(
            editor->ClientToScreen(wxPoint(static_cast<int>(at.x + size.x / 2), static_cast<int>(at.y + size.y / 2))));
        return true;
    }

    // The dialog of the window's i-th picture, opened as a user opens it: the picture clicked in the track list, then
    // the clip editor's button. Once the dialog has the keyboard, `keys` types on it (and may say where the focus went
    // for the failures' messages); the keys must then press OK, which keeps a motion of the user's own (type 4), never
    // Help.
    void expectKeysPressOk(std::size_t i, const std::function<void(wxDialog&, std::string& trail)>& keys)
    {
        const P<CTrackListBoxPictureItem> picture = pictures().at(i);
        ASSERT_FALSE(picture->getKenBurns() && picture->getKenBurns()->getType() == 4);
        main_window_test::clickAt(main_window_test::screenPointOf(*frame->getTrackList(), picture,
                                                                  (picture->getStart() + picture->getEnd()) / 2));
        ASSERT_EQ(frame->getTrackList()->getSelection().size(), 1u);

        int help = 0;
        bool keyboard = false, closed = false;
        std::string trail;
        main_window_test::DialogStep user([&](wxDialog& dialog) {
            ASSERT_NE(dynamic_cast<CKenBurnsDialog*>(&dialog), nullptr);
            dialog.Bind(
                wxEVT_BUTTON,
                [&help](wxCommandEvent& event) {
                    ++help;
                    event.Skip();
                },
                XRCID("HelpButton"));
            ASSERT_TRUE(testsupport::settledOnScreen(dialog));
            keyboard = testsupport::keyboardTo(dialog) && testsupport::yieldAndPumpUntil([&] {
                           wxWindow* focus = wxWindow::FindFocus();
                           return focus && wxGetTopLevelParent(focus) == &dialog;
                       });
            trail = "first focus on " + describe(wxWindow::FindFocus());
            keys(dialog, trail);
            closed = testsupport::yieldAndPumpUntil([&] { return !dialog.IsModal(); }, 5000);
        });
        ASSERT_TRUE(clickClipEditorButton(CSlideshowVideoEditorPanelEditor::kEditKenBurns));
        EXPECT_EQ(user.shown, 1);
        EXPECT_TRUE(keyboard) << "the dialog has the keyboard";
        EXPECT_TRUE(closed) << "the keys closed the dialog; " << trail;
        EXPECT_EQ(help, 0) << "Help was pressed; " << trail;
        const P<CKenBurnsParams> motion = picture->getKenBurns();
        EXPECT_TRUE(motion && motion->getType() == 4) << "OK kept the motion; " << trail;
    }

    static std::string describe(const wxWindow* window)
    {
        if (!window)
            return "nothing";
        return wxString(window->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
               window->GetLabel().utf8_string() + "\"";
    }

    static bool inEditor(const wxWindow* window)
    {
        for (; window; window = window->GetParent())
            if (dynamic_cast<const graphics::components::CEditor*>(window))
                return true;
        return false;
    }
};

} // namespace

// Return presses OK at once, and after the first Tab has put the focus in the rectangles' editor.
void KenBurnsKeys::expectReturnPressesOk()
{
    openWithTwoPictures();
    const KeysCase cases[] = {{"Return", "\r"}, {"Tab, then Return", "\t\r"}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        expectKeysPressOk(i, [&](wxDialog&, std::string&) { testsupport::typeOnKeyboard(display, cases[i].keys); });
    }
}

// Tab and Shift+Tab lead the focus out of the rectangles' editor to the dialog's other controls as anywhere else:
// from the editor, either way round, to OK, which Space presses.
void KenBurnsKeys::expectTabLeavesTheEditor()
{
    openWithTwoPictures();
    for (const bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "Shift+Tab" : "Tab");
        expectKeysPressOk(backward ? 1 : 0, [&](wxDialog& dialog, std::string& trail) {
            testsupport::typeOnKeyboard(display, "\t");
            const bool entered = testsupport::yieldAndPumpUntil([] { return inEditor(wxWindow::FindFocus()); });
            ASSERT_TRUE(entered) << "the first Tab puts the focus in the rectangles' editor; " << trail;
            const wxWindow* ok = dialog.FindWindow(XRCID("OkButton"));
            ASSERT_NE(ok, nullptr);
            // Each key moves the focus on, round the dialog's controls; far fewer than these reach OK.
            for (int step = 0; step < 20 && wxWindow::FindFocus() != ok; ++step) {
                const wxWindow* before = wxWindow::FindFocus();
                if (backward)
                    testsupport::pressWithShift(display, '\t');
                else
                    testsupport::typeOnKeyboard(display, "\t");
                const bool moved = testsupport::yieldAndPumpUntil([&] { return wxWindow::FindFocus() != before; });
                trail += ", then " + describe(wxWindow::FindFocus());
                if (!moved)
                    break;
            }
            if (wxWindow::FindFocus() == ok)
                testsupport::typeOnKeyboard(display, " ");
        });
    }
}

TEST_F(KenBurnsKeys, ReturnPressesOkUnderAWindowManager)
{
    if (ranElsewhere())
        return;
    testsupport::CWindowManager manager;
    ASSERT_EQ(manager.start(), "");
    expectReturnPressesOk();
}

TEST_F(KenBurnsKeys, ReturnPressesOkBare)
{
    if (ranElsewhere())
        return;
    expectReturnPressesOk();
}

TEST_F(KenBurnsKeys, TabLeavesTheEditorUnderAWindowManager)
{
    if (ranElsewhere())
        return;
    testsupport::CWindowManager manager;
    ASSERT_EQ(manager.start(), "");
    expectTabLeavesTheEditor();
}

TEST_F(KenBurnsKeys, TabLeavesTheEditorBare)
{
    if (ranElsewhere())
        return;
    expectTabLeavesTheEditor();
}
