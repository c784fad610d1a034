#pragma once
// The pages of fading credits as a row of numbered previews. It holds the page documents while
// the fading page is edited, with one edited flag per page.
#include <vector>

#include <wx/listctrl.h>

#include "framework/core/object/object.h"
#include "graphics/document/graphic_container.h"

class wxImageList;

namespace med {

class CCreditsWizardEditPagesList : public wxListView
{
public:
    CCreditsWizardEditPagesList(wxWindow* parent, wxWindowID id);
    ~CCreditsWizardEditPagesList() override;

    // A new page starts not edited.
    void appendPage(const peru::P<graphics::CGraphicDocument>& document);
    // The first selected page with its flag and preview; nothing without a selection.
    void removeSelectedPage();
    void removeAllPages();
    // Renders the preview of the page holding this very document again; other documents change nothing.
    void updatePagePreview(const graphics::CGraphicDocument* document);

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // i from 0 to pageCount() - 1.
    peru::P<graphics::CGraphicDocument> pageAt(int i) const { return m_pages[static_cast<std::size_t>(i)]; }
    void setPageEdited(int i, bool edited) { m_edited[static_cast<std::size_t>(i)] = edited; }
    bool isPageEdited(int i) const { return m_edited[static_cast<std::size_t>(i)]; }

    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

private:
    wxBitmap makePreview(graphics::CGraphicDocument* document) const;
    // Items from the first given one on take the text and image of their index again.
    void renumberFrom(int first);

    double m_aspect;
    wxImageList* m_imageList = nullptr;
    std::vector<peru::P<graphics::CGraphicDocument>> m_pages;
    std::vector<bool> m_edited;
};

} // namespace med
