#pragma once
// The pictures the acquire-image dialog handed back during this run of the program, the last few each with a
// framed thumbnail, and the list that shows them newest first. Nothing is saved.
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "framework/core/object/object.h"

namespace graphics::components {

class CRecentImagesManager : public peru::CObject
{
public:
    static constexpr int kThumbnailWidth = 128;
    static constexpr int kThumbnailHeight = 96;
    // The pictures kept; a newer one takes the oldest one's place.
    static constexpr int kMaxImages = 10;

    static peru::P<CRecentImagesManager> GetInstance();

    // Still the manager's.
    wxImageList* GetImageList() const { return m_thumbnails.get(); }
    int GetCount() const { return static_cast<int>(m_pictures.size()); }
    // 0 is the oldest; the index must be below the count.
    const wxBitmap& GetImage(int index) const { return m_pictures.at(static_cast<std::size_t>(index)); }
    // Keeps a copy and its thumbnail, and lets the oldest go beyond kMaxImages.
    void AddImage(const wxBitmap& picture);

private:
    CRecentImagesManager();
    static void create(peru::P<CRecentImagesManager>& out);

    std::vector<wxBitmap> m_pictures;
    std::unique_ptr<wxImageList> m_thumbnails;
};

// The thumbnail entry of a picture: the picture fitted into 124 x 92 on the skin's framed background, whose
// transparent border stays transparent.
wxBitmap MakeRecentImageThumbnail(const wxBitmap& picture);

// An icon list of the pictures that existed when it was made (its rows are fixed then), newest first.
class CRecentImagesList : public wxListView
{
public:
    CRecentImagesList(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

    // "Image N", N counting from the oldest.
    wxString OnGetItemText(long row, long column) const override;
    // The index of the row's picture.
    int OnGetItemImage(long row) const override;

    // The title of the list's one column; the generic list holds columns in report view only.
    const wxString& GetColumnTitle() const { return m_columnTitle; }

private:
    int m_count;
    wxString m_columnTitle;
};

} // namespace graphics::components
