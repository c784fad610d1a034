#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/image.h>

#include "app/project/tracklist/picture_thumbnail_cache.h"
#include "app/project/tracklist/track_list_box_items.h"
#include "app/project/tracklist/track_list_box_video_item_resolver.h"

using namespace med;

namespace {

wxImage thumbnailImage(int width, int height, unsigned char red, unsigned char green, unsigned char blue)
{
    wxImage image(width, height, false);
    image.SetRGB(wxRect(0, 0, width, height), red, green, blue);
    return image;
}

CPictureThumbnailKey thumbnailKey(const char* path)
{
    CPictureThumbnailKey key;
    key.path = path;
    key.aspect = 16.0 / 9;
    return key;
}

} // namespace

// What a thumbnail keeps of the fitted picture: its size and mean colour, and the picture at half the size, with an
// alpha channel only where the picture is not wholly opaque.
TEST(PictureThumbnail, KeepsSizeColourAndAHalfSizePicture)
{
    wxImage fitted = thumbnailImage(384, 288, 200, 0, 0);
    fitted.SetRGB(wxRect(192, 0, 192, 288), 0, 0, 100);
    fitted.InitAlpha();
    const auto opaque = CPictureThumbnail::make(fitted, wxDateTime(1, wxDateTime::Mar, 2012));
    ASSERT_TRUE(opaque->readable);
    EXPECT_EQ(opaque->imageSize, wxSize(384, 288));
    EXPECT_EQ(opaque->averageColour, wxColour(100, 0, 50));
    EXPECT_EQ(opaque->picture.GetSize(), wxSize(192, 144));
    EXPECT_FALSE(opaque->picture.HasAlpha()) << "an opaque picture keeps no alpha";
    EXPECT_EQ(opaque->date, wxDateTime(1, wxDateTime::Mar, 2012));
    EXPECT_EQ(opaque->getBytes(), sizeof(CPictureThumbnail) + 192 * 144 * 3);

    fitted.SetAlpha(0, 0, 0);
    fitted.SetAlpha(1, 0, 0);
    fitted.SetAlpha(0, 1, 0);
    fitted.SetAlpha(1, 1, 0);
    const auto translucent = CPictureThumbnail::make(fitted, wxDateTime());
    EXPECT_TRUE(translucent->picture.HasAlpha());
    EXPECT_EQ(translucent->picture.GetAlpha(0, 0), 0);

    const auto unreadable = CPictureThumbnail::make(wxImage(), wxDateTime());
    EXPECT_FALSE(unreadable->readable);
    EXPECT_FALSE(unreadable->picture.IsOk());
}

// Workers make and drop thumbnails while the window's thread copies colours and images, and the toolkit counts those
// copies without a lock: a thumbnail shares no count with the stock black, and what the window keeps of one shares
// none with it.
TEST(PictureThumbnail, SharesNoCountedDataWithTheWindowsThread)
{
    for (const wxImage& fitted : {wxImage(), thumbnailImage(8, 6, 0, 0, 0)}) {
        const auto thumbnail = CPictureThumbnail::make(fitted, wxDateTime());
        EXPECT_NE(thumbnail->averageColour.GetRefData(), wxBLACK->GetRefData()) << fitted.IsOk();
        const wxColour colour = CPictureThumbnail::ownCopy(thumbnail->averageColour);
        EXPECT_EQ(colour, thumbnail->averageColour);
        EXPECT_NE(colour.GetRefData(), thumbnail->averageColour.GetRefData());
    }
    const auto thumbnail = CPictureThumbnail::make(thumbnailImage(8, 6, 10, 20, 30), wxDateTime());
    const wxImage kept = CPictureThumbnail::ownCopy(thumbnail->picture);
    EXPECT_EQ(kept.GetBlue(0, 0), thumbnail->picture.GetBlue(0, 0));
    EXPECT_NE(kept.GetRefData(), thumbnail->picture.GetRefData());
}

// The bound: the thumbnail used longest ago goes first; a thumbnail found is used again; the first one stored for
// a key stays, since items may hold on to it.
TEST(PictureThumbnailCache, KeepsWithinItsBoundLeastRecentlyUsedFirst)
{
    const auto one = CPictureThumbnail::make(thumbnailImage(200, 100, 1, 2, 3), wxDateTime());
    const std::size_t size = one->getBytes();
    CPictureThumbnailCache cache(3 * size);
    std::vector<std::shared_ptr<const CPictureThumbnail>> made;
    for (const char* path : {"/a.jpg", "/b.jpg", "/c.jpg"})
        made.push_back(
            cache.store(thumbnailKey(path), CPictureThumbnail::make(thumbnailImage(200, 100, 1, 2, 3), wxDateTime())));
    EXPECT_EQ(cache.getCount(), 3u);
    EXPECT_EQ(cache.getBytes(), 3 * size);
    EXPECT_EQ(cache.find(thumbnailKey("/a.jpg")), made[0]);
    cache.store(thumbnailKey("/d.jpg"), CPictureThumbnail::make(thumbnailImage(200, 100, 1, 2, 3), wxDateTime()));
    EXPECT_EQ(cache.getCount(), 3u);
    EXPECT_EQ(cache.find(thumbnailKey("/b.jpg")), nullptr) << "used longest ago";
    EXPECT_NE(cache.find(thumbnailKey("/a.jpg")), nullptr) << "found just before";
    EXPECT_NE(cache.find(thumbnailKey("/c.jpg")), nullptr);

    const auto again = cache.store(thumbnailKey("/a.jpg"), one);
    EXPECT_EQ(again, made[0]) << "the first one for the key stays";
    EXPECT_EQ(cache.getBytes(), 3 * size);

    // One larger than the bound stays alone.
    const auto huge = CPictureThumbnail::make(thumbnailImage(800, 800, 1, 2, 3), wxDateTime());
    cache.store(thumbnailKey("/huge.jpg"), huge);
    EXPECT_EQ(cache.getCount(), 1u);
    EXPECT_EQ(cache.find(thumbnailKey("/huge.jpg")), huge);
    cache.clear();
    EXPECT_EQ(cache.getCount(), 0u);
    EXPECT_EQ(cache.getBytes(), 0u);
}

// A file changed on disk is another key; the same file unchanged is the same key.
TEST(PictureThumbnailCache, AFileChangedOnDiskIsAnotherKey)
{
    const std::string path = wxFileName::CreateTempFileName("thumbnailkey").utf8_string();
    std::ofstream(path) << "one";
    const CPictureThumbnailKey first = CPictureThumbnailKey::of(wxString::FromUTF8(path), 0, 16.0 / 9);
    const CPictureThumbnailKey same = CPictureThumbnailKey::of(wxString::FromUTF8(path), 0, 16.0 / 9);
    EXPECT_FALSE(first < same || same < first);
    EXPECT_EQ(first.size, 3);
    std::ofstream(path) << "longer";
    const CPictureThumbnailKey changed = CPictureThumbnailKey::of(wxString::FromUTF8(path), 0, 16.0 / 9);
    EXPECT_TRUE(first < changed || changed < first);
    const CPictureThumbnailKey turned = CPictureThumbnailKey::of(wxString::FromUTF8(path), 1.5, 16.0 / 9);
    EXPECT_TRUE(changed < turned || turned < changed) << "a turned picture is another thumbnail";
    std::remove(path.c_str());
    EXPECT_EQ(CPictureThumbnailKey::of(wxString::FromUTF8(path), 0, 16.0 / 9).size, -1);
}

namespace {

class CountingDrawnItem : public peru::CObject, public ITrackListBoxCachedItem
{
public:
    void clearCache() override
    {
        ++cleared;
        if (drawings)
            drawings->forget(this);
    }
    int cleared = 0;
    CTrackListBoxDrawings* drawings = nullptr;
};

} // namespace

// Drawings past the bound are dropped, those drawn longest ago first, never the one just drawn; an item that goes or
// drops its own is forgotten.
TEST(TrackListBoxDrawings, DropsTheDrawingsDrawnLongestAgoBeyondTheBound)
{
    CTrackListBoxDrawings drawings(300);
    std::vector<peru::P<CountingDrawnItem>> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(peru::adoptPtr(new CountingDrawnItem));
        items.back()->drawings = &drawings;
    }
    drawings.used(items[0].get(), 100);
    drawings.used(items[1].get(), 100);
    drawings.used(items[2].get(), 100);
    drawings.used(items[0].get(), 100);
    EXPECT_EQ(drawings.getBytes(), 300u);
    drawings.used(items[3].get(), 100);
    EXPECT_EQ(items[1]->cleared, 1) << "drawn longest ago";
    EXPECT_EQ(items[0]->cleared + items[2]->cleared + items[3]->cleared, 0);
    EXPECT_EQ(drawings.getCount(), 3u);

    drawings.forget(items[2].get());
    EXPECT_EQ(drawings.getBytes(), 200u);
    drawings.used(items[3].get(), 1000);
    EXPECT_EQ(items[0]->cleared, 1);
    EXPECT_EQ(items[3]->cleared, 0) << "the one just drawn stays, however large";
    EXPECT_EQ(drawings.getCount(), 1u);
    EXPECT_EQ(drawings.getBytes(), 1000u);
}
