#pragma once
// The catalogue of the transition and filter descriptors in the animations and filter folders.
#include <climits>
#include <cstdint>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "render/model/plugin_items.h"

namespace med {

class CPluginManager : public peru::CObject, public virtual IPluginCatalogue
{
public:
    // Scans the application object's animations and filter folders.
    CPluginManager();
    // Scans the given folders.
    CPluginManager(const wxFileName& animationsFolder, const wxFileName& filterFolder);

    // Usable: every dedicated descriptor loaded with a source, and a general list.
    bool loadAll();
    // med::CError code 8 for a folder that cannot be read; a descriptor's own error ends the scan.
    bool loadTransitions();
    bool loadFilters();
    bool isLoaded() const { return m_loaded; }

    std::int32_t getTransitionCount() const { return static_cast<std::int32_t>(m_general.size()); }
    // "" outside the list.
    wxString getTransitionName(std::int32_t index) const;
    peru::P<CPluginItem> getTransition(std::int32_t index) const { return m_general.at(std::size_t(index)); }
    // -2 for the no-transition descriptor, else the first general entry whose name or text id
    // matches ignoring case, else -1.
    std::int32_t findByName(const wxString& text) const;

    peru::P<CPluginItem> getSpecialTransition1() const { return m_slots[2]; }
    peru::P<CPluginItem> getSpecialTransition2() const { return m_slots[0]; }
    peru::P<CPluginItem> getSpecialTransition3() const { return m_slots[1]; }
    peru::P<CPluginItem> getSpecialFilter100() const { return m_slots[3]; }
    peru::P<CPluginItem> getSpecialFilter101() const { return m_slots[4]; }
    peru::P<CPluginItem> getSpecialFilter102() const { return m_slots[5]; }
    peru::P<CPluginItem> getDedicatedDescriptor(std::int32_t specialUse) const override;

private:
    template <class Item>
    void scan(const wxFileName& folder, const char* pattern, const char* unreadable, const char* unlistable,
              std::initializer_list<std::int32_t> codes);

    bool m_useAppFolders = true;
    wxFileName m_animationsFolder;
    wxFileName m_filterFolder;
    bool m_loaded = false;
    std::vector<peru::P<CPluginItem>> m_general;
    // Codes 2, 3, 1, 100, 101, 102, 103, 105.
    peru::P<CPluginItem> m_slots[8];
};

} // namespace med
