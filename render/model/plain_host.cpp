/*
 * Loads plug-in descriptors from XML files and provides a host with folders derived from one
 * program folder, a service table and a log kept in memory. The catalogue fills a list of items
 * and a map by special use, and its lookups read what load left there. Services come from
 * registered creators and go into one slot per service; the table and the log each have a mutex of
 * their own.
 */
#include "render/model/plain_host.h"

#include <cstdlib>

#include <wx/dir.h>

#include "framework/core/error/error.h"
#include "framework/core/toolkit/sub_folder.h"
#include "framework/core/util/random.h"

namespace med {

namespace {

template <class Item>
void loadDescriptors(const wxFileName& folder, const wxString& pattern,
                     std::map<std::int32_t, peru::P<CPluginItem>>& dedicated, std::vector<peru::P<CPluginItem>>& all)
{
    if (!folder.IsOk() || !wxDir::Exists(folder.GetPath()))
        return;
    wxArrayString files;
    wxDir::GetAllFiles(folder.GetPath(), &files, pattern);
    // Sorting makes the result independent of the directory's own order, which matters because the
    // first item wins for a special use and in findByName.
    files.Sort();
    for (const wxString& file : files) {
        peru::P<CPluginItem> item = peru::adoptPtr<CPluginItem>(new Item());
        try {
            if (!item->load(file))
                continue;
        } catch (const peru::CException&) {
            continue;
        }
        // An item with special use 0 goes only into the list. For other uses emplace keeps an item
        // that is already there.
        if (item->getSpecialUse() != 0)
            dedicated.emplace(item->getSpecialUse(), item);
        all.push_back(item);
    }
}

} // namespace

void CDescriptorCatalogue::load(const wxFileName& animationsFolder, const wxFileName& filterFolder)
{
    m_dedicated.clear();
    m_all.clear();
    // Animations go first, so they win over filters with the same special use or name.
    loadDescriptors<CAnimationItem>(animationsFolder, "transition*.xml", m_dedicated, m_all);
    loadDescriptors<CFilterItem>(filterFolder, "filter*.xml", m_dedicated, m_all);
}

peru::P<CPluginItem> CDescriptorCatalogue::getDedicatedDescriptor(std::int32_t specialUse) const
{
    const auto found = m_dedicated.find(specialUse);
    return found == m_dedicated.end() ? nullptr : found->second;
}

peru::P<CPluginItem> CDescriptorCatalogue::findByName(const wxString& name) const
{
    // List order decides: an earlier item whose text id matches comes before a later one whose
    // name matches.
    for (const peru::P<CPluginItem>& item : m_all)
        if (item->getName().IsSameAs(name, false) || item->getTextId().IsSameAs(name, false))
            return item;
    return nullptr;
}

void CPlainHost::formFolders(const wxFileName& folder)
{
    programFolder = wxFileName::DirName(folder.GetPath());
    skinFolder = subFolder(subFolder(programFolder, "skins"), "default");
    animationsFolder = subFolder(programFolder, "animations");
    filterFolder = subFolder(programFolder, "filter");
    // Taken only when it is an absolute path; unset, empty or relative gives /tmp.
    const char* tmp = std::getenv("TMPDIR");
    tempFolder = wxFileName::DirName(wxString::FromUTF8(tmp && *tmp == '/' ? tmp : "/tmp"));
    themesFolder = subFolder(programFolder, "themes");
    menuThemeFolder = subFolder(themesFolder, "menu");
    defaultMenuThemeFile = menuThemeFolder;
    defaultMenuThemeFile.SetFullName("simplemenu.authedtheme");
}

peru::P<peru::CMersenneTwisterRandomNumberGenerator> CPlainHost::getRandomNumberGenerator() const
{
    return random;
}

peru::P<peru::IBase> CPlainHost::getService(AppService service) const
{
    const int slot = static_cast<int>(service);
    if (slot < 0 || slot >= static_cast<int>(AppService::count))
        return nullptr;
    // The lock covers the copying of the pointer, so setService cannot replace the slot halfway
    // through.
    std::lock_guard<std::mutex> lock(m_servicesGuard);
    return m_services[slot];
}

void CPlainHost::createService(AppService service)
{
    peru::P<peru::IBase> object;
    // The creator runs before the table is locked, so it may itself ask for services. With no
    // creator registered the object stays null and setService empties the slot.
    if (const AppServiceCreator creator = getAppServiceCreator(service))
        creator(object);
    setService(service, object);
}

void CPlainHost::setService(AppService service, const peru::P<peru::IBase>& object)
{
    const int slot = static_cast<int>(service);
    if (slot < 0 || slot >= static_cast<int>(AppService::count))
        return;
    peru::P<peru::IBase> previous;
    {
        std::lock_guard<std::mutex> lock(m_servicesGuard);
        previous = std::move(m_services[slot]);
        m_services[slot] = object;
    }
    // Released outside the lock: a service may ask the table for another while it goes.
}

void CPlainHost::logMessage(const wxString& text) const
{
    std::lock_guard<std::mutex> lock(m_logGuard);
    m_log.push_back(text);
}

std::vector<wxString> CPlainHost::getLog() const
{
    // The copy is made under the lock, so the caller can read it while other threads add lines.
    std::lock_guard<std::mutex> lock(m_logGuard);
    return m_log;
}

} // namespace med
