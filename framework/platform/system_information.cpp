/*
 * Answers questions about monitors and running processes through one shared ISystemInformation
 * object. Monitor queries call functions set in the MonitorToolkit record, and each one that takes
 * an index reads the monitor list into m_monitors again first. For processes, listProcesses walks
 * the numbered folders of a proc file system, parseProcessStat splits each stat line, and
 * getProcesses wraps the entries as objects.
 */
#include "framework/platform/system_information.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <limits.h>
#include <sstream>
#include <unistd.h>

#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/object/singleton.h"
#include "framework/core/system/system.h"
#include "framework/platform/information.h"

namespace peru {

void createSystemInformation(P<ISystemInformation>& out)
{
    createInto<win32::CSystemInformation>(out);
}

P<ISystemInformation>& getSystemInformation()
{
    return singletonInstance<ISystemInformation, &createSystemInformation>();
}

namespace win32 {

MonitorToolkit& monitorToolkit()
{
    // Constant initialisation makes the record usable from other static initialisers, whatever
    // order they run in.
    static constinit MonitorToolkit toolkit;
    return toolkit;
}

// Writes to out only after every part has parsed, so a false result leaves it untouched. For "42
// (a (b)) S 1", open is 3 and close is 9, which gives pid 42, name "a (b)" and parent 1.
bool parseProcessStat(const std::string& line, ProcessEntry& out)
{
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses, so it ends at the
    // last ")".
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    char* end = nullptr;
    const unsigned long pid = std::strtoul(line.c_str(), &end, 10);
    if (end == line.c_str())
        return false;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    unsigned long parent = 0;
    if (!(rest >> state >> parent))
        return false;
    out.processId = static_cast<std::uint32_t>(pid);
    out.parentProcessId = static_cast<std::uint32_t>(parent);
    out.exeName = line.substr(open + 1, close - open - 1);
    return true;
}

// A procRoot that cannot be opened gives an empty list, not an error.
std::vector<ProcessEntry> listProcesses(const std::string& procRoot)
{
    std::vector<ProcessEntry> processes;
    DIR* folder = ::opendir(procRoot.c_str());
    if (!folder)
        return processes;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(procRoot + "/" + name + "/stat");
        std::string line;
        ProcessEntry process;
        // A process can end between the folder listing and this read, so a missing or malformed
        // stat line just skips the entry.
        if (!std::getline(stat, line) || !parseProcessStat(line, process))
            continue;
        // The kernel keeps only 15 characters of the name; the executable's file has them all
        // where we may read its link.
        char target[PATH_MAX];
        // readlink adds no terminating zero, so the string is built from the returned length; when
        // it fails, the name from the stat line stays.
        const ssize_t length = ::readlink((procRoot + "/" + name + "/exe").c_str(), target, sizeof target - 1);
        if (length > 0) {
            std::string path(target, static_cast<std::size_t>(length));
            // Linux appends this to the link once the executable has been unlinked; "/opt/tool
            // (deleted)" ends up as "tool".
            const std::string deleted = " (deleted)";
            if (path.size() > deleted.size() &&
                path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
                path.resize(path.size() - deleted.size());
            process.exeName = path.substr(path.rfind('/') + 1);
        }
        processes.push_back(std::move(process));
    }
    ::closedir(folder);
    return processes;
}

// Raises CError both when no getMonitors function is set and when that function reports failure.
void CSystemInformation::enumerateMonitors()
{
    m_monitors.clear();
    if (!monitorToolkit().getMonitors || !monitorToolkit().getMonitors(m_monitors))
        throw CError(
            localize("peru.CSystemInformation.ErrorFetchingMonitorInfo", "Error while fetching monitor information"),
            String::null());
}

// The reference points into m_monitors and holds only until the next enumeration. Because the list
// is read afresh, an index that was below an earlier getMonitorCount result can still raise
// CInvalidArgError.
const MonitorRecord& CSystemInformation::monitorAt(std::int32_t index)
{
    enumerateMonitors();
    if (index < 0 || index >= static_cast<std::int32_t>(m_monitors.size()))
        throw CInvalidArgError(String("index"), String("getMonitor"), P<IBase>(this), nullptr);
    return m_monitors[static_cast<std::size_t>(index)];
}

std::int32_t CSystemInformation::getMonitorCount()
{
    enumerateMonitors();
    return static_cast<std::int32_t>(m_monitors.size());
}

void CSystemInformation::getMonitorRect(std::int32_t index, std::int32_t& left, std::int32_t& top, std::int32_t& width,
                                        std::int32_t& height)
{
    const MonitorRecord& monitor = monitorAt(index);
    left = monitor.left;
    top = monitor.top;
    width = monitor.width;
    height = monitor.height;
}

// Unlike the monitor queries, this raises no error when its toolkit function is not set: the
// caller then gets the values of a default Rectangle.
void CSystemInformation::getWorkArea(std::int32_t& left, std::int32_t& top, std::int32_t& width, std::int32_t& height)
{
    Rectangle area;
    if (monitorToolkit().getWorkArea)
        monitorToolkit().getWorkArea(area);
    left = area.left;
    top = area.top;
    width = area.width;
    height = area.height;
}

std::int32_t CSystemInformation::getMonitorBitsPerPixel(std::int32_t index)
{
    return monitorAt(index).bitsPerPixel;
}

std::int32_t CSystemInformation::getMonitorDpi(std::int32_t index)
{
    return monitorAt(index).horizontalDpi;
}

P<IArray> CSystemInformation::getProcesses()
{
    P<IArray> processes;
    createInto<CArray>(processes);
    for (const ProcessEntry& entry : listProcesses()) {
        P<IProcessInformation> process;
        createInto<CProcessInformation>(process, entry.processId, entry.parentProcessId, String(entry.exeName));
        processes->add(process.get());
    }
    return processes;
}

} // namespace win32
} // namespace peru
