// The common dialogs opened as the program opens them: no label, check box, radio button or button is cut short
// and no control lies outside its window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/image.h>

#include "app/core/dialogs/about_dialog.h"
#include "app/core/dialogs/status_windows.h"
#include "app/core/dialogs/tests/dialog_test_support.h"
#include "tests/support/layout_checks.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"

using namespace common::dialog::wx;

namespace {

struct ShellDialogCase
{
    const char* name;
    // Opens the window over the parent and gives back what it showed once it is on the screen.
    std::function<std::vector<std::string>(wxWindow* parent)> open;
};

std::vector<std::string> shownFaults(wxWindow& window)
{
    // Under a window manager the window takes its place and size only once the manager has framed it.
    EXPECT_TRUE(testsupport::settledInItsFrame(window)) << "settles on the screen";
    testsupport::flushEvents();
    return testsupport::layoutFaultsOnEveryPage(window);
}

// The about box with the program's picture size, as the main window opens it.
std::vector<std::string> openAbout(wxWindow* parent, bool picture)
{
    wxImage image(400, 120);
    image.SetRGB(wxRect(0, 0, 400, 120), 60, 90, 160);
    auto* dialog = new CAboutDialog(parent, picture ? wxBitmap(image) : wxNullBitmap,
                                    wxS("Copyright (c) the makers of the program"), wxS("Lumetta"), wxS("1.0.2"));
    dialog->setApplicationName(wxS("Lumetta"));
    dialog->SetSize(-1, 450);
    std::vector<std::string> faults;
    dialog->CallAfter([&] {
        faults = shownFaults(*dialog);
        dialog_test::click(dialog->getCloseButton());
    });
    dialog->run();
    dialog->Destroy();
    return faults;
}

template <class Window> std::vector<std::string> openStatus(wxWindow* parent, bool gauge, bool cancelable)
{
    auto* window = new Window(parent, gauge, cancelable);
    window->setStatusText(wxS("Loading the picture from the address you entered"));
    window->Show();
    std::vector<std::string> faults = shownFaults(*window);
    window->Destroy();
    return faults;
}

} // namespace

TEST(ShellDialogLayouts, EveryCommonDialogShowsItsTextsWhole)
{
    const ShellDialogCase cases[] = {
        {"about", [](wxWindow* parent) { return openAbout(parent, true); }},
        {"about without picture", [](wxWindow* parent) { return openAbout(parent, false); }},
        {"status dialog", [](wxWindow* parent) { return openStatus<CStatusDialog>(parent, true, true); }},
        {"plain status dialog", [](wxWindow* parent) { return openStatus<CStatusDialog>(parent, false, false); }},
        {"status frame", [](wxWindow* parent) { return openStatus<CStatusFrame>(parent, true, true); }},
        {"plain status frame", [](wxWindow* parent) { return openStatus<CStatusFrame>(parent, false, false); }},
    };
    auto* parent = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(0, 0), wxSize(800, 600));
    parent->Show();
    for (const ShellDialogCase& c : cases)
        for (const std::string& fault : c.open(parent))
            ADD_FAILURE() << c.name << ": " << fault;
    parent->Destroy();
    testsupport::flushEvents();
}
