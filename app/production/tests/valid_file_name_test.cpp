// Typed target paths made valid, the toolkit's check of the result, and the shipped profile set's sizes.
#include "app/production/valid_file_name.h"

#include <gtest/gtest.h>

#include "app/production/bitrate_calculator.h"
#include "cmake/test_main/test_paths.h"
#include "render/profiles/media_formats.h"

namespace {

TEST(ValidFileName, CorrectsTheNameAndPlacesRelativeNamesInTheLastFolder)
{
    const wxFileName last = wxFileName::DirName(wxS("/home/me/Videos"));
    struct Case
    {
        const char* typed;
        const char* result;
        // The expected return value: true only when the resulting path equals the typed one.
        // Adding the last folder or collapsing repeated slashes counts as a change too.
        bool unchanged;
    };
    // Each refused character becomes one underscore, with no merging: the seven in <a>"b"|c:d?
    // give _a__b__c_d_.
    const Case cases[] = {
        {"/videos/clip.wmv", "/videos/clip.wmv", true},
        {"a?b.wmv", "/home/me/Videos/a_b.wmv", false},
        {"clip.wmv", "/home/me/Videos/clip.wmv", false},
        {"sub/clip.wmv", "/home/me/Videos/sub/clip.wmv", false},
        {"/videos/<a>\"b\"|c:d?.wmv", "/videos/_a__b__c_d_.wmv", false},
        // Only the file name is corrected: a folder may hold any of these characters.
        {"/media/disk:1/clip.wmv", "/media/disk:1/clip.wmv", true},
        {"//videos///clip.wmv", "/videos/clip.wmv", false},
        // Left for the toolkit's check.
        {"/videos/a*b.wmv", "/videos/a*b.wmv", true},
        {"/videos/a\\b.wmv", "/videos/a\\b.wmv", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        wxFileName out;
        EXPECT_EQ(med::makeValidFileName(wxString::FromUTF8(c.typed), last, out), c.unchanged);
        EXPECT_EQ(out.GetFullPath(), wxString::FromUTF8(c.result));
    }
}

TEST(ValidFileName, ToolkitCheckRefusesWildcardsBackslashAndEmptyNames)
{
    // The asterisk and backslash that makeValidFileName leaves in place are refused here. The
    // paths ending in a slash or in two dots name a folder and no file; a name without an
    // extension is accepted.
    const std::pair<const char*, bool> cases[] = {
        {"/videos/clip.wmv", true}, {"/videos/a*b.wmv", false}, {"/videos/a\\b.wmv", false},
        {"/videos/", false},        {"/videos/..", false},      {"/videos/My slideshow", true},
    };
    for (const auto& [path, valid] : cases)
        EXPECT_EQ(med::isValidTargetFileName(wxFileName(wxString::FromUTF8(path))), valid) << path;
}

TEST(ShippedProfiles, EveryWmvProfileHasASizeRangeForBothAspects)
{
    const auto formats = med::profile::loadMediaFormats(
        wxString(lumetta::test::path("LUMETTA_SOURCE_DATA") + "/profile/mediaformats.xml"));
    ASSERT_TRUE(formats);
    // Counts the size ranges examined, two for each WMV profile, so the test can't pass by finding
    // no such profile.
    int checked = 0;
    for (int f = 0; f < formats->getFormatCount(); ++f) {
        const auto format = formats->getFormat(f);
        // Stands before the type filter, so the icon is required of every format and not just of
        // WMV.
        EXPECT_FALSE(format->getTopRightIcon().empty()) << format->getTextId();
        if (format->getType() != med::profile::formatWmv)
            continue;
        for (int p = 0; p < format->getProfileCount(); ++p) {
            const auto profile = format->getProfile(p);
            // Both counts are asserted because entry 0 of each is read below.
            ASSERT_GT(profile->getVideoCount(), 0);
            ASSERT_GT(profile->getAudioCount(), 0);
            const auto video = profile->getVideo(0);
            for (const auto& aspect : {video->getAspect16To9(), video->getAspect4To3()}) {
                SCOPED_TRACE(profile->getTextId());
                ASSERT_TRUE(aspect);
                // Only the aspect and the audio entry vary between calculators; the other
                // arguments stay the same, so a failure points to the profile named in the trace.
                const auto calculator = med::CBitrateCalculator::create(aspect, profile->getAudio(0), 60.0, 1, 25);
                EXPECT_GT(calculator->minSize(), 0.0);
                // Strictly less: equal limits would leave no range to choose a size from.
                EXPECT_LT(calculator->minSize(), calculator->maxSize());
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace
