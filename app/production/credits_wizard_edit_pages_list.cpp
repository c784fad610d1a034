/*
 * Holds the pages of fading credits in order and shows each as a thumbnail with its number. The
 * documents, the edited flags, the images and the list items are parallel: one index means the
 * same page in all four, so appending and removing must touch each of them. Text and image number
 * follow from the position alone, which is why a removal renumbers what comes after it.
 */
#include "app/production/credits_wizard_edit_pages_list.h"

#include <wx/image.h>
#include <wx/imaglist.h>

#include "app/production/credits_thumbnail.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/graphic_container.h"

namespace med {

CCreditsWizardEditPagesList::CCreditsWizardEditPagesList(wxWindow* parent, wxWindowID id)
    : wxListView(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_ICON | wxLC_ALIGN_TOP | wxHSCROLL),
      m_aspect(getMovieEditorApp()->getAspectRatioValue())
{
    SetBackgroundColour(wxNullColour);
    // The height follows from the width of 128: an aspect of 4:3 gives 96. makePreview must arrive
    // at the same size, as an image list holds images of one size.
    m_imageList = new wxImageList(128, static_cast<int>(128 / m_aspect), true);
    // The control owns the image list from here on and deletes it.
    AssignImageList(m_imageList, wxIMAGE_LIST_NORMAL);
}

CCreditsWizardEditPagesList::~CCreditsWizardEditPagesList() = default;

wxBitmap CCreditsWizardEditPagesList::makePreview(graphics::CGraphicDocument* document) const
{
    const int height = static_cast<int>(128 / m_aspect);
    wxImage picture = renderCreditsDocument(document, m_aspect);
    picture.Rescale(128, height, wxIMAGE_QUALITY_HIGH);
    return composeCreditsThumbnail(picture, 128, height, 0, 0);
}

void CCreditsWizardEditPagesList::appendPage(const peru::P<graphics::CGraphicDocument>& document)
{
    m_pages.push_back(document);
    m_edited.push_back(false);
    m_imageList->Add(makePreview(document.get()));
    const long item = GetItemCount();
    InsertItem(item, OnGetItemText(item, 0), OnGetItemImage(item));
    Refresh();
}

void CCreditsWizardEditPagesList::removeSelectedPage()
{
    const long selected = GetFirstSelected();
    if (selected < 0 || selected >= pageCount())
        return;
    m_pages.erase(m_pages.begin() + selected);
    m_edited.erase(m_edited.begin() + selected);
    // The images behind the removed one move down by one. With page 2 of 4 gone, the old pages 3
    // and 4 sit at index 1 and 2, and renumberFrom(1) names them Page 2 and Page 3.
    m_imageList->Remove(static_cast<int>(selected));
    DeleteItem(selected);
    renumberFrom(static_cast<int>(selected));
    Refresh();
}

void CCreditsWizardEditPagesList::removeAllPages()
{
    DeleteAllItems();
    m_pages.clear();
    m_edited.clear();
    m_imageList->RemoveAll();
    Refresh();
}

void CCreditsWizardEditPagesList::updatePagePreview(const graphics::CGraphicDocument* document)
{
    for (int i = 0; i < pageCount(); ++i) {
        if (m_pages[static_cast<std::size_t>(i)].get() != document)
            continue;
        m_imageList->Replace(i, makePreview(m_pages[static_cast<std::size_t>(i)].get()));
        RefreshItem(i);
        return;
    }
}

void CCreditsWizardEditPagesList::renumberFrom(int first)
{
    for (long item = first; item < GetItemCount(); ++item) {
        SetItemText(item, OnGetItemText(item, 0));
        SetItemImage(item, OnGetItemImage(item));
    }
}

wxString CCreditsWizardEditPagesList::OnGetItemText(long item, long) const
{
    wxString text =
        peru::localizeWx(peru::String(u"med.CCreditsWizardEditPagesList.pagename"), peru::String(u"Page %NUMBER%"));
    text.Replace(wxT("%NUMBER%"), wxString::Format(wxT("%ld"), item + 1));
    return text;
}

int CCreditsWizardEditPagesList::OnGetItemImage(long item) const
{
    return static_cast<int>(item);
}

} // namespace med
