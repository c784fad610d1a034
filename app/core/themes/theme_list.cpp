/*
 * Shows the themes of one category as icons with their titles. A fill empties the old rows, picks
 * the matching themes from the application's catalogue, makes one picture for each, and then
 * inserts the rows. Row number, theme index and picture index are the same number throughout, and
 * the accessors rely on that.
 */
#include "app/core/themes/theme_list.h"

#include <algorithm>

#include "app/core/catalogues/skin_manager.h"
#include "framework/core/toolkit/glue.h"
#include "render/model/host.h"

namespace med {

namespace {

wxSize themeThumbSize()
{
    // The skin decides the size of the thumbnails, so the list follows a change of this picture
    // without a change here.
    const peru::P<CSkinManagerBitmap> background = getSkinManager()->getBitmap("theme_thumb_background.png");
    return background->getBitmap()->GetSize();
}

// The program's catalogue, from the host's service table.
peru::P<CThemeManager> appThemeManager()
{
    const IHost* host = getHost();
    // Without a host, or with a service of another type, the result is null and the list stays
    // empty.
    return host ? peru::P<CThemeManager>(dynamic_cast<CThemeManager*>(host->getService(AppService::themeManager).get()))
                : peru::P<CThemeManager>();
}

// Row i shows picture i, so a theme without a fitting picture still takes a slot; the list
// only holds pictures of its own size.
wxBitmap themeListPicture(const wxBitmap* thumbnail, const wxSize& size)
{
    if (!thumbnail || !thumbnail->IsOk()) {
        wxImage blank(size.x, size.y);
        blank.SetRGB(wxRect(size), 255, 255, 255);
        return wxBitmap(blank);
    }
    if (thumbnail->GetSize() == size)
        return *thumbnail;
    // Width and height are stretched separately, so the picture fills the slot exactly even if its
    // proportions differ.
    return wxBitmap(thumbnail->ConvertToImage().Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH));
}

} // namespace

CThemeList::CThemeList(wxWindow* parent, wxWindowID id)
    : m_themeManager(appThemeManager()), m_imageList(themeThumbSize().x, themeThumbSize().y, true, 1)
{
    Create(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_ICON | wxLC_ALIGN_TOP | wxVSCROLL);
    SetBackgroundColour(wxNullColour);
    SetMinSize(wxSize(225, -1));
}

// Can be called repeatedly, since all three stores are emptied before anything is added. It reads
// the catalogue as it stands and does not rescan the folder.
void CThemeList::fillList(std::int32_t category)
{
    m_category = category;
    m_imageList.RemoveAll();
    m_themes.clear();
    ClearAll();

    const wxString tag = theme::getCategoryTextKey(category);
    if (m_themeManager)
        for (int i = 0; i < m_themeManager->getThemeCount(); ++i) {
            const peru::P<theme::CTheme> candidate = m_themeManager->getTheme(i);
            // Just the first format is asked for tags, whichever format supplies the picture.
            const peru::P<theme::CThemeFormat> first = candidate->getFormat(0);
            if (category <= 0 || (first && first->hasTag(tag)))
                m_themes.push_back(candidate);
        }

    const IHost* host = getHost();
    const int formatIndex = host && host->getAspectRatio() == 1 ? 1 : 0;
    // Categories below 0 use picture 0: -4 gives 0, while 2 gives picture 2.
    const int picture = std::max(category, std::int32_t{0});
    const wxSize size = m_imageList.GetSize();
    for (const peru::P<theme::CTheme>& shown : m_themes) {
        const peru::P<theme::CThemeFormat> format = shown->getFormat(formatIndex);
        m_imageList.Add(themeListPicture(format ? format->getThumbnail(picture) : nullptr, size));
    }

    // SetImageList does not take ownership; the pictures remain a member of this object.
    SetImageList(&m_imageList, wxIMAGE_LIST_NORMAL);
    // The generic list holds columns in report view only; in icon view the title is kept beside it.
    m_columnTitle = peru::localizeWx("med.CThemeList.objects", "Objects");
    if (InReportView())
        InsertColumn(0, m_columnTitle);
    for (std::size_t row = 0; row < m_themes.size(); ++row)
        InsertItem(static_cast<long>(row), OnGetItemText(static_cast<long>(row), 0), static_cast<int>(row));
}

wxString CThemeList::OnGetItemText(long item, long /*column*/) const
{
    return getTheme(item)->getTitle();
}

int CThemeList::OnGetItemImage(long item) const
{
    return static_cast<int>(item);
}

} // namespace med
