// Pasting into the toolkit's own text fields what another program holds (a helper process that owns the clipboard or
// the selection, or drags, tests/support/clipboard_owner.h), with the keys and buttons a user presses: no more text
// than a field takes, with a word when some was left out, and an owner that never hands its text over holding
// neither the keys nor the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <glib-object.h>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "cmake/test_main/test_paths.h"
#include "framework/platform/toolkit/text_field_paste.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/drag_from_afar.h"
#include "tests/support/message_boxes.h"
#include "tests/support/window_checks.h"
#include "tests/support/x_keyboard.h"

// The toolkit's own GTK, asked without its development headers.
extern "C" {
GList* gtk_window_list_toplevels();
void* gtk_bin_get_child(void* bin);
gboolean gtk_widget_get_mapped(void* widget);
gboolean gtk_widget_is_sensitive(void* widget);
GType gtk_menu_get_type();
GList* gtk_container_get_children(void* container);
const gchar* gtk_menu_item_get_label(void* item);
GType gtk_menu_item_get_type();
void gtk_menu_popdown(void* menu);
}

namespace {

using namespace std::chrono_literals;
using testsupport::CMessageBoxes;

// The menu of a field on the screen, if one is.
void* shownMenu()
{
    void* menu = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window; window = window->next) {
        void* child = gtk_bin_get_child(window->data);
        if (child && gtk_widget_get_mapped(window->data) && G_TYPE_CHECK_INSTANCE_TYPE(child, gtk_menu_get_type()))
            menu = child;
    }
    g_list_free(windows);
    return menu;
}

// Whether the menu's Paste can be chosen.
bool pasteOffered(void* menu)
{
    bool offered = false;
    GList* items = gtk_container_get_children(menu);
    for (GList* item = items; item; item = item->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, gtk_menu_item_get_type()))
            if (const gchar* label = gtk_menu_item_get_label(item->data); label && std::string(label) == "_Paste")
                offered = gtk_widget_is_sensitive(item->data);
    g_list_free(items);
    return offered;
}

// The kinds of text field a dialog has, each in a frame of its own with the keyboard in the field.
struct Field
{
    const char* name;
    std::function<wxWindow*(wxFrame*)> make;
};

const Field kFields[] = {
    {"one line", [](wxFrame* frame) -> wxWindow* { return new wxTextCtrl(frame, wxID_ANY); }},
    {"many lines",
     [](wxFrame* frame) -> wxWindow* {
         return new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxSize(300, 200), wxTE_MULTILINE);
     }},
    {"a combo box's",
     [](wxFrame* frame) -> wxWindow* {
         const wxString choices[] = {"one", "two"};
         return new wxComboBox(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 2, choices);
     }},
};

class TextFieldPaste : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(owner.isReady());
        ASSERT_NE(display, nullptr);
        peru::win32::boundTextFieldPastes();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        testsupport::flushEvents();
        if (display)
            XCloseDisplay(display);
    }

    // The field shown in a frame of its own, holding the text with the caret after `caret` letters of it.
    wxTextEntry* show(const Field& field, const wxString& text, long caret)
    {
        if (frame)
            frame->Destroy();
        frame = new wxFrame(nullptr, wxID_ANY, field.name, {100, 100}, {400, 300});
        wxWindow* control = field.make(frame);
        auto* entry = dynamic_cast<wxTextEntry*>(control);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(control, 1, wxEXPAND);
        this->control = control;
        frame->SetSizer(sizer);
        EXPECT_TRUE(testsupport::showOnScreen(*frame));
        EXPECT_TRUE(testsupport::keyboardTo(*frame));
        control->SetFocus();
        entry->ChangeValue(text);
        entry->SetInsertionPoint(caret);
        testsupport::flushEvents();
        return entry;
    }

    // A point of the field: away from its left edge, on its first line.
    static wxPoint pointIn(wxWindow& control)
    {
        const wxRect area = control.GetScreenRect();
        return {area.x + area.width / 3, area.y + std::min(area.height / 2, 12)};
    }

    testsupport::CClipboardOwner owner{lumetta::test::path("CLIPBOARD_OWNER")};
    Display* display = XOpenDisplay(nullptr);
    wxFrame* frame = nullptr;
    wxWindow* control = nullptr;
};

// The helper's long text (lines of words) as far as a field takes it.
wxString longTextStart()
{
    const wxString line = "The quick brown fox jumps over the lazy dog, and again and again.\n";
    wxString text;
    while (text.length() < peru::win32::kMaxPastedFieldCharacters)
        text += line;
    return text.Left(peru::win32::kMaxPastedFieldCharacters);
}

// Ctrl+V in every kind of field puts in what the owner holds where the caret stands, over the selection; of a text
// longer than a field takes, only its start, and the user is told.
TEST_F(TextFieldPaste, CtrlVPutsInNoMoreThanAFieldTakes)
{
    for (const Field& field : kFields) {
        SCOPED_TRACE(field.name);
        {
            SCOPED_TRACE("a short text over the selection");
            CMessageBoxes boxes;
            ASSERT_TRUE(owner.offerText("copied words"));
            wxTextEntry* entry = show(field, "ab--cd", 2);
            entry->SetSelection(2, 4);
            ASSERT_TRUE(testsupport::pressWithControl(display, 'v'));
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return entry->GetValue() != "ab--cd"; }, 1000));
            EXPECT_EQ(entry->GetValue(), "abcopied wordscd");
            EXPECT_EQ(entry->GetInsertionPoint(), 14) << "the caret stands after what was pasted";
            EXPECT_TRUE(boxes.texts.empty());
        }
        {
            SCOPED_TRACE("1 MB of text");
            CMessageBoxes boxes;
            ASSERT_TRUE(owner.offerHuge("UTF8_STRING", 1000000));
            const long long sentBefore = owner.sentBytes();
            wxTextEntry* entry = show(field, "", 0);
            ASSERT_TRUE(testsupport::pressWithControl(display, 'v'));
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !boxes.texts.empty(); }, 1000));
            EXPECT_EQ(entry->GetValue().length(), peru::win32::kMaxPastedFieldCharacters);
            EXPECT_EQ(entry->GetValue(), longTextStart());
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_NE(boxes.texts[0].find("only its first 10000 characters"), std::string::npos) << boxes.texts[0];
            EXPECT_LT(owner.sentBytes() - sentBefore, 1000000) << "the owner was asked for all of its text";
        }
    }
}

// An owner that tells what it offers and never hands it over: letters typed after Ctrl+V land meanwhile, and the
// paste gives up at its time limit with a word to the user, or ends without one when its window closes.
TEST_F(TextFieldPaste, AnOwnerThatNeverHandsItsTextOverHoldsNeitherTheKeysNorTheWindow)
{
    const Field& field = kFields[0];
    ASSERT_TRUE(owner.takeAndStall());
    {
        SCOPED_TRACE("left to its time limit");
        CMessageBoxes boxes;
        wxTextEntry* entry = show(field, "", 0);
        ASSERT_TRUE(testsupport::pressWithControl(display, 'v'));
        ASSERT_TRUE(testsupport::typeOnKeyboard(display, "xyz"));
        EXPECT_TRUE(testsupport::yieldAndPumpFor([&] { return entry->GetValue() == "xyz"; }, 3s))
            << "the letters typed after Ctrl+V did not land";
        EXPECT_TRUE(peru::win32::textFieldPasteWaits());
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_TRUE(testsupport::yieldAndPumpFor([&] { return !boxes.texts.empty(); }, 8s))
            << "the paste did not give up";
        EXPECT_FALSE(peru::win32::textFieldPasteWaits());
        EXPECT_EQ(entry->GetValue(), "xyz") << "nothing is pasted";
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("does not answer"), std::string::npos) << boxes.texts[0];
    }
    {
        SCOPED_TRACE("its window closed meanwhile");
        CMessageBoxes boxes;
        show(field, "", 0);
        ASSERT_TRUE(testsupport::pressWithControl(display, 'v'));
        EXPECT_TRUE(testsupport::yieldAndPumpFor([] { return peru::win32::textFieldPasteWaits(); }, 3s));
        frame->Destroy();
        frame = nullptr;
        testsupport::flushEvents();
        EXPECT_FALSE(peru::win32::textFieldPasteWaits());
        // Past the time limit: the read ended without a word.
        testsupport::yieldAndPumpUntil([] { return false; }, 600);
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    }
}

// The middle button pastes the text another program has selected where it is pressed, not at the caret; of a text
// longer than a field takes only its start, with a word; a program that never hands its text over holds neither the
// keys nor the window, and the paste gives up at its time limit.
TEST_F(TextFieldPaste, TheMiddleButtonPastesTheSelectionWhereItIsPressedNoFurtherThanAFieldTakes)
{
    ASSERT_TRUE(owner.select("PRIMARY"));
    for (const Field& field : kFields) {
        SCOPED_TRACE(field.name);
        {
            SCOPED_TRACE("a short text");
            CMessageBoxes boxes;
            ASSERT_TRUE(owner.offerText("selected words"));
            wxTextEntry* entry = show(field, "ab", 0);
            const wxPoint at = pointIn(*control);
            ASSERT_TRUE(testsupport::clickOnDisplay(display, at.x, at.y, 2));
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return entry->GetValue() != "ab"; }, 1000));
            EXPECT_EQ(entry->GetValue(), "abselected words") << "the text goes where the button was pressed";
            EXPECT_EQ(entry->GetInsertionPoint(), 16) << "the caret stands after what was pasted";
            EXPECT_TRUE(boxes.texts.empty());
        }
        {
            SCOPED_TRACE("1 MB of text");
            CMessageBoxes boxes;
            ASSERT_TRUE(owner.offerHuge("UTF8_STRING", 1000000));
            const long long sentBefore = owner.sentBytes();
            wxTextEntry* entry = show(field, "", 0);
            const wxPoint at = pointIn(*control);
            ASSERT_TRUE(testsupport::clickOnDisplay(display, at.x, at.y, 2));
            EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !boxes.texts.empty(); }, 1000));
            EXPECT_EQ(entry->GetValue(), longTextStart());
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_NE(boxes.texts[0].find("only its first 10000 characters"), std::string::npos) << boxes.texts[0];
            EXPECT_LT(owner.sentBytes() - sentBefore, 1000000) << "the owner was asked for all of its text";
        }
    }
    {
        SCOPED_TRACE("a program that never hands its text over");
        CMessageBoxes boxes;
        ASSERT_TRUE(owner.takeAndStall());
        wxTextEntry* entry = show(kFields[0], "", 0);
        const wxPoint at = pointIn(*control);
        ASSERT_TRUE(testsupport::clickOnDisplay(display, at.x, at.y, 2));
        EXPECT_TRUE(testsupport::yieldAndPumpFor([] { return peru::win32::textFieldPasteWaits(); }, 3s));
        ASSERT_TRUE(testsupport::typeOnKeyboard(display, "xyz"));
        EXPECT_TRUE(testsupport::yieldAndPumpFor([&] { return entry->GetValue() == "xyz"; }, 3s))
            << "the letters typed after the click did not land";
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_TRUE(testsupport::yieldAndPumpFor([&] { return !boxes.texts.empty(); }, 8s))
            << "the paste did not give up";
        EXPECT_EQ(entry->GetValue(), "xyz") << "nothing is pasted";
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("does not answer"), std::string::npos) << boxes.texts[0];
    }
}

// Beside the text of a spin button, the middle button keeps its own use: a page up on the arrow.
TEST_F(TextFieldPaste, TheMiddleButtonOnASpinButtonsArrowStepsItsValue)
{
    ASSERT_TRUE(owner.select("PRIMARY"));
    ASSERT_TRUE(owner.offerText("selected words"));
    frame = new wxFrame(nullptr, wxID_ANY, "a spin button's", {100, 100}, {400, 300});
    auto* control = new wxSpinCtrl(frame, wxID_ANY, "5", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 5);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(control, 0, wxEXPAND);
    frame->SetSizer(sizer);
    ASSERT_TRUE(testsupport::showOnScreen(*frame));
    testsupport::flushEvents();
    const wxRect area = control->GetScreenRect();
    ASSERT_TRUE(testsupport::clickOnDisplay(display, area.GetRight() - 8, area.y + area.height / 2, 2));
    EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return control->GetValue() != 5; }, 100));
    EXPECT_EQ(control->GetValue(), 15);
    EXPECT_FALSE(peru::win32::textFieldPasteWaits());
}

// A text dragged from another program and let go of over a field goes in where it was let go of, no further than a
// field takes (with a word); a program that never hands its text over holds neither the keys nor the window. Each
// drop is told its end, so the dragging program waits no longer.
TEST_F(TextFieldPaste, ATextDroppedFromAnotherProgramGoesInNoFurtherThanAFieldTakes)
{
    const std::string words =
        (std::filesystem::temp_directory_path() / ("lumetta-field-drop-" + std::to_string(::getpid()) + ".txt"))
            .string();
    std::ofstream(words) << "dropped words";
    struct Case
    {
        const char* name;
        std::function<std::string(int x, int y)> drag;
        // Typed once the drop is let go of.
        const char* typed;
        // The field's text afterwards, and whether the drop was taken.
        std::function<wxString()> after;
        bool taken;
        // What the box says, if one comes.
        const char* box;
    };
    const Case cases[] = {
        {"a short text", [&](int x, int y) { return owner.dragFile(x, y, "UTF8_STRING", words); }, "",
         [] { return wxString("abdropped words"); }, true, nullptr},
        {"1 MB of text", [&](int x, int y) { return owner.dragHuge(x, y, "UTF8_STRING", 1000000); }, "",
         [] { return "ab" + longTextStart(); }, true, "only its first 10000 characters"},
        {"a program that never hands it over", [&](int x, int y) { return owner.dragAndStall(x, y, "UTF8_STRING"); },
         "xyz", [] { return wxString("abxyz"); }, false, "does not answer"},
    };
    for (const Field& field : kFields) {
        SCOPED_TRACE(field.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The stalling program once is enough: its time limit is long.
            if (*c.typed && &field != &kFields[0])
                continue;
            CMessageBoxes boxes;
            wxTextEntry* entry = show(field, "ab", 0);
            const wxPoint at = pointIn(*control);
            const long long sentBefore = owner.sentBytes();
            ASSERT_EQ(testsupport::dragFromAfar([&] { return c.drag(at.x, at.y); }), "dropped");
            if (*c.typed) {
                EXPECT_TRUE(testsupport::yieldAndPumpFor([] { return peru::win32::textFieldPasteWaits(); }, 3s));
                entry->SetInsertionPointEnd();
                ASSERT_TRUE(testsupport::typeOnKeyboard(display, c.typed));
                EXPECT_TRUE(testsupport::yieldAndPumpFor([&] { return entry->GetValue() == c.after(); }, 3s))
                    << "the letters typed after the drop did not land";
                EXPECT_TRUE(peru::win32::textFieldPasteWaits());
            }
            EXPECT_TRUE(testsupport::yieldAndPumpFor([&] { return owner.dropFinished() >= 0; }, 8s))
                << "the drop was never told its end";
            EXPECT_EQ(owner.dropFinished(), c.taken ? 1 : 0);
            EXPECT_EQ(entry->GetValue(), c.after());
            EXPECT_LT(owner.sentBytes() - sentBefore, 1000000) << "the dragging program was asked for all of its text";
            if (c.box) {
                EXPECT_TRUE(testsupport::yieldAndPumpUntil([&] { return !boxes.texts.empty(); }, 100));
                ASSERT_EQ(boxes.texts.size(), 1u);
                EXPECT_NE(boxes.texts[0].find(c.box), std::string::npos) << boxes.texts[0];
            } else {
                EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
            }
        }
    }
    std::remove(words.c_str());
}

// A field's menu asks the clipboard's owner what it offers before it shows: an owner that answers gets its Paste, one
// that never answers holds the menu no longer than a moment, and the menu shows without Paste.
TEST_F(TextFieldPaste, AFieldsMenuShowsThoughTheOwnerNeverSaysWhatItOffers)
{
    const struct
    {
        const char* name;
        std::function<bool()> own;
        bool paste;
    } cases[] = {
        {"an owner of a text", [&] { return owner.offerText("copied words"); }, true},
        {"an owner that never answers", [&] { return owner.takeSilently(); }, false},
    };
    for (const Field& field : kFields) {
        SCOPED_TRACE(field.name);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(c.own());
            show(field, "ab", 0);
            const wxPoint at = pointIn(*control);
            ASSERT_TRUE(testsupport::clickOnDisplay(display, at.x, at.y, 3));
            EXPECT_TRUE(testsupport::yieldAndPumpFor([] { return shownMenu() != nullptr; }, 3s))
                << "no menu within a few seconds";
            if (void* menu = shownMenu()) {
                EXPECT_EQ(pasteOffered(menu), c.paste);
                gtk_menu_popdown(menu);
                ASSERT_TRUE(testsupport::yieldAndPumpFor([] { return shownMenu() == nullptr; }, 3s));
            }
        }
    }
}

} // namespace
