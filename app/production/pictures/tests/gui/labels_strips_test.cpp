/*
 * Checks duration labels and thumbnail strips by the size and pixels of the rendered bitmaps. Text
 * cannot be read back from a bitmap, so expected labels are rendered through the same outline
 * helper and compared by size, which also keeps the tests independent of the system font. The
 * strip tests use solid thumbnails, on which separators, cleared corners and label text stand out
 * as known colours or alpha values.
 */
#include <gtest/gtest.h>

#include <wx/settings.h>

#include "framework/core/toolkit/wx_util.h"
#include "graphics/document/text_helpers.h"
#include "pictures_support.h"
#include "tests/support/window_checks.h"

namespace {

using picturestest::alphaAt;
using picturestest::PicturesTest;

// Size that the given text takes when drawn with the same font and maximum alpha as the labels
// under test.
wxSize outlinedSize(const wxString& text)
{
    return wxutil::renderOutlinedTextToAlphaBitmap(*wxNORMAL_FONT, 200, text, *wxWHITE, *wxBLACK).GetSize();
}

using DurationLabel = PicturesTest;

TEST_F(DurationLabel, ShowsTheSecondsAndTheLabelsFirstLineShortened)
{
    const wxString longLabel = wxT("A rather long caption that never fits on one line of the item");
    const int available = 160;
    graphics::CTextWrapper wrapper(*wxNORMAL_FONT);
    const int ellipsis = wrapper.GetDC().GetTextExtent(wxT("...")).x;
    // Repeats the wrap expected of the label code, with room kept for two ellipses and 16 pixels.
    // If "..." is 10 wide, the line may take 160 - 20 - 16 = 124 pixels.
    const wxString wrapped = wrapper.Wrap(longLabel, available - 2 * ellipsis - 16);
    // The first line must have at least two characters, as the expected text below drops its last
    // one.
    ASSERT_GT(wrapped.Find(wxT('\n')), 1);
    const wxString firstLine = wrapped.BeforeFirst(wxT('\n'));

    struct Case
    {
        wxString label;
        int available;
        wxString shown;
    };
    // Covers no label, a label that fits, one that is shortened and one that is left out.
    // Shortening replaces the last character of the first line with three dots, so "A rather"
    // would become "A rathe...".
    const Case cases[] = {
        {wxString(), 0, wxT("12.5s")},
        {wxT("Intro"), 400, wxT("12.5s - Intro")},
        {longLabel, available, wxT("12.5s - ") + firstLine.Left(firstLine.length() - 1) + wxT("...")},
        // The first word alone is too wide: the wrap starts with a line feed.
        {wxT("Incomprehensibilities"), 40, wxT("12.5s")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.utf8_string());
        const wxBitmap label = med::createDurationLabelBitmap(12.5, 200, c.label, c.available);
        ASSERT_TRUE(label.IsOk());
        EXPECT_EQ(label.GetSize(), outlinedSize(c.shown)) << c.shown.utf8_string();
    }
    // Guards the method itself: if different texts had equal sizes, the comparisons above would
    // prove nothing.
    EXPECT_NE(outlinedSize(wxT("12.5s")), outlinedSize(wxT("12.5s - Intro")));
}

TEST_F(DurationLabel, IsWhiteTextInADarkOutlineWithinTheMaximumAlphaBeforeTheBlur)
{
    // The same text without the blur serves as the reference for where label pixels may appear.
    const wxImage sharp =
        wxutil::renderOutlinedTextToAlphaBitmap(*wxNORMAL_FONT, 200, wxT("12.5s"), *wxWHITE, *wxBLACK).ConvertToImage();
    ASSERT_TRUE(sharp.HasAlpha());
    int maximum = 0;
    for (int y = 0; y < sharp.GetHeight(); ++y)
        for (int x = 0; x < sharp.GetWidth(); ++x)
            maximum = std::max(maximum, alphaAt(sharp, x, y));
    // The maximum is reached exactly, so 200 is both the limit and the alpha of fully covered
    // pixels.
    EXPECT_EQ(maximum, 200);

    // Compared with the sharp image pixel by pixel at equal coordinates, which needs equal sizes;
    // the test above checks that for this text.
    const wxImage label = med::createDurationLabelBitmap(12.5, 200, wxString(), 0).ConvertToImage();
    ASSERT_TRUE(label.HasAlpha());
    int white = 0, dark = 0, outside = 0;
    for (int y = 0; y < label.GetHeight(); ++y)
        for (int x = 0; x < label.GetWidth(); ++x) {
            const int a = label.GetAlpha(x, y);
            const int r = label.GetRed(x, y), g = label.GetGreen(x, y), b = label.GetBlue(x, y);
            if (a > 150 && r > 230 && g > 230 && b > 230)
                ++white;
            if (a > 100 && r < 40 && g < 40 && b < 40)
                ++dark;
            // Where neither the text nor its blurred outline reaches, nothing is drawn.
            if (sharp.GetAlpha(x, y) == 0 && a > 0) {
                // The blur may spread the outline by one pixel, so a drawn pixel is accepted if
                // any of its eight neighbours is covered in the sharp image.
                bool nearText = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < sharp.GetWidth() && ny < sharp.GetHeight() &&
                            sharp.GetAlpha(nx, ny) > 0)
                            nearText = true;
                    }
                if (!nearText)
                    ++outside;
            }
        }
    EXPECT_GT(white, 5);
    EXPECT_GT(dark, 5);
    EXPECT_EQ(outside, 0);
}

using ThumbnailStrip = PicturesTest;

TEST_F(ThumbnailStrip, RepeatsTheThumbnailWithSeparatorsAndRoundedCorners)
{
    const wxBitmap thumbnail = testsupport::solidBitmap(160, 90, 128, 128, 128);
    // 300 x 60: the height limits the frame to 107 pixels, two copies widened by 44 each.
    const wxImage strip = med::renderThumbnailStrip({&thumbnail, 300, 60, 12.5}).ConvertToImage();
    ASSERT_EQ(strip.GetSize(), wxSize(300, 60));
    const int row = 40;
    EXPECT_TRUE(picturestest::colourNear(strip, 100, row, 128, 128, 128, 2));
    EXPECT_TRUE(picturestest::colourNear(strip, 220, row, 128, 128, 128, 2));
    // Black then white at alpha 90 over the grey.
    EXPECT_TRUE(picturestest::colourNear(strip, 150, row, 83, 83, 83, 2));
    EXPECT_TRUE(picturestest::colourNear(strip, 151, row, 173, 173, 173, 2));
    EXPECT_EQ(alphaAt(strip, 150, row), 255);
    // Outside the radius the corners are clear.
    for (const wxPoint corner : {wxPoint(0, 0), wxPoint(1, 1), wxPoint(299, 0), wxPoint(0, 59), wxPoint(298, 58)})
        EXPECT_EQ(alphaAt(strip, corner.x, corner.y), 0) << corner.x << "," << corner.y;
    EXPECT_EQ(alphaAt(strip, 150, 30), 255);
}

TEST_F(ThumbnailStrip, ShowsAtLeastOneCopyHoweverNarrow)
{
    const wxBitmap thumbnail = testsupport::solidBitmap(160, 90, 0, 0, 200);
    // At full height the frames would be about 107, 53 and 36 wide, so the first two strips are
    // narrower than a single frame.
    for (const wxSize size : {wxSize(20, 60), wxSize(30, 30), wxSize(90, 20)}) {
        const wxImage strip = med::renderThumbnailStrip({&thumbnail, size.x, size.y, 3}).ConvertToImage();
        ASSERT_EQ(strip.GetSize(), size);
        EXPECT_TRUE(picturestest::colourNear(strip, 3 * size.x / 4, size.y / 2, 0, 0, 200, 4))
            << size.x << " x " << size.y;
    }
    // A strip without width or height yields an invalid bitmap, which callers can detect with
    // IsOk.
    EXPECT_FALSE(med::renderThumbnailStrip({&thumbnail, 0, 30, 3}).IsOk());
    EXPECT_FALSE(med::renderThumbnailStrip({&thumbnail, 30, 0, 3}).IsOk());
}

// Counts pixels whose red and green both exceed 150. The blue thumbnail has neither, and white at
// alpha 90 over it reaches only 90, so separators are not counted.
int lightPixels(const wxImage& image, const wxRect& area)
{
    int count = 0;
    for (int y = area.y; y < area.GetBottom() && y < image.GetHeight(); ++y)
        for (int x = area.x; x < area.GetRight() && x < image.GetWidth(); ++x)
            // The thumbnail is blue and the frame's white faint: only the label's text is light.
            if (image.GetRed(x, y) > 150 && image.GetGreen(x, y) > 150)
                ++count;
    return count;
}

TEST_F(ThumbnailStrip, DrawsTheLabelOnlyWhereItFits)
{
    const wxBitmap thumbnail = testsupport::solidBitmap(160, 90, 0, 0, 200);
    // Measured at run time because the label's size depends on the system font.
    const wxSize label = med::createDurationLabelBitmap(12.5, 200, wxString(), 0).GetSize();
    const int height = label.y + 20;
    const wxRect area(4, 4, label.x, label.y);
    // The label needs 4 pixels on either side: one 40 wide is drawn in a strip of 48 but not in
    // one of 47. The height is the same in both, so only the width decides.
    const wxImage fits = med::renderThumbnailStrip({&thumbnail, label.x + 8, height, 12.5}).ConvertToImage();
    const wxImage narrow = med::renderThumbnailStrip({&thumbnail, label.x + 7, height, 12.5}).ConvertToImage();
    EXPECT_GT(lightPixels(fits, area), 5);
    EXPECT_EQ(lightPixels(narrow, area), 0);
}

} // namespace
