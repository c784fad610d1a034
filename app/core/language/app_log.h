#pragma once
// The application's log: the text file "med.log" that every log area of the process writes into,
// opened with a header describing the program, the displays, the system and the processor.
#include <cstdint>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "framework/core/object/object.h"

namespace peru {
struct ILogManager;
class CTextFileLog;
} // namespace peru

namespace wxutil {

struct ILogManager : virtual peru::IBase
{
    virtual void logMessage(const wxString& area, const wxString& text) = 0;
    virtual void logException(const wxString& area, const wxString& text) = 0;
    virtual void logDetail(const wxString& area, const wxString& text) = 0;
    // The file's name under area + " file", then its text under the area.
    virtual void logFile(const wxString& area, const wxFileName& file) = 0;
    virtual wxString getLogFilePath() = 0;
};

// What the header tells about the machine; the system's own answers unless a test gives others.
struct ILogHeaderSource
{
    struct Display
    {
        wxString name;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t bitsPerPixel = 0;
        std::int32_t dpi = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    struct Processor
    {
        wxString brand;
        wxString identification;
        std::int32_t stepping = 0;
        std::int32_t family = 0;
        std::int32_t model = 0;
        std::int32_t logicalProcessors = 0;
    };
    struct Process
    {
        std::uint32_t id = 0;
        std::uint32_t parentId = 0;
        wxString exeName;
    };
    // Bytes.
    struct Memory
    {
        std::uint64_t availablePhysical = 0;
        std::uint64_t totalPhysical = 0;
        std::uint64_t availableVirtual = 0;
        std::uint64_t totalVirtual = 0;
    };

    virtual ~ILogHeaderSource() = default;
    // "ProductName - a.b.c.d (Product Version: x)" of the running program.
    virtual wxString getExecutableText() = 0;
    virtual std::vector<Display> getDisplays() = 0;
    virtual wxString getOperatingSystem() = 0;
    virtual Memory getMemory() = 0;
    virtual Processor getProcessor() = 0;
    virtual std::vector<Process> getProcesses() = 0;
};

// The header source over the system services.
ILogHeaderSource& getSystemLogHeaderSource();

class CLogManager : public peru::CObject, public virtual ILogManager
{
public:
    // Raises when the log file cannot be created; the version text is the header's log area.
    CLogManager(const wxString& path, const wxString& version, ILogHeaderSource* source = nullptr);
    ~CLogManager() override;

    void logMessage(const wxString& area, const wxString& text) override;
    void logException(const wxString& area, const wxString& text) override;
    void logDetail(const wxString& area, const wxString& text) override;
    void logFile(const wxString& area, const wxFileName& file) override;
    wxString getLogFilePath() override { return m_path; }

    void logProcessList();

    // The section texts, as the header writes them.
    static wxString formatDisplays(const std::vector<ILogHeaderSource::Display>& displays);
    static wxString formatSystem(const wxString& operatingSystem, const ILogHeaderSource::Memory& memory);
    static wxString formatProcessor(const ILogHeaderSource::Processor& processor);
    static wxString formatProcesses(const std::vector<ILogHeaderSource::Process>& processes);

private:
    void writeSection(const char* title, const wxString& text);

    wxString m_path;
    wxString m_version;
    ILogHeaderSource& m_source;
    peru::P<peru::ILogManager> m_logManager;
    peru::P<peru::CTextFileLog> m_fileLog;
};

} // namespace wxutil
