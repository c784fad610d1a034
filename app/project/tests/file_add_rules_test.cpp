#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <wx/filename.h>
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

namespace {

// A JPEG's marker layout with stand-in contents: an APP0 segment, a table, two scans whose coded data holds a
// coded 0xFF and a restart marker, and the end marker.
std::vector<std::uint8_t> jpegLayout()
{
    return {0xFF, 0xD8,                                                       // start of image
            0xFF, 0xE0, 0x00, 0x06, 'J',  'F',  'I',  'F',                    // APP0
            0xFF, 0xFF, 0xC4, 0x00, 0x04, 0x01, 0x02,                         // fill byte, then a table
            0xFF, 0xDA, 0x00, 0x04, 0x01, 0x00,                               // first scan's header
            0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD3, 0x78,                   // coded data, restart
            0xFF, 0xC4, 0x00, 0x03, 0x05,                                     // a table between scans
            0xFF, 0xDA, 0x00, 0x03, 0x02, 0x9A, 0xBC, 0xFF, 0x00, 0xDE, 0xF0, // second scan
            0xFF, 0xD9};                                                      // end of image
}

TEST(JpegCutShort, OnlyDataThatEndsBeforeTheEndMarkerCounts)
{
    const std::vector<std::uint8_t> whole = jpegLayout();
    const auto cut = [&](std::size_t keep) { return std::vector<std::uint8_t>(whole.begin(), whole.begin() + keep); };
    std::vector<std::uint8_t> trailer = whole;
    // Phones append a video after the end marker.
    for (int i = 0; i < 64; ++i)
        trailer.push_back(static_cast<std::uint8_t>(i * 7));
    std::vector<std::uint8_t> broken = whole;
    broken[10] = 0x42; // no marker where one must start
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> data;
        bool cutShort;
    } cases[] = {
        {"whole", whole, false},
        {"with data after the end", trailer, false},
        {"start marker only", cut(2), true},
        {"within a segment", cut(7), true},
        {"within a segment's length", cut(13), true},
        {"within the first scan", cut(24), true},
        {"after a 0xFF of coded data", cut(26), true},
        {"within the second scan", cut(whole.size() - 4), true},
        {"before the end marker's code", cut(whole.size() - 1), true},
        {"marker order broken", broken, false},
        {"no JPEG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isJpegCutShort(c.data.data(), c.data.size()), c.cutShort) << c.name;
}

// Files are judged as their data; what is no regular file is not opened for reading (a pipe would wait for a writer)
// and counts as not cut short, as a file that cannot be read does. Files one after another share the thread's buffer:
// a short one after a long one is judged on its own bytes.
TEST(JpegCutShort, FilesAreJudgedOnTheirOwnBytesAndOnlyRegularFilesAreRead)
{
    const std::string folder = wxFileName::CreateTempFileName("cutshort").utf8_string();
    std::remove(folder.c_str());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::vector<std::uint8_t> whole = jpegLayout();
    std::vector<std::uint8_t> trailer = whole;
    trailer.resize(whole.size() + 4096, 0x11);
    const auto write = [&](const char* name, const std::vector<std::uint8_t>& data) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return wxString::FromUTF8(path);
    };
    const wxString pipe = wxString::FromUTF8(folder + "/pipe.jpg");
    ASSERT_EQ(::mkfifo(pipe.utf8_string().c_str(), 0600), 0);
    const struct
    {
        const char* name;
        wxString path;
        bool cutShort;
    } cases[] = {
        {"a long whole one", write("long.jpg", trailer), false},
        {"a short cut one after it", write("cut.jpg", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 24)),
         true},
        {"a whole one", write("whole.jpg", whole), false},
        {"a pipe", pipe, false},
        {"a folder", wxString::FromUTF8(folder), false},
        {"a missing file", wxString::FromUTF8(folder + "/gone.jpg"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isJpegFileCutShort(c.path), c.cutShort) << c.name;
    wxFileName::Rmdir(wxString::FromUTF8(folder), wxPATH_RMDIR_RECURSIVE);
}

} // namespace
