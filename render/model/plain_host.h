#pragma once
// A host of plain values, for programs and tests that run the libraries below the application object: the folders
// as the program forms them beneath its folder, the output settings as set, and a catalogue of the dedicated
// descriptors read from the animations and filter folders.
#include <map>
#include <mutex>
#include <vector>

#include "framework/core/util/random.h"
#include "render/model/host.h"
#include "render/model/plugin_items.h"

namespace med {

class CDescriptorCatalogue : public peru::CObject, public virtual IPluginCatalogue
{
public:
    // Reads every "transition*.xml" below the animations folder and every "filter*.xml" below the filter
    // folder; a descriptor that does not load is left out.
    void load(const wxFileName& animationsFolder, const wxFileName& filterFolder);
    peru::P<CPluginItem> getDedicatedDescriptor(std::int32_t specialUse) const override;
    // The first descriptor whose name or text id is the text, ignoring case; null when there is none.
    peru::P<CPluginItem> findByName(const wxString& name) const;

private:
    std::map<std::int32_t, peru::P<CPluginItem>> m_dedicated;
    std::vector<peru::P<CPluginItem>> m_all;
};

class CPlainHost : public IHost
{
public:
    // The folders beneath the program folder as the program forms them; the work folder is the test's or the
    // system's temporary folder.
    void formFolders(const wxFileName& programFolder);

    wxFileName getProgramFolder() const override { return programFolder; }
    wxFileName getSkinFolder() const override { return skinFolder; }
    wxFileName getAnimationsFolder() const override { return animationsFolder; }
    wxFileName getFilterFolder() const override { return filterFolder; }
    wxFileName getThemesFolder() const override { return themesFolder; }
    wxFileName getTempFolder() const override { return tempFolder; }
    wxFileName getMenuThemeFolder() const override { return menuThemeFolder; }
    wxFileName getDefaultMenuThemeFile() const override { return defaultMenuThemeFile; }
    std::int32_t getOutputMode() const override { return outputMode; }
    std::int32_t getAspectRatio() const override { return aspectRatio; }
    double getAspectRatioValue() const override { return aspectRatio == 2 ? 4.0 / 3.0 : 16.0 / 9.0; }
    std::int32_t getVideoNorm() const override { return videoNorm; }
    peru::P<IPluginCatalogue> getPluginCatalogue() const override { return catalogue; }
    peru::P<peru::CMersenneTwisterRandomNumberGenerator> getRandomNumberGenerator() const override;
    peru::P<peru::IBase> getEngineHandler() const override { return engineHandler; }
    peru::P<peru::IBase> getVideoManager() const override { return videoManager; }
    peru::P<peru::IBase> getService(AppService service) const override;
    void createService(AppService service) override;
    // Installs a service and releases the one it replaces.
    void setService(AppService service, const peru::P<peru::IBase>& object);
    void logMessage(const wxString& text) const override;
    std::vector<wxString> getLog() const;

    wxFileName programFolder;
    wxFileName skinFolder;
    wxFileName animationsFolder;
    wxFileName filterFolder;
    wxFileName themesFolder;
    wxFileName tempFolder;
    wxFileName menuThemeFolder;
    wxFileName defaultMenuThemeFile;
    std::int32_t outputMode = 0;
    std::int32_t aspectRatio = 1;
    std::int32_t videoNorm = 1;
    peru::P<IPluginCatalogue> catalogue;
    peru::P<peru::CMersenneTwisterRandomNumberGenerator> random;
    peru::P<peru::IBase> engineHandler;
    peru::P<peru::IBase> videoManager;

private:
    mutable std::mutex m_servicesGuard;
    peru::P<peru::IBase> m_services[static_cast<int>(AppService::count)];
    mutable std::mutex m_logGuard;
    mutable std::vector<wxString> m_log;
};

} // namespace med
