/*
 * Checks the log manager's text in two ways: its static formatters are compared with exact
 * strings, and a real log file is written to a temporary folder and read back. Both draw on one
 * fake header source with fixed values, so the expected numbers can be spelled out. The file is
 * read once the log's handle has gone out of scope, and the lines lose their clock before they are
 * compared, so the result does not depend on the time of the run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/core/language/app_log.h"

namespace {

struct FakeSource : wxutil::ILogHeaderSource
{
    wxString getExecutableText() override { return "Lumetta - 1.0.2.12 (Product Version: 1.0)"; }
    std::vector<Display> getDisplays() override
    {
        return {{"DISPLAY1", 1920, 1080, 32, 96, 0, 0}, {"DISPLAY2", 1280, 1024, 24, 120, 1920, -10}};
    }
    wxString getOperatingSystem() override { return "Debian GNU/Linux 12"; }
    // The byte counts sit at rounding edges, since the log divides by 1048576 and drops the rest:
    // 1048575 gives 0 MB, 3 * 1048576 - 1 gives 2 MB, and 1 << 40 gives 1048576 MB, which needs
    // more than 32 bits as a byte count.
    Memory getMemory() override { return {1048575, 1048576ull * 4096, 3 * 1048576ull - 1, 1ull << 40}; }
    Processor getProcessor() override { return {"Fast CPU", "GenuineTest", 3, 6, 158, 8}; }
    std::vector<Process> getProcesses() override { return {{1, 0, "init"}, {42, 1, "lumetta"}}; }
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines without their leading clock.
std::vector<std::string> entries(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A clock is recognised by a colon at index 2, so "12:34:56[area]" becomes "[area]".
    // Continuation lines of a longer entry start without a clock and stay whole. The length is
    // tested first, which keeps line[2] in range.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.size() > 8 && line[2] == ':' ? line.substr(8) : line);
    return lines;
}

// Gives the index of the first line at or after from that contains part, or npos. Assert a hit
// before adding 1 to it: npos + 1 wraps to 0 and would search from the top again.
std::size_t find(const std::vector<std::string>& lines, const std::string& part, std::size_t from = 0)
{
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find(part) != std::string::npos)
            return i;
    }
    return std::string::npos;
}

} // namespace

TEST(AppLogTest, SectionTexts)
{
    FakeSource source;
    EXPECT_EQ(wxutil::CLogManager::formatDisplays(source.getDisplays()),
              "[DISPLAY1]: 1920x1080 32bpp 96dpi (position: 0x0)\n"
              "[DISPLAY2]: 1280x1024 24bpp 120dpi (position: 1920x-10)\n\n");
    EXPECT_EQ(wxutil::CLogManager::formatDisplays({}), "\n");
    EXPECT_EQ(wxutil::CLogManager::formatSystem("Debian GNU/Linux 12", source.getMemory()),
              "Operating System: Debian GNU/Linux 12\n\n"
              "Available physical memory: 0  MB\nTotal physical memory: 4096 MB\n\n"
              "Available virtual memory: 2 MB\nTotal virtual memory: 1048576 MB\n\n");
    EXPECT_EQ(wxutil::CLogManager::formatProcessor(source.getProcessor()),
              "CPU Brand String: Fast CPU\nCPU String: GenuineTest\nStepping ID: 3\nFamily: 6\nModel: 158\n"
              "Logical Processors: 8\n");
    EXPECT_EQ(wxutil::CLogManager::formatProcesses(source.getProcesses()),
              "ProcessID: 1 Parent: 0 Exename: init\nProcessID: 42 Parent: 1 Exename: lumetta\n");
}

TEST(AppLogTest, LogFileOpensWithItsHeaderAndTakesEveryArea)
{
    const std::string folder = std::getenv("TMPDIR");
    const std::string path = folder + "/med_" + std::to_string(::getpid()) + ".log";
    const std::string empty = folder + "/empty_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(empty).close();
    FakeSource source;
    {
        // The inner scope ends this handle before the file is read back. The source is declared
        // outside it and so outlives the log that was given its address.
        peru::P<wxutil::CLogManager> log =
            peru::adoptPtr(new wxutil::CLogManager(wxString::FromUTF8(path), "1.0.2.12 (0666)", &source));
        EXPECT_EQ(log->getLogFilePath(), wxString::FromUTF8(path));
        log->logMessage("area", "same text");
        log->logDetail("area", "same text");
        log->logException("area", "it failed");
        log->logProcessList();
        log->logFile("settings", wxFileName(wxString::FromUTF8(empty)));
    }
    const std::vector<std::string> lines = entries(readFile(path));
    ::unlink(path.c_str());
    ::unlink(empty.c_str());

    std::size_t at = 0;
    for (const char* title : {"[MainExecutableInfo]", "[DisplayInfo]", "[SystemInfo]", "[ProcessorInfo]"}) {
        // Each search starts at the previous hit, so the four header sections must appear in this
        // order.
        at = find(lines, std::string("[1.0.2.12 (0666)]") + " info - " + title + " - [Enter]", at);
        ASSERT_NE(at, std::string::npos) << title;
    }
    const std::size_t display = find(lines, "[DISPLAY1]: 1920x1080 32bpp 96dpi (position: 0x0)");
    ASSERT_NE(display, std::string::npos);
    EXPECT_NE(lines[display + 1].find("[DISPLAY2]: 1280x1024 24bpp 120dpi (position: 1920x-10)"), std::string::npos);
    EXPECT_NE(find(lines, "Available physical memory: 0  MB"), std::string::npos);
    EXPECT_NE(find(lines, "Lumetta - 1.0.2.12 (Product Version: 1.0)"), std::string::npos);

    const std::size_t message = find(lines, "[area]");
    ASSERT_NE(message, std::string::npos);
    // A message and a detail with the same text give equal lines once the clock is cut off; the
    // exception's "Type: " line follows directly.
    EXPECT_EQ(lines[message], lines[message + 1]);
    EXPECT_NE(lines[message + 2].find("Type: "), std::string::npos);
    EXPECT_NE(find(lines, "Text: it failed", message), std::string::npos);
    // The process list is no part of the header.
    const std::size_t processes = find(lines, "[ProcessList]");
    ASSERT_NE(processes, std::string::npos);
    // The search for the list began at the top, so a copy in the header would be found first and
    // fail here.
    EXPECT_GT(processes, message);
    EXPECT_NE(find(lines, "ProcessID: 42 Parent: 1 Exename: lumetta", processes), std::string::npos);
    // A logged file gives an entry with its bare name, without the folder, and then one for its
    // content, even when it is empty.
    const std::size_t name = find(lines, "[settings file] info - " + std::string(wxFileName(empty).GetFullName().utf8_str()));
    ASSERT_NE(name, std::string::npos);
    EXPECT_NE(find(lines, "[settings] info - ", name + 1), std::string::npos);
}
