/*
 * Drives the graphic element dialog, the title dialog, the editor painter and the clickable
 * bitmap, and compares what they show and return with fixed texts and numbers. The dialog tests
 * build a dialog on the stack, put a modal hook beside it and call the dialog's own run(); the
 * hook queues the test's steps into the modal loop and then presses a button, so run() returns
 * without a user. Labels noted inside the loop are compared after it. The hook has to exist before
 * run() is called, and the skin and its layouts have to be loaded before a dialog is built. The
 * bitmap test works on a shown frame with a simulated pointer instead.
 */
#include "app/production/edit_graphic_element_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/sstream.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "app/production/clickable_static_bitmap.h"
#include "app/production/editor_painter.h"
#include "app/shell/movie_editor_app.h"
#include "tests/support/program_folder.h"
#include "tests/support/window_checks.h"

namespace {

// The cast gives null both for a control that is missing and for one of another class. Either way
// the caller gets a text that fails its comparison readably, rather than a crash.
wxString elementLabel(const wxWindow& dialog, const char* name)
{
    auto* label = wxDynamicCast(dialog.FindWindow(XRCID(name)), wxStaticText);
    return label ? label->GetLabel() : wxString(wxS("<missing>"));
}

// Gives null when the name is missing or belongs to no slider. The callers dereference the result
// at once, so the name has to be one the layout test below finds.
wxSlider* elementSlider(const wxWindow& dialog, const char* name)
{
    return wxDynamicCast(dialog.FindWindow(XRCID(name)), wxSlider);
}

// The handlers run inside ProcessWindowEvent, so their effects can be read as soon as this
// returns. The event is sent without the pointer and therefore says nothing about whether the
// button could be reached or is enabled. The ASSERT leaves only this function, not the test that
// called it.
void elementClick(wxWindow& dialog, const char* name)
{
    wxWindow* button = dialog.FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// A slider moved as the user drags it: the value, then its scroll event.
void elementDrag(wxSlider& slider, int value)
{
    // SetValue sends no event of its own, so the labels would stay as they were without the scroll
    // event that follows. The value goes first so that a handler reading the slider finds the new
    // position.
    slider.SetValue(value);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider.GetId(), value, wxHORIZONTAL);
    event.SetEventObject(&slider);
    slider.ProcessWindowEvent(event);
}

// Inside the dialog's modal loop the steps run, then the named button is pressed unless the steps ended the
// loop themselves. Message boxes are answered with OK and their texts kept.
class CElementModalRun : public wxModalDialogHook
{
public:
    // The button's name is kept as a pointer, so the text must outlive the run; the string
    // literals passed here do. A null name would leave ending the loop to the steps.
    CElementModalRun(std::function<void(wxDialog&)> steps, const char* button)
        : m_steps(std::move(steps)), m_button(button)
    {
        // From here until the destructor the hook is asked about each modal dialog that opens, the
        // message boxes raised by the tested dialog included.
        Register();
    }
    ~CElementModalRun() override { Unregister(); }

    // The three lists grow together: the same index in each belongs to the same message box.
    std::vector<wxString> messages;
    std::vector<wxString> captions;
    std::vector<long> styles;

protected:
    // wxWidgets calls this before a modal dialog is shown. Any answer other than wxID_NONE becomes
    // the result of ShowModal and the dialog does not appear, which is how message boxes are
    // answered here; wxID_NONE lets the tested dialog run.
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = wxDynamicCast(dialog, wxMessageDialog)) {
            messages.push_back(box->GetMessage());
            captions.push_back(box->GetTitle());
            styles.push_back(box->GetMessageDialogStyle());
            return wxID_OK;
        }
        // The modal loop has not started yet at this point. CallAfter queues the steps, so they
        // run once the loop handles events and may press buttons that end it.
        dialog->CallAfter([this, dialog] {
            m_steps(*dialog);
            // Steps that ended the loop leave nothing to press, and a second press would reach a
            // dialog that is no longer modal.
            if (dialog->IsModal() && m_button)
                elementClick(*dialog, m_button);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog&)> m_steps;
    const char* m_button;
};

class ElementDialogs : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The program folder has to stand before loadXrc reads the layouts from the skin. A
        // failure in either ends the setup of the whole suite.
        ASSERT_FALSE(testsupport::formProgramFolderWithBuiltSkin({"default"}).empty());
        ASSERT_TRUE(med::getMovieEditorApp()->loadXrc());
    }
    // Windows given up with Destroy are freed in idle time, and handling one event may queue
    // another. Several rounds of both therefore run, so that little is left over for the next
    // test.
    static void settle()
    {
        for (int round = 0; round < 5; ++round) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    void TearDown() override { settle(); }
};

TEST(ElementTimeText, WholeSecondsReadAsSecondsOrMinutesAndSeconds)
{
    // The cases sit on both sides of the change of form: 59 still reads in seconds and 60 is the
    // first with a colon. The seconds are padded to two digits, so 65 gives 1:05, and 609 is 10
    // times 60 plus 9, hence 10:09.
    const std::pair<int, const char*> cases[] = {{0, "0s"},    {42, "42s"},  {59, "59s"},   {60, "1:00"},
                                                 {65, "1:05"}, {75, "1:15"}, {130, "2:10"}, {609, "10:09"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(med::formatElementTime(seconds), wxString::FromUTF8(text)) << seconds;
}

TEST_F(ElementDialogs, EveryLayoutObjectLoadsWithItsNamedControls)
{
    // Each layout is listed with the control names looked up in it. Renaming a control in the
    // layout data fails here with the dialog's and the control's name.
    const std::pair<const char*, std::vector<const char*>> layouts[] = {
        {"med.EditGraphicElementDialog",
         {"DurationSlider", "FadeInOutSlider", "MinDurationLabel", "MaxDurationLabel", "CurDurationLabel",
          "MinFadeInOutLabel", "MaxFadeInOutLabel", "CurFadeInOutLabel", "FirstTextLabel", "SecondTextLabel",
          "TopLeftIcon", "OkButton", "AbortButton", "HelpButton"}},
        {"med.EditTitleDialog",
         {"TitleEdit", "OkButton", "CancelButton", "FirstTextLabel", "SecondTextLabel", "TopLeftIcon"}},
        {"med.AdjustSlideDurationDialog",
         {"OKButton",
          "CancelButton",
          "HelpButton",
          "m_notebook1",
          "PanelDuration",
          "PanelProportion",
          "TransitionLengthSlider",
          "PictureLengthSlider",
          "TransitionLengthStaticText",
          "PictureLengthStaticText",
          "StaticTransitionRangeMin",
          "StaticTransitionRangeMax",
          "StaticPictureRangeMin",
          "StaticPictureRangeMax",
          "CheckBoxAutoLength",
          "ProportionSlider",
          "StaticProportionShort",
          "StaticProportionLong",
          "PictureLengthValueLabel",
          "TransitionLengthValueLabel",
          "TextControlMusicLoopcount",
          "TransitionListbox",
          "RandomTransitionCheckbox",
          "SelectRandomTransitionButton",
          "PreviewPanel",
          "KenBurnsComboBox",
          "CheckBoxKenBurns",
          "CheckBoxVideoFadeInOut",
          "CheckBoxBackground",
          "GenerateColorRadioButton",
          "SelectColorRadioButton",
          "SelectColorButton",
          "SelectedColorImage",
          "EnableShadowsCheckBox",
          "FirstTextLabel",
          "SecondTextLabel",
          "TopLeftIcon",
          "TransitionLengthLabel",
          "PictureLengthLabel",
          "StaticMusicLoopcount",
          "TransitionDurationStaticText",
          "TransitionSecondsStaticText",
          "TransitionLengthSecondsStaticText",
          "TransitionLabel",
          "PreviewLabel"}},
    };
    for (const auto& [name, controls] : layouts) {
        // The dialog is made empty and LoadDialog fills it from the layout. A fresh one is needed
        // for each layout, and it goes with the round.
        wxDialog dialog;
        ASSERT_TRUE(wxXmlResource::Get()->LoadDialog(&dialog, nullptr, wxString::FromUTF8(name))) << name;
        for (const char* control : controls)
            EXPECT_NE(dialog.FindWindow(XRCID(control)), nullptr) << name << ": " << control;
    }
}

TEST_F(ElementDialogs, ElementDialogShowsItsTimesAndReturnsTheSlidersOnOk)
{
    med::CEditGraphicElementDialog dialog(nullptr);
    // The fraction is dropped: 75.9 becomes 75, which is one minute and 15 seconds, so the label
    // below reads 1:15 and not 1:16.
    dialog.setMaxDuration(75.9);
    EXPECT_EQ(elementLabel(dialog, "MinDurationLabel"), wxS("1s"));
    EXPECT_EQ(elementLabel(dialog, "MaxDurationLabel"), wxS("1:15"));
    // The fade range always reads in seconds.
    EXPECT_EQ(elementLabel(dialog, "MinFadeInOutLabel"), wxS("0s"));
    EXPECT_EQ(elementLabel(dialog, "MaxFadeInOutLabel"), wxS("5s"));
    EXPECT_EQ(elementLabel(dialog, "FirstTextLabel"), wxS("Subtitle element"));
    EXPECT_EQ(elementLabel(dialog, "SecondTextLabel"),
              wxS("In this dialog you can edit the display times of a subtitle element."));
    auto* icon = wxDynamicCast(dialog.FindWindow(XRCID("TopLeftIcon")), wxStaticBitmap);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetBitmap().GetSize(), wxSize(32, 32));

    // Takes the two labels as the dialog opened, then one label for each slider move, in the order
    // the steps make them. The expected list below follows the same order.
    std::vector<wxString> seen;
    CElementModalRun run(
        [&](wxDialog& shown) {
            seen.push_back(elementLabel(shown, "CurDurationLabel"));
            seen.push_back(elementLabel(shown, "CurFadeInOutLabel"));
            // 42 reads in seconds and 65 in minutes. 75 is the slider's maximum and is shown as a
            // phrase instead of a time.
            for (int value : {42, 65, 75}) {
                elementDrag(*elementSlider(shown, "DurationSlider"), value);
                seen.push_back(elementLabel(shown, "CurDurationLabel"));
            }
            for (int value : {3, 0}) {
                elementDrag(*elementSlider(shown, "FadeInOutSlider"), value);
                seen.push_back(elementLabel(shown, "CurFadeInOutLabel"));
            }
            // Moves the fade away from the 0 tried last, so that the 2.0 expected on return can
            // only come from this final position.
            elementDrag(*elementSlider(shown, "FadeInOutSlider"), 2);
        },
        "OkButton");
    // Both values have a fraction, to show that they are cut and not rounded: 12.8 opens as 12s
    // and 1.6 as 1s.
    double duration = 12.8, fade = 1.6;
    EXPECT_TRUE(dialog.run(duration, fade));
    EXPECT_EQ(seen, (std::vector<wxString>{wxS("12s"), wxS("1s"), wxS("42s"), wxS("1:05"), wxS("Until end of video"),
                                           wxS("3s"), wxS("no fading")}));
    // The maximum comes back as it is; the caller reads it as "until the end".
    EXPECT_EQ(duration, 75.0);
    EXPECT_EQ(fade, 2.0);
}

TEST_F(ElementDialogs, ElementDialogAbortGivesMinusOneForBoth)
{
    med::CEditGraphicElementDialog dialog(nullptr);
    CElementModalRun run([](wxDialog&) {}, "AbortButton");
    // Valid start values, so that the -1 found in both afterwards must have been written by the
    // aborted run.
    double duration = 10, fade = 1;
    EXPECT_FALSE(dialog.run(duration, fade));
    EXPECT_EQ(duration, -1.0);
    EXPECT_EQ(fade, -1.0);
}

TEST_F(ElementDialogs, TitleDialogRefusesAnEmptyTitleAndAcceptsBlanks)
{
    struct Case
    {
        const char* what;
        const char* typed;
        const char* button;
        bool confirmed;
        const char* title;
        // The number of message boxes expected. A value other than 0 also makes the steps press OK
        // once on the refused text before the closing button is pressed.
        std::size_t warnings;
    };
    const Case cases[] = {
        {"a typed title", "Summer", "OkButton", true, "Summer", 0},
        {"blanks are a title", "   ", "OkButton", true, "   ", 0},
        {"empty stays open until cancelled", "", "CancelButton", false, "old", 1},
    };
    for (const Case& c : cases) {
        med::CEditTitleDialog dialog(nullptr, wxS("Edit title"), wxS("Enter a new title."));
        EXPECT_EQ(dialog.GetTitle(), wxS("Edit title"));
        EXPECT_EQ(elementLabel(dialog, "FirstTextLabel"), wxS("Edit title"));
        EXPECT_EQ(elementLabel(dialog, "SecondTextLabel"), wxS("Enter a new title."));
        wxString before;
        bool openAfterRefusal = false;
        CElementModalRun run(
            [&](wxDialog& shown) {
                auto* edit = wxDynamicCast(shown.FindWindow(XRCID("TitleEdit")), wxTextCtrl);
                before = edit->GetValue();
                edit->SetValue(wxString::FromUTF8(c.typed));
                // elementClick returns only after the dialog's handler has run and the hook has
                // answered the warning. IsModal read right after it therefore tells whether the
                // refusal left the dialog open.
                if (c.warnings) {
                    elementClick(shown, "OkButton");
                    openAfterRefusal = shown.IsModal();
                }
            },
            c.button);
        // The dialog has to open with this text, and a cancelled run has to leave it untouched;
        // the third case expects "old" back although the field was emptied.
        wxString title = wxS("old");
        EXPECT_EQ(dialog.run(title), c.confirmed) << c.what;
        EXPECT_EQ(before, wxS("old")) << c.what;
        EXPECT_EQ(title, wxString::FromUTF8(c.title)) << c.what;
        // Stops the test when the count differs, because the first entry of each list is read
        // below.
        ASSERT_EQ(run.messages.size(), c.warnings) << c.what;
        if (c.warnings) {
            EXPECT_TRUE(openAfterRefusal);
            EXPECT_EQ(run.messages[0], wxS("Please enter a title"));
            EXPECT_EQ(run.captions[0], wxS("Missing title"));
            EXPECT_TRUE(run.styles[0] & wxICON_ERROR);
        }
    }
}

// Notes the three arguments of each call under the same index. The view and the context are kept
// as bare pointers and are only compared, not used.
struct CPaintRecord : med::IEditorPainterListener
{
    std::vector<std::int32_t> orders;
    std::vector<graphics::components::IView*> views;
    std::vector<graphics::CPaintContext*> contexts;
    void paintOverlay(std::int32_t order, graphics::components::IView* view, graphics::CPaintContext& context) override
    {
        orders.push_back(order);
        views.push_back(view);
        contexts.push_back(&context);
    }
};

// Only the address of this view matters to the test, so its methods do nothing.
struct CPaintViewStub : graphics::components::IView
{
    peru::P<graphics::CGraphicContainer> GetDocument() const override { return nullptr; }
    void SetDocument(const peru::P<graphics::CGraphicContainer>&) override {}
    void GetDocumentArea(graphics::CDoubleRect&, bool) override {}
    void GetClientArea(graphics::CDoubleRect&) override {}
};

TEST(EditorPainter, HandsItsOrderViewAndContextToTheListener)
{
    // The painters are given the listener's address, so it is declared before them and is still
    // there when they go.
    CPaintRecord listener;
    graphics::CPaintContext context(nullptr, nullptr);
    const peru::P<med::CEditorPainter> below = med::CEditorPainter::create(&listener, -1);
    const peru::P<med::CEditorPainter> above = med::CEditorPainter::create(&listener, 1);
    CPaintViewStub stub;
    graphics::components::IView* view = &stub;
    below->Paint(view, context);
    // A null view has to arrive as null: the painter hands it on and does not reject it.
    above->Paint(nullptr, context);
    EXPECT_EQ(listener.orders, (std::vector<std::int32_t>{-1, 1}));
    EXPECT_EQ(listener.views, (std::vector<graphics::components::IView*>{view, nullptr}));
    EXPECT_EQ(listener.contexts, (std::vector<graphics::CPaintContext*>{&context, &context}));
}

TEST_F(ElementDialogs, ClickOnAClickableBitmapPostsOneButtonEventToItsParent)
{
    // A layout names the class itself; the handler the application registered makes it.
    const char* layout =
        "<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">"
        "<object class=\"wxPanel\" name=\"ClickablePanel\"><object class=\"wxBoxSizer\">"
        "<orient>wxVERTICAL</orient><object class=\"sizeritem\">"
        "<object class=\"CClickableStaticBitmap\" name=\"ClickablePicture\"><size>48,48</size>"
        "</object></object></object></object></resource>";
    // LoadDocument takes over the document, which is why it is made with new and not deleted here.
    auto* document = new wxXmlDocument;
    wxStringInputStream stream(wxString::FromUTF8(layout));
    ASSERT_TRUE(document->Load(stream));
    ASSERT_TRUE(wxXmlResource::Get()->LoadDocument(document, wxS("clickable.xrc")));

    auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("click"), wxPoint(40, 40), wxSize(200, 200));
    // Gone however the test ends: a frame left shown would be seen by the tests after it.
    const std::unique_ptr<wxFrame, void (*)(wxFrame*)> closing(frame, [](wxFrame* shown) { shown->Destroy(); });
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(frame, wxS("ClickablePanel"));
    ASSERT_NE(panel, nullptr);
    auto* picture = wxDynamicCast(panel->FindWindow(XRCID("ClickablePicture")), med::CClickableStaticBitmap);
    ASSERT_NE(picture, nullptr);
    wxImage red(48, 48);
    red.SetRGB(wxRect(0, 0, 48, 48), 200, 30, 30);
    picture->SetBitmap(wxBitmap(red));
    std::vector<std::pair<int, wxObject*>> clicks;
    // The handler sits on the parent, not on the picture, so it is reached only if the event is
    // passed up the window tree.
    panel->Bind(wxEVT_BUTTON,
                [&](wxCommandEvent& event) { clicks.emplace_back(event.GetId(), event.GetEventObject()); });
    panel->Layout();
    frame->Show();
    frame->Raise();

    // Under the test runner no event loop may be active. One is then made for this test, and the
    // activator below makes it the current one until the test ends.
    wxGUIEventLoop* loop = static_cast<wxGUIEventLoop*>(wxEventLoopBase::GetActive());
    std::unique_ptr<wxGUIEventLoop> own;
    if (!loop) {
        own = std::make_unique<wxGUIEventLoop>();
        loop = own.get();
    }
    wxEventLoopActivator active(loop);
    // At most 200 waits of up to 10 ms each, about two seconds, and done as soon as the picture is
    // on the screen. The rounds after it let outstanding paint and size events through.
    for (int round = 0; round < 200 && !picture->IsShownOnScreen(); ++round)
        loop->DispatchTimeout(10);
    for (int round = 0; round < 20; ++round)
        loop->DispatchTimeout(10);
    // A window manager places the frame a moment after it is shown: clicked before, the pointer misses.
    ASSERT_TRUE(testsupport::settledOnScreen(*frame));
    wxUIActionSimulator simulator;
    // The picture is 48 by 48 pixels, so the offset of 24 puts the pointer in its middle.
    simulator.MouseMove(picture->GetScreenRect().GetPosition() + wxPoint(24, 24));
    simulator.MouseClick();
    for (int round = 0; round < 300 && clicks.empty(); ++round) {
        loop->DispatchTimeout(10);
        wxTheApp->ProcessPendingEvents();
    }
    // Keeps handling events after the first click has arrived. A second event for the same click
    // would turn up here and break the count of one below.
    for (int round = 0; round < 10; ++round) {
        loop->DispatchTimeout(10);
        wxTheApp->ProcessPendingEvents();
    }
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].first, picture->GetId());
    EXPECT_EQ(clicks[0].first, XRCID("ClickablePicture"));
    EXPECT_EQ(clicks[0].second, picture);
}

} // namespace
