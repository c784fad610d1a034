// The element dialogs opened for real, in every form the program opens them: no label, check box, radio button or
// button is cut short and no control lies outside its dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "framework/core/toolkit/choice_fit.h"
#include "graphics/dialogs/acquire/acquire_image_dialog.h"
#include "graphics/dialogs/acquire/enter_url_dialog.h"
#include "graphics/dialogs/shape/edit_shape_dialog.h"
#include "graphics/dialogs/shape/move_resize_dialog.h"
#include "graphics/dialogs/table/edit_table_dialog.h"
#include "graphics/dialogs/tests/gui/table_test_support.h"
#include "graphics/dialogs/text/edit_text_dialog.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/graphic_text_circle.h"
#include "tests/support/layout_checks.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// Checks the window's layout inside its modal run, which it then ends; faults are kept with the case's name.
struct ElementLayoutCheck
{
    std::string name;
    std::vector<std::string> faults;
    // Set only inside the queued call, so a dialog that never entered its modal loop leaves it
    // false. The test reads it after the run, because an empty fault list alone would look like a
    // pass.
    bool checked = false;

    // Must be called before the dialog's blocking call: CallAfter only queues the work, and the
    // modal loop started afterwards runs it with the window on the screen. The queued call keeps a
    // pointer to this object, so the object has to outlive the modal run. Ending the modal loop is
    // what lets the blocked caller go on.
    template <class Window> void endAfterCheck(Window* window)
    {
        window->CallAfter([this, window] {
            // Under a window manager the window takes its place and size only once the manager has framed it.
            EXPECT_TRUE(testsupport::settledInItsFrame(*window)) << name << " settles on the screen";
            testsupport::flushEvents();
            // The case's name is put before each fault because the test prints the faults without
            // any other context, for instance "table: " followed by the fault's text.
            for (const std::string& fault : testsupport::layoutFaultsOnEveryPage(*window))
                faults.push_back(name + ": " + fault);
            checked = true;
            window->EndModal(wxID_CANCEL);
        });
    }
};

struct ElementDialogCase
{
    const char* name;
    // Opens the dialog, queues the check and returns only after the dialog has been closed, so the
    // caller can read the results straight away.
    std::function<void(wxWindow* parent, ElementLayoutCheck& check)> open;
};

// Opens the text dialog in one of two forms. With bars it gets an empty rectangle; without them,
// the form used for a table cell, it gets a 200 x 30 rectangle at (100, 100). The element may be
// null, as it is for the cell, and the dialog then receives a null pointer.
void openText(wxWindow* parent, ElementLayoutCheck& check, const peru::P<CGraphicElement>& element, bool bars)
{
    auto* dialog =
        new CEditTextDialog(peru::P<peru::IHelp>(), parent, wxDEFAULT_FRAME_STYLE, bars, bars, element.get());
    wxRichTextBuffer buffer;
    buffer.AddParagraph("Sommerurlaub");
    // Queued ahead of Edit, which blocks until the dialog is ended; a check queued after it would
    // come too late to end it.
    check.endAfterCheck(dialog);
    dialog->Edit(0, buffer, bars ? wxRect() : wxRect(100, 100, 200, 30), nullptr);
    // Destroy on a top-level window only marks it for deletion later, so the object goes away when
    // events are next processed, which the test does after each case.
    dialog->Destroy();
}

// Checks the font dialog the element dialog opens, shown as the user sees it, and closes it.
class CFontDialogLayoutCheck : public wxModalDialogHook
{
public:
    // Registration lasts exactly as long as the object, so an instance on the stack has to stay in
    // scope for the whole run of the outer dialog.
    explicit CFontDialogLayoutCheck(ElementLayoutCheck& check) : m_check(check) { Register(); }
    ~CFontDialogLayoutCheck() override { Unregister(); }

protected:
    // wxWidgets calls this for each modal dialog about to be shown, the element dialog included.
    // Returning wxID_NONE lets the dialog appear normally; any other value would become the result
    // of ShowModal without the dialog being shown.
    int Enter(wxDialog* dialog) override
    {
        // The cast tells the font dialog from the element dialog that opens it, which passes
        // through here first and must not be checked or ended by this hook.
        auto* font = dynamic_cast<wxRichTextFormattingDialog*>(dialog);
        if (!font)
            return wxID_NONE;
        // The font dialog's own modal loop has not started yet, so the queued check runs once that
        // loop does.
        m_check.endAfterCheck(font);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    ElementLayoutCheck& m_check;
};

// Serves the dialogs whose constructor takes just the help object and the parent. The given
// function has to start the modal loop and return when it ends; the check queued before it does
// the ending.
template <class Dialog>
void openRun(wxWindow* parent, ElementLayoutCheck& check, const std::function<void(Dialog&)>& run)
{
    auto* dialog = new Dialog(peru::P<peru::IHelp>(), parent);
    check.endAfterCheck(dialog);
    run(*dialog);
    dialog->Destroy();
}

} // namespace

TEST(ElementDialogLayouts, EveryElementDialogShowsItsTextsWhole)
{
    const ElementDialogCase cases[] = {
        {"text with bars and preview",
         [](wxWindow* parent, ElementLayoutCheck& check) { openText(parent, check, CGraphicText::Create(), true); }},
        {"text on a circle",
         [](wxWindow* parent, ElementLayoutCheck& check) {
             openText(parent, check, CGraphicTextCircle::Create(), true);
         }},
        {"text of a table cell",
         [](wxWindow* parent, ElementLayoutCheck& check) { openText(parent, check, nullptr, false); }},
        {"table",
         [](wxWindow* parent, ElementLayoutCheck& check) {
             const peru::P<CGraphicTable> table = tabletest::makeTable();
             openRun<CEditTableDialog>(parent, check, [&](CEditTableDialog& d) { d.RunModal(0, table.get()); });
         }},
        {"shape",
         [](wxWindow* parent, ElementLayoutCheck& check) {
             const peru::P<CGraphicShape> shape =
                 peru::adoptPtr(new CGraphicShape(CDoubleRect(0, 0, 40, 20), *wxBLACK_PEN, *wxWHITE_BRUSH));
             // Built by hand instead of through openRun because its constructor also takes the
             // shape as its first argument.
             auto* dialog = new CEditShapeDialog(shape, peru::P<peru::IHelp>(), parent);
             check.endAfterCheck(dialog);
             dialog->Edit(shape);
             dialog->Destroy();
         }},
        {"move and resize",
         [](wxWindow* parent, ElementLayoutCheck& check) {
             // The rectangle is captured by reference, which holds because openRun returns only
             // after the dialog has finished with it.
             CDoubleRect rect(10, 10, 40, 20);
             openRun<CMoveResizeDialog>(
                 parent, check, [&](CMoveResizeDialog& d) { d.Edit(CMoveResizeDialog::kModeMillimetres, rect); });
         }},
        {"scale margins",
         [](wxWindow* parent, ElementLayoutCheck& check) {
             CMargins margins;
             openRun<CScaleMarginsDialog>(parent, check, [&](CScaleMarginsDialog& d) { d.Edit(margins); });
         }},
        {"web address",
         [](wxWindow* parent, ElementLayoutCheck& check) {
             openRun<CEnterURLDialog>(parent, check, [](CEnterURLDialog& d) { d.ShowModal(); });
         }},
        {"font of a text",
         [](wxWindow* parent, ElementLayoutCheck& check) {
             const peru::P<CGraphicElement> element = CGraphicText::Create();
             auto* dialog =
                 new CEditTextDialog(peru::P<peru::IHelp>(), parent, wxDEFAULT_FRAME_STYLE, true, true, element.get());
             // The hook hands the check to the font dialog, so the text dialog itself is not
             // checked here. If no font dialog opens, the check stays undone and the test fails
             // with "was not shown".
             CFontDialogLayoutCheck font(check);
             // Runs inside the text dialog's modal loop. ProcessEvent is synchronous, so it
             // returns after the nested font dialog has been checked and closed by the hook, and
             // only then is the text dialog ended.
             dialog->CallAfter([dialog] {
                 wxCommandEvent open(wxEVT_BUTTON, CEditTextDialog::kFont);
                 open.SetEventObject(dialog->GetFontButton());
                 // A command event given to the button's handler travels up to its parents when
                 // the button does not handle it, so it takes the same path as a real click.
                 dialog->GetFontButton()->GetEventHandler()->ProcessEvent(open);
                 dialog->EndModal(wxID_CANCEL);
             });
             wxRichTextBuffer buffer;
             buffer.AddParagraph("Sommerurlaub");
             dialog->Edit(0, buffer);
             dialog->Destroy();
         }},
        {"font of a table",
         [](wxWindow* parent, ElementLayoutCheck& check) {
             const peru::P<CGraphicTable> table = tabletest::makeTable();
             auto* dialog = new CEditTableDialog(peru::P<peru::IHelp>(), parent);
             CFontDialogLayoutCheck font(check);
             dialog->CallAfter([dialog] {
                 // Here the font command is a menu event sent to the dialog itself, not a button
                 // event as in the text dialog.
                 wxCommandEvent open(wxEVT_MENU, CEditTableDialog::kFont);
                 open.SetEventObject(dialog);
                 dialog->GetEventHandler()->ProcessEvent(open);
                 dialog->EndModal(CEditTableDialog::kCodeCancel);
             });
             dialog->RunModal(0, table.get());
             dialog->Destroy();
         }},
        {"acquire picture",
         [](wxWindow* parent, ElementLayoutCheck& check) {
             auto* dialog = new CAcquireImageDialog(peru::P<peru::IHelp>(), nullptr, parent);
             check.endAfterCheck(dialog);
             dialog->Acquire();
             dialog->Destroy();
         }},
    };
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Editor", wxPoint(0, 0), wxSize(800, 600));
    parent->Show();
    for (const ElementDialogCase& c : cases) {
        // A fresh check for each case keeps one dialog's faults and its checked flag from counting
        // for the next.
        ElementLayoutCheck check;
        check.name = c.name;
        c.open(parent, check);
        // Also lets the dialog that the case destroyed be deleted before the next one opens.
        testsupport::flushEvents();
        EXPECT_TRUE(check.checked) << c.name << " was not shown";
        // ADD_FAILURE does not stop the test, so one run lists the faults of all the dialogs.
        for (const std::string& fault : check.faults)
            ADD_FAILURE() << fault;
    }
    parent->Destroy();
    testsupport::flushEvents();
}

// A window manager's frame takes its room from the window, and a user may drag the window narrower: a dialog whose
// row of buttons fills its width grows back until every button holds its label.
TEST(ElementDialogLayouts, ADialogMadeNarrowerThanItsButtonsGrowsBackUntilTheyHoldTheirLabels)
{
    struct Case
    {
        const char* name;
        // The opener runs squeeze inside the dialog's modal loop and blocks until squeeze has
        // ended the dialog.
        std::function<void(wxWindow* parent, const std::function<void(wxDialog&)>& squeeze)> open;
    };
    const Case cases[] = {
        {"web address",
         [](wxWindow* parent, const std::function<void(wxDialog&)>& squeeze) {
             auto* dialog = new CEnterURLDialog(peru::P<peru::IHelp>(), parent);
             dialog->CallAfter([dialog, squeeze] { squeeze(*dialog); });
             dialog->ShowModal();
             dialog->Destroy();
         }},
        {"acquire picture",
         [](wxWindow* parent, const std::function<void(wxDialog&)>& squeeze) {
             auto* dialog = new CAcquireImageDialog(peru::P<peru::IHelp>(), nullptr, parent);
             dialog->CallAfter([dialog, squeeze] { squeeze(*dialog); });
             dialog->Acquire();
             dialog->Destroy();
         }},
    };
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Editor", wxPoint(0, 0), wxSize(800, 600));
    parent->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with an entry so that the comparison with an empty list below fails if the dialog
        // never ran its loop and squeeze was not called.
        std::vector<std::string> faults = {"not shown"};
        c.open(parent, [&](wxDialog& dialog) {
            EXPECT_TRUE(testsupport::settledInItsFrame(dialog));
            const int needed = dialog.GetSizer()->GetMinSize().x;
            // The sizer's minimum is a width of the client area, while SetSize sets the outer
            // width. A minimum of 300 gives a window 200 wide, which is too narrow for the row
            // whatever the frame takes. The height is kept.
            dialog.SetSize(wxSize(needed * 2 / 3, dialog.GetSize().y));
            // The window manager answers the new size a while later, and the dialog its size event after that.
            testsupport::yieldAndPumpUntil(
                [&] {
                    // Written on each try, so when the wait runs out the list still holds the
                    // faults last seen and the comparison after the run prints them.
                    faults = testsupport::layoutFaults(dialog);
                    return faults.empty() && dialog.GetClientSize().x >= needed;
                },
                300);
            dialog.EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(faults, std::vector<std::string>());
    }
    parent->Destroy();
    testsupport::flushEvents();
}

// The check itself. Given longer texts after its dialog was fitted, a label grows over the button beside it and
// beyond the dialog's edge, and a check box and a combo box keep their size and cut their text short: all are
// found, and none once the combo box is widened to its entries and the dialog is fitted again.
TEST(ElementDialogLayouts, TheCheckFindsCutTextsOverlapsAndControlsOutsideTheDialog)
{
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Check");
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(dialog, wxID_ANY, "Short");
    row->Add(label, 0, wxALL, 5);
    row->Add(new wxButton(dialog, wxID_OK, "OK"), 0, wxALL, 5);
    column->Add(row);
    auto* box = new wxCheckBox(dialog, wxID_ANY, "Tick");
    column->Add(box, 0, wxALL, 5);
    const wxString entries[] = {"One"};
    auto* choices =
        new wxComboBox(dialog, wxID_ANY, "One", wxDefaultPosition, wxDefaultSize, 1, entries, wxCB_READONLY);
    column->Add(choices, 0, wxALL, 5);
    dialog->SetSizerAndFit(column);
    EXPECT_TRUE(testsupport::showOnScreen(*dialog));
    testsupport::flushEvents();
    // The baseline: with the short texts the check must find nothing, so the faults found later
    // come from the longer texts alone.
    EXPECT_EQ(testsupport::layoutFaults(*dialog), std::vector<std::string>());

    // A static text resizes itself to its new label by default, but the sizer is not run again, so
    // the button beside it stays where it was.
    label->SetLabel("A label much longer than the one the dialog was fitted to");
    box->SetLabel("A check box with a text much longer than before");
    choices->Append("An entry much longer than the field was made for");
    testsupport::flushEvents();
    const std::vector<std::string> faults = testsupport::layoutFaults(*dialog);
    // Both fragments must occur in the same fault; two unrelated faults that each hold one of them
    // do not count.
    const auto found = [&faults](const char* first, const char* second) {
        return std::any_of(faults.begin(), faults.end(), [&](const std::string& fault) {
            return fault.find(first) != std::string::npos && fault.find(second) != std::string::npos;
        });
    };
    EXPECT_TRUE(found("'A label much longer", "lies outside"));
    EXPECT_TRUE(found("'OK' overlaps", "'A label much longer"));
    EXPECT_TRUE(found("'A check box", "needs"));
    // The combo box is named by its selected entry, which is still "One", although the appended
    // entry is the one that does not fit.
    EXPECT_TRUE(found("of 'One'", "needs"));

    // The combo box is widened to its entries, the others are given room by the dialog.
    EXPECT_TRUE(peru::fitChoicesToTheirEntries(*dialog));
    // Comes after the widening so that the sizer's minimum includes the combo box's new width.
    // Layout then places the children anew, which moves the button clear of the grown label.
    dialog->Fit();
    dialog->Layout();
    testsupport::flushEvents();
    EXPECT_EQ(testsupport::layoutFaults(*dialog), std::vector<std::string>());
    dialog->Destroy();
    testsupport::flushEvents();
}
