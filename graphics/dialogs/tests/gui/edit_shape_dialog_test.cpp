// The shape dialog under the virtual X server: what its controls write into a shape, what it reads from one, its
// preview among the page's elements, its help, and its run through the graphic editor's element-dialog slot.
#include "graphics/dialogs/shape/edit_shape_dialog.h"
#include "graphics/dialogs/tests/gui/editor_on_a_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "framework/core/text/wx_string.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/toolkit_helpers.h"
#include "graphics/editor/color_combo_box.h"
#include "graphics/editor/editor.h"
#include "graphics/editor/editor_commands.h"
#include "graphics/editor/element_dialogs.h"
#include "graphics/editor/tests/seat_grab.h"
#include "graphics/editor/view.h"
#include "tests/support/dialog_step.h"
#include "tests/support/window_checks.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// Stands in for the help system by recording each requested topic. Order and repeats are kept, so
// a test can tell one request from two for the same topic.
class CShapeTopics : public peru::CObject, public peru::IHelp
{
public:
    void showTopic(const peru::String& topic) override { topics.push_back(peru::toWxString(topic)); }
    std::vector<wxString> topics;
};

// Gives the tests a shape 80 wide and 50 high at (60, 50). The pen and brush go in at creation,
// while kind and free form are set afterwards, so the defaults yield a plain rectangle without a
// form.
peru::P<CGraphicShape> shapeMake(const wxPen& pen, const wxBrush& brush, int kind = kShapeRectangle,
                                 const peru::P<CFreeForm>& form = {})
{
    const peru::P<CGraphicElement> element = CreateShapeElement(CDoubleRect(60.0, 50.0, 80.0, 50.0), pen, brush);
    peru::P<CGraphicShape> shape(AsGraphicShape(element.get()));
    // Kind and form are set independently and nothing here checks that they agree. One test relies
    // on this to get a free-form kind that has no form.
    shape->SetShapeType(kind);
    shape->SetFreeForm(form);
    return shape;
}

// The user's choice of an entry, as the box reports it.
void shapeChooseColour(CColorComboBox* box, const wxColour& colour)
{
    // The choice is followed by a combo box event built by hand, carrying the box and its new
    // index. ProcessEvent runs the handlers before it returns, so the caller can read the dialog's
    // working copy straight away.
    box->SelectColour(colour);
    wxCommandEvent chosen(wxEVT_COMBOBOX, box->GetId());
    chosen.SetEventObject(box);
    chosen.SetInt(box->GetSelection());
    box->GetEventHandler()->ProcessEvent(chosen);
}

// Ticks a check box as a user would. SetValue alone changes the mark but sends no wxEVT_CHECKBOX,
// so without the second half the dialog would not hear of the change.
void shapeTick(wxCheckBox* box, bool on)
{
    box->SetValue(on);
    wxCommandEvent clicked(wxEVT_CHECKBOX, box->GetId());
    clicked.SetEventObject(box);
    clicked.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(clicked);
}

// Turns a radio button on and reports it, because SetValue sends no wxEVT_RADIOBUTTON itself.
// Tests that call ApplyTo directly can do without this, since ApplyTo reads the buttons.
void shapeChoose(wxRadioButton* radio)
{
    radio->SetValue(true);
    wxCommandEvent selected(wxEVT_RADIOBUTTON, radio->GetId());
    selected.SetEventObject(radio);
    selected.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(selected);
}

// Sends the click event straight to the button's handlers, so the press depends on neither the
// pointer nor the keyboard focus.
void shapePress(wxButton* button)
{
    wxCommandEvent clicked(wxEVT_BUTTON, button->GetId());
    clicked.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(clicked);
}

// Paints the view into a bitmap of its client size instead of reading the screen, so windows lying
// over the dialog cannot change the pixels.
wxImage shapeRender(CView* view)
{
    const wxSize size = view->GetClientSize();
    // A bitmap needs at least one pixel each way, so a view that has no size yet still gives a
    // valid image of 1 by 1.
    wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1), 24);
    {
        // The inner scope ends the DC before the bitmap is converted. While a bitmap is selected
        // into a memory DC its contents should not be read.
        wxMemoryDC dc(bitmap);
        view->Paint(dc);
    }
    return bitmap.ConvertToImage();
}

// Turns a colour into text with its alpha last, such as "255,0,0,200", so that a failed comparison
// prints readable numbers.
std::string shapeDescribe(const wxColour& colour)
{
    return wxString::Format("%d,%d,%d,%d", colour.Red(), colour.Green(), colour.Blue(), colour.Alpha()).utf8_string();
}

// What a shape's fields say, for comparing before and after.
std::string shapeState(const CGraphicShape& shape)
{
    // The gradient's two colours enter the text only when there is a second one, and a missing
    // free form is written as "-". The shape's bounds are not part of the text, so comparing two
    // states says nothing about position or size.
    const CColourPair g = shape.GetGradient();
    std::string form = shape.GetFreeForm() ? shape.GetFreeForm()->GetName().utf8_string() : "-";
    return wxString::Format("kind %d form %s radius %g pen %s/%d/%d brush %s/%d gradient %d %s %s",
                            shape.GetShapeType(), form, shape.GetCornerRadius(),
                            shapeDescribe(shape.GetPen().GetColour()), shape.GetPen().GetWidth(),
                            static_cast<int>(shape.GetPen().GetStyle()), shapeDescribe(shape.GetBrush().GetColour()),
                            static_cast<int>(shape.GetBrush().GetStyle()), g.hasSecond ? 1 : 0,
                            g.hasSecond ? shapeDescribe(g.first) : "", g.hasSecond ? shapeDescribe(g.second) : "")
        .utf8_string();
}

// Holds one dialog at a time. A test creates it with make, may open it modally with run, and
// leaves the last one to TearDown.
class EditShapeDialog : public testing::Test
{
protected:
    void TearDown() override
    {
        // Destroy on a top-level window only schedules the deletion. The idle pass below carries
        // it out, so the dialog is gone before the next test begins.
        if (dialog)
            dialog->Destroy();
        DispatchPendingEvents();
        wxTheApp->ProcessIdle();
    }

    // Opens the dialog without a parent; both arguments may be left empty. The pointer is simply
    // overwritten, so a test that needs a second dialog has to destroy the first one itself.
    CEditShapeDialog* make(const peru::P<CGraphicShape>& element = {}, const peru::P<peru::IHelp>& help = {})
    {
        dialog = new CEditShapeDialog(element, help, nullptr);
        return dialog;
    }
    // Runs Edit; the step runs inside the modal run, which then ends with the code unless the step ended it.
    bool run(const peru::P<CGraphicShape>& shape, int code, std::function<void()> step = {})
    {
        // Edit blocks until the dialog closes, so the step has to be queued before it and is then
        // run by the modal event loop. The function object is copied into the queued call, while
        // the locals a step captures by reference stay alive because run does not return before
        // Edit does.
        dialog->CallAfter([this, code, step] {
            if (step)
                step();
            // The step may have closed the dialog already, and EndModal may only be called on a
            // dialog that is still modal.
            if (dialog->IsModal())
                dialog->EndModal(code);
        });
        // The result is true after wxID_OK and false after wxID_CANCEL, which the tests check
        // along with the shape.
        return dialog->Edit(shape);
    }

    // A plain pointer, because wxWidgets deletes the dialog after Destroy. It must be null or
    // point to a dialog not yet destroyed when TearDown runs.
    CEditShapeDialog* dialog = nullptr;
};

TEST_F(EditShapeDialog, TheTransparencyLabelShowsTheSliderOnAScaleOfAHundred)
{
    // The percentage is cut off, not rounded: 128 * 100 / 255 is 50.2 and gives "50 %", and 254
    // gives 99.6 but shows "99 %". So "100 %" appears only at the slider's very end.
    make();
    const struct
    {
        int value;
        const char* text;
    } cases[] = {{0, "0 %"}, {128, "50 %"}, {254, "99 %"}, {255, "100 %"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        dialog->m_pTransparencySlider->SetValue(c.value);
        // Setting the slider from code sends no scroll event, so the labels have to be refreshed
        // by hand here.
        dialog->UpdateValueLabels();
        EXPECT_EQ(dialog->m_pTransparencyValueLabel->GetLabel(), c.text);
        EXPECT_EQ(CEditShapeDialog::TransparencyText(c.value), c.text);
    }
    EXPECT_EQ(dialog->m_pTransparencySlider->GetMax(), 255);
    EXPECT_EQ(dialog->m_pCornerRadiusSlider->GetMax(), 20);
}

TEST_F(EditShapeDialog, ApplyToWritesColoursAlphaStylesAndGradient)
{
    // The slider holds transparency, the colours hold alpha, and the two add up to 255: 128 gives
    // alpha 127, and 10 gives 245. A gradient is expected only when the two brush colours differ
    // and the brush is on; switching off the pen has no effect on it.
    make();
    const wxColour red(255, 0, 0), blue(0, 0, 255), green(0, 128, 0);
    const struct
    {
        const char* name;
        int transparency;
        wxColour first, second;
        bool noPen, noBrush;
        int alpha;
        bool gradient;
    } cases[] = {
        {"opaque gradient", 0, red, blue, false, false, 255, true},
        {"clear", 255, red, blue, false, false, 0, true},
        {"half", 128, green, red, false, false, 127, true},
        {"equal colours", 0, red, red, false, false, 255, false},
        {"no brush", 0, red, blue, false, true, 255, false},
        {"no pen", 10, blue, red, true, false, 245, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh shape with a pen of width 3. The dialog is given no width in this
        // test, so finding 3 afterwards shows that ApplyTo carries over the shape's own.
        const peru::P<CGraphicShape> shape = shapeMake(wxPen(*wxBLACK, 3), *wxWHITE_BRUSH);
        dialog->m_pTransparencySlider->SetValue(c.transparency);
        dialog->GetFirstBrushBox()->SelectColour(c.first);
        dialog->GetSecondBrushBox()->SelectColour(c.second);
        dialog->GetPenBox()->SelectColour(green);
        dialog->m_pNoPenCheckbox->SetValue(c.noPen);
        dialog->m_pNoBrushCheckbox->SetValue(c.noBrush);
        dialog->ApplyTo(*shape);

        // The colour is expected even in the "no brush" case. Switching off brush or pen changes
        // the style to transparent but still writes the chosen colour, alpha included.
        EXPECT_EQ(shapeDescribe(shape->GetBrush().GetColour()),
                  shapeDescribe(wxColour(c.first.Red(), c.first.Green(), c.first.Blue(), c.alpha)));
        EXPECT_EQ(shape->GetBrush().GetStyle(), c.noBrush ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID);
        EXPECT_EQ(shapeDescribe(shape->GetPen().GetColour()), shapeDescribe(wxColour(0, 128, 0, c.alpha)));
        EXPECT_EQ(shape->GetPen().GetStyle(), c.noPen ? wxPENSTYLE_TRANSPARENT : wxPENSTYLE_SOLID);
        EXPECT_EQ(shape->GetPen().GetWidth(), 3);
        const CColourPair gradient = shape->GetGradient();
        // An assertion rather than an expectation, since the colours read below mean something
        // only if the gradient is there. A failure here also skips the remaining cases.
        ASSERT_EQ(gradient.hasSecond, c.gradient);
        if (c.gradient) {
            EXPECT_EQ(shapeDescribe(gradient.first),
                      shapeDescribe(wxColour(c.first.Red(), c.first.Green(), c.first.Blue(), c.alpha)));
            EXPECT_EQ(shapeDescribe(gradient.second),
                      shapeDescribe(wxColour(c.second.Red(), c.second.Green(), c.second.Blue(), c.alpha)));
            EXPECT_EQ(gradient.mode, 0);
        }
    }
}

TEST_F(EditShapeDialog, EachKindButtonGivesItsKindAndFreeForm)
{
    make();
    const struct
    {
        // In each row the form text only marks whether a free form is expected. The name it is
        // compared with comes from the list below.
        wxRadioButton* radio;
        int kind;
        const char* form;
    } cases[] = {
        {dialog->m_pRectangleRadio, kShapeRectangle, nullptr},
        {dialog->m_pRoundedRectangleRadio, kShapeRoundedRectangle, nullptr},
        {dialog->m_pEllipseRadio, kShapeEllipse, nullptr},
        {dialog->m_pStarRadio, kShapeFreeForm, "star"},
        {dialog->m_pTrapezeRadio, kShapeFreeForm, "trapeze"},
        {dialog->m_pParallelogramRadio, kShapeFreeForm, "parallelogram"},
        {dialog->m_pTriangleRadio, kShapeFreeForm, "triangle"},
    };
    // These names must stand in the same order as the free-form rows above, because formIndex
    // moves on only for those rows. A new free-form button needs an entry at the matching place in
    // both lists.
    const wxString names[] = {CFreeFormStar::Create()->GetName(), CFreeFormTrapeze::Create()->GetName(),
                              CFreeFormParallelogram::Create()->GetName(), CFreeFormTriangle::Create()->GetName()};
    int formIndex = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio->GetId());
        // Every case starts from a free form, so the first three must drop it.
        const peru::P<CGraphicShape> shape =
            shapeMake(*wxBLACK_PEN, *wxWHITE_BRUSH, kShapeFreeForm, CFreeFormTrapeze::Create());
        // No event is needed: ApplyTo takes the kind from whichever button is on, and turning one
        // on releases the others of its group.
        c.radio->SetValue(true);
        dialog->ApplyTo(*shape);
        EXPECT_EQ(shape->GetShapeType(), c.kind);
        if (c.form) {
            ASSERT_TRUE(shape->GetFreeForm());
            EXPECT_EQ(shape->GetFreeForm()->GetName(), names[formIndex++]);
        } else {
            EXPECT_FALSE(shape->GetFreeForm());
        }
    }
}

TEST_F(EditShapeDialog, OkWithoutChangesWritesTheStarBackWithTheBrushAlphaAndAWholeRadius)
{
    // Pen and brush start with different alphas, 255 and 200. One slider serves both and takes its
    // position from the brush, so 200 becomes transparency 55 and is written back as alpha 200 to
    // the pen as well.
    const peru::P<CGraphicShape> element = shapeMake(wxPen(wxColour(0, 0, 255), 2), wxBrush(wxColour(255, 0, 0, 200)),
                                                     kShapeFreeForm, CFreeFormStar::Create());
    element->SetGradient(CColourPair(wxColour(255, 0, 0, 200), wxColour(0, 255, 0, 200), 0));
    // The radius passes through a whole-number slider, so 7.6 comes back as 7 even though nobody
    // touched it.
    element->SetCornerRadius(7.6);
    // The dialog edits this clone, which leaves the original available for comparison after OK.
    const peru::P<CGraphicShape> copy = AsGraphicShape(element->Clone().get());
    make(element);
    bool starOn = false, otherOn = false;
    EXPECT_TRUE(run(copy, wxID_OK, [&] {
        // The buttons are read during the modal run, after Edit has loaded the shape into the
        // controls. The values are kept in locals and checked once the dialog has closed.
        starOn = dialog->m_pStarRadio->GetValue();
        for (wxRadioButton* other :
             {dialog->m_pRectangleRadio, dialog->m_pRoundedRectangleRadio, dialog->m_pEllipseRadio,
              dialog->m_pTrapezeRadio, dialog->m_pParallelogramRadio, dialog->m_pTriangleRadio})
            otherOn = otherOn || other->GetValue();
    }));
    EXPECT_TRUE(starOn);
    EXPECT_FALSE(otherOn);
    EXPECT_EQ(copy->GetShapeType(), kShapeFreeForm);
    ASSERT_TRUE(copy->GetFreeForm());
    EXPECT_EQ(copy->GetFreeForm()->GetName(), element->GetFreeForm()->GetName());
    EXPECT_EQ(copy->GetCornerRadius(), 7.0);
    EXPECT_EQ(shapeDescribe(copy->GetPen().GetColour()), "0,0,255,200");
    EXPECT_EQ(copy->GetPen().GetWidth(), 2);
    EXPECT_EQ(copy->GetPen().GetStyle(), wxPENSTYLE_SOLID);
    EXPECT_EQ(shapeDescribe(copy->GetBrush().GetColour()), "255,0,0,200");
    EXPECT_EQ(copy->GetBrush().GetStyle(), wxBRUSHSTYLE_SOLID);
    ASSERT_TRUE(copy->GetGradient().hasSecond);
    EXPECT_EQ(shapeDescribe(copy->GetGradient().first), "255,0,0,200");
    EXPECT_EQ(shapeDescribe(copy->GetGradient().second), "0,255,0,200");
    // The element the dialog was opened on is only its context.
    EXPECT_EQ(element->GetCornerRadius(), 7.6);
}

TEST_F(EditShapeDialog, AFreeFormOfNoBuiltInKindTurnsNoButtonOnAndOkKeepsIt)
{
    // The shape element leaves kind 3 without a form possible; that matches none of the forms.
    const peru::P<CGraphicShape> copy = shapeMake(*wxBLACK_PEN, *wxRED_BRUSH, kShapeFreeForm);
    make();
    // Starts as true so that a step that never ran fails the test instead of passing unnoticed.
    bool anyOn = true;
    EXPECT_TRUE(run(copy, wxID_OK, [&] {
        anyOn = false;
        for (wxRadioButton* radio :
             {dialog->m_pRectangleRadio, dialog->m_pRoundedRectangleRadio, dialog->m_pEllipseRadio,
              dialog->m_pStarRadio, dialog->m_pTrapezeRadio, dialog->m_pParallelogramRadio, dialog->m_pTriangleRadio})
            anyOn = anyOn || radio->GetValue();
    }));
    EXPECT_FALSE(anyOn);
    // With no button on, there is no kind to write, so OK must leave the shape's kind and its
    // empty form alone.
    EXPECT_EQ(copy->GetShapeType(), kShapeFreeForm);
    EXPECT_FALSE(copy->GetFreeForm());
}

// A real click on the kinds: the corner radius is offered for the rounded rectangle only, and written for all.
TEST_F(EditShapeDialog, TheCornerRadiusShowsOnlyForTheRoundedRectangleAndIsWrittenForEveryKind)
{
    const peru::P<CGraphicShape> copy = shapeMake(*wxBLACK_PEN, *wxRED_BRUSH);
    make();
    std::vector<bool> shown;
    EXPECT_TRUE(run(copy, wxID_OK, [&] {
        // The server takes a click for the dialog only once it shows the dialog where it stays.
        EXPECT_TRUE(testsupport::settledOnScreen(*dialog));
        // A click another window of the display took is tried again.
        const auto click = [&](wxRadioButton* radio) {
            // An assertion inside a lambda leaves only the lambda, so the test carries on to its
            // later checks after a failure here.
            ASSERT_TRUE(testsupport::pumpUntil([&] { return radio->IsShownOnScreen(); }));
            bool arrived = false;
            for (int attempt = 0; attempt < 5 && !arrived; ++attempt) {
                dialog->Raise();
                wxUIActionSimulator().MouseMove(radio->ClientToScreen(wxPoint(8, radio->GetSize().y / 2)));
                // A condition that never holds turns this into a plain wait up to the limit, which
                // gives the pointer move time to be handled before the click.
                testsupport::pumpUntil([] { return false; }, 3);
                wxUIActionSimulator().MouseClick();
                // The button's own state tells whether the click landed. That works because each
                // button clicked in this test is off beforehand.
                arrived = testsupport::pumpUntil([&] { return radio->GetValue(); }, 50);
            }
            EXPECT_TRUE(arrived) << "the click did not arrive";
        };
        shown.push_back(dialog->m_pCornerRadiusSlider->IsShown());
        click(dialog->m_pRoundedRectangleRadio);
        // Here all three radius controls must be visible, so the checks are joined with "and".
        // After the ellipse is chosen they are joined with "or", so a single control left showing
        // already fails the test.
        shown.push_back(dialog->m_pCornerRadiusSlider->IsShown() && dialog->m_pCornerRadiusLabel->IsShown() &&
                        dialog->m_pCornerRadiusValueLabel->IsShown());
        // The radius is set while its controls are visible and then hidden by choosing the
        // ellipse. The 12 must still reach the shape on OK, although an ellipse does not offer the
        // setting.
        dialog->m_pCornerRadiusSlider->SetValue(12);
        click(dialog->m_pEllipseRadio);
        shown.push_back(dialog->m_pCornerRadiusSlider->IsShown() || dialog->m_pCornerRadiusLabel->IsShown() ||
                        dialog->m_pCornerRadiusValueLabel->IsShown());
        EXPECT_EQ(dialog->GetWorkingCopy()->GetShapeType(), kShapeEllipse);
    }));
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(copy->GetShapeType(), kShapeEllipse);
    EXPECT_EQ(copy->GetCornerRadius(), 12.0);
}

TEST_F(EditShapeDialog, ARadiusBeyondTheSliderComesBackWithinIt)
{
    // The slider runs from 0 to 20, so 25 is pulled down to 20 and -3 up to 0 when the dialog
    // loads the shape and writes it back.
    for (const double radius : {25.0, -3.0}) {
        SCOPED_TRACE(radius);
        const peru::P<CGraphicShape> copy = shapeMake(*wxBLACK_PEN, *wxRED_BRUSH, kShapeRoundedRectangle);
        copy->SetCornerRadius(radius);
        make();
        EXPECT_TRUE(run(copy, wxID_OK));
        EXPECT_EQ(copy->GetCornerRadius(), radius > 0 ? 20.0 : 0.0);
        // Each pass builds its own dialog. The pointer is cleared after Destroy so that TearDown
        // does not destroy the last one a second time.
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(EditShapeDialog, ChoosingAFirstBrushColourMakesTheSecondFollow)
{
    const peru::P<CGraphicShape> copy = shapeMake(*wxBLACK_PEN, *wxRED_BRUSH);
    copy->SetGradient(CColourPair(*wxRED, *wxBLUE, 0));
    make();
    std::vector<std::string> seen;
    EXPECT_TRUE(run(copy, wxID_OK, [&] {
        // The second box opens with the gradient's blue. Choosing yellow first copies yellow into
        // the second box, which makes the colours equal and the working copy plain; choosing blue
        // there brings the gradient back.
        seen.push_back(shapeDescribe(dialog->GetSecondBrushBox()->GetSelectedColour()));
        shapeChooseColour(dialog->GetFirstBrushBox(), wxColour(255, 255, 0));
        seen.push_back(shapeDescribe(dialog->GetSecondBrushBox()->GetSelectedColour()));
        seen.push_back(dialog->GetWorkingCopy()->GetGradient().hasSecond ? "gradient" : "plain");
        shapeChooseColour(dialog->GetSecondBrushBox(), wxColour(0, 0, 255));
        seen.push_back(dialog->GetWorkingCopy()->GetGradient().hasSecond ? "gradient" : "plain");
        // Switching the brush off drops the gradient from the working copy but not the colour from
        // the second box. Switching it on again therefore restores yellow to blue, which the
        // checks after OK confirm.
        shapeTick(dialog->m_pNoBrushCheckbox, true);
        seen.push_back(dialog->GetWorkingCopy()->GetGradient().hasSecond ? "gradient" : "plain");
        shapeTick(dialog->m_pNoBrushCheckbox, false);
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"0,0,255,255", "255,255,0,255", "plain", "gradient", "plain"}));
    ASSERT_TRUE(copy->GetGradient().hasSecond);
    EXPECT_EQ(shapeDescribe(copy->GetGradient().first), "255,255,0,255");
    EXPECT_EQ(shapeDescribe(copy->GetGradient().second), "0,0,255,255");
}

TEST_F(EditShapeDialog, MovingTheTransparencySliderUpdatesItsLabelAndTheWorkingCopy)
{
    const peru::P<CGraphicShape> copy = shapeMake(*wxBLACK_PEN, *wxRED_BRUSH);
    make();
    wxString label;
    int alpha = -1;
    // Cancelling is part of the test: the move must reach the working copy at once, while the
    // shape handed to Edit keeps its alpha of 255.
    EXPECT_FALSE(run(copy, wxID_CANCEL, [&] {
        dialog->m_pTransparencySlider->SetValue(128);
        // SetValue moves the slider silently, so the scroll event is sent by hand. The thumb-track
        // type is the one a drag sends while it is still going on, so the label must follow before
        // the thumb is released.
        wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, dialog->m_pTransparencySlider->GetId(), 128, wxHORIZONTAL);
        moved.SetEventObject(dialog->m_pTransparencySlider);
        dialog->m_pTransparencySlider->GetEventHandler()->ProcessEvent(moved);
        label = dialog->m_pTransparencyValueLabel->GetLabel();
        alpha = dialog->GetWorkingCopy()->GetBrush().GetColour().Alpha();
    }));
    EXPECT_EQ(label, "50 %");
    EXPECT_EQ(alpha, 127);
    EXPECT_EQ(copy->GetBrush().GetColour().Alpha(), 255);
}

// The preview holds the page's elements with the working copy in the edited element's place.
TEST_F(EditShapeDialog, ARectangleWithNoPenAndNoBrushLeavesOnlyThePageInThePreview)
{
    const peru::P<CGraphicShape> element = shapeMake(wxPen(*wxBLUE, 2), *wxRED_BRUSH);
    const peru::P<CGraphicDocument> page = CGraphicDocument::Create();
    // This white rectangle reaches from -500 to 700 both ways, far beyond the shape. Behind the
    // shape the preview is therefore plain white, and once pen and brush are off, any other colour
    // must come from the shape.
    page->AddElement(peru::adoptPtr<CGraphicElement>(
        new CGraphicRectangle(CDoubleRect(-500.0, -500.0, 1200.0, 1200.0), *wxTRANSPARENT_PEN, *wxWHITE_BRUSH)));
    page->AddElement(element);
    make(element);
    dialog->AddContext(*page);
    // The count stays at two because the working copy replaces the edited element instead of being
    // added. It also keeps index 1, and so its place in the drawing order above the white
    // rectangle.
    ASSERT_EQ(dialog->GetPreviewDocument()->GetCount(), 2);
    EXPECT_EQ(dialog->GetPreviewDocument()->GetElement(1).get(), dialog->GetWorkingCopy());

    const peru::P<CGraphicShape> copy = AsGraphicShape(element->Clone().get());
    const std::string before = shapeState(*element);
    wxImage filled, empty;
    EXPECT_FALSE(run(copy, wxID_CANCEL, [&] {
        // The view gets its size from the layout once the dialog is up. Rendering earlier could
        // give an image too small to examine.
        ASSERT_TRUE(testsupport::pumpUntil([&] { return dialog->GetPreviewView()->GetClientSize().x > 40; }));
        filled = shapeRender(dialog->GetPreviewView());
        shapeTick(dialog->m_pNoPenCheckbox, true);
        shapeTick(dialog->m_pNoBrushCheckbox, true);
        empty = shapeRender(dialog->GetPreviewView());
    }));
    ASSERT_TRUE(filled.IsOk() && empty.IsOk());
    const int w = filled.GetWidth(), h = filled.GetHeight();
    EXPECT_EQ(testsupport::pixelAt(filled, w / 2, h / 2), *wxRED);
    // The blue count proves that the outline was really drawn at first. Without it, a preview that
    // never showed the shape would pass the white check as well.
    int blue = 0, notWhite = 0;
    // Three pixels along each side are left out, so only the inside of the preview is judged.
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x) {
            blue += testsupport::pixelAt(filled, x, y) == *wxBLUE ? 1 : 0;
            notWhite += testsupport::pixelAt(empty, x, y) != *wxWHITE ? 1 : 0;
        }
    EXPECT_GT(blue, 0) << "no outline before";
    EXPECT_EQ(notWhite, 0) << "something of the shape is left";
    EXPECT_EQ(shapeState(*element), before);
}

TEST_F(EditShapeDialog, HelpIsHiddenWithoutAHelpObjectAndShowsTheShapeTopicWithOne)
{
    // Sends a real F1 key press to the dialog. Focus is not granted at once, so raising and
    // focusing are repeated until the slider has it.
    const auto pressF1 = [this] {
        ASSERT_TRUE(testsupport::pumpUntil([&] {
            dialog->Raise();
            dialog->m_pTransparencySlider->SetFocus();
            return wxWindow::FindFocus() == dialog->m_pTransparencySlider;
        }));
        // The grab object lives until the lambda ends, so the keyboard is still held during the
        // short wait that lets the key arrive.
        CSeatGrab grab(dialog, CSeatGrab::Keyboard);
        ASSERT_TRUE(grab.IsGrabbed());
        wxUIActionSimulator().Char(WXK_F1);
        testsupport::pumpUntil([] { return false; }, 10);
    };

    make();
    bool stillOpen = false;
    EXPECT_FALSE(run(shapeMake(*wxBLACK_PEN, *wxRED_BRUSH), wxID_CANCEL, [&] {
        EXPECT_FALSE(dialog->m_pHelpButton->IsShown());
        pressF1();
        // Without a help object F1 must do nothing, and in particular must not close the dialog.
        stillOpen = dialog->IsModal();
    }));
    EXPECT_TRUE(stillOpen);
    // The first dialog has to go here, because make below overwrites the only pointer to it.
    dialog->Destroy();

    const peru::P<CShapeTopics> help = peru::adoptPtr(new CShapeTopics());
    make({}, peru::P<peru::IHelp>(help));
    EXPECT_FALSE(run(shapeMake(*wxBLACK_PEN, *wxRED_BRUSH), wxID_CANCEL, [&] {
        EXPECT_TRUE(dialog->m_pHelpButton->IsShown());
        shapePress(dialog->m_pHelpButton);
        pressF1();
        // Waits for the second topic, since the button's request is recorded at once but the key
        // press arrives through the event loop. The outcome is judged by the comparison after the
        // run, which expects the same topic twice.
        testsupport::pumpUntil([&] { return help->topics.size() == 2; });
    }));
    EXPECT_EQ(help->topics, (std::vector<wxString>{"graphics_edit_shape", "graphics_edit_shape"}));
}

TEST_F(EditShapeDialog, TheTextsComeFromTheirKeysAndTheIconsAreDrawn)
{
    make();
    EXPECT_EQ(dialog->GetTitle(), "Edit shape");
    EXPECT_EQ(dialog->m_pOKButton->GetLabel(), "OK");
    EXPECT_EQ(dialog->m_pAbortButton->GetLabel(), "Abort");
    EXPECT_EQ(dialog->m_pChangePenLabel->GetLabel(), "Pen:");
    EXPECT_EQ(dialog->m_pChangeBrushLabel->GetLabel(), "Brush:");
    EXPECT_EQ(dialog->m_pTransparencyLabel->GetLabel(), "Transparency:");
    EXPECT_EQ(dialog->m_pCornerRadiusLabel->GetLabel(), "Corner radius:");
    EXPECT_EQ(dialog->m_pNoBrushCheckbox->GetLabel(), "No brush");
    EXPECT_EQ(dialog->m_pNoPenCheckbox->GetLabel(), "No pen");
    // These standard ids matter beyond the labels: wxDialog ties its own handling to them, such as
    // Escape acting as a press of the wxID_CANCEL button.
    EXPECT_EQ(dialog->m_pOKButton->GetId(), wxID_OK);
    EXPECT_EQ(dialog->m_pAbortButton->GetId(), wxID_CANCEL);
    for (wxStaticBitmap* icon :
         {dialog->m_pRectangleIcon, dialog->m_pRoundedRectangleIcon, dialog->m_pEllipseIcon, dialog->m_pStarIcon,
          dialog->m_pTrapezeIcon, dialog->m_pParallelogramIcon, dialog->m_pTriangleIcon}) {
        ASSERT_TRUE(icon->GetBitmap().IsOk());
        EXPECT_EQ(icon->GetBitmap().GetSize(), wxSize(40, 40));
    }
}

// ---- through the graphic editor ----

class ShapeThroughEditor : public EditorOnAFrame
{
protected:
    void SetUp() override
    {
        // The base class has to set up first, because the shape is then added to the editor and
        // selected there, ready for the edit command.
        EditorOnAFrame::SetUp();
        element = shapeMake(*wxBLACK_PEN, *wxRED_BRUSH);
        addSelected(peru::P<CGraphicElement>(element));
    }

    peru::P<CGraphicShape> element;
};

TEST_F(ShapeThroughEditor, OkIsOneChangeShapeStepThatUndoesInOne)
{
    // The edit command reaches the dialog through this slot, so nothing below can work while it is
    // empty.
    ASSERT_TRUE(GetElementDialogs());
    const std::string before = shapeState(*element);
    bool inPreview = false;
    {
        // The step must exist before the command runs, since RunCommand returns only after the
        // dialog has closed. Each block has its own step, so the first is gone before the second
        // dialog opens.
        testsupport::DialogStep step([&](wxDialog& shown) {
            auto* shape = dynamic_cast<CEditShapeDialog*>(&shown);
            ASSERT_TRUE(shape);
            // The page's element itself is not in the preview: its working copy is.
            const CGraphicDocument* preview = shape->GetPreviewDocument();
            // True if either half is wrong: the page's own element is in the preview, or the
            // working copy is missing from it. IndexOf gives a negative number for an element that
            // is absent.
            inPreview = preview->IndexOf(element.get()) >= 0 || preview->IndexOf(shape->GetWorkingCopy()) < 0;
            shapeChoose(shape->m_pEllipseRadio);
            shapeTick(shape->m_pNoPenCheckbox, true);
            // The dialog is cancelled after two changes, so the checks below show that neither the
            // element nor the history took anything from them.
            shown.EndModal(wxID_CANCEL);
        });
        editor->RunCommand(kCmdEdit);
        EXPECT_EQ(step.shown, 1);
    }
    EXPECT_FALSE(inPreview);
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 0);
    EXPECT_EQ(shapeState(*element), before);

    {
        testsupport::DialogStep step([&](wxDialog& shown) {
            auto& shape = dynamic_cast<CEditShapeDialog&>(shown);
            shapeChoose(shape.m_pEllipseRadio);
            shapeTick(shape.m_pNoPenCheckbox, true);
            // Closing through the button runs the dialog's own OK handling, where EndModal would
            // skip it.
            shapePress(shape.m_pOKButton);
        });
        editor->RunCommand(kCmdEdit);
    }
    // Kind and pen were both changed, yet the history holds one entry, because the editor records
    // the accepted dialog as a whole. A single Undo must therefore restore the full earlier state.
    EXPECT_EQ(editor->GetOperationHistory()->GetCount(), 1);
    ASSERT_TRUE(editor->GetUndoOperation());
    EXPECT_EQ(editor->GetUndoOperation()->GetName(), "Change shape");
    EXPECT_EQ(element->GetShapeType(), kShapeEllipse);
    EXPECT_EQ(element->GetPen().GetStyle(), wxPENSTYLE_TRANSPARENT);
    editor->Undo();
    EXPECT_EQ(shapeState(*element), before);
}

} // namespace
