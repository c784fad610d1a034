/*
 * Checks the defaults of a new project, how its TV standard and menu size are worked out, and how
 * movies and pages are found. The automatic standard depends on a country code, which the fixture
 * supplies through a replaceable source function. A test therefore calls country before it asks
 * for anything that depends on the automatic standard.
 */
#include <gtest/gtest.h>

#include "authoring/data/disc_project.h"

using namespace authed::data;

namespace {

// The source is a plain function pointer that cannot carry data, so the answer travels through
// this variable. It keeps its value between tests.
std::int32_t g_projectTestCountry = 0;

std::int32_t projectTestCountry()
{
    return g_projectTestCountry;
}

// Answers the country code the test sets; the machine's locale plays no part.
class DiscProject : public ::testing::Test
{
protected:
    void SetUp() override { setCountryCodeSource(&projectTestCountry); }
    // The source is process-wide, so it is reset after each test; otherwise other tests would go
    // on getting this answer.
    void TearDown() override { setCountryCodeSource(nullptr); }
    static void country(std::int32_t code) { g_projectTestCountry = code; }
};

peru::P<CMovie> projectTestMovie(std::int32_t id)
{
    peru::P<CMovie> movie = CSlideshow::create();
    movie->setId(id);
    return movie;
}

// The same project is asked under both countries: code 49 gives PAL and 1050 by 576, code 1 gives
// NTSC and 876 by 480. The standard is thus worked out at each call and not fixed at creation.
TEST_F(DiscProject, StartsEmptyWithAutomaticStandard)
{
    const peru::P<CProject> project = CProject::create();
    EXPECT_EQ(project->getPageCount(), 0);
    EXPECT_EQ(project->getMovieCount(), 0);
    EXPECT_EQ(project->getDisplayMode(), kDisplayStandard);
    EXPECT_EQ(project->getAspectRatio(), kAspect16To9);
    EXPECT_FALSE(project->isMoviesFirst());
    ASSERT_NE(project->getRootFolder(), nullptr);
    EXPECT_TRUE(project->getRootFolder()->getChildren().empty());
    EXPECT_DOUBLE_EQ(project->getMenuDuration(), 10.0);

    country(49);
    EXPECT_EQ(project->getTvStandard(), kTvPal);
    EXPECT_DOUBLE_EQ(project->getMenuSize().x, 1050);
    EXPECT_DOUBLE_EQ(project->getMenuSize().y, 576);
    country(1);
    EXPECT_EQ(project->getTvStandard(), kTvNtsc);
    EXPECT_DOUBLE_EQ(project->getMenuSize().x, 876);
    EXPECT_DOUBLE_EQ(project->getMenuSize().y, 480);
}

TEST_F(DiscProject, AutomaticStandardFollowsTheCountry)
{
    // The second list probes the edges of these codes: 500 and 508 lie just outside the run 501 to
    // 507, and 590 and 592 on either side of 591.
    for (std::int32_t code : {1, 2, 51, 52, 55, 56, 57, 58, 63, 81, 82, 263, 501, 502, 503, 504, 505, 506, 507, 591,
                              593, 886}) {
        country(code);
        EXPECT_EQ(CProject::create()->getTvStandard(), kTvNtsc) << code;
    }
    // 0 is no answer.
    for (std::int32_t code : {0, 3, 33, 44, 49, 53, 54, 500, 508, 590, 592, 885}) {
        country(code);
        EXPECT_EQ(CProject::create()->getTvStandard(), kTvPal) << code;
    }
    // A chosen standard wins over the country.
    country(1);
    const peru::P<CProject> project = CProject::create();
    project->setTvStandard(kTvPal);
    EXPECT_EQ(project->getTvStandard(), kTvPal);
    // The setter does not check its range, and a value other than automatic comes back unchanged.
    project->setTvStandard(7);
    EXPECT_EQ(project->getTvStandard(), 7);
}

// Modes 1 and 2 fix the size whatever the aspect and standard are, and modes outside 0 to 2 give 0
// by 0. Mode 0 depends on both: aspect 1 gives 720 by 576 or 720 by 528, and an unknown aspect or
// standard falls back to 1280 by 720.
TEST_F(DiscProject, MenuSizeFollowsModeAspectAndStandard)
{
    const struct
    {
        std::int32_t mode;
        std::int32_t aspect;
        std::int32_t standard;
        double width;
        double height;
    } cases[] = {
        {1, 0, 0, 1280, 720},   {1, 1, 1, 1280, 720},   {2, 0, 1, 1920, 1080}, {2, 1, 0, 1920, 1080},
        {3, 0, 0, 0, 0},        {-1, 0, 0, 0, 0},       {0, 0, 0, 1050, 576},  {0, 0, 1, 876, 480},
        {0, 1, 0, 720, 576},    {0, 1, 1, 720, 528},    {0, 2, 0, 1280, 720},  {0, 5, 1, 1280, 720},
        {0, 0, 2, 876, 480},    {0, 1, 2, 720, 528},    {0, 0, 3, 1280, 720},  {0, 1, -1, 1280, 720},
    };
    // The rows with standard 2 depend on the country; with code 1 they get the NTSC sizes, such as
    // 876 by 480.
    country(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.aspect << " " << c.standard);
        const peru::P<CProject> project = CProject::create();
        project->setDisplayMode(c.mode);
        project->setAspectRatio(c.aspect);
        project->setTvStandard(c.standard);
        EXPECT_DOUBLE_EQ(project->getMenuSize().x, c.width);
        EXPECT_DOUBLE_EQ(project->getMenuSize().y, c.height);
    }
}

// Where two movies share id 12 or two page names differ only in case, the one added first wins.
// Names must match in full, so "main" finds nothing, and a failed search gives null.
TEST_F(DiscProject, FindsMoviesByIdAndPagesByName)
{
    const peru::P<CProject> project = CProject::create();
    const peru::P<CMovie> first = projectTestMovie(12);
    project->addMovie(projectTestMovie(11));
    project->addMovie(first);
    project->addMovie(projectTestMovie(12));
    EXPECT_EQ(project->findMovieById(12).get(), first.get());
    EXPECT_EQ(project->findMovieById(13), nullptr);
    EXPECT_EQ(project->getMovie(1).get(), first.get());

    const peru::P<CPage> main = CPage::create();
    main->setName("MainPage");
    const peru::P<CPage> other = CPage::create();
    other->setName("mainpage");
    project->addPage(main);
    project->addPage(other);
    EXPECT_EQ(project->getPageCount(), 2);
    EXPECT_EQ(project->findPageByName("mainpage").get(), main.get());
    EXPECT_EQ(project->findPageByName("MAINPAGE").get(), main.get());
    EXPECT_EQ(project->findPageByName("main"), nullptr);
}

} // namespace
