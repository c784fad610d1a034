// The picture list from which the slideshow editor's user picks a theme of one category.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "app/core/themes/theme_manager.h"

namespace med {

class CThemeList : public wxListView
{
public:
    CThemeList(wxWindow* parent, wxWindowID id);

    // Rebuilds the rows: category 0 or below shows every theme, any other only those of its tag.
    void fillList(std::int32_t category);
    std::int32_t getCategory() const { return m_category; }
    // The title of column 0, set by fillList.
    wxString getColumnTitle() const { return m_columnTitle; }
    // The row must be valid.
    peru::P<theme::CTheme> getTheme(long row) const { return m_themes.at(static_cast<std::size_t>(row)); }

    bool Enable(bool enable = true) override { return wxListView::Enable(enable); }

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

private:
    peru::P<CThemeManager> m_themeManager;
    wxImageList m_imageList;
    std::vector<peru::P<theme::CTheme>> m_themes;
    std::int32_t m_category = 0;
    wxString m_columnTitle;
};

} // namespace med
