/*
 * Keeps copies of the latest pictures with a framed thumbnail of each, and fills an icon list from
 * them. Pictures and thumbnails sit in two containers that share one index, oldest first, so
 * whatever changes one must change the other. The list turns that order round for display and
 * reads the count once, when it is made.
 */
#include "graphics/dialogs/acquire/recent_images.h"

#include <algorithm>

#include <wx/dcmemory.h>

#include "framework/core/object/singleton.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/drawing_helpers.h"
#include "graphics/document/geometry_helpers.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/text_helpers.h"

namespace graphics::components {

namespace {

// The largest thumbnail, two pixels inside the background's edge.
constexpr int kFitWidth = 124;
constexpr int kFitHeight = 92;

wxBitmap thumbnailBackground()
{
    const peru::P<CSkinManager>& skins = CSkinManager::GetInstance();
    const wxBitmap* skin = skins ? skins->GetBitmap("template_background.png", true) : nullptr;
    // Going through wxImage gives the caller pixels of its own, so drawing on the result cannot
    // alter the skin's bitmap. Without a usable skin bitmap a plain light grey 128 x 96 takes its
    // place.
    if (skin && skin->IsOk())
        return wxBitmap(skin->ConvertToImage());
    wxImage blank(CRecentImagesManager::kThumbnailWidth, CRecentImagesManager::kThumbnailHeight);
    blank.SetRGB(wxRect(0, 0, blank.GetWidth(), blank.GetHeight()), 240, 240, 240);
    return wxBitmap(blank);
}

} // namespace

wxBitmap MakeRecentImageThumbnail(const wxBitmap& picture)
{
    const wxBitmap background = thumbnailBackground();
    wxBitmap canvas(background.ConvertToImage());
    const CDoubleSize fitted =
        FitSizeInto(CDoubleSize(picture.GetWidth(), picture.GetHeight()), CDoubleSize(kFitWidth, kFitHeight));
    // The cast cuts fractions off: a 5000 x 10 strip scaled in proportion to a width of 124 is
    // 0.248 high, which would become 0, a size Rescale does not accept.
    const int width = std::max(1, static_cast<int>(fitted.width));
    const int height = std::max(1, static_cast<int>(fitted.height));
    const wxBitmap thumbnail(picture.ConvertToImage().Rescale(width, height, wxIMAGE_QUALITY_NORMAL));
    {
        // The block ends the DC, and so releases the canvas, before the canvas is read below. A
        // 122 x 92 thumbnail on a 128 x 96 canvas lands at 64 - 61 = 3 and 48 - 46 = 2.
        wxMemoryDC dc(canvas);
        dc.DrawBitmap(thumbnail, canvas.GetWidth() / 2 - width / 2, canvas.GetHeight() / 2 - height / 2, false);
    }
    // The transparency comes from the background, which was not drawn on; that is why the canvas
    // is a second copy.
    return CopyAlpha(canvas, background);
}

CRecentImagesManager::CRecentImagesManager()
    : m_thumbnails(std::make_unique<wxImageList>(kThumbnailWidth, kThumbnailHeight, true, 1))
{}

void CRecentImagesManager::create(peru::P<CRecentImagesManager>& out)
{
    out = peru::adoptPtr(new CRecentImagesManager());
}

peru::P<CRecentImagesManager> CRecentImagesManager::GetInstance()
{
    return peru::singletonInstance<CRecentImagesManager, &CRecentImagesManager::create>();
}

void CRecentImagesManager::AddImage(const wxBitmap& picture)
{
    // Each may be a large scan: a long session would otherwise keep every one of them.
    while (static_cast<int>(m_pictures.size()) >= kMaxImages) {
        // Both lose their entry 0 together, or the shared index would break. The remaining
        // pictures move down by one, so an index taken earlier then means another picture.
        m_pictures.erase(m_pictures.begin());
        m_thumbnails->Remove(0);
    }
    m_pictures.push_back(wxBitmap(picture.ConvertToImage()));
    m_thumbnails->Add(MakeRecentImageThumbnail(picture));
}

CRecentImagesList::CRecentImagesList(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : m_count(CRecentImagesManager::GetInstance()->GetCount())
{
    // The toolkit's virtual list works in report view only: the rows are made here, once, from the same
    // mapping a virtual list would ask for.
    Create(parent, id, position, size, wxLC_ICON | wxLC_ALIGN_TOP | wxVSCROLL);
    // Set, not assigned: the image list stays the manager's and must outlive this control's use of
    // it.
    SetImageList(CRecentImagesManager::GetInstance()->GetImageList(), wxIMAGE_LIST_NORMAL);
    m_columnTitle = peru::localizeWx("graphics.components.Images", "Images");
    for (long row = 0; row < m_count; ++row)
        InsertItem(row, OnGetItemText(row, 0), OnGetItemImage(row));
}

wxString CRecentImagesList::OnGetItemText(long row, long /*column*/) const
{
    // With three pictures, row 0 reads "Image 3" and row 2 "Image 1". The number is a place among
    // the kept pictures, so it starts at 1 again after old ones have gone.
    return FormatPlaceholder(peru::localizeWx("graphics.components.CRecentImagesList.Image", "Image %IMAGENR%"),
                             "IMAGENR", wxString::Format("%d", static_cast<int>(m_count - row)));
}

int CRecentImagesList::OnGetItemImage(long row) const
{
    // With three pictures, row 0 gives index 2, the newest, and row 2 gives index 0.
    return static_cast<int>(m_count - row - 1);
}

} // namespace graphics::components
