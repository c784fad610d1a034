/*
 * Checks how processes are read from the stat lines of a process folder, and what monitor queries
 * answer when no toolkit is present. The parser is tested on literal lines first, then the full
 * listing is searched for the running test process. The monitor test needs a process in which no
 * toolkit has been installed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "framework/core/data/enum.h"
#include "framework/core/error/error.h"
#include "framework/core/system/system.h"
#include "framework/platform/system_information.h"

namespace {

using peru::P;

TEST(SystemInformation, StatLinesParse)
{
    // The name runs from the first "(" to the last ")"; the state letter and the parent's number
    // follow. "77 (a (b) c) R 5 77" thus gives 77, "a (b) c" and 5, while "12 (x) S" fails for
    // want of a parent.
    const struct
    {
        const char* line;
        bool ok;
        std::uint32_t pid;
        std::uint32_t parent;
        const char* name;
    } cases[] = {
        {"1234 (bash) S 1000 1234 1234 0 -1", true, 1234, 1000, "bash"},
        // Names may hold blanks and parentheses; the last ")" ends them.
        {"77 (a (b) c) R 5 77", true, 77, 5, "a (b) c"},
        {"9 () S 1", true, 9, 1, ""},
        {"garbage", false, 0, 0, ""},
        {"12 (x) S", false, 0, 0, ""},
    };
    for (const auto& c : cases) {
        peru::win32::ProcessEntry entry;
        ASSERT_EQ(peru::win32::parseProcessStat(c.line, entry), c.ok) << c.line;
        if (!c.ok)
            continue;
        EXPECT_EQ(entry.processId, c.pid) << c.line;
        EXPECT_EQ(entry.parentProcessId, c.parent) << c.line;
        EXPECT_EQ(entry.exeName, c.name) << c.line;
    }
}

TEST(SystemInformation, OurProcessIsListedWithItsParent)
{
    P<peru::IArray> processes = peru::getSystemInformation()->getProcesses();
    // This process and its parent should both be listed, hence more than one.
    ASSERT_GT(processes->getCount(), 1);
    bool found = false;
    P<peru::IEnum> all = processes->createEnum();
    while (all->hasNext()) {
        P<peru::IBase> item;
        all->next(item);
        auto* process = peru::interfaceCast<peru::IProcessInformation>(item.get());
        ASSERT_NE(process, nullptr);
        if (process->getProcessId() != static_cast<std::uint32_t>(::getpid()))
            continue;
        found = true;
        EXPECT_EQ(process->getParentProcessId(), static_cast<std::uint32_t>(::getppid()));
        // The kernel cuts the name in a stat line to 15 characters, so this longer one has to come
        // from another source. It must follow the test binary's name.
        EXPECT_EQ(process->getExeName().str(), "framework_platform_tests");
    }
    EXPECT_TRUE(found);
}

TEST(SystemInformation, AMissingProcessFolderGivesAnEmptyList)
{
    EXPECT_TRUE(peru::win32::listProcesses("/nonexistent/proc").empty());
}

TEST(SystemInformation, WithoutTheToolkitMonitorsCannotBeRead)
{
    P<peru::ISystemInformation>& information = peru::getSystemInformation();
    try {
        information->getMonitorCount();
        FAIL() << "no error";
    } catch (const peru::CError& error) {
        EXPECT_EQ(error.getText().str(), "Error while fetching monitor information");
    }
    // Starting from 1 shows that the zeros are really written: unlike the monitor count, the work
    // area reports failure by an empty size, not by an error.
    std::int32_t left = 1, top = 1, width = 1, height = 1;
    information->getWorkArea(left, top, width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

} // namespace
