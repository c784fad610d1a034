#include <gtest/gtest.h>

#include <cstddef>

#include <wx/tokenzr.h>

#include "app/project/main_frame/file_add_rules.h"

using namespace med;

namespace {

wxArrayString fileAddList(std::initializer_list<const char*> entries)
{
    wxArrayString list;
    for (const char* entry : entries)
        list.Add(entry);
    return list;
}

const CMediaWildcardTexts kFileAddTexts{"All supported files", "Video files", "Image files", "All files"};

// A wildcard alternates descriptions and patterns.
std::size_t fileAddEntryCount(const wxString& wildcard)
{
    return wxStringTokenize(wildcard, "|", wxTOKEN_RET_EMPTY_ALL).size() / 2;
}

TEST(FileAddWildcards, PicturesOnlyGiveAllSupportedImageAndAllFiles)
{
    const wxString wildcard =
        buildMediaWildcard(false, true, fileAddList({".avi"}), fileAddList({".jpg", ".png"}), kFileAddTexts);
    EXPECT_EQ(wildcard, "All supported files |*.jpg;*.png|Image files |*.jpg;*.png|All files (*.*)|*.*");
    EXPECT_EQ(fileAddEntryCount(wildcard), 3u);
}

TEST(FileAddWildcards, VideosAndPicturesShareTheSupportedEntry)
{
    const wxString wildcard =
        buildMediaWildcard(true, true, fileAddList({".avi", ".mpg"}), fileAddList({".jpg"}), kFileAddTexts);
    EXPECT_EQ(wildcard, "All supported files |*.avi;*.mpg;*.jpg|Video files|*.avi;*.mpg|Image files |*.jpg|"
                        "All files (*.*)|*.*");
    EXPECT_EQ(fileAddEntryCount(wildcard), 4u);
}

TEST(FileAddWildcards, ProjectFilesHaveTwoEntries)
{
    const wxString wildcard = buildProjectFileWildcard("SlideshowEditor project", ".sedprj", "All files");
    EXPECT_EQ(wildcard, "SlideshowEditor project (*.sedprj)|*.sedprj|All files (*.*)|*.*");
    EXPECT_EQ(fileAddEntryCount(wildcard), 2u);
}

TEST(FileAddPosition, AppendedBatchesStayAtTheEndAndDropsStepByAMillisecond)
{
    struct Case
    {
        double start;
        std::size_t index;
        double expected;
    };
    const Case cases[] = {
        {-1, 0, -1},
        {-1, 2, -1},
        // From the 1001st file on, counting up from -1 would reach 0: the start of the show.
        {-1, 1000, -1},
        {-1, 5000, -1},
        {12.5, 0, 12.5},
        {12.5, 1, 12.501},
        {12.5, 2, 12.502},
        {0, 3, 0.003},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fileAddPosition(c.start, c.index), c.expected, 1e-9) << c.start << " #" << c.index;
}

TEST(FileAddRules, ExtensionsCompareInLowerCaseAndFailuresAreListedOneALine)
{
    EXPECT_EQ(lowerCasedExtensions(fileAddList({".JPG", ".Png", ".tif"})), fileAddList({".jpg", ".png", ".tif"}));
    EXPECT_EQ(formatFileAddFailures("Could not open:", fileAddList({"a.avi", "b c.mp4"})),
              "Could not open:\n\na.avi\nb c.mp4\n");
}

} // namespace
