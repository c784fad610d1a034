/*
 * Pins down the arithmetic and wording behind the slideshow editor's frame: its zoom steps, window
 * title, arrow-key turns, transition menu ids and the size of the preview. The rules are free
 * functions that take plain values, so the tests call them directly, without opening a window, and
 * share no state with one another.
 */
#include <gtest/gtest.h>

#include <vector>

#include <wx/defs.h>

#include "app/project/main_frame/slideshow_editor_frame_rules.h"

using namespace med;

TEST(SlideshowEditorFrameRules, ZoomTableHasFifteenEvenStepsStartingAtTheFifth)
{
    // Each step is 58 / 15 = 3.8667, so the last of the fifteen entries is 2 + 14 * 3.8667 =
    // 56.1333, one step short of 60.
    const std::vector<double> table = makeSlideshowZoomTable();
    ASSERT_EQ(table.size(), 15u);
    EXPECT_DOUBLE_EQ(table.front(), 2.0);
    EXPECT_NEAR(table.back(), 56.1333, 1e-4);
    for (std::size_t i = 1; i < table.size(); ++i)
        EXPECT_NEAR(table[i] - table[i - 1], 58.0 / 15.0, 1e-9);
    // The start index is 4: 2 + 4 * 3.8667 = 17.4667.
    EXPECT_NEAR(table[kSlideshowStartZoomIndex], 17.4667, 1e-4);
}

TEST(SlideshowEditorFrameRules, TitleNamesThePathOnlyWhenTheFileExistsAndMarksChanges)
{
    struct Case
    {
        const char* path;
        bool modified;
        const char* title;
    };
    // The star comes last, outside the brackets, and an empty path drops the brackets together
    // with the space before them.
    const Case cases[] = {
        {"", false, "Tarvolen Lumetta 2013 - SlideshowEditor project"},
        {"", true, "Tarvolen Lumetta 2013 - SlideshowEditor project*"},
        {"/home/u/a.sedprj", false, "Tarvolen Lumetta 2013 - SlideshowEditor project (/home/u/a.sedprj)"},
        {"/home/u/a.sedprj", true, "Tarvolen Lumetta 2013 - SlideshowEditor project (/home/u/a.sedprj)*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatSlideshowEditorTitle(wxS("Tarvolen Lumetta 2013"), wxS("SlideshowEditor project"),
                                             wxString::FromUTF8(c.path), c.modified),
                  wxString::FromUTF8(c.title))
            << c.path << " " << c.modified;
}

TEST(SlideshowEditorFrameRules, OnlyLeftAndRightArrowsTurnAQuarter)
{
    // The calls below use the bare key codes; these two checks tie them to the library's names.
    EXPECT_EQ(WXK_LEFT, 314);
    EXPECT_EQ(WXK_RIGHT, 316);
    EXPECT_DOUBLE_EQ(slideshowArrowKeyRotation(314), 1.5707963267948966);
    EXPECT_DOUBLE_EQ(slideshowArrowKeyRotation(316), -1.5707963267948966);
    // The codes next to the two arrows, a letter and 0 must all give exactly no turn.
    for (int other : {315, 317, 313, int('a'), 0})
        EXPECT_EQ(slideshowArrowKeyRotation(other), 0.0) << other;
}

TEST(SlideshowEditorFrameRules, TransitionPopupIdsStopBeforeExtended)
{
    EXPECT_EQ(slideshowTransitionEntryCount(0), 0u);
    EXPECT_EQ(slideshowTransitionEntryCount(7), 7u);
    EXPECT_EQ(slideshowTransitionEntryCount(120), 100u);
    // The last entry's id stays below "Extended..." and the settings command.
    EXPECT_LT(kSlideshowTransitionFirstId + static_cast<int>(slideshowTransitionEntryCount(120)) - 1,
              kSlideshowExtendedTransitionId);

    // An index is the id less 6365, so the hundredth and last entry has 6464 even with 120
    // transitions. With 5 of them the range already ends at 6369.
    EXPECT_EQ(slideshowTransitionIndexForId(6365, 120), 0);
    EXPECT_EQ(slideshowTransitionIndexForId(6464, 120), 99);
    EXPECT_EQ(slideshowTransitionIndexForId(6465, 120), -1);
    EXPECT_EQ(slideshowTransitionIndexForId(6364, 120), -1);
    EXPECT_EQ(slideshowTransitionIndexForId(6370, 5), -1);
    EXPECT_EQ(slideshowTransitionIndexForId(6369, 5), 4);
}

TEST(SlideshowEditorFrameRules, ThePreviewTakesTheShowsShapeAsLargeAsTheTopAreaAllows)
{
    const struct
    {
        const char* what;
        wxSize topArea;
        double aspect;
        // The width the clip editor's buttons need; 0 sets nothing aside for them.
        int editorLeast;
        wxSize place;
    } cases[] = {
        // Half the free width (1600 - 400) / 2: a 574-wide picture area, 323 high at 16:9.
        {"as wide as the clip editor keeps", wxSize(1600, 800), 16.0 / 9, 0, wxSize(600, 349)},
        {"4:3 in the same place", wxSize(1600, 800), 4.0 / 3, 0, wxSize(600, 457)},
        // A short area: the full height, 274 * 16 / 9 = 487 wide.
        {"as tall as a short area", wxSize(1600, 300), 16.0 / 9, 0, wxSize(513, 300)},
        {"never narrower than its least width", wxSize(1000, 380), 16.0 / 9, 0, wxSize(340, 203)},
        {"a least width taller than the area", wxSize(1000, 150), 16.0 / 9, 0, wxSize(340, 150)},
        {"no aspect yet", wxSize(1000, 380), 0, 0, wxSize(340, 380)},
        // The clip editor's buttons need 380 of the 600 left over: 220 - 26 = 194 wide, 109 high.
        {"narrower than its least width for the clip editor's buttons", wxSize(1000, 380), 16.0 / 9, 380,
         wxSize(220, 135)},
        {"the clip editor's buttons within its half", wxSize(1600, 800), 16.0 / 9, 380, wxSize(600, 349)},
        {"the clip editor's buttons left room above the least width", wxSize(1200, 380), 16.0 / 9, 380,
         wxSize(400, 236)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The width starts at half of what 400 leaves free and is at least 340, unless the buttons
        // need that room. The 26 is added around the picture both ways: 340 - 26 = 314 wide gives
        // 177 high at 16:9, so 203 in all.
        EXPECT_EQ(med::slideshowPreviewPlaceSize(c.topArea, 400, 340, c.aspect, 26, c.editorLeast), c.place);
    }
}
