// The pixel measures of the disc-menu producer: the opaque box of a button picture, the DVD highlight
// colours and the infile subtypes of the movie kinds.
#include <gtest/gtest.h>

#include <vector>

#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

#include "authoring/producers/disc_menu_content_producer.h"

using namespace authed::data;

namespace {

// The picture as it comes back from a PNG file.
wxImage discColoursThroughPng(const wxImage& image)
{
    // The handler list is global to the process and takes ownership of the handler, so it is added
    // only when no earlier call has done so.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    wxMemoryInputStream in(out);
    wxImage read;
    EXPECT_TRUE(read.LoadFile(in, wxBITMAP_TYPE_PNG));
    return read;
}

// InitAlpha starts with an opaque channel, so each pixel has to be cleared before a test sets its
// own few visible ones.
wxImage discColoursTransparent(int width, int height)
{
    wxImage image(width, height);
    image.InitAlpha();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetAlpha(x, y, 0);
    return image;
}

} // namespace

TEST(DiscMenuColours, OpaqueBoxCoversThePixelsWithAlpha)
{
    wxImage image = discColoursTransparent(40, 30);
    // Two faint pixels span the box; alpha 1 counts as opaque.
    image.SetAlpha(5, 7, 1);
    image.SetAlpha(30, 20, 255);
    image.SetAlpha(12, 3, 128);
    // The columns met are 5, 12 and 30 and the rows 3, 7 and 20, so the box starts at (5, 3) and
    // its size is 30 - 5 = 25 by 20 - 3 = 17, one less than the number of pixels covered.
    const wxRect box = findOpaqueBox(discColoursThroughPng(image));
    EXPECT_EQ(box, wxRect(5, 3, 25, 17)) << "right and bottom are the last opaque column and row";

    // With no visible pixel the box is inverted: it starts at the full size, 40 and 30, and its
    // right and bottom come out as 0, hence the negative width and height. Callers can tell an
    // empty picture by that.
    EXPECT_EQ(findOpaqueBox(discColoursThroughPng(discColoursTransparent(40, 30))), wxRect(40, 30, -40, -30));

    // A picture without alpha is opaque everywhere.
    EXPECT_EQ(findOpaqueBox(wxImage(8, 6)), wxRect(0, 0, 7, 5));
}

// Alpha counts as a channel too: 181 against 200 is similar, 220 is not. Channels are compared one
// by one, so four differences of 19 together still pass.
TEST(DiscMenuColours, SimilarColoursDifferByAtMost19InEveryChannel)
{
    const wxColour base(100, 100, 100, 200);
    const struct
    {
        wxColour other;
        bool similar;
    } cases[] = {
        {wxColour(100, 100, 100, 200), true},  {wxColour(119, 100, 100, 200), true},
        {wxColour(100, 81, 100, 200), true},   {wxColour(100, 100, 119, 200), true},
        {wxColour(100, 100, 100, 181), true},  {wxColour(119, 81, 119, 219), true},
        {wxColour(120, 100, 100, 200), false}, {wxColour(100, 80, 100, 200), false},
        {wxColour(100, 100, 120, 200), false}, {wxColour(100, 100, 100, 220), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other.GetAsString(wxC2S_CSS_SYNTAX));
        EXPECT_EQ(isSimilarColour(base, c.other), c.similar);
        // Swapping the arguments must not change the answer, so the limit holds for differences in
        // both directions.
        EXPECT_EQ(isSimilarColour(c.other, base), c.similar);
    }
}

// (210, 10, 5) and (219, 19, 19) fall within 19 of the first red and are dropped. The red with
// alpha 100 stays because its alpha is 155 away from opaque, and the second blue stays because 220
// - 200 = 20.
TEST(DiscMenuColours, PaletteKeepsTheFirstOfSimilarColoursInTheOrderMet)
{
    std::vector<wxColour> palette;
    for (const wxColour& colour : {wxColour(200, 0, 0), wxColour(210, 10, 5), wxColour(0, 0, 200),
                                   wxColour(200, 0, 0, 100), wxColour(219, 19, 19), wxColour(0, 0, 220)})
        addPaletteColour(palette, colour);
    EXPECT_EQ(palette, (std::vector<wxColour>{wxColour(200, 0, 0), wxColour(0, 0, 200), wxColour(200, 0, 0, 100),
                                              wxColour(0, 0, 220)}));
    // Alpha goes into the highest byte, followed by red, green and blue.
    EXPECT_EQ(packPaletteColour(wxColour(0x12, 0x34, 0x56, 0x78)), 0x78123456u);
}

TEST(DiscMenuColours, MovieKindsGiveTheirInfileSubtypes)
{
    namespace dm = brm::discmenuxml;
    // A custom movie has no subtype of its own and gives -1, so a caller has to choose one for it.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {kMovieFile, dm::CInfile::kSubMovie},
        {kMovieSlideshow, dm::CInfile::kSubSlideshow},
        {kMovieEdited, dm::CInfile::kSubEditedMovie},
        {kMovieTheme, dm::CInfile::kSubThemeM3d},
        {4, dm::CInfile::kSubBackground},
        {kMovieCustom, -1},
    };
    for (const auto& [kind, subtype] : cases)
        EXPECT_EQ(infileSubtypeOfMovieType(kind), subtype) << kind;
}
