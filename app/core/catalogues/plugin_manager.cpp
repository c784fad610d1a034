/*
 * Scans the transition and filter folders for XML descriptors and sorts them into eight dedicated
 * slots and one general list. loadAll clears the list, then runs the transition scan before the
 * filter scan, so transitions take the lower indexes. Each scan first collects the matching paths,
 * entering every real folder once, and then loads the descriptors in that order. The name lookup
 * and the getters only read the slots and the list, so they have nothing to give until a scan has
 * run.
 */
#include "app/core/catalogues/plugin_manager.h"

#include <set>
#include <utility>

#include <sys/stat.h>

#include "framework/core/error/app_error.h"
#include "framework/core/error/error.h"
#include "framework/core/io/pathes.h"
#include "framework/core/text/wx_string.h"
#include "framework/platform/file_object.h"
#include "framework/platform/file_system.h"
#include "render/model/host.h"

namespace med {

namespace {

// Every file below the folder whose name matches the pattern, depth first in the listings' order.
// True the first time the real folder behind `uri` is met: links to folders are followed, each folder once.
bool firstVisit(const peru::IURI& uri, std::set<std::pair<dev_t, ino_t>>& seen)
{
    peru::String path;
    peru::uriToPath(path, uri, false);
    struct stat info
    {
    };
    // stat follows links, so a link and its target yield the same device and inode pair. An empty
    // path or one that stat cannot reach gives false, and the folder is left out.
    return !path.isEmpty() && ::stat(path.str().c_str(), &info) == 0 && seen.insert({info.st_dev, info.st_ino}).second;
}

void collectFiles(const peru::P<peru::IFileObjectCursor>& cursor, const peru::String& pattern,
                  std::vector<wxString>& out, std::set<std::pair<dev_t, ino_t>>& seen)
{
    while (cursor->next()) {
        // Only file names are held against the pattern. A folder of any name is entered, but just
        // on its first visit, which also ends the recursion when links form a loop.
        if (cursor->isFolder()) {
            if (firstVisit(*cursor->getURI(), seen))
                collectFiles(cursor->openChildCursor(), pattern, out, seen);
        } else if (peru::win32::matchesPattern(cursor->getName(), pattern)) {
            peru::String path;
            peru::uriToPath(path, *cursor->getURI(), false);
            out.push_back(peru::toWxString(path));
        }
    }
}

} // namespace

CPluginManager::CPluginManager() = default;

CPluginManager::CPluginManager(const wxFileName& animationsFolder, const wxFileName& filterFolder)
    : m_useAppFolders(false), m_animationsFolder(animationsFolder), m_filterFolder(filterFolder)
{}

template <class Item>
void CPluginManager::scan(const wxFileName& folder, const char* pattern, const char* unreadable, const char* unlistable,
                          std::initializer_list<std::int32_t> codes)
{
    const wxString path = folder.GetFullPath();
    if (!folder.IsDirReadable())
        throw CError(8, wxString::Format(unreadable, path));
    peru::P<peru::IURI> uri;
    peru::pathToURI(uri, peru::fromWxString(folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR)));
    peru::P<peru::IFileObjectCursor> cursor;
    try {
        cursor = peru::getFileSystemManager()->createFolderCursor(*uri, peru::String());
    } catch (const peru::CException&) {
        throw CError(8, wxString::Format(unlistable, path));
    }
    std::vector<wxString> files;
    std::set<std::pair<dev_t, ino_t>> seen;
    // The start folder has to be in the set before the walk, or a link back to it would be
    // followed once.
    firstVisit(*uri, seen);
    collectFiles(cursor, peru::String(pattern), files, seen);
    for (const wxString& file : files) {
        peru::P<CPluginItem> item = peru::adoptPtr<CPluginItem>(new Item);
        // A descriptor's own error ends the scan and names the descriptor and its bad value.
        if (!item->load(file))
            continue;
        // The positions must match m_slots and its getters: code 100 stands at index 3, the slot
        // that getSpecialFilter100 returns.
        static const std::int32_t kSlotCodes[] = {2, 3, 1, 100, 101, 102, 103, 105};
        const std::int32_t code = item->getSpecialUse();
        bool placed = false;
        // The codes passed by the calling scan decide, not the table alone: a filter with code 1
        // goes to the general list, since loadFilters does not pass 1. A later descriptor with the
        // same code replaces the earlier one in its slot.
        if (std::find(codes.begin(), codes.end(), code) != codes.end()) {
            for (int slot = 0; slot < 8; ++slot)
                if (kSlotCodes[slot] == code) {
                    m_slots[slot] = item;
                    placed = true;
                }
        }
        if (!placed)
            m_general.push_back(item);
    }
}

bool CPluginManager::loadTransitions()
{
    const wxFileName folder = m_useAppFolders ? getHost()->getAnimationsFolder() : m_animationsFolder;
    scan<CAnimationItem>(folder, "transition*.xml", "transition directory not readable: \"%s\"",
                         "could not open transitions directory \"%s\"", {1, 2, 3});
    return true;
}

bool CPluginManager::loadFilters()
{
    const wxFileName folder = m_useAppFolders ? getHost()->getFilterFolder() : m_filterFolder;
    scan<CFilterItem>(folder, "filter*.xml", "plugin directory not readable \"%s\"",
                      "plugin directory not readable \"%s\"", {100, 101, 102, 103, 105});
    return true;
}

bool CPluginManager::loadAll()
{
    m_general.clear();
    loadTransitions();
    loadFilters();
    m_loaded = true;
    // All eight slots must be filled, and a descriptor without a source counts as absent. An empty
    // general list makes loadAll return false but leaves m_loaded true.
    for (const peru::P<CPluginItem>& slot : m_slots)
        if (!slot || !slot->hasSource())
            m_loaded = false;
    return m_loaded && !m_general.empty();
}

wxString CPluginManager::getTransitionName(std::int32_t index) const
{
    if (index < 0 || index >= getTransitionCount())
        return wxString();
    return m_general[std::size_t(index)]->getName();
}

std::int32_t CPluginManager::findByName(const wxString& text) const
{
    // Tested first, so a general entry with this same name is not found by it.
    if (m_slots[2] && text.IsSameAs(m_slots[2]->getName(), false))
        return -2;
    for (std::size_t i = 0; i < m_general.size(); ++i)
        if (text.IsSameAs(m_general[i]->getName(), false) || text.IsSameAs(m_general[i]->getTextId(), false))
            return static_cast<std::int32_t>(i);
    return -1;
}

peru::P<CPluginItem> CPluginManager::getDedicatedDescriptor(std::int32_t specialUse) const
{
    // Codes 1, 103 and 105 get null here, like any other value not listed.
    switch (specialUse) {
    case 2:
        return getSpecialTransition2();
    case 3:
        return getSpecialTransition3();
    case 100:
        return getSpecialFilter100();
    case 101:
        return getSpecialFilter101();
    case 102:
        return getSpecialFilter102();
    default:
        return nullptr;
    }
}

} // namespace med
