/*
 * Checks a colour drop-down: its fixed swatches, the lookup and adding of colours, the drawing of
 * items, and the last stock entry, which opens a colour chooser. A modal hook answers the chooser
 * in place of a user, so no dialog blocks the run. Time comes from a fixture variable that the
 * control reads through a callback, which lets a test step exactly to the edge of the half-second
 * window. Item drawing is checked on an off-screen bitmap.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/modalhook.h>

#include <dlfcn.h>

#include "graphics/editor/color_combo_box.h"

using namespace graphics::components;

// GoogleTest finds this by argument-dependent lookup, so it must stay in the global namespace,
// where wxColour lives, and not move into the unnamed one. Alpha is printed separately because the
// CSS form omits it for opaque colours.
void PrintTo(const wxColour& colour, std::ostream* out)
{
    *out << colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string() << " alpha " << int(colour.Alpha());
}

namespace {

// The dialog reads its colour back from the native chooser when it returns OK, so the answer is put
// there; the toolkit's own library provides the call.
void setNativeChooserColour(wxColourDialog* chooser, const wxColour& colour)
{
    // Passed by pointer to the GTK call, so the order and type of these four doubles must match
    // GTK 3's GdkRGBA.
    struct Rgba
    {
        double red, green, blue, alpha;
    };
    using GetSelection = void* (*)(void* dialog);
    using SetRgba = void (*)(void* selection, const Rgba* colour);
    // Looked up among the libraries already loaded in the process, once, on first use.
    static const auto getSelection =
        reinterpret_cast<GetSelection>(dlsym(RTLD_DEFAULT, "gtk_color_selection_dialog_get_color_selection"));
    static const auto setRgba = reinterpret_cast<SetRgba>(dlsym(RTLD_DEFAULT, "gtk_color_selection_set_current_rgba"));
    // A failed assertion leaves only this helper; the caller carries on, with the test marked as
    // failed.
    ASSERT_TRUE(getSelection && setRgba);
    // Scales 0..255 to 0..1, for example 200 / 255 = about 0.784.
    const Rgba rgba{colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0, 1.0};
    setRgba(getSelection(chooser->GetHandle()), &rgba);
}

class CChooserHook : public wxModalDialogHook
{
public:
    int opened = 0;
    int answer = wxID_OK;
    wxColour chosen{10, 200, 30};

protected:
    // Returning wxID_NONE lets other dialogs open normally. Any other value becomes the result of
    // ShowModal without the dialog being shown.
    int Enter(wxDialog* dialog) override
    {
        auto* chooser = wxDynamicCast(dialog, wxColourDialog);
        if (!chooser)
            return wxID_NONE;
        ++opened;
        setNativeChooserColour(chooser, chosen);
        // The colour is stored whatever the answer is, so a cancelled chooser still carries a new
        // colour that the control has to ignore.
        chooser->GetColourData().SetColour(chosen);
        return answer;
    }
    void Exit(wxDialog*) override {}
};

class ColorComboBoxes : public testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Colours");
        m_combo = new CColorComboBox(m_frame, 1100);
        m_combo->SetClock([this] { return m_now; });
        m_frame->Show();
    }
    void TearDown() override { m_frame->Destroy(); }

    // SetSelection sends no event in wxWidgets, so the event a user's choice would cause is built
    // and dispatched by hand.
    void ChooseEntry(int item)
    {
        m_combo->SetSelection(item);
        wxCommandEvent selected(wxEVT_COMBOBOX, m_combo->GetId());
        selected.SetEventObject(m_combo);
        selected.SetInt(item);
        m_combo->GetEventHandler()->ProcessEvent(selected);
    }

    wxImage DrawItem(int item)
    {
        wxBitmap bitmap(40, 20, 24);
        {
            wxMemoryDC dc(bitmap);
            // An unusual colour marks the pixels that OnDrawItem leaves untouched.
            dc.SetBackground(wxBrush(wxColour(1, 2, 3)));
            dc.Clear();
            m_combo->OnDrawItem(dc, wxRect(0, 0, 40, 20), item, 0);
        }
        return bitmap.ConvertToImage();
    }

    wxFrame* m_frame = nullptr;
    CColorComboBox* m_combo = nullptr;
    // Starts far above 500, so a first choice is not taken for an echo even if the control
    // measures from zero.
    std::int64_t m_now = 100000;
};

TEST_F(ColorComboBoxes, StartsWithTheSwatchesAndTheChooserEntry)
{
    // Entries 0 to 27 are swatches and 28 is the chooser.
    ASSERT_EQ(m_combo->GetCount(), 29u);
    EXPECT_EQ(m_combo->GetString(28), "Select Color");
    EXPECT_EQ(m_combo->GetLabel(), "Colorcombo");
    EXPECT_TRUE(m_combo->HasFlag(wxCB_READONLY));
    m_combo->SetSelection(15);
    EXPECT_EQ(m_combo->GetSelectedColour(), wxColour(123, 123, 123));
}

TEST_F(ColorComboBoxes, SelectColourFindsTheFirstEntryOrAppendsOne)
{
    // The steps build on each other: the unknown colour is appended at index 29, making 30
    // entries, and the next step finds it there instead of adding it twice.
    const struct
    {
        wxColour colour;
        bool found;
        int selection;
        unsigned count;
    } steps[] = {
        {wxColour(255, 255, 255), true, 1, 29},
        {wxColour(10, 20, 30), false, 29, 30},
        {wxColour(10, 20, 30), true, 29, 30},
        // Not the chooser entry, though that is black too until something is chosen.
        {wxColour(0, 0, 0), true, 0, 30},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.colour.GetAsString().utf8_string());
        EXPECT_EQ(m_combo->SelectColour(step.colour), step.found);
        EXPECT_EQ(m_combo->GetSelection(), step.selection);
        EXPECT_EQ(m_combo->GetCount(), step.count);
        EXPECT_EQ(m_combo->GetSelectedColour(), step.colour);
    }
}

TEST_F(ColorComboBoxes, NoSelectionIsTransparent)
{
    EXPECT_EQ(m_combo->GetSelection(), wxNOT_FOUND);
    // Zero alpha tells "nothing selected" apart from the opaque black of entry 0.
    EXPECT_EQ(m_combo->GetSelectedColour(), wxColour(0, 0, 0, 0));
    // Text without a colour of its own selects nothing, and adds no entry that could not be drawn.
    m_combo->SelectColour(wxColour(255, 255, 255));
    // White is selected first so that the null colour has a selection to clear. The false result
    // here does not mean that an entry was added.
    const unsigned count = m_combo->GetCount();
    EXPECT_FALSE(m_combo->SelectColour(wxNullColour));
    EXPECT_EQ(m_combo->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(m_combo->GetCount(), count);
    EXPECT_EQ(m_combo->GetSelectedColour(), wxColour(0, 0, 0, 0));
}

TEST_F(ColorComboBoxes, SwatchesAreFramedALittleLighterAndBrightChannelsWrapDark)
{
    // The expected borders fit a channel raised by a tenth and taken modulo 255: 128 gives 140,
    // while 255 gives 280 and so 25. A zero channel stays zero.
    const struct
    {
        int item;
        wxColour fill;
        wxColour border;
    } cases[] = {
        {1, wxColour(255, 255, 255), wxColour(25, 25, 25)},
        {2, wxColour(128, 128, 128), wxColour(140, 140, 140)},
        {5, wxColour(255, 0, 0), wxColour(25, 0, 0)},
    };
    auto at = [](const wxImage& image, int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const wxImage image = DrawItem(c.item);
        // The swatch is (1, 2, 36, 16) inside the item's (0, 0, 40, 20).
        EXPECT_EQ(at(image, 0, 0), wxColour(1, 2, 3));
        // Edges away from the corners, which the toolkit smooths.
        EXPECT_EQ(at(image, 1, 10), c.border);
        // The swatch covers x 1 to 36 and y 2 to 17, so these are its top, right and bottom edges;
        // x = 38 lies outside.
        EXPECT_EQ(at(image, 20, 2), c.border);
        EXPECT_EQ(at(image, 36, 10), c.border);
        EXPECT_EQ(at(image, 20, 17), c.border);
        EXPECT_EQ(at(image, 20, 10), c.fill);
        EXPECT_EQ(at(image, 38, 10), wxColour(1, 2, 3));
    }
    m_combo->Disable();
    const wxImage disabled = DrawItem(1);
    // The untouched background shows that a disabled control draws no swatch.
    EXPECT_EQ(at(disabled, 20, 10), wxColour(1, 2, 3));
}

TEST_F(ColorComboBoxes, TheChooserOpensOnceWithinHalfASecondAndItsColourIsTheEntrys)
{
    CChooserHook hook;
    hook.Register();
    ChooseEntry(28);
    EXPECT_EQ(hook.opened, 1);
    EXPECT_EQ(m_combo->GetSelectedColour(), hook.chosen);

    // The echo of the same choice right after the chooser closed.
    m_now += 500;
    ChooseEntry(28);
    EXPECT_EQ(hook.opened, 1);

    // Now 501 after the opening but only 1 after the ignored choice, so an ignored choice must not
    // restart the window.
    m_now += 1;
    hook.answer = wxID_CANCEL;
    hook.chosen = wxColour(1, 1, 1);
    ChooseEntry(28);
    EXPECT_EQ(hook.opened, 2);
    // Cancelling keeps the colour chosen before.
    EXPECT_EQ(m_combo->GetSelectedColour(), wxColour(10, 200, 30));

    // Other entries never open it.
    m_now += 1000;
    ChooseEntry(3);
    EXPECT_EQ(hook.opened, 2);
    hook.Unregister();
}

} // namespace
