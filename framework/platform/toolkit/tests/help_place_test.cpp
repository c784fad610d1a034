// Where the help window comes up under a real window manager, as on a user's desktop: centred on the window it was
// asked from, as far as the screen lets it, not at the screen's corner where the manager leaves a window the toolkit
// makes only as it shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <X11/Xlib.h>

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/platform/help.h"
#include "framework/platform/toolkit/help_book.h"
#include "tests/support/own_process.h"
#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"
#include "toolkit_test_app.h"

namespace {

namespace fs = std::filesystem;

// A book of one page.
void writeOnePageBook(const fs::path& book)
{
    wxFFileOutputStream file(wxString::FromUTF8(book.string().c_str()));
    wxZipOutputStream zip(file);
    const auto add = [&](const char* name, const std::string& text) {
        zip.PutNextEntry(name);
        zip.Write(text.data(), text.size());
    };
    add("book.hhp", "[OPTIONS]\nCompatibility=1.1 or later\nContents file=book.hhc\nDefault topic=index.htm\n"
                    "Title=Test help\n\n[FILES]\nindex.htm\n");
    add("book.hhc", "<html><body><ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Start\">"
                    "<param name=\"Local\" value=\"index.htm\"></object></ul></body></html>");
    add("index.htm", "<html><head><title>Start</title></head><body>Start</body></html>");
    zip.Close();
}

// The place of a top-level window's inside on the screen as the X server has it, once it has stood still for a while
// (a manager places a new window a moment after it shows); empty while it is not on the screen.
wxRect placeOnceStill(Display* display, const wxWindow& window)
{
    const auto now = [&] {
        const unsigned long id = testsupport::xWindowOf(window);
        XWindowAttributes attributes;
        XSync(display, False);
        if (!id || !XGetWindowAttributes(display, id, &attributes) || attributes.map_state != IsViewable)
            return wxRect();
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return wxRect(x, y, attributes.width, attributes.height);
    };
    wxRect place;
    int still = 0;
    testsupport::yieldAndPumpUntil(
        [&] {
            const wxRect seen = now();
            still = !seen.IsEmpty() && seen == place ? still + 1 : 0;
            place = seen;
            return still >= 8;
        },
        1000);
    return place;
}

} // namespace

TEST(HelpPlace, TheHelpWindowIsCentredOnTheWindowItWasAskedFrom)
{
    // Its own process: a manager started after this process's earlier windows may keep the keyboard from a new one.
    if (testsupport::ranInAProcessOfItsOwn())
        return;
    testsupport::CWindowManager manager;
    ASSERT_EQ(manager.start(), "");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const fs::path folder = fs::temp_directory_path() / ("help-place-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    writeOnePageBook(folder / "MovieEditor-en-us.htb");
    peru::P<peru::IURI> name;
    peru::pathToURI(name, peru::String((folder / "MovieEditor-en-us.chm").string()));
    peru::P<peru::IHelp> help;
    peru::getHelpManager()->createHelp(help, name);
    auto* book = dynamic_cast<peru::win32::CChmHelp*>(help.get());
    ASSERT_NE(book, nullptr);
    // Away from the screen's middle, so that a window centred on the screen is told apart.
    auto* main = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(40, 60), wxSize(900, 640));
    main->Show();
    ASSERT_TRUE(testsupport::settledOnScreen(*main));
    ASSERT_TRUE(testsupport::keyboardTo(*main));
    const wxRect owner = placeOnceStill(display, *main);
    ASSERT_FALSE(owner.IsEmpty());

    help->showTopic("");
    wxHtmlHelpFrame* frame = book->getController() ? book->getController()->GetFrame() : nullptr;
    ASSERT_NE(frame, nullptr);
    const wxRect place = placeOnceStill(display, *frame);
    ASSERT_FALSE(place.IsEmpty()) << "the help window came";
    const wxRect screen = wxDisplay(0u).GetClientArea();
    const auto centred = [](int length, int ownerStart, int ownerLength, int from, int span) {
        return std::clamp(ownerStart + (ownerLength - length) / 2, from, std::max(from, from + span - length));
    };
    const wxPoint wanted(centred(place.width, owner.x, owner.width, screen.x, screen.width),
                         centred(place.height, owner.y, owner.height, screen.y, screen.height));
    const std::string where = "at " + std::to_string(place.x) + "," + std::to_string(place.y) + " " +
                              std::to_string(place.width) + "x" + std::to_string(place.height) + ", the window at " +
                              std::to_string(owner.x) + "," + std::to_string(owner.y) + " " +
                              std::to_string(owner.width) + "x" + std::to_string(owner.height);
    EXPECT_LE(std::abs(place.x - wanted.x), 30) << where;
    EXPECT_LE(std::abs(place.y - wanted.y), 30) << where;
    help.reset();
    main->Destroy();
    toolkit_test::runPending();
    XCloseDisplay(display);
    fs::remove_all(folder);
}
