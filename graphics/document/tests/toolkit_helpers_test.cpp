/*
 * Exercises the menu, toolbar, parent lookup and event helpers on real wxWidgets objects, so
 * wxTheApp must exist before these tests run. Labels join text and shortcut with a tab, and the
 * menu test follows one menu whose item count grows from step to step.
 */
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/toolbar.h>

#include "graphics/document/toolkit_helpers.h"

using namespace graphics;

TEST(ToolkitHelpers, MenuItems)
{
    wxMenu menu;
    // A separator is dropped at the top of an empty menu and directly after another one. The two
    // calls further down therefore add one entry, giving 3 with the two items.
    AppendMenuSeparator(&menu);
    EXPECT_EQ(menu.GetMenuItemCount(), 0u);
    wxBitmap bitmap(16, 16, 32);
    wxMenuItem* item = AppendBitmapMenuItem(&menu, 10, "Copy", "Ctrl+C", &bitmap);
    EXPECT_EQ(item->GetItemLabel(), "Copy\tCtrl+C");
    EXPECT_TRUE(item->GetBitmap().IsOk());
    EXPECT_TRUE(item->GetHelp().empty());
    EXPECT_EQ(AppendMenuItem(&menu, 11, "Plain")->GetItemLabel(), "Plain");
    AppendMenuSeparator(&menu);
    AppendMenuSeparator(&menu);
    EXPECT_EQ(menu.GetMenuItemCount(), 3u);
    wxMenuItem* check = AppendCheckMenuItem(&menu, 12, "Grid", "");
    EXPECT_TRUE(check->IsCheckable());
    EXPECT_EQ(check->GetItemLabel(), "Grid");
    wxMenuItem* sub = AppendSubMenu(&menu, new wxMenu, "More", nullptr);
    EXPECT_TRUE(sub->IsSubMenu());
    EXPECT_EQ(menu.GetMenuItemCount(), 5u);
}

TEST(ToolkitHelpers, ToolsAndParents)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tools");
    auto* panel = new wxPanel(frame);
    auto* inner = new wxPanel(panel);
    EXPECT_EQ(FindTopLevelParent(inner), frame);
    EXPECT_EQ(FindTopLevelParent(nullptr), nullptr);
    wxToolBar* bar = frame->CreateToolBar();
    wxToolBarToolBase* tool = AddToolItem(bar, 20, "Cut", "Ctrl+X", wxBitmap(16, 16, 32));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->GetLabel(), "Cut\tCtrl+X");
    EXPECT_EQ(tool->GetShortHelp(), "Cut");
    EXPECT_EQ(AddToolWithBitmap(bar, 21, "Paste", wxBitmap(16, 16, 32))->GetLabel(), "Paste");
    // Destroying the frame also destroys the panels and toolbar, which are its children, so none
    // is deleted by hand.
    frame->Destroy();
}

TEST(ToolkitHelpers, DispatchPendingEventsBeforeTheMainLoop)
{
    // No main loop runs in the test program; queued work still gets done.
    int calls = 0;
    // CallAfter merely queues the lambda; the count becomes 1 when DispatchPendingEvents runs it.
    wxTheApp->CallAfter([&calls] { ++calls; });
    DispatchPendingEvents();
    EXPECT_EQ(calls, 1);
}
