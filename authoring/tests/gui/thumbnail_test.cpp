/*
 * Checks that the pictures of movies and chapters survive being saved, loaded, copied and cloned.
 * Pictures are filled with one colour, so comparing the size and the middle pixel is enough. What
 * passed through a store is compared with a tolerance, and what was copied in memory must match
 * exactly. Reading and copying treat a missing picture differently: reading removes the one held
 * before, copying leaves it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/image.h>

#include "authoring/data/movie.h"
#include "authoring/tests/store_fixture.h"
#include "tests/support/window_checks.h"

using namespace authed::data;
using authoring_test::StoreKind;
using authoring_test::StoreRoundTrip;

namespace {

// The colour in the middle of the picture and its size.
struct Look
{
    int width = 0;
    int height = 0;
    unsigned char r = 0, g = 0, b = 0;
    bool operator==(const Look&) const = default;
};

// A missing or invalid bitmap gives the all zero Look, so callers can pass what a getter returns
// without a null check. For 32 by 18 the pixel read is (16, 9).
Look lookOf(const wxBitmap* bitmap)
{
    if (!bitmap || !bitmap->IsOk())
        return Look{};
    const wxImage image = bitmap->ConvertToImage();
    const int x = image.GetWidth() / 2;
    const int y = image.GetHeight() / 2;
    return Look{image.GetWidth(), image.GetHeight(), image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// Pictures without alpha are stored as JPEG: sizes stay, colours move by a few steps.
testing::AssertionResult sameLook(const wxBitmap* read, const wxBitmap* written)
{
    const Look a = lookOf(read);
    const Look b = lookOf(written);
    // Six steps either way are allowed per channel: a written 200 may come back as 194 but not as
    // 193.
    const auto near = [](int x, int y) { return std::abs(x - y) <= 6; };
    // The width must be above zero, or two missing pictures would count as equal and a lost
    // thumbnail would go unnoticed.
    if (a.width == b.width && a.height == b.height && a.width > 0 && near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a.width << "x" << a.height << " rgb " << int(a.r) << "," << int(a.g) << ","
                                       << int(a.b) << " against " << b.width << "x" << b.height << " rgb " << int(b.r)
                                       << "," << int(b.g) << "," << int(b.b);
}

} // namespace

class ThumbnailStores : public testing::TestWithParam<StoreKind>
{
};

// The three pictures differ in size and main colour, so a mix-up between small, large and chapter
// picture would show.
TEST_P(ThumbnailStores, MovieAndChapterPicturesRoundTrip)
{
    peru::P<CMovieFile> movie = CMovieFile::create();
    movie->setThumbnail(testsupport::solidBitmap(32, 18, 200, 10, 10));
    movie->setLargeThumbnail(testsupport::solidBitmap(160, 90, 10, 200, 10));
    peru::P<CChapter> chapter = CChapter::create();
    chapter->setName("One");
    chapter->setThumbnail(testsupport::solidBitmap(16, 9, 10, 10, 200));
    movie->addChapter(chapter);
    peru::P<CSlideshow> bare = CSlideshow::create();

    StoreRoundTrip trip(GetParam());
    trip.write([&](wxXmlNode* root, graphics::IResourceOutputStore* store) {
        // The order of the two nodes matters, as the reading side takes the first child for the
        // movie with pictures and its next sibling for the bare one.
        movie->write(graphics::NewXmlChild(root, "movie"), store);
        bare->write(graphics::NewXmlChild(root, "movie"), store);
    });
    trip.read([&](wxXmlNode* root, graphics::IResourceInputStore* store) {
        peru::P<CMovie> back = authoring_test::readMovie(root->GetChildren(), store);
        EXPECT_TRUE(sameLook(back->getThumbnail(), movie->getThumbnail()));
        EXPECT_TRUE(sameLook(back->getLargeThumbnail(), movie->getLargeThumbnail()));
        // A failed assertion leaves just this lambda, before the chapter is accessed.
        ASSERT_EQ(back->getChapterCount(), 1);
        EXPECT_TRUE(sameLook(back->getChapter(0)->getThumbnail(), chapter->getThumbnail()));

        // A node without pictures takes them away from the movie that reads it.
        back->read(root->GetChildren()->GetNext(), store);
        EXPECT_EQ(back->getThumbnail(), nullptr);
        EXPECT_EQ(back->getLargeThumbnail(), nullptr);
    });
}

// The store's name becomes part of the test name, so it has to be unique and made of characters
// that are valid there.
INSTANTIATE_TEST_SUITE_P(Stores, ThumbnailStores, testing::Values(StoreKind::Base64, StoreKind::Zip),
                         [](const auto& info) { return std::string(authoring_test::storeName(info.param)); });

// The first copy has no pictures and changes nothing. The second has just a small one, so the
// small picture is replaced and the large one stays at 8 by 8.
TEST(Thumbnails, CopyFromKeepsPicturesTheSourceLacks)
{
    peru::P<CSlideshow> target = CSlideshow::create();
    target->setThumbnail(testsupport::solidBitmap(8, 8, 1, 2, 3));
    target->setLargeThumbnail(testsupport::solidBitmap(8, 8, 4, 5, 6));
    peru::P<CSlideshow> withSmall = CSlideshow::create();
    withSmall->setThumbnail(testsupport::solidBitmap(4, 4, 9, 9, 9));
    target->copyFrom(*CSlideshow::create());
    EXPECT_EQ(lookOf(target->getThumbnail()), (Look{8, 8, 1, 2, 3}));
    target->copyFrom(*withSmall);
    EXPECT_EQ(lookOf(target->getThumbnail()), (Look{4, 4, 9, 9, 9}));
    EXPECT_EQ(lookOf(target->getLargeThumbnail()), (Look{8, 8, 4, 5, 6}));
    EXPECT_NE(target->getThumbnail(), withSmall->getThumbnail()) << "a copy of its own";
}

// The clone starts with an equal picture, and giving it another one must not reach back to the
// original, so both are looked at after the change.
TEST(Thumbnails, ClonedChapterOwnsItsPicture)
{
    peru::P<CChapter> chapter = CChapter::create();
    chapter->setThumbnail(testsupport::solidBitmap(6, 6, 50, 60, 70));
    peru::P<CChapter> clone = chapter->clone();
    EXPECT_EQ(lookOf(clone->getThumbnail()), (Look{6, 6, 50, 60, 70}));
    clone->setThumbnail(testsupport::solidBitmap(3, 3, 0, 0, 0));
    EXPECT_EQ(lookOf(chapter->getThumbnail()), (Look{6, 6, 50, 60, 70}));
    EXPECT_EQ(lookOf(clone->getThumbnail()), (Look{3, 3, 0, 0, 0}));
}
