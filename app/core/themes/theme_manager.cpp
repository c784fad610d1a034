#include "app/core/themes/theme_manager.h"

#include <algorithm>

#include "app/core/catalogues/folder_scan.h"
#include "render/model/host.h"

namespace med {

namespace {

// Linux lists a folder in hash order; a fixed order keeps the catalogue the same on every machine.
bool themeListingBefore(const wxString& left, const wxString& right)
{
    const int folded = left.CmpNoCase(right);
    return folded != 0 ? folded < 0 : left.Cmp(right) < 0;
}

} // namespace

void CThemeManager::scanThemes()
{
    const IHost* host = getHost();
    if (!host) {
        m_themes.clear();
        return;
    }
    scanThemesIn(host->getThemesFolder());
}

void CThemeManager::scanThemesIn(const wxFileName& folder)
{
    m_themes.clear();
    wxArrayString files = listFilesBelow(folder.GetPath(), "*.medtheme");
    std::sort(files.begin(), files.end(), themeListingBefore);
    for (const wxString& path : files) {
        peru::P<theme::CTheme> loaded = theme::CTheme::create();
        loaded->loadFrom(wxFileName(path));
        m_themes.push_back(loaded);
    }
}

} // namespace med
