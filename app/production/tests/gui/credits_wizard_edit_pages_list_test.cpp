/*
 * Builds the credits page list inside a frame, fills it with a red, a green and a blue page, and
 * recognises the pages afterwards by the colour at the centre of their previews. The fixture keeps
 * its own references to the documents, so a test can compare identity with what the list hands
 * back and can change a page from outside. Page number, preview image and edited flag are expected
 * to stay in step when a page is removed, and a changed document shows in its preview once
 * updatePagePreview has been called for it.
 */
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/imaglist.h>

#include "app/production/credits_wizard_edit_pages_list.h"
#include "credits_lists_support.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_shape.h"
#include "tests/support/window_checks.h"

namespace {

using med::CCreditsWizardEditPagesList;

// A page filled with one colour.
peru::P<graphics::CGraphicDocument> colouredPage(const wxColour& colour)
{
    peru::P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
    // 100 by 56.25 units is a 16:9 page (100 * 9 / 16), so the shape covers the whole page in one
    // colour.
    page->AddElement(peru::adoptPtr<graphics::CGraphicElement>(
        new graphics::CGraphicShape(graphics::CDoubleRect(0.0, 0.0, 100.0, 56.25), wxPen(colour, 1), wxBrush(colour))));
    return page;
}

wxImage previewOf(const CCreditsWizardEditPagesList& list, int i)
{
    // The index is that of the image, not of the list item. The two agree while image n belongs to
    // page n, which the removal test checks through the item's own image number.
    return list.GetImageList(wxIMAGE_LIST_NORMAL)->GetBitmap(i).ConvertToImage();
}

wxColour centreOf(const wxImage& image)
{
    return testsupport::pixelAt(image, image.GetWidth() / 2, image.GetHeight() / 2);
}

struct PagesFixture : testing::Test
{
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, wxT("pages"));
        // The list is a child of the frame and is deleted with it, so TearDown destroys the frame
        // alone.
        list = new CCreditsWizardEditPagesList(frame, wxID_ANY);
        for (const wxColour& colour : {wxColour(255, 0, 0), wxColour(0, 255, 0), wxColour(0, 0, 255)}) {
            pages.push_back(colouredPage(colour));
            list->appendPage(pages.back());
        }
    }
    void TearDown() override { frame->Destroy(); }

    wxFrame* frame = nullptr;
    CCreditsWizardEditPagesList* list = nullptr;
    std::vector<peru::P<graphics::CGraphicDocument>> pages;
};

TEST_F(PagesFixture, NumbersItsPagesFromOneWithOpaquePreviews)
{
    ASSERT_EQ(list->GetItemCount(), 3);
    ASSERT_EQ(list->pageCount(), 3);
    EXPECT_EQ(list->GetItemText(2), wxT("Page 3"));
    EXPECT_EQ(list->GetItemText(0), wxT("Page 1"));
    EXPECT_EQ(list->pageAt(1).get(), pages[1].get());
    EXPECT_FALSE(list->isPageEdited(2));

    const wxImage first = previewOf(*list, 0);
    ASSERT_EQ(first.GetSize(), wxSize(128, 72));
    const wxColour centre = centreOf(first);
    EXPECT_GE(centre.Red(), 250);
    EXPECT_LE(centre.Green(), 5);
    ASSERT_TRUE(first.HasAlpha());
    EXPECT_EQ(first.GetAlpha(0, 0), 255);
    EXPECT_EQ(first.GetAlpha(127, 71), 255);
    EXPECT_GE(centreOf(previewOf(*list, 2)).Blue(), 250);
}

TEST_F(PagesFixture, RemovingAPageMovesTheLaterOnesUpWithTheirPreviewAndFlag)
{
    list->setPageEdited(2, true);
    // Without a selection nothing happens.
    list->removeSelectedPage();
    ASSERT_EQ(list->pageCount(), 3);

    list->Select(1);
    list->removeSelectedPage();
    ASSERT_EQ(list->GetItemCount(), 2);
    ASSERT_EQ(list->pageCount(), 2);
    EXPECT_EQ(list->GetItemText(0), wxT("Page 1"));
    EXPECT_EQ(list->GetItemText(1), wxT("Page 2"));
    // The blue page was at index 2 and now stands at index 1, so the flag and the preview checked
    // below must be its own and not those of the removed green page.
    EXPECT_EQ(list->pageAt(1).get(), pages[2].get());
    EXPECT_TRUE(list->isPageEdited(1));
    EXPECT_FALSE(list->isPageEdited(0));
    EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_NORMAL)->GetImageCount(), 2);
    EXPECT_GE(centreOf(previewOf(*list, 1)).Blue(), 250);
    EXPECT_LE(centreOf(previewOf(*list, 1)).Green(), 5);
    wxListItem item;
    item.SetId(1);
    item.SetMask(wxLIST_MASK_IMAGE);
    ASSERT_TRUE(list->GetItem(item));
    EXPECT_EQ(item.GetImage(), 1);

    list->removeAllPages();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->pageCount(), 0);
    EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_NORMAL)->GetImageCount(), 0);
    list->appendPage(pages[0]);
    EXPECT_EQ(list->GetItemText(0), wxT("Page 1"));
    EXPECT_FALSE(list->isPageEdited(0));
}

TEST_F(PagesFixture, PreviewUpdatesFollowTheDocumentItself)
{
    list->setPageEdited(1, true);
    // An equal document that is not in the list changes nothing.
    const peru::P<graphics::CGraphicDocument> stranger = colouredPage(wxColour(0, 255, 0));
    // Emptied, so that a match by anything but the document's identity would take the green out of
    // the second preview.
    stranger->Clear();
    list->updatePagePreview(stranger.get());
    EXPECT_GE(centreOf(previewOf(*list, 1)).Green(), 250);

    pages[1]->Clear();
    pages[1]->AddElement(peru::adoptPtr<graphics::CGraphicElement>(new graphics::CGraphicShape(
        graphics::CDoubleRect(0.0, 0.0, 100.0, 56.25), wxPen(*wxBLACK, 1), wxBrush(*wxBLACK))));
    // Changing the document leaves the preview as it was; it is redrawn when updatePagePreview is
    // called with that document.
    EXPECT_GE(centreOf(previewOf(*list, 1)).Green(), 250);
    list->updatePagePreview(pages[1].get());
    EXPECT_LE(centreOf(previewOf(*list, 1)).Green(), 5);
    EXPECT_TRUE(list->isPageEdited(1));
    EXPECT_GE(centreOf(previewOf(*list, 0)).Red(), 250);
    EXPECT_EQ(list->GetItemText(1), wxT("Page 2"));
}

TEST(CreditsPagesList, PreviewsFollowTheProductionsAspect)
{
    const creditstest::AspectScope aspect(2);
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("pages"));
    auto* list = new CCreditsWizardEditPagesList(frame, wxID_ANY);
    list->appendPage(colouredPage(*wxRED));
    // 128 by 96 is 4:3, against 128 by 72 in the fixture: the width stays and the height follows
    // the aspect.
    EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_NORMAL)->GetSize(), wxSize(128, 96));
    EXPECT_EQ(previewOf(*list, 0).GetSize(), wxSize(128, 96));
    frame->Destroy();
}

} // namespace
