// The track list's tooltip names the item under the real pointer, under a window manager and bare: it shows while the
// pointer rests on the item, and goes when the pointer leaves the item or the window, or when a dialog opens, and
// stays away while the dialog runs wherever the pointer rests on the list behind it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include "app/project/dynamic_row_list_box.h"
#include "tests/support/dialog_step.h"
#include "tests/support/own_process.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace med;

namespace {

// The text of the toolkit's tooltip on the screen now, empty when none shows. The toolkit shows it in a window of its
// own that the program does not know of; its label is the only one inside.
std::string shownTip()
{
    struct List
    {
        void* data;
        List* next;
        List* prev;
    };
    using Toplevels = List* (*)();
    using Free = void (*)(List*);
    using Test = int (*)(void*);
    using Hint = int (*)(void*);
    using Child = void* (*)(void*);
    using Text = const char* (*)(void*);
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    static const auto toplevels = reinterpret_cast<Toplevels>(::dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    static const auto freeList = reinterpret_cast<Free>(::dlsym(RTLD_DEFAULT, "g_list_free"));
    static const auto mapped = reinterpret_cast<Test>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    static const auto hint = reinterpret_cast<Hint>(::dlsym(RTLD_DEFAULT, "gtk_window_get_type_hint"));
    static const auto child = reinterpret_cast<Child>(::dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
    static const auto children =
        reinterpret_cast<List* (*)(void*)>(::dlsym(RTLD_DEFAULT, "gtk_container_get_children"));
    static const auto labelText = reinterpret_cast<Text>(::dlsym(RTLD_DEFAULT, "gtk_label_get_text"));
    static const auto labelType = reinterpret_cast<TypeOf>(::dlsym(RTLD_DEFAULT, "gtk_label_get_type"));
    static const auto containerType = reinterpret_cast<TypeOf>(::dlsym(RTLD_DEFAULT, "gtk_container_get_type"));
    static const auto isA = reinterpret_cast<IsA>(::dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    if (!toplevels || !freeList || !mapped || !hint || !child || !children || !labelText || !labelType ||
        !containerType || !isA)
        return "?";
    constexpr int kTooltipHint = 10; // GDK_WINDOW_TYPE_HINT_TOOLTIP
    // The first label found under a widget, depth first.
    const auto findLabel = [&](auto&& self, void* widget) -> std::string {
        if (!widget)
            return {};
        if (isA(widget, labelType()))
            return labelText(widget) ? labelText(widget) : "";
        if (!isA(widget, containerType()))
            return {};
        std::string found;
        List* inside = children(widget);
        for (List* item = inside; item && found.empty(); item = item->next)
            found = self(self, item->data);
        freeList(inside);
        return found;
    };
    std::string text;
    List* windows = toplevels();
    for (List* item = windows; item && text.empty(); item = item->next)
        if (mapped(item->data) && hint(item->data) == kTooltipHint)
            text = findLabel(findLabel, child(item->data));
    freeList(windows);
    return text;
}

// The pointer moved to a point of the list and nudged there, as a hand comes to rest.
void pointAt(const CDynamicRowListBox& list, const wxPoint& point)
{
    const wxPoint screen = list.ClientToScreen(point);
    wxUIActionSimulator().MouseMove(screen + wxPoint(-2, 0));
    testsupport::yieldAndPumpUntil([] { return false; }, 3);
    wxUIActionSimulator().MouseMove(screen);
}

// Whether the tip names `text` within a few seconds.
bool tipComes(const std::string& text)
{
    return testsupport::yieldAndPumpUntil([&] { return shownTip() == text; });
}

// Whether no tip shows for a second, twice as long as the toolkit waits before it shows one.
bool noTipFor()
{
    return !testsupport::yieldAndPumpUntil([] { return !shownTip().empty(); }, 100);
}

} // namespace

TEST(DynamicRowListBoxTip, NamesTheItemUnderThePointerOnlyWhileNoDialogRuns)
{
    // Its own process: a manager started after this process's earlier windows may keep the keyboard from a new one.
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    ASSERT_NE(shownTip(), "?") << "the toolkit's tooltip can be looked at";
    for (const bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "under a window manager" : "bare");
        testsupport::CWindowManager manager;
        if (managed) {
            ASSERT_EQ(manager.start(), "");
        }
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Rows", wxPoint(40, 40), wxDefaultSize);
        auto* list = new CDynamicRowListBox(frame, wxID_ANY);
        frame->SetClientSize(400, 300);
        list->setTimeScale(20);
        const peru::P<CDynamicRowListBoxRowImpl> row = peru::adoptPtr(new CDynamicRowListBoxRowImpl());
        row->setHeight(50);
        const peru::P<CDynamicRowListBoxRowItem> first = peru::adoptPtr(new CDynamicRowListBoxRowItem(row.get(), 2, 8));
        first->setLabel(wxS("first"));
        row->addItem(first.get());
        list->addRow(row.get());
        frame->Show();
        // On the screen where it stays (the list's scroll bar stands unmapped while there is nothing to scroll); the
        // tip needs no keyboard, which a manager may give a new window late.
        wxPoint last(-1, -1);
        int steady = 0;
        ASSERT_TRUE(testsupport::yieldAndPumpUntil(
            [&] {
                if (!testsupport::mappedOnScreen(*list) || !testsupport::viewableOnServer(*frame))
                    return false;
                const wxPoint at = list->GetScreenPosition();
                steady = at == last ? steady + 1 : 0;
                last = at;
                return steady >= 5;
            },
            1000));
        // The item spans x 60 .. 180 and y 0 .. 50; the list is empty below it.
        const wxPoint onItem(100, 25), below(300, 200);

        pointAt(*list, onItem);
        EXPECT_TRUE(tipComes("first")) << "the tip of the item under the pointer";
        pointAt(*list, below);
        EXPECT_TRUE(tipComes("")) << "gone once the pointer has left the item";
        EXPECT_TRUE(noTipFor()) << "and it stays away";

        pointAt(*list, onItem);
        EXPECT_TRUE(tipComes("first"));
        // A dialog opens while the pointer rests on the item, away from the list, as a message of the program's own.
        wxDialog dialog(nullptr, wxID_ANY, "A message", wxPoint(900, 700), wxSize(200, 100));
        new wxButton(&dialog, wxID_OK, "OK");
        bool goneAtOpening = false, awayBehind = false;
        testsupport::DialogStep user([&](wxDialog& shown) {
            testsupport::settledOnScreen(shown, false);
            goneAtOpening = tipComes("");
            pointAt(*list, below);
            awayBehind = noTipFor();
            pointAt(*list, onItem);
            awayBehind = awayBehind && noTipFor();
            shown.EndModal(wxID_OK);
        });
        dialog.ShowModal();
        EXPECT_EQ(user.shown, 1);
        EXPECT_TRUE(goneAtOpening) << "the tip goes as the dialog opens";
        EXPECT_TRUE(awayBehind) << "no tip of the list behind the dialog";

        // The dialog gone, the tip follows the pointer again; and leaves with it.
        pointAt(*list, below);
        pointAt(*list, onItem);
        EXPECT_TRUE(tipComes("first"));
        wxUIActionSimulator().MouseMove(frame->GetScreenRect().GetBottomRight() + wxPoint(40, 40));
        EXPECT_TRUE(tipComes("")) << "gone once the pointer has left the window";
        EXPECT_TRUE(noTipFor());
        frame->Destroy();
        testsupport::flushEvents();
    }
}
