/*
 * Compares the icon URI builders, the stock icon tables and the help topic mapping with literal
 * results, and checks what the help, taskbar and icon factory calls do when no toolkit backs them.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"
#include "framework/platform/help.h"
#include "framework/platform/icon.h"
#include "framework/platform/taskbar_list.h"

namespace {

using peru::P;
using peru::String;
namespace win32 = peru::win32;

TEST(IconURIs, BuildersAndTheHandleParser)
{
    EXPECT_EQ(win32::makeSystemIconURI(3)->toString().str(), "winsysicon:3");
    // This value needs 44 bits, so a cut to 32 bits in the builder or the parser would show.
    P<peru::IURI> handle = win32::makeHandleURI(12345678901234ull);
    EXPECT_EQ(handle->toString().str(), "winHandle:/12345678901234");
    EXPECT_EQ(win32::getHandleFromURI(*handle), 12345678901234ull);
    EXPECT_EQ(win32::getHandleFromURI(*peru::parseURI("winHandle:/0")), 0u);
    // A missing number reads as 0, the same as an explicit 0, but digits followed by letters throw
    // instead of yielding 12.
    EXPECT_EQ(win32::getHandleFromURI(*peru::parseURI("winHandle:")), 0u);
    EXPECT_THROW(win32::getHandleFromURI(*peru::parseURI("winHandle:/12ab")), peru::CParseError);

    // The icon index travels in the fragment. The blank in the path must survive both the builder
    // and a round trip through text.
    P<peru::IURI> file = win32::makeIconFileURI("/usr/share/icons/a b.ico", 2);
    EXPECT_TRUE(file->isScheme("iconfile"));
    EXPECT_EQ(file->getPath().str(), "/usr/share/icons/a b.ico");
    EXPECT_EQ(file->getFragment().str(), "2");
    P<peru::IURI> parsed = peru::parseURI(file->toString());
    EXPECT_EQ(parsed->getPath().str(), "/usr/share/icons/a b.ico");
    EXPECT_EQ(parsed->getFragment().str(), "2");
}

TEST(IconURIs, StockIconTable)
{
    // The position in this array is the kind passed to stockIconURIText, so the order is part of
    // the check.
    const char* const expected[] = {
        "winresicon:shell32.dll,-1",   "winresicon:imageres.dll,-2",  "winresicon:imageres.dll,-15",
        "winresicon:imageres.dll,-5",  "winresicon:imageres.dll,-4",  "winresicon:shell32.dll,-242",
        "winresicon:imageres.dll,-61", "winresicon:shell32.dll,-319", "winresicon:explorer.exe,-101",
    };
    for (int kind = 0; kind < 9; ++kind)
        EXPECT_STREQ(win32::stockIconURIText(kind), expected[kind]) << kind;
    // 9 and -1 lie just outside the table's 0 to 8. The fallback differs from kind 0 only in
    // lacking ".dll".
    EXPECT_STREQ(win32::stockIconURIText(9), "winresicon:shell32,-1");
    EXPECT_STREQ(win32::stockIconURIText(-1), "winresicon:shell32,-1");

    // Every stock icon, in both icon sets, has its theme icon; the module's case and ".dll" do
    // not matter.
    EXPECT_STREQ(win32::stockIconThemeName("shell32", -1), "application-x-generic");
    EXPECT_STREQ(win32::stockIconThemeName("SHELL32.DLL", -4), "folder");
    EXPECT_STREQ(win32::stockIconThemeName("imageres.dll", -15), "application-x-executable");
    EXPECT_STREQ(win32::stockIconThemeName("shell32.dll", -302), "drive-harddisk");
    EXPECT_STREQ(win32::stockIconThemeName("explorer.exe", -101), "computer");
    // Only ".dll" may be left out; "explorer" without ".exe" is not found. An unknown module or
    // index gives null, so callers must check for it.
    EXPECT_EQ(win32::stockIconThemeName("explorer", -101), nullptr);
    EXPECT_EQ(win32::stockIconThemeName("shell32.dll", 0), nullptr);
    EXPECT_EQ(win32::stockIconThemeName("/usr/lib/evil.so", -1), nullptr);
}

TEST(Help, TopicsBecomePagesOfTheBook)
{
    // Dots and slashes turn into underscores on both sides of the '#', and ".htm" goes in front of
    // it: "a.b#c.d" gives "a_b", then ".htm", then "#c_d". An empty topic stays empty, yet "#top"
    // still gets the extension.
    const struct
    {
        const char* topic;
        const char* page;
    } cases[] = {
        {"med_CProductionWizard", "med_CProductionWizard.htm"},
        {"med.dialogs/CAbout", "med_dialogs_CAbout.htm"},
        {"med_CTrackList#adding", "med_CTrackList.htm#adding"},
        {"a.b#c.d", "a_b.htm#c_d"},
        {"#top", ".htm#top"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32::helpTopicPage(c.topic).str(), c.page) << c.topic;
    EXPECT_TRUE(win32::helpTopicPage(String::null()).isEmpty());
}

TEST(Help, OnlyChmNamesGetHelpAndWithoutTheToolkitNone)
{
    // Failure shows as an empty pointer, not an exception, even for the name that does end in
    // ".chm". The last name has the letters but no dot.
    for (const char* name :
         {"file:///lang/MovieEditor-en-us.chm", "file:///lang/a.hlp", "file:///lang/a.htb", "file:///lang/chm"}) {
        P<peru::IHelp> help;
        peru::getHelpManager()->createHelp(help, peru::parseURI(name));
        EXPECT_FALSE(help) << name;
    }
    P<peru::IHelp> help;
    peru::getHelpManager()->createHelp(help, P<peru::IURI>());
    EXPECT_FALSE(help);
}

TEST(TaskbarList, ProgressCallsAreAcceptedAndDoNothing)
{
    // Its address merely stands for a window handle and is compared, so nothing may treat it as a
    // real window.
    int window = 0;
    P<win32::CTaskbarList> taskbar(new win32::CTaskbarList(&window), peru::adopt);
    EXPECT_FALSE(taskbar->hasTaskbar());
    taskbar->setProgress(3, 10);
    taskbar->clearProgress();
    // A total of 0 must be accepted too, also after the progress was cleared.
    taskbar->setProgress(0, 0);
    EXPECT_EQ(taskbar->getWindow(), &window);
}

TEST(IconFactory, WithoutTheToolkitThereIsNone)
{
    EXPECT_FALSE(peru::getIconFactory());
}

} // namespace
