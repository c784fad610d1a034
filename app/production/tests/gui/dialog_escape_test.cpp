// Escape on the keyboard closes each dialog of the layout data as its Cancel (or Abort) button does, under a window
// manager and bare: the toolkit looks for a button of its own Cancel id, which none of these layouts has.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/production/edit_graphic_element_dialog.h"
#include "app/production/kenburns_dialog.h"
#include "app/production/kenburns_effect_list.h"
#include "app/production/music/select_music_dialog.h"
#include "app/production/select_file_order_dialog.h"
#include "app/production/settings_dialog.h"
#include "app/production/slide_duration_dialog.h"
#include "app/production/transition_picker_dialogs.h"
#include "app/shell/movie_editor_app.h"
#include "tests/support/dialog_step.h"
#include "tests/support/own_process.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

namespace {

struct EscapeCase
{
    const char* title;
    // The dialog as the program makes it; the test shows it modally and destroys it.
    std::function<wxDialog*()> make;
};

class DialogEscape : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = testsupport::formProgramFolderWithBuiltSkin({"default", "wxpreview"});
        ASSERT_FALSE(s_program.empty());
        wxFileName::Mkdir(med::getMovieEditorApp()->getUserFolder().GetPath(), 0700, wxPATH_MKDIR_FULL);
        ASSERT_TRUE(med::getMovieEditorApp()->loadXrc());
    }

    static inline wxString s_program;
};

} // namespace

TEST_F(DialogEscape, EscapeClosesEachDialogAsItsCancelButtonDoes)
{
    // Its own process: a manager started after this process's earlier windows may keep the keyboard from a new one.
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    const std::vector<EscapeCase> cases = {
        {"Slideshow settings", [] { return new med::CAdjustSlideDurationDialog(nullptr, nullptr, 60, 10); }},
        {"Background music", [] { return new med::CSlideshowSelectMusicDialog(nullptr); }},
        {"Edit KenBurns effect", [] { return new med::CKenBurnsDialog(nullptr); }},
        {"Settings", [] { return new med::CSettingsDialog(nullptr); }},
        {"File order", [] { return new med::CSelectFileOrderDialog(nullptr); }},
        {"motion name", [] { return new med::CKenBurnsNameDialog(nullptr); }},
        {"random transitions", [] { return new med::CSelectRandomTransitionsDialog(nullptr); }},
        {"single transition", [] { return new med::CSelectSingleTransitionsDialog(nullptr); }},
        {"subtitle element", [] { return new med::CEditGraphicElementDialog(nullptr); }},
        {"title", [] { return new med::CEditTitleDialog(nullptr, wxS("Edit title"), wxS("Enter a new title.")); }},
    };
    for (const bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "under a window manager" : "bare");
        testsupport::CWindowManager manager;
        if (managed) {
            ASSERT_EQ(manager.start(), "");
        }
        for (const EscapeCase& c : cases) {
            SCOPED_TRACE(c.title);
            wxDialog* dialog = c.make();
            bool focused = false;
            bool closed = false;
            testsupport::DialogStep user([&](wxDialog& shown) {
                ASSERT_TRUE(testsupport::settledOnScreen(shown));
                // Without a window manager the keyboard follows the pointer.
                const wxRect place = shown.GetScreenRect();
                wxUIActionSimulator().MouseMove(place.GetPosition() + place.GetSize() / 2);
                shown.SetFocus();
                focused = testsupport::yieldAndPumpUntil([&] {
                    wxWindow* focus = wxWindow::FindFocus();
                    return focus && wxGetTopLevelParent(focus) == &shown;
                });
                wxUIActionSimulator().Char(WXK_ESCAPE);
                closed = testsupport::yieldAndPumpUntil([&] { return !shown.IsModal(); });
            });
            const int code = dialog->ShowModal();
            dialog->Destroy();
            testsupport::flushEvents();
            EXPECT_EQ(user.shown, 1);
            EXPECT_TRUE(focused);
            EXPECT_TRUE(closed) << "Escape closed it";
            EXPECT_NE(code, wxID_OK);
        }
    }
}
