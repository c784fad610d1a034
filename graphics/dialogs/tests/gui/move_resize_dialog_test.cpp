// The move-resize and scale-margins dialogs under the virtual X server: numbers in the user's unit and decimal
// separator, what typing reads as, their help, every way of leaving without OK (the shape dialog's too), and their
// runs through the graphic editor's commands.
#include "graphics/dialogs/shape/move_resize_dialog.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <locale.h>
#include <optional>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "framework/core/text/wx_string.h"
#include "graphics/dialogs/shape/edit_shape_dialog.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/document/units.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/editor_commands.h"
#include "graphics/editor/element_dialogs.h"
#include "graphics/editor/tests/seat_grab.h"
#include "tests/support/dialog_step.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// A help object that opens nothing: it notes the topics it is asked for, in order. One instance
// can serve several dialogs, so a test compares the whole list at once.
class CMeasureTopics : public peru::CObject, public peru::IHelp
{
public:
    void showTopic(const peru::String& topic) override { topics.push_back(peru::toWxString(topic)); }
    std::vector<wxString> topics;
};

// Asks without touching the locale the process runs with: newlocale builds a separate object, or
// returns null where the system has no such locale. The tests ask first because a setlocale call
// with a missing name changes nothing, and a wrong separator would then look like a fault of the
// dialog.
bool measureLocaleInstalled(const char* name)
{
    // With a zero base a new object is made, which has to be freed again.
    locale_t locale = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (!locale)
        return false;
    ::freelocale(locale);
    return true;
}

// The user's measuring system and decimal separator as the environment gives them, for one test.
class CMeasureLocale
{
public:
    // The two settings travel by different ways. The measuring system is only put into the
    // environment, while the separator is set in the C library's own locale, where number
    // formatting looks for it. LC_ALL has to go, since it takes precedence over LC_MEASUREMENT.
    // The numeric name must be an installed locale; "C" exists everywhere.
    CMeasureLocale(const char* measurement, const char* numeric)
    {
        // Copied at once: the pointer getenv returns need not survive the setenv and unsetenv
        // calls below.
        if (const char* all = std::getenv("LC_ALL"))
            m_all = all;
        if (const char* unit = std::getenv("LC_MEASUREMENT"))
            m_measurement = unit;
        // A null name only queries. The answer is copied because a later setlocale may overwrite
        // the string it points to.
        m_numeric = std::setlocale(LC_NUMERIC, nullptr);
        ::unsetenv("LC_ALL");
        ::setenv("LC_MEASUREMENT", measurement, 1);
        std::setlocale(LC_NUMERIC, numeric);
    }
    // Puts back what the constructor found. LC_ALL needs no branch for the unset case: the
    // constructor has already removed it, so leaving it alone is the same as restoring it.
    ~CMeasureLocale()
    {
        std::setlocale(LC_NUMERIC, m_numeric.c_str());
        if (m_measurement)
            ::setenv("LC_MEASUREMENT", m_measurement->c_str(), 1);
        else
            ::unsetenv("LC_MEASUREMENT");
        if (m_all)
            ::setenv("LC_ALL", m_all->c_str(), 1);
    }

private:
    // Empty optionals mean the variable was not set, which differs from one set to an empty
    // string; the destructor unsets the first and would set the second.
    std::optional<std::string> m_all;
    std::optional<std::string> m_measurement;
    std::string m_numeric;
};

// SetValue replaces the whole text and, unlike ChangeValue, sends the text event, so a handler
// listening for typing hears of it. No focus or keyboard is needed.
void measureType(wxTextCtrl* text, const wxString& value)
{
    text->SetValue(value);
}

// Sends the click straight to the button's handlers and returns when they have run. As a command
// event it travels up to the parent if the button does not handle it, so a handler in the dialog
// is reached too. Pointer, focus and window manager play no part.
void measurePress(wxWindow* button)
{
    wxCommandEvent clicked(wxEVT_BUTTON, button->GetId());
    clicked.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(clicked);
}

// Runs the dialog's Edit; the step runs inside the modal run, which then ends with the code unless the step ended
// it.
bool measureRun(wxDialog& dialog, int code, const std::function<void()>& step, const std::function<bool()>& edit)
{
    // Has to be queued before Edit is called, because Edit does not return until the dialog ends;
    // the modal loop then picks the call up. The step is copied, but what it captures by reference
    // must live until Edit returns, as the locals of the calling tests do.
    dialog.CallAfter([&dialog, code, step] {
        if (step)
            step();
        // A step that pressed Abort or closed the dialog has already ended the run, and EndModal
        // is allowed only on a dialog that is modal.
        if (dialog.IsModal())
            dialog.EndModal(code);
    });
    return edit();
}

// Keeps the dialogs a test makes until its end, so their controls can still be read after Edit has
// returned.
class MeasureDialogs : public testing::Test
{
protected:
    // Destroy only schedules a top-level window for deletion. The idle pass does the deleting,
    // after the pending events have been handled, so no dialog is carried over into the next test.
    void TearDown() override
    {
        for (wxDialog* dialog : dialogs)
            dialog->Destroy();
        DispatchPendingEvents();
        wxTheApp->ProcessIdle();
    }
    // Works for dialogs built from a help object and a parent. The parent is null here, so no
    // other window would delete the dialog: it has to go into the list. The shape dialog also
    // takes a shape, so the tests build it themselves and add it by hand.
    template <class Dialog> Dialog* make(const peru::P<peru::IHelp>& help = {})
    {
        auto* dialog = new Dialog(help, nullptr);
        dialogs.push_back(dialog);
        return dialog;
    }

    // Dialogs to destroy in TearDown; a dialog created without make must be added here.
    std::vector<wxDialog*> dialogs;
};

// Length conversion both ways. 123.4 mm is 12.34 cm, shown with the German comma; 25.4 mm is one
// inch, shown with three decimals. Edit is given millimetres and must hand millimetres back,
// whatever the unit on screen.
TEST_F(MeasureDialogs, MillimetresShowInTheUsersUnitAndSeparatorAndReadBack)
{
    const struct
    {
        const char* locale;
        double millimetres;
        const char* text;
        const char* unit;
    } cases[] = {
        {"de_DE.UTF-8", 123.4, "12,34", "cm"},
        {"en_US.UTF-8", 25.4, "1.000", "inches"},
        // A setting nobody can read: millimetres.
        {"xx_XX.UTF-8", 123.4, "123.40", "mm"},
        // Partly off the page, with more decimals than shown: left as shown, it stays exactly where it was.
        {"de_DE.UTF-8", -12.345, "-1,23", "cm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // The unreadable name goes into LC_MEASUREMENT only; its separator comes from "C", hence
        // the point in "123.40". A real locale that is missing counts as a failure, not as a
        // skipped case.
        const bool readable = std::string(c.locale) != "xx_XX.UTF-8";
        if (readable && !measureLocaleInstalled(c.locale)) {
            ADD_FAILURE() << c.locale << " is not installed (scripts/setup.sh generates it)";
            continue;
        }
        CMeasureLocale locale(c.locale, readable ? c.locale : "C");
        auto* dialog = make<CMoveResizeDialog>();
        // The same value in all four places lets one expected text stand for the case, while the
        // check afterwards still covers each field.
        CDoubleRect rect(c.millimetres, c.millimetres, c.millimetres, c.millimetres);
        wxString shown, unit;
        EXPECT_TRUE(measureRun(
            *dialog, wxID_OK,
            [&] {
                shown = dialog->m_pRowTexts[0]->GetValue();
                unit = dialog->m_pUnitLabels[3]->GetLabel();
            },
            [&] { return dialog->Edit(CMoveResizeDialog::kModeMillimetres, rect); }));
        EXPECT_EQ(shown, c.text);
        EXPECT_EQ(unit, c.unit);
        // The tolerance is what proves untouched fields are not read back from their text: "-1,23"
        // cm would give -12.3 mm, 0.045 away from -12.345.
        for (const double value : {rect.x, rect.y, rect.width, rect.height})
            EXPECT_NEAR(value, c.millimetres, 1e-9);
    }
}

// Comma and point are both accepted under either locale. Numbers outside 0 to 999 are moved to the
// nearer end, so "-3" gives 0 and "1500" gives 999. Text that is not a number as a whole gives 0:
// "7 px" is not read as 7.
TEST_F(MeasureDialogs, TypedNumbersReadWithEitherSeparatorClampedToTheRange)
{
    const struct
    {
        const char* typed;
        double value;
    } cases[] = {{"12,5", 12.5}, {"12.5", 12.5}, {"-3", 0}, {"1500", 999}, {"word", 0}, {"", 0}, {"7 px", 0}};
    for (const char* numeric : {"C", "de_DE.UTF-8"}) {
        if (!measureLocaleInstalled(numeric)) {
            ADD_FAILURE() << numeric << " is not installed (scripts/setup.sh generates it)";
            continue;
        }
        CMeasureLocale locale("C", numeric);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(numeric) + " typed \"" + c.typed + "\"");
            auto* dialog = make<CMoveResizeDialog>();
            // None of these starting values occurs among the expected ones, so a field that was
            // not read back cannot pass by chance.
            CDoubleRect rect(1.0, 2.0, 3.0, 4.0);
            wxString shown;
            EXPECT_TRUE(measureRun(
                *dialog, wxID_OK,
                [&] {
                    // Read before the typing overwrites it. The rows follow x, y, width and
                    // height, so row 2 holds the width of 3.
                    shown = dialog->m_pRowTexts[2]->GetValue();
                    for (wxTextCtrl* text : dialog->m_pRowTexts)
                        measureType(text, c.typed);
                },
                [&] { return dialog->Edit(CMoveResizeDialog::kModePixels, rect); }));
            EXPECT_EQ(shown, std::string(numeric) == "C" ? "3.00" : "3,00");
            EXPECT_EQ(rect.x, c.value);
            EXPECT_EQ(rect.y, c.value);
            EXPECT_EQ(rect.width, c.value);
            EXPECT_EQ(rect.height, c.value);
        }
    }
}

// The dialog has rows for the four margins but none for the factors, so these must come through an
// OK unchanged. Each factor differs from the others, which would also reveal two being swapped.
TEST_F(MeasureDialogs, ScaleMarginsAreEditedInPixelsAndKeepTheirFactors)
{
    auto* dialog = make<CScaleMarginsDialog>();
    CMargins margins;
    margins.Set(1, 2, 3, 4);
    margins.leftFactor = 0.1;
    margins.topFactor = 0.2;
    margins.rightFactor = 0.3;
    margins.bottomFactor = 0.4;
    std::vector<wxString> shown;
    EXPECT_TRUE(measureRun(
        *dialog, wxID_OK,
        [&] {
            // Each row is noted before it is overwritten. The new values 5, 6, 7 and 8 land in
            // left, top, right and bottom, which checks the order of the rows as well.
            for (int row = 0; row < 4; ++row) {
                shown.push_back(dialog->m_pRowTexts[row]->GetValue());
                shown.push_back(dialog->m_pUnitLabels[row]->GetLabel());
                measureType(dialog->m_pRowTexts[row], wxString::Format("%d", 5 + row));
            }
        },
        [&] { return dialog->Edit(margins); }));
    EXPECT_EQ(shown, (std::vector<wxString>{"1.00", "Pixels", "2.00", "Pixels", "3.00", "Pixels", "4.00", "Pixels"}));
    EXPECT_EQ(margins.left, 5);
    EXPECT_EQ(margins.top, 6);
    EXPECT_EQ(margins.right, 7);
    EXPECT_EQ(margins.bottom, 8);
    EXPECT_EQ(margins.leftFactor, 0.1);
    EXPECT_EQ(margins.topFactor, 0.2);
    EXPECT_EQ(margins.rightFactor, 0.3);
    EXPECT_EQ(margins.bottomFactor, 0.4);
}

// Neither dialog is run: title, labels and button texts must be in place once the constructor is
// done.
TEST_F(MeasureDialogs, TheirTextsComeFromTheirKeys)
{
    auto* move = make<CMoveResizeDialog>();
    auto* margins = make<CScaleMarginsDialog>();
    // The same object is passed twice, as the window that has the title and as the form that has
    // the controls. The list runs from title and header through the rows to the three buttons.
    const auto labels = [](wxDialog& dialog, CValueRowsForm& form) {
        std::vector<wxString> out{dialog.GetTitle(), form.m_pHeaderLabel->GetLabel()};
        for (wxStaticText* row : form.m_pRowLabels)
            out.push_back(row->GetLabel());
        out.push_back(form.m_pOKButton->GetLabel());
        out.push_back(form.m_pAbortButton->GetLabel());
        out.push_back(form.m_pHelpButton->GetLabel());
        return out;
    };
    EXPECT_EQ(labels(*move, *move), (std::vector<wxString>{"Move or Resize", "Define position and size", "Left:",
                                                           "Top:", "Width:", "Height:", "OK", "Abort", "Help"}));
    EXPECT_EQ(labels(*margins, *margins),
              (std::vector<wxString>{"Change Scale Margins", "Define the margins for scaling",
                                     "Left:", "Top:", "Right:", "Bottom:", "OK", "Abort", "Help"}));
    // The standard ids matter beyond the texts: wxDialog ties Escape and the close box to
    // wxID_CANCEL, and the test of leaving without OK finds its buttons by them.
    EXPECT_EQ(move->m_pOKButton->GetId(), wxID_OK);
    EXPECT_EQ(move->m_pAbortButton->GetId(), wxID_CANCEL);
}

// GTK's controls are larger than the sizes the dialogs were drawn for: nothing may overlap or fall outside.
TEST_F(MeasureDialogs, EveryControlFitsItsDialog)
{
    // Measures a control against its direct parent, whose client area its rectangle refers to.
    // GetRight and GetBottom name the last pixel inside, so a control 100 wide at x 0 ends at 99
    // and just fits a client width of 100.
    const auto inside = [](wxWindow* control) {
        const wxSize client = control->GetParent()->GetClientSize();
        const wxRect rect = control->GetRect();
        return rect.x >= 0 && rect.y >= 0 && rect.GetRight() < client.x && rect.GetBottom() < client.y;
    };
    const peru::P<CMeasureTopics> topics = peru::adoptPtr(new CMeasureTopics());
    // Given a help object so that the Help button is shown and takes part in the layout.
    auto* move = make<CMoveResizeDialog>(peru::P<peru::IHelp>(topics));
    CDoubleRect rect(1.0, 2.0, 3.0, 4.0);
    measureRun(
        *move, wxID_CANCEL,
        [&] {
            EXPECT_TRUE(testsupport::settledInItsFrame(*move));
            for (int row = 0; row < 4; ++row) {
                SCOPED_TRACE(row);
                EXPECT_TRUE(inside(move->m_pRowTexts[row]));
                EXPECT_TRUE(inside(move->m_pUnitLabels[row]));
                if (row > 0) {
                    EXPECT_GE(move->m_pRowTexts[row]->GetRect().y, move->m_pRowTexts[row - 1]->GetRect().GetBottom());
                }
            }
            EXPECT_GE(move->m_pOKButton->GetRect().y, move->m_pRowTexts[3]->GetRect().GetBottom());
            for (wxWindow* button : {move->m_pHelpButton, move->m_pOKButton, move->m_pAbortButton})
                EXPECT_TRUE(inside(button));
        },
        [&] { return move->Edit(CMoveResizeDialog::kModePixels, rect); });

    const peru::P<CGraphicElement> element =
        CreateShapeElement(CDoubleRect(10.0, 10.0, 50.0, 30.0), *wxBLACK_PEN, *wxRED_BRUSH);
    const peru::P<CGraphicShape> shape(AsGraphicShape(element.get()));
    // A rounded rectangle, as the corner radius slider and its value label are among the controls
    // measured below.
    shape->SetShapeType(kShapeRoundedRectangle);
    auto* shapeDialog = new CEditShapeDialog(shape, peru::P<peru::IHelp>(topics), nullptr);
    dialogs.push_back(shapeDialog);
    measureRun(
        *shapeDialog, wxID_CANCEL,
        [&] {
            // Under a window manager the dialog takes its size and place only once the manager has framed it, and
            // places on the screen are read from the server.
            EXPECT_TRUE(testsupport::settledInItsFrame(*shapeDialog));
            for (wxWindow* control :
                 std::vector<wxWindow*>{shapeDialog->m_pTriangleIcon, shapeDialog->m_pCornerRadiusSlider,
                                        shapeDialog->m_pCornerRadiusValueLabel, shapeDialog->m_pHelpButton,
                                        shapeDialog->m_pOKButton, shapeDialog->m_pAbortButton})
                EXPECT_TRUE(inside(control))
                    << control->GetName() << " at " << control->GetRect().x << "," << control->GetRect().y << " in "
                    << control->GetParent()->GetClientSize().x << "x" << control->GetParent()->GetClientSize().y;
            // Screen coordinates make the two comparable even if they sit in different parents,
            // where GetRect would count from different origins.
            EXPECT_GE(shapeDialog->m_pOKButton->GetScreenRect().y,
                      shapeDialog->m_pCornerRadiusSlider->GetScreenRect().GetBottom());
        },
        [&] { return shapeDialog->Edit(shape); });
}

// All three dialogs run one after another. The two with help share one recorder, so the final list
// shows that each press asked for one topic and in which order.
TEST_F(MeasureDialogs, HelpIsHiddenWithoutAHelpObjectAndShowsEachDialogsTopic)
{
    const peru::P<CMeasureTopics> topics = peru::adoptPtr(new CMeasureTopics());
    auto* bare = make<CMoveResizeDialog>();
    auto* move = make<CMoveResizeDialog>(peru::P<peru::IHelp>(topics));
    auto* margins = make<CScaleMarginsDialog>(peru::P<peru::IHelp>(topics));
    CDoubleRect rect;
    CMargins values;
    std::vector<bool> shown;
    measureRun(
        *bare, wxID_CANCEL, [&] { shown.push_back(bare->m_pHelpButton->IsShown()); },
        [&] { return bare->Edit(CMoveResizeDialog::kModePixels, rect); });
    measureRun(
        *move, wxID_CANCEL,
        [&] {
            shown.push_back(move->m_pHelpButton->IsShown());
            measurePress(move->m_pHelpButton);
        },
        [&] { return move->Edit(CMoveResizeDialog::kModePixels, rect); });
    measureRun(
        *margins, wxID_CANCEL,
        [&] {
            shown.push_back(margins->m_pHelpButton->IsShown());
            measurePress(margins->m_pHelpButton);
        },
        [&] { return margins->Edit(values); });
    EXPECT_EQ(shown, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(topics->topics, (std::vector<wxString>{"graphics_move_resize", "graphics_scale_margins"}));
}

// Abort, Escape and the close box each end a dialog without a change, after the user changed its controls.
TEST_F(MeasureDialogs, LeavingWithoutOkChangesNothing)
{
    // Each way gets the running dialog and must end it itself; the same three are tried on all
    // three dialogs.
    const struct
    {
        const char* name;
        std::function<void(wxDialog&)> leave;
    } ways[] = {
        {"Abort", [](wxDialog& dialog) { measurePress(dialog.FindWindow(wxID_CANCEL)); }},
        {"Escape",
         [](wxDialog& dialog) {
             // A real key goes where the keyboard focus is, and focus arrives only through events,
             // so raising and focusing are repeated until it is there. A failed ASSERT leaves just
             // this lambda; measureRun then still ends the dialog, so the test fails without
             // hanging.
             wxWindow* focus = dialog.FindWindow(wxID_OK);
             ASSERT_TRUE(testsupport::pumpUntil([&] {
                 dialog.Raise();
                 focus->SetFocus();
                 return wxWindow::FindFocus() == focus;
             }));
             // Held before the key is sent and until the dialog has ended, so the scope of the
             // grab must cover the wait below.
             CSeatGrab grab(&dialog, CSeatGrab::Keyboard);
             ASSERT_TRUE(grab.IsGrabbed());
             // The key passes through the X server and comes back as an event, so the dialog ends
             // only while events are pumped.
             wxUIActionSimulator().Char(WXK_ESCAPE);
             EXPECT_TRUE(testsupport::pumpUntil([&] { return !dialog.IsModal(); })) << "Escape did not end the dialog";
         }},
        {"close box", [](wxDialog& dialog) { dialog.Close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto* move = make<CMoveResizeDialog>();
        CDoubleRect rect(10.0, 20.0, 30.0, 40.0);
        // The code is wxID_OK on purpose. If a way of leaving did not end the dialog, measureRun
        // would end it with OK, Edit would return true and the 77s would show up in the rectangle.
        EXPECT_FALSE(measureRun(
            *move, wxID_OK,
            [&] {
                // 77 lies within the accepted range and differs from each starting value, so an OK
                // would certainly have changed something.
                for (wxTextCtrl* text : move->m_pRowTexts)
                    measureType(text, "77");
                way.leave(*move);
            },
            [&] { return move->Edit(CMoveResizeDialog::kModePixels, rect); }));
        EXPECT_EQ(rect.x, 10.0);
        EXPECT_EQ(rect.y, 20.0);
        EXPECT_EQ(rect.width, 30.0);
        EXPECT_EQ(rect.height, 40.0);

        auto* scale = make<CScaleMarginsDialog>();
        CMargins margins;
        margins.Set(1, 2, 3, 4);
        EXPECT_FALSE(measureRun(
            *scale, wxID_OK,
            [&] {
                for (wxTextCtrl* text : scale->m_pRowTexts)
                    measureType(text, "77");
                way.leave(*scale);
            },
            [&] { return scale->Edit(margins); }));
        EXPECT_EQ(margins.left, 1);
        EXPECT_EQ(margins.top, 2);
        EXPECT_EQ(margins.right, 3);
        EXPECT_EQ(margins.bottom, 4);

        const peru::P<CGraphicElement> element =
            CreateShapeElement(CDoubleRect(10.0, 10.0, 50.0, 30.0), *wxBLACK_PEN, *wxRED_BRUSH);
        const peru::P<CGraphicShape> shape(AsGraphicShape(element.get()));
        auto* shapeDialog = new CEditShapeDialog(shape, peru::P<peru::IHelp>(), nullptr);
        dialogs.push_back(shapeDialog);
        EXPECT_FALSE(measureRun(
            *shapeDialog, wxID_OK,
            [&] {
                // One control for each property checked afterwards: the shape type, the pen style
                // and the alpha of the brush.
                shapeDialog->m_pEllipseRadio->SetValue(true);
                shapeDialog->m_pNoPenCheckbox->SetValue(true);
                shapeDialog->m_pTransparencySlider->SetValue(100);
                way.leave(*shapeDialog);
            },
            [&] { return shapeDialog->Edit(shape); }));
        EXPECT_EQ(shape->GetShapeType(), kShapeRectangle);
        EXPECT_EQ(shape->GetPen().GetStyle(), wxPENSTYLE_SOLID);
        EXPECT_EQ(shape->GetBrush().GetColour().Alpha(), 255);
    }
}

// ---- through the graphic editor ----

class CMeasureSlotEditor : public CEditor
{
public:
    using CEditor::CEditor;
    using CEditor::RunCommand;
};

// Runs the same dialogs the way a user reaches them, from an editor command to a step in the undo
// history.
class MeasureThroughEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        // Lengths in millimetres as they are, whatever the machine's locale.
        SetMeasureSystemQuery(+[] { return 0; });
        frame = new wxFrame(nullptr, wxID_ANY, "Editor", wxPoint(0, 0), wxSize(500, 400));
        auto* panel = new wxPanel(frame);
        editor = new CMeasureSlotEditor(panel, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), wxBORDER_NONE);
        frame->Show();
        DispatchPendingEvents();
        document = CGraphicDocument::Create();
        document->SetContentBox(CDoubleRect(0.0, 0.0, 200.0, 150.0));
        editor->SetDocument(document);
    }
    // Destroying the frame takes the panel and the editor with it. The measure query is global to
    // the process, so it is cleared at the end; left in place it would hide the locale's unit from
    // the tests that depend on it.
    void TearDown() override
    {
        frame->Destroy();
        DispatchPendingEvents();
        wxTheApp->ProcessIdle();
        SetMeasureSystemQuery(nullptr);
    }
    // The old selection is cleared first, so the command that follows works on this element alone.
    // Adding it goes directly to the document and leaves no step in the history.
    void select(const peru::P<CGraphicElement>& element)
    {
        document->AddElement(element);
        editor->ClearSelection(false);
        editor->AddToSelection(element, true);
    }
    // Types the four values into the dialog the command opens (none for a null one) and ends it with the code.
    void runWith(int command, int code, const std::vector<const char*>& typed)
    {
        // Must exist before the command runs, since RunCommand returns only after the dialog has
        // closed. The list needs four entries, as it is read without a check of its length. The
        // count at the end catches a command that opened no dialog, which would otherwise skip the
        // checks in the step unnoticed.
        testsupport::DialogStep step([&](wxDialog& shown) {
            auto* form = dynamic_cast<CValueRowsForm*>(&shown);
            ASSERT_TRUE(form);
            for (int row = 0; row < 4; ++row)
                if (typed[row])
                    measureType(form->m_pRowTexts[row], typed[row]);
            if (code == wxID_OK)
                measurePress(form->m_pOKButton);
            else
                shown.EndModal(code);
        });
        // OK and Cancel have both been dealt with inside the step by the time this returns.
        editor->RunCommand(command);
        EXPECT_EQ(step.shown, 1);
    }

    // Owns the panel and the editor as its children, so the editor pointer is good only until
    // TearDown.
    wxFrame* frame = nullptr;
    CMeasureSlotEditor* editor = nullptr;
    peru::P<CGraphicDocument> document;
};

// The cancelled run comes first, with values that would have moved the element. The history must
// stay empty after it and hold exactly one step after the OK, and a single Undo must bring back
// both position and size.
TEST_F(MeasureThroughEditor, MoveOrResizeIsOneStepThatUndoesInOne)
{
    ASSERT_TRUE(GetElementDialogs());
    const peru::P<CGraphicElement> element =
        CreateShapeElement(CDoubleRect(10.0, 10.0, 50.0, 30.0), *wxBLACK_PEN, *wxRED_BRUSH);
    select(element);
    runWith(kCmdMoveOrResize, wxID_CANCEL, {"1", "2", "3", "4"});
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);

    runWith(kCmdMoveOrResize, wxID_OK, {"20", "30", "100", "60"});
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 1);
    ASSERT_TRUE(editor->GetUndoOperation());
    EXPECT_EQ(editor->GetUndoOperation()->GetName(), "Move or Resize");
    const CDoubleRect moved = element->GetBoundingRect();
    EXPECT_NEAR(moved.x, 20, 1e-6);
    EXPECT_NEAR(moved.y, 30, 1e-6);
    EXPECT_NEAR(moved.width, 100, 1e-6);
    EXPECT_NEAR(moved.height, 60, 1e-6);
    editor->Undo();
    const CDoubleRect back = element->GetBoundingRect();
    EXPECT_NEAR(back.x, 10, 1e-6);
    EXPECT_NEAR(back.y, 10, 1e-6);
    EXPECT_NEAR(back.width, 50, 1e-6);
    EXPECT_NEAR(back.height, 30, 1e-6);
}

// OK on what was shown moves nothing and leaves no step: not an element partly off the page (left and top below the
// dialog's range), nor one placed between the shown decimals.
TEST_F(MeasureThroughEditor, OkWithNothingChangedMovesNothingAndTakesNoStep)
{
    ASSERT_TRUE(GetElementDialogs());
    // Both places would shift if the shown texts were read back: -20 and -10 would be raised to 0,
    // and 10.123 would become the displayed 10.12. That is why the comparisons below are exact.
    for (const CDoubleRect& place : {CDoubleRect(-20.0, -10.0, 50.0, 30.0), CDoubleRect(10.123, 20.456, 50.0, 30.0)}) {
        SCOPED_TRACE(testing::Message() << place.x << ", " << place.y);
        const peru::P<CGraphicElement> element = CreateShapeElement(place, *wxBLACK_PEN, *wxRED_BRUSH);
        select(element);
        const CDoubleRect before = element->GetBoundingRect();
        runWith(kCmdMoveOrResize, wxID_OK, {nullptr, nullptr, nullptr, nullptr});
        EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);
        const CDoubleRect now = element->GetBoundingRect();
        EXPECT_EQ(now.x, before.x);
        EXPECT_EQ(now.y, before.y);
        EXPECT_EQ(now.width, before.width);
        EXPECT_EQ(now.height, before.height);
        // Deselected before it is removed, so the editor does not keep a selected element that has
        // left the document. The next round also expects an empty history, which holds because
        // adding and removing bypass the editor's commands.
        editor->ClearSelection(false);
        document->RemoveElement(element.get());
    }
}

TEST_F(MeasureThroughEditor, ChangeScaleMarginsIsOneStepThatUndoesInOne)
{
    ASSERT_TRUE(GetElementDialogs());
    const peru::P<CGraphicElement> element = CGraphicImage::Create();
    element->SetSize(80, 60);
    auto* image = static_cast<CGraphicImage*>(element.get());
    CMargins start;
    start.Set(1, 2, 3, 4);
    // The dialog has no row for this factor; it must survive the command although the margins
    // around it change.
    start.leftFactor = 0.5;
    image->SetScaleMargins(start);
    select(element);

    runWith(kCmdScaleMargins, wxID_OK, {"5", "6", "7", "8"});
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 1);
    ASSERT_TRUE(editor->GetUndoOperation());
    EXPECT_EQ(editor->GetUndoOperation()->GetName(), "Change scale margins");
    CMargins now = image->GetScaleMargins();
    EXPECT_EQ(now.left, 5);
    EXPECT_EQ(now.top, 6);
    EXPECT_EQ(now.right, 7);
    EXPECT_EQ(now.bottom, 8);
    EXPECT_EQ(now.leftFactor, 0.5);
    editor->Undo();
    // Read anew, because the variable holds a copy that Undo does not touch.
    now = image->GetScaleMargins();
    EXPECT_EQ(now.left, 1);
    EXPECT_EQ(now.top, 2);
    EXPECT_EQ(now.right, 3);
    EXPECT_EQ(now.bottom, 4);
}

} // namespace
