/*
 * Checks the platform's monitors, icons and help books on a live X display, setting the platform's
 * answers against what the toolkit and the X server say for themselves. Icon cases name a picture
 * by URI or registry handle and look at its size, its error text or its registry entry. Help cases
 * share a fixture that zips a small book into a folder of its own. Pages open through window
 * events, so these cases keep events running until the wanted page shows, and pending window
 * deletions run before the folder goes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/html/helpfrm.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "framework/core/data/enum.h"
#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/io/uri.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/platform/file_types.h"
#include "framework/platform/help.h"
#include "framework/platform/system_information.h"
#include "framework/platform/toolkit/help_book.h"
#include "framework/platform/toolkit/icon.h"
#include "tests/support/window_roles.h"
#include "toolkit_test_app.h"

// The X server's own answer about its screen (the X headers' macros would clash with the toolkit's names).
extern "C" {
// Left incomplete, since the tests only hand the pointer from one X call to the next. The
// declarations below must match Xlib's own: with C linkage the linker joins them by name alone and
// checks no parameter.
struct _XDisplay;
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
int XDefaultScreen(_XDisplay* display);
int XDisplayWidth(_XDisplay* display, int screen);
int XDisplayHeight(_XDisplay* display, int screen);
int XDefaultDepth(_XDisplay* display, int screen);
}

namespace {

namespace fs = std::filesystem;
using peru::P;
using peru::String;
namespace win32 = peru::win32;

P<peru::IURI> fileURI(const fs::path& path)
{
    P<peru::IURI> uri;
    peru::pathToURI(uri, String(path.string()));
    return uri;
}

void expectSize(peru::IIcon& icon, std::int32_t width, std::int32_t height)
{
    // Starting at -1 makes a getSize that writes nothing fail, even where a size of 0 by 0 is
    // expected.
    std::int32_t w = -1, h = -1;
    icon.getSize(w, h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
}

// Turns the outcome of a load into one string that a table can compare. A parse error is caught
// ahead of the general error and becomes a fixed phrase, while other platform errors give their
// own text. An unexpected success reads "loaded", so it shows up as a mismatch.
std::string loadErrorText(const char* uri)
{
    try {
        peru::getIconFactory()->loadIcon(*peru::parseURI(uri));
    } catch (const peru::CParseError&) {
        return "parse error";
    } catch (const peru::CError& error) {
        return error.getText().str();
    }
    return "loaded";
}

// The default screen of the display the tests run on, as its X server reports it.
struct XScreen
{
    int width = 0;
    int height = 0;
    int depth = 0;
};

// Opens a connection of its own to the display named by the environment and copies the numbers out
// before closing it. When no server answers, width, height and depth stay 0, which is why callers
// first assert a width above 0.
XScreen xServerScreen()
{
    XScreen screen;
    _XDisplay* display = XOpenDisplay(nullptr);
    if (!display)
        return screen;
    const int number = XDefaultScreen(display);
    screen = {XDisplayWidth(display, number), XDisplayHeight(display, number), XDefaultDepth(display, number)};
    XCloseDisplay(display);
    return screen;
}

TEST(Monitors, MonitorsAndWorkAreaFromTheToolkit)
{
    P<peru::ISystemInformation>& information = peru::getSystemInformation();
    const std::int32_t count = information->getMonitorCount();
    // The platform must number the monitors as the toolkit does, because the loop below compares
    // them index by index.
    ASSERT_EQ(count, static_cast<std::int32_t>(wxDisplay::GetCount()));
    ASSERT_GE(count, 1);
    for (std::int32_t i = 0; i < count; ++i) {
        const wxRect geometry = wxDisplay(static_cast<unsigned>(i)).GetGeometry();
        std::int32_t left, top, width, height;
        information->getMonitorRect(i, left, top, width, height);
        EXPECT_EQ(left, geometry.GetLeft());
        EXPECT_EQ(top, geometry.GetTop());
        EXPECT_EQ(width, geometry.GetWidth());
        EXPECT_EQ(height, geometry.GetHeight());
        EXPECT_EQ(information->getMonitorBitsPerPixel(i), wxDisplayDepth());
        EXPECT_GE(information->getMonitorDpi(i), 96);
    }
    // Together the monitors cover the X server's screen, at its depth.
    const XScreen screen = xServerScreen();
    ASSERT_GT(screen.width, 0) << "no X server";
    wxRect covered;
    std::int32_t left, top, width, height;
    for (std::int32_t i = 0; i < count; ++i) {
        information->getMonitorRect(i, left, top, width, height);
        // The union starts from an empty rectangle, which adds nothing. A monitor of 1920 by 1080
        // at 0,0 and one of 1280 by 1024 at 1920,0 would give 0,0 with 3200 by 1080, and that has
        // to equal the X screen.
        covered.Union(wxRect(left, top, width, height));
    }
    EXPECT_EQ(covered, wxRect(0, 0, screen.width, screen.height));
    EXPECT_EQ(information->getMonitorBitsPerPixel(0), screen.depth);
    // Indices run from 0 to count - 1, so count itself is the first one out of range: with two
    // monitors, 0 and 1 are valid and 2 must throw.
    EXPECT_THROW(information->getMonitorDpi(count), peru::CInvalidArgError);

    information->getWorkArea(left, top, width, height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // Only an upper bound, since panels of the desktop may take part of the screen away from the
    // work area.
    EXPECT_LE(width, screen.width);
    EXPECT_LE(height, screen.height);
}

TEST(Monitors, DisplayModesOfEachDisplay)
{
    P<peru::IArray> displays = peru::getSystem()->getDisplayDevices();
    ASSERT_GE(displays->getCount(), 1);
    const XScreen screen = xServerScreen();
    ASSERT_GT(screen.width, 0) << "no X server";
    P<peru::IEnum> all = displays->createEnum();
    while (all->hasNext()) {
        P<peru::IBase> item;
        // Items come out under the base interface, so each is cast and checked for null before
        // use; a failed ASSERT leaves the test instead of following a null pointer.
        all->next(item);
        auto* display = peru::interfaceCast<peru::IDisplayInformation>(item.get());
        ASSERT_NE(display, nullptr);
        P<peru::IDisplaySetting> current = display->getCurrentSetting();
        // One display shows the whole screen; of several, each shows a part of it.
        if (displays->getCount() == 1) {
            EXPECT_EQ(current->getWidth(), screen.width);
            EXPECT_EQ(current->getHeight(), screen.height);
        } else {
            EXPECT_LE(current->getWidth(), screen.width);
            EXPECT_LE(current->getHeight(), screen.height);
        }
        EXPECT_EQ(current->getBitsPerPixel(), screen.depth);
        P<peru::IEnum> modes = display->getSettings()->createEnum();
        while (modes->hasNext()) {
            P<peru::IBase> mode;
            modes->next(mode);
            auto* setting = peru::interfaceCast<peru::IDisplaySetting>(mode.get());
            ASSERT_NE(setting, nullptr);
            EXPECT_GT(setting->getWidth(), 0);
            EXPECT_GT(setting->getHeight(), 0);
        }
    }
}

TEST(Icons, EveryStockIconLoadsAtSixteenPixels)
{
    P<peru::IIconFactory>& factory = peru::getIconFactory();
    ASSERT_TRUE(factory);
    for (std::int32_t kind = 0; kind <= 9; ++kind) {
        P<peru::IURI> uri = factory->getStockIconURI(kind);
        P<peru::IIcon> icon = factory->loadIcon(*uri);
        ASSERT_TRUE(icon) << kind;
        expectSize(*icon, 16, 16);
        auto* handle = peru::interfaceCast<win32::IWin32Icon>(icon.get());
        ASSERT_NE(handle, nullptr);
        wxIcon picture;
        // The entry is looked up while the icon is still held, because an icon that owns its entry
        // takes it out of the registry when it goes.
        EXPECT_TRUE(win32::findIconHandle(handle->getHandle(), picture)) << kind;
    }
}

TEST(Icons, TheIconOfPngFilesIsAThemeFileThatLoads)
{
    P<peru::IFileType> png = peru::getFileTypesManager()->getFileTypeForExtension(".png");
    ASSERT_TRUE(png);
    P<peru::IURI> uri = png->getIconURI();
    ASSERT_TRUE(uri);
    ASSERT_TRUE(uri->isScheme("file"));
    String path;
    peru::uriToPath(path, *uri, false);
    EXPECT_TRUE(fs::exists(path.str())) << path.str();
    EXPECT_NE(path.str().find("image"), std::string::npos) << path.str();
    expectSize(*peru::getIconFactory()->loadIcon(*uri), 16, 16);

    // A program falls back to the program icon, a folder has the theme's folder.
    P<peru::IFileType> folder = peru::getFileTypesManager()->getFileTypeForURI(*peru::parseURI("file:///tmp/"));
    ASSERT_TRUE(folder && folder->getIconURI());
    expectSize(*peru::getIconFactory()->loadIcon(*folder->getIconURI()), 16, 16);
}

// The cases show three kinds of failure. A stock number or handle that is no number ("three",
// "98x") is a parse error. A well-formed URI with nothing behind it gives a text quoting the whole
// URI. A "winresicon" URI has its own text with the ID, where a missing or unreadable ID counts as
// 0, so "shell32.dll" and "shell32.dll,x" end alike.
TEST(Icons, LoadErrors)
{
    const struct
    {
        const char* uri;
        const char* text;
    } cases[] = {
        {"winsysicon:3", "Error loading icon 'winsysicon:3'."},
        {"winsysicon:three", "parse error"},
        {"winModRes://12345/*101", "Error loading icon 'winModRes://12345/*101'."},
        {"winHandle:/987654321", "Error loading icon 'winHandle:/987654321'."},
        {"winHandle:/98x", "parse error"},
        {"winresicon:shell32.dll,77", "CIconFactory::loadIcon: ResourceIcon with ID: 77 could not be loaded"},
        {"winresicon:shell32.dll", "CIconFactory::loadIcon: ResourceIcon with ID: 0 could not be loaded"},
        {"winresicon:shell32.dll,x", "CIconFactory::loadIcon: ResourceIcon with ID: 0 could not be loaded"},
        {"file:///nonexistent/icon.png", "Error loading icon 'file:///nonexistent/icon.png'."},
        {"iconfile:///nonexistent/icon.ico#0", "Error loading icon 'iconfile:///nonexistent/icon.ico#0'."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadErrorText(c.uri), c.text) << c.uri;
}

TEST(Icons, HandlesArePlacesOfTheRegistry)
{
    wxImage image(32, 32);
    image.SetRGB(wxRect(0, 0, 32, 32), 200, 10, 10);
    wxIcon picture;
    picture.CopyFromBitmap(wxBitmap(image));
    const win32::IconHandle handle = win32::registerIconHandle(picture);
    // 0 stands for no handle, so a registered picture must get another number.
    ASSERT_NE(handle, 0u);
    {
        // With false the icon only borrows the handle: the entry must still be found after this
        // icon is gone. The picture keeps its own 32 by 32 here, unlike the icons loaded from
        // files, which come at 16 by 16.
        P<peru::IIcon> borrowed = win32::createIcon(handle, false);
        expectSize(*borrowed, 32, 32);
    }
    wxIcon found;
    ASSERT_TRUE(win32::findIconHandle(handle, found));

    // Loading the handle's URI makes an entry of its own, so the loaded icon may own it.
    P<peru::IURI> uri = win32::makeHandleURI(handle);
    win32::IconHandle loadedHandle = 0;
    {
        P<peru::IIcon> loaded = peru::getIconFactory()->loadIcon(*uri);
        expectSize(*loaded, 32, 32);
        // The number is copied out because the icon goes at the end of this block, and the check
        // after it asks whether its entry went too.
        loadedHandle = peru::interfaceCast<win32::IWin32Icon>(loaded.get())->getHandle();
        EXPECT_NE(loadedHandle, handle);
    }
    // The loaded icon removed its own entry and left the one it was loaded from. Had both shared
    // one entry, letting the loaded icon go would have taken the picture from the first handle's
    // holder.
    EXPECT_FALSE(win32::findIconHandle(loadedHandle, found));
    EXPECT_TRUE(win32::findIconHandle(handle, found));

    {
        // With true the icon owns the handle, so the end of this block takes the entry out of the
        // registry.
        P<peru::IIcon> owner = win32::createIcon(handle, true);
    }
    EXPECT_FALSE(win32::findIconHandle(handle, found));
    // The URI is still well formed, so a handle that is gone gives the load error and not the
    // parse error.
    EXPECT_EQ(loadErrorText(uri->toString().str().c_str()), "Error loading icon '" + uri->toString().str() + "'.");
    // Making an icon from a handle that is gone still yields an object, whose size is 0 by 0.
    expectSize(*win32::createIcon(handle, false), 0, 0);
}

TEST(Icons, IconFilesAndPicturesLoadAtTheSmallSize)
{
    const fs::path folder = fs::temp_directory_path() / ("icons-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The blank in the name has to survive the way into a URI and back to a path.
    const fs::path png = folder / "a b.png";
    // Handlers are shared by the whole program, so one is added only if no earlier code did; the
    // toolkit then owns it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // Larger than the small size on purpose: 48 by 48 must come back as 16 by 16 from each of the
    // three URIs below.
    wxImage image(48, 48);
    image.SetRGB(wxRect(0, 0, 48, 48), 10, 200, 10);
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(png.string().c_str()), wxBITMAP_TYPE_PNG));

    expectSize(*peru::getIconFactory()->loadIcon(*fileURI(png)), 16, 16);
    expectSize(*peru::getIconFactory()->loadIcon(*win32::makeIconFileURI(String(png.string()), -1)), 16, 16);
    expectSize(*peru::getIconFactory()->loadIcon(*win32::makeIconFileURI(String(png.string()), 0)), 16, 16);
    fs::remove_all(folder);
}

// A small help book: a project, a contents file and two pages, zipped as wxHTML wants it.
void writeBook(const fs::path& book)
{
    wxFFileOutputStream file(wxString::FromUTF8(book.string().c_str()));
    wxZipOutputStream zip(file);
    const auto add = [&](const char* name, const std::string& text) {
        // Starting an entry closes the one before it, so each call of add writes one whole member.
        zip.PutNextEntry(name);
        zip.Write(text.data(), text.size());
    };
    // The project names the contents file and the default topic; the latter is the page an empty
    // topic opens.
    add("book.hhp", "[OPTIONS]\nCompatibility=1.1 or later\nContents file=book.hhc\nDefault topic=index.htm\n"
                    "Title=Test help\n\n[FILES]\nindex.htm\nmed_CTest.htm\n");
    add("book.hhc", "<html><body><ul>"
                    "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Start\">"
                    "<param name=\"Local\" value=\"index.htm\"></object>"
                    "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Test\">"
                    "<param name=\"Local\" value=\"med_CTest.htm\"></object>"
                    "</ul></body></html>");
    add("index.htm", "<html><head><title>Start</title></head><body>Start</body></html>");
    add("med_CTest.htm", "<html><head><title>Test</title></head><body><p>Top</p><h2><a "
                         "name=\"part\">Part</a></h2><p>Text</p></body></html>");
    // Writes the archive's directory at its end, which a reader needs to find the entries, while
    // the file stream beneath is still open.
    zip.Close();
}

// Gives each case a folder holding one book. The book is stored as ".htb", while the cases ask for
// the ".chm" name beside it.
class HelpBook : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("help-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        writeBook(folder / "MovieEditor-en-us.htb");
    }
    // Help windows are deleted later than they are let go, so their pending work runs before the
    // book's folder is removed.
    void TearDown() override
    {
        toolkit_test::runPending();
        fs::remove_all(folder);
    }

    // Before a topic has been shown there may be no controller or no window; the empty string then
    // simply matches no page.
    static std::string openedPage(win32::CChmHelp& help)
    {
        if (!help.getController() || !help.getController()->GetHelpWindow())
            return std::string();
        return help.getController()->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage().utf8_string();
    }

    fs::path folder;
};

// The name's ending decides, in either case of letters. Even the book's real ".htb" name gets no
// help, and neither does a name without an ending.
TEST_F(HelpBook, ChmNamesGetHelpOthersNone)
{
    for (const char* name : {"MovieEditor-en-us.chm", "MovieEditor-en-us.CHM"}) {
        P<peru::IHelp> help;
        peru::getHelpManager()->createHelp(help, fileURI(folder / name));
        EXPECT_TRUE(help) << name;
    }
    for (const char* name : {"MovieEditor-en-us.hlp", "MovieEditor-en-us.htb", "MovieEditor-en-us"}) {
        P<peru::IHelp> help;
        peru::getHelpManager()->createHelp(help, fileURI(folder / name));
        EXPECT_FALSE(help) << name;
    }
}

TEST_F(HelpBook, ATopicOpensItsPageOfTheSiblingBook)
{
    P<peru::IHelp> help;
    peru::getHelpManager()->createHelp(help, fileURI(folder / "MovieEditor-en-us.chm"));
    auto* book = dynamic_cast<win32::CChmHelp*>(help.get());
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->getBookPath(), (folder / "MovieEditor-en-us.htb").string());

    // The opened page begins with the book's location, so only its end is compared. The length
    // check must come first: "#zip:index.htm" has 14 characters, and with nothing open yet 0 - 14
    // would wrap to a huge position and compare would throw.
    const auto opened = [&](const std::string& page) {
        const std::string shown = openedPage(*book);
        return shown.size() >= page.size() && shown.compare(shown.size() - page.size(), page.size(), page) == 0;
    };
    // The dot of the topic becomes an underscore and ".htm" is added, giving med_CTest.htm.
    help->showTopic("med.CTest");
    EXPECT_TRUE(toolkit_test::runUntil([&] { return opened("#zip:med_CTest.htm"); })) << openedPage(*book);
    // Shown as HTML, whatever MIME type the system gives ".htm": its title taken in, its text without the tags.
    wxHtmlWindow* page = book->getController()->GetHelpWindow()->GetHtmlWindow();
    EXPECT_EQ(page->GetOpenedPageTitle(), "Test");
    const wxString text = page->ToText();
    EXPECT_TRUE(text.Contains("Top")) << text;
    EXPECT_FALSE(text.Contains("<")) << text;
    help->showTopic("");
    EXPECT_TRUE(toolkit_test::runUntil([&] { return opened("#zip:index.htm"); })) << openedPage(*book);
    // The part after "#" is an anchor within the page, so the page found is med_CTest.htm again.
    // The start page opened in between makes this a real change of page.
    help->showTopic("med_CTest#part");
    EXPECT_TRUE(toolkit_test::runUntil([&] { return opened("#zip:med_CTest.htm"); })) << openedPage(*book);

    // A book let go while its window is open (a new language's book takes its place): the window goes later, and
    // may not reach the book's controller on its way.
    wxHtmlHelpFrame* frame = book->getController()->GetFrame();
    ASSERT_NE(frame, nullptr);
    // This ends the object that book points to, so the frame was fetched beforehand and book may
    // not be used below.
    help.reset();
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame));
    EXPECT_EQ(frame->GetController(), nullptr);
    EXPECT_EQ(frame->GetHelpWindow()->GetController(), nullptr);
}

// Help asked from a modal dialog comes in front of the dialog, and both answer the user's clicks while both
// are open.
TEST_F(HelpBook, HelpFromAModalDialogIsInFrontOfItAndBothAnswer)
{
    P<peru::IHelp> help;
    peru::getHelpManager()->createHelp(help, fileURI(folder / "MovieEditor-en-us.chm"));
    auto* book = dynamic_cast<win32::CChmHelp*>(help.get());
    ASSERT_NE(book, nullptr);
    // The main window, the dialog and later the help window are placed apart, so a simulated click
    // lands on the window it is meant for.
    auto* main = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(0, 0), wxSize(200, 150));
    main->Show();
    wxDialog dialog(main, wxID_ANY, "Dialog", wxPoint(0, 200), wxSize(300, 200));
    auto* helpButton = new wxButton(&dialog, wxID_HELP, "Help", wxPoint(10, 10), wxSize(120, 40));
    auto* done = new wxButton(&dialog, wxID_OK, "Done", wxPoint(10, 80), wxSize(120, 40));
    helpButton->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { help->showTopic("med_CTest"); });
    const auto helpAnswered = std::make_shared<bool>(false);
    bool bound = false;
    std::string failure;
    wxTimer script;
    int step = 0;
    // Clicks the middle of a window: for a button of 120 by 40 that is 60 right and 20 down from
    // its corner. The yield lets the pointer's move be handled before the button goes down.
    const auto click = [](wxWindow& target) {
        wxUIActionSimulator user;
        user.MouseMove(target.GetScreenRect().GetPosition() + target.GetSize() / 2);
        wxYield();
        user.MouseClick();
    };
    // ShowModal blocks the test, so this timer plays the user from within the dialog's own event
    // loop. Step 2 clicks Help; once the help window shows, every tenth step clicks its page until
    // it answers, then every tenth step clicks Done until the dialog closes.
    script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++step;
        // At 20 ms or more a step, this gives up after some six seconds. Ending with wxID_CANCEL
        // makes the check on ShowModal fail and print the reason, instead of leaving the test
        // hanging.
        if (step > 300) {
            failure = "the script never finished";
            dialog.EndModal(wxID_CANCEL);
            return;
        }
        wxHtmlHelpFrame* frame = book->getController() ? book->getController()->GetFrame() : nullptr;
        if (step == 2) {
            click(*helpButton);
        } else if (frame && frame->IsShownOnScreen() && !*helpAnswered) {
            wxWindow* html = frame->GetController()->GetHelpWindow()->GetHtmlWindow();
            if (!bound) {
                frame->Move(wxPoint(400, 0));
                // The window outlives the case until its deletion is due: its handler holds no reference to it.
                html->Bind(wxEVT_LEFT_DOWN, [answered = helpAnswered](wxMouseEvent& event) {
                    *answered = true;
                    // Passes the click on to the page's own handling, which this handler would
                    // otherwise swallow.
                    event.Skip();
                });
                bound = true;
            }
            if (step % 10 == 0)
                click(*html);
        } else if (*helpAnswered && step % 10 == 0) {
            // The dialog as transient parent is what has the window manager keep the help window
            // in front of it.
            EXPECT_EQ(testsupport::transientParentOf(*frame), &dialog);
            click(*done);
        }
        // The timer fires once and is set again only here, so the yield inside click cannot start
        // a second step while this one still runs.
        script.StartOnce(20);
    });
    script.StartOnce(20);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK) << failure;
    // The script reads the book: it ends before the book goes.
    script.Stop();
    EXPECT_TRUE(*helpAnswered);
    help.reset();
    main->Destroy();
    toolkit_test::runPending();
}

// The fixture writes only the en-us book. Help for the de-de name is still created, and showing a
// topic must leave it without a controller, so no empty help window appears.
TEST_F(HelpBook, AMissingBookShowsNothing)
{
    P<peru::IHelp> help;
    peru::getHelpManager()->createHelp(help, fileURI(folder / "MovieEditor-de-de.chm"));
    ASSERT_TRUE(help);
    help->showTopic("med_CTest");
    EXPECT_EQ(dynamic_cast<win32::CChmHelp*>(help.get())->getController(), nullptr);
}

} // namespace
