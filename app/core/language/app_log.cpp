/*
 * Writes the program's log file, starting with a header that describes the executable, displays,
 * system and processor. The facts come from a header source, by default one that asks the platform
 * layer; static functions turn them into text, and each block of text is logged under its own
 * title. The log manager object adds its file log to the shared log manager on construction and
 * removes it on destruction, so the file receives messages for just that long. Later messages,
 * exceptions, process lists and whole files take the same route through the shared manager.
 */
#include "app/core/language/app_log.h"

#include <wx/sstream.h>
#include <wx/wfstream.h>

#include "framework/core/data/array.h"
#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/locale/log.h"
#include "framework/core/object/services.h"
#include "framework/core/system/system.h"
#include "framework/core/system/time_manager.h"
#include "framework/core/util/lock_file.h"
#include "framework/platform/system_information.h"

namespace wxutil {

namespace {

peru::String fromWx(const wxString& text)
{
    // The named string keeps the wide characters alive while the pointer into them is in use.
    const std::wstring wide = text.ToStdWstring();
    return peru::fromWideText(wide.c_str(), wide.size());
}

wxString toWx(const peru::String& text)
{
    return wxString(peru::toWideText(text));
}

std::uint64_t megabytes(std::uint64_t bytes)
{
    // Integer division drops the remainder: 1572864 bytes, one and a half megabytes, gives 1.
    return bytes / 1048576;
}

// Answers the header's questions from the running system. Whatever the platform layer does not
// provide is left empty or at its default, so a missing detail does not stop the log from being
// opened.
class CSystemHeaderSource : public ILogHeaderSource
{
public:
    wxString getExecutableText() override
    {
        peru::ISystem& system = *peru::getSystem();
        peru::P<peru::IURI> executable = system.getExecutableURI();
        // Without a URI no file information is requested, and both cases end in the empty text
        // below.
        peru::P<peru::IFileInformation> info = executable ? system.createFileInformation(*executable) : nullptr;
        if (!info)
            return wxString();
        // Stands in when the executable carries no file version, so the line keeps its shape.
        wxString version = "0.0.0.0";
        if (peru::P<peru::IVersion> fileVersion = info->getFileVersion())
            version = wxString::Format("%d.%d.%d.%d", fileVersion->getMajor(), fileVersion->getMinor(),
                                       fileVersion->getBuild(), fileVersion->getRevision());
        return wxString::Format("%s - %s (Product Version: %s)", toWx(info->getProductName()), version,
                                toWx(info->getProductVersion()));
    }

    std::vector<Display> getDisplays() override
    {
        std::vector<Display> displays;
        peru::P<peru::IArray> devices = peru::getSystem()->getDisplayDevices();
        // The null check sits in the loop condition, so a missing device list simply gives no
        // displays.
        for (std::int32_t i = 0; devices && i < devices->getCount(); ++i) {
            auto* device = dynamic_cast<peru::IDisplayInformation*>(devices->get(i));
            if (!device)
                continue;
            Display display;
            display.name = toWx(device->getName());
            // A display without a current setting is still listed by name, with its numbers left
            // as they were.
            if (peru::P<peru::IDisplaySetting> setting = device->getCurrentSetting()) {
                display.width = setting->getWidth();
                display.height = setting->getHeight();
                display.bitsPerPixel = setting->getBitsPerPixel();
                display.dpi = setting->getLogPixels();
                display.x = setting->getPositionX();
                display.y = setting->getPositionY();
            }
            displays.push_back(display);
        }
        return displays;
    }

    wxString getOperatingSystem() override { return toWx(peru::getSystem()->getOSInfo()); }

    Memory getMemory() override
    {
        peru::MemoryStatus status;
        peru::getSystem()->getMemoryStatus(status);
        // The values are matched by position, so this order must follow the declaration of Memory:
        // available before total, physical before virtual.
        return {status.availablePhysical, status.totalPhysical, status.availableVirtual, status.totalVirtual};
    }

    Processor getProcessor() override
    {
        Processor processor;
        if (peru::P<peru::IProcessorInformation> info = peru::getSystem()->createProcessorInformation()) {
            processor.brand = toWx(info->getBrand());
            // The vendor is what formatProcessor() later prints as "CPU String".
            processor.identification = toWx(info->getVendor());
            processor.stepping = info->getStepping();
            processor.family = info->getFamily();
            processor.model = info->getModel();
            processor.logicalProcessors = info->getLogicalProcessorCount();
        }
        return processor;
    }

    std::vector<Process> getProcesses() override
    {
        std::vector<Process> processes;
        peru::P<peru::IArray> list = peru::getSystemInformation()->getProcesses();
        for (std::int32_t i = 0; list && i < list->getCount(); ++i) {
            if (auto* process = dynamic_cast<peru::IProcessInformation*>(list->get(i)))
                processes.push_back({process->getProcessId(), process->getParentProcessId(), toWx(process->getExeName())});
        }
        return processes;
    }
};

} // namespace

// The source is created on the first call and shared by all callers until the program ends.
ILogHeaderSource& getSystemLogHeaderSource()
{
    static CSystemHeaderSource source;
    return source;
}

// Opens the log file and writes the header. A null source selects the system's own; passing
// another one lets the header be made from chosen values.
CLogManager::CLogManager(const wxString& path, const wxString& version, ILogHeaderSource* source)
    : m_path(path), m_version(version), m_source(source ? *source : getSystemLogHeaderSource()),
      m_logManager(peru::getLogManager())
{
    peru::P<peru::IURI> uri;
    peru::pathToURI(uri, fromWx(path));
    m_fileLog = peru::adoptPtr(new peru::CTextFileLog(*uri, fromWx(version), true));
    // Must come before the sections, since writeSection() goes through the shared manager and not
    // directly to the file.
    m_logManager->addLog(peru::String::null(), m_fileLog.get());
    // The destructor does not run for an object whose constructor throws, so the file log has to
    // be removed here or the shared manager would go on holding it.
    try {
        writeSection("[MainExecutableInfo]", m_source.getExecutableText());
        writeSection("[DisplayInfo]", formatDisplays(m_source.getDisplays()));
        writeSection("[SystemInfo]", formatSystem(m_source.getOperatingSystem(), m_source.getMemory()));
        writeSection("[ProcessorInfo]", formatProcessor(m_source.getProcessor()));
    } catch (...) {
        m_logManager->removeLog(peru::String::null(), m_fileLog.get());
        throw;
    }
}

CLogManager::~CLogManager()
{
    m_logManager->removeLog(peru::String::null(), m_fileLog.get());
}

// Logs the text inside an area that carries the title. The area object lives until the function
// returns, so the text is logged while it is open.
void CLogManager::writeSection(const char* title, const wxString& text)
{
    peru::CLogArea scope(fromWx(m_version), peru::String(title), true);
    m_logManager->info(fromWx(m_version), fromWx(text));
}

// One line for each display, such as "[Main]: 1920x1080 32bpp 96dpi (position: 0x0)", then an
// empty line. No displays give just the line break.
wxString CLogManager::formatDisplays(const std::vector<ILogHeaderSource::Display>& displays)
{
    wxString text;
    for (const ILogHeaderSource::Display& d : displays)
        text += wxString::Format("[%s]: %dx%d %dbpp %ddpi (position: %dx%d)\n", d.name, d.width, d.height,
                                 d.bitsPerPixel, d.dpi, d.x, d.y);
    return text + "\n";
}

wxString CLogManager::formatSystem(const wxString& operatingSystem, const ILogHeaderSource::Memory& memory)
{
    // Takes bytes and gives whole megabytes as text: 8589934592 becomes "8192".
    const auto n = [](std::uint64_t bytes) { return wxString(std::to_string(megabytes(bytes))); };
    return "Operating System: " + operatingSystem + "\n\n" + "Available physical memory: " +
           n(memory.availablePhysical) + "  MB\n" + "Total physical memory: " + n(memory.totalPhysical) + " MB\n\n" +
           "Available virtual memory: " + n(memory.availableVirtual) + " MB\n" +
           "Total virtual memory: " + n(memory.totalVirtual) + " MB\n\n";
}

wxString CLogManager::formatProcessor(const ILogHeaderSource::Processor& processor)
{
    return "CPU Brand String: " + processor.brand + "\n" + "CPU String: " + processor.identification + "\n" +
           wxString::Format("Stepping ID: %d\nFamily: %d\nModel: %d\nLogical Processors: %d\n", processor.stepping,
                            processor.family, processor.model, processor.logicalProcessors);
}

wxString CLogManager::formatProcesses(const std::vector<ILogHeaderSource::Process>& processes)
{
    wxString text;
    for (const ILogHeaderSource::Process& p : processes)
        text += "ProcessID: " + wxString(std::to_string(p.id)) + " Parent: " + wxString(std::to_string(p.parentId)) +
                " Exename: " + p.exeName + "\n";
    return text;
}

void CLogManager::logProcessList()
{
    // The processes are asked for at each call, so the list shows the moment of logging; it is not
    // part of the header.
    writeSection("[ProcessList]", formatProcesses(m_source.getProcesses()));
}

void CLogManager::logMessage(const wxString& area, const wxString& text)
{
    m_logManager->info(fromWx(area), fromWx(text));
}

void CLogManager::logException(const wxString& area, const wxString& text)
{
    // The text is wrapped in an exception object because the manager's call takes one; the
    // exception is logged, not thrown.
    m_logManager->logException(fromWx(area), peru::CException(fromWx(text), peru::String("")));
}

void CLogManager::logDetail(const wxString& area, const wxString& text)
{
    logMessage(area, text);
}

void CLogManager::logFile(const wxString& area, const wxFileName& file)
{
    wxString text;
    {
        wxFileInputStream input(file.GetFullPath());
        if (input.IsOk()) {
            wxStringOutputStream output(&text);
            input.Read(output);
        }
    }
    // The name goes first under an area of its own: for the area "Skin" it is logged under "Skin
    // file" and the contents under "Skin".
    logMessage(area + " file", file.GetFullName());
    logMessage(area, text);
}

} // namespace wxutil
