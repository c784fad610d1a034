#pragma once
// What the program gives the libraries below it when it starts: its folders, the output it makes (mode, video
// norm, aspect ratio), the plug-in catalogue, the engine handles and the random generator. The application object
// is the program's host; tests set up one of their own.
#include <cstdint>

#include <wx/filename.h>
#include <wx/string.h>

#include "framework/core/object/object.h"
#include "render/model/service_table.h"

namespace peru {
class CMersenneTwisterRandomNumberGenerator;
}

namespace med {

struct IPluginCatalogue;

struct IHost
{
    virtual ~IHost() = default;

    virtual wxFileName getProgramFolder() const = 0;
    virtual wxFileName getSkinFolder() const = 0;
    virtual wxFileName getAnimationsFolder() const = 0;
    virtual wxFileName getFilterFolder() const = 0;
    // The slideshow themes; the disc-menu themes are in its "menu" sub-folder.
    virtual wxFileName getThemesFolder() const = 0;
    // The work folder.
    virtual wxFileName getTempFolder() const = 0;
    virtual wxFileName getMenuThemeFolder() const = 0;
    virtual wxFileName getDefaultMenuThemeFile() const = 0;

    // 0 for the first output format, 1 for the second.
    virtual std::int32_t getOutputMode() const = 0;
    // 1 for 16:9, 2 for 4:3.
    virtual std::int32_t getAspectRatio() const = 0;
    virtual double getAspectRatioValue() const = 0;
    virtual std::int32_t getVideoNorm() const = 0;

    // Each null when the program has none (yet).
    virtual peru::P<IPluginCatalogue> getPluginCatalogue() const = 0;
    virtual peru::P<peru::CMersenneTwisterRandomNumberGenerator> getRandomNumberGenerator() const = 0;
    // The engine link's handler and its video manager, as the engine link made them.
    virtual peru::P<peru::IBase> getEngineHandler() const = 0;
    virtual peru::P<peru::IBase> getVideoManager() const = 0;

    // The program's service table: a new reference, or null when the service does not exist; createService makes
    // it through its registered creator.
    virtual peru::P<peru::IBase> getService(AppService service) const = 0;
    virtual void createService(AppService service) = 0;

    // A line in the program's log.
    virtual void logMessage(const wxString& text) const = 0;
};

// The host lives as long as the process's work with it; null removes it.
void setHost(IHost* host);
// Null before the program has set one.
IHost* getHost();

} // namespace med
