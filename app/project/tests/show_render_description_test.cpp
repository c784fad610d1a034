// Producing and the preview describe the show from the show itself: the descriptions read as the track list wrote
// them before the show stood apart from it (kept as a fixture).
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/project/tests/shipped_descriptors.h"
#include "app/show/show.h"
#include "app/show/show_layout.h"
#include "app/show/show_project.h"
#include "cmake/test_main/test_paths.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_container.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"

namespace {

using namespace med;
using peru::P;

std::string fixtureText(const char* name)
{
    std::ifstream in(lumetta::test::path("LUMETTA_PROJECT_TEST_DATA") + "/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

P<CCreditsWizardResult> describedCredits(std::int32_t position, bool overlay)
{
    P<CCreditsWizardResult> credits = CCreditsWizardResult::create();
    credits->setDuration(4);
    if (overlay)
        credits->setBackgroundTransparent();
    else
        credits->setBackgroundColour(wxColour(1, 2, 3));
    credits->setPosition(position);
    return credits;
}

// Opening credits, three pictures (one rotated, one fixed with a motion of its own) with transitions, a clip, credits
// laid over the end, two titles and two pieces of music, laid out by the show's rules as the window lays it out.
P<CShow> describedShow(const P<CSlideDuration>& durations, const P<CPluginItem>& fade)
{
    std::vector<CShowItem> main;
    const auto addCredits = [&](std::int32_t position, bool overlay, double start) {
        CShowItem credits;
        credits.kind = ShowItemKind::credits;
        credits.credits = describedCredits(position, overlay);
        credits.start = start;
        credits.length = 4;
        credits.autoResizable = false;
        main.push_back(credits);
    };
    addCredits(CCreditsWizardResult::cp_begin, false, 0);
    double t = 4;
    for (const char* file : {"/show/a.jpg", "/show/b.jpg", "/show/c.jpg"}) {
        CShowItem picture;
        picture.kind = ShowItemKind::picture;
        picture.file = wxFileName(file);
        picture.start = t;
        picture.length = 5;
        main.push_back(picture);
        t += 7;
    }
    main[1].rotation = 1.5707963;
    main[2].autoResizable = false;
    P<CKenBurnsParams> own = CKenBurnsParams::create(kbetCustom);
    own->setStart(0.25, 0.5, 0.4);
    own->setEnd(0.5, 0.25, 0.8);
    main[2].kenBurns = own;
    CShowItem clip;
    clip.kind = ShowItemKind::videoClip;
    clip.file = wxFileName("/show/clip.mp4");
    clip.start = t;
    clip.length = 6;
    clip.fileOffset = 2.5;
    main.push_back(clip);
    addCredits(CCreditsWizardResult::cp_end, true, t + 6);
    CShowLayoutSource source;
    source.installedTransitions = {fade};
    bool laidOut = false;
    layoutShowItems(main, source, {}, durations->getTransition(), durations->getPictureDuration(),
                    durations->getTransitionDuration(), laidOut);
    // The order the list draws them in.
    std::stable_sort(main.begin(), main.end(),
                     [](const CShowItem& a, const CShowItem& b) { return a.start < b.start; });

    const P<CShow> show = CShow::create(durations);
    show->setDisplaySystem(1, 1);
    show->replaceMainTrack(std::move(main));
    for (double start : {6.0, 1.0}) {
        CShowItem title;
        title.kind = ShowItemKind::title;
        title.document = graphics::CGraphicDocument::Create();
        title.document->AddElement(graphics::CGraphicPoint::Create());
        title.start = start;
        title.length = 3;
        title.fadeDuration = 0.5;
        show->appendItem(ShowTrack::titles, title);
    }
    return show;
}

P<CSlideDuration> describedDurations()
{
    CSlideDurationDefaults defaults;
    defaults.pictureDuration = 4;
    defaults.transitionDuration = 2;
    defaults.globalFadeInOut = true;
    const P<CSlideDuration> durations = peru::adoptPtr(new CSlideDuration(defaults));
    durations->setKenBurnsEffectType(kbetZoomNoBorder);
    durations->setBackgroundEnabled(true);
    durations->setBackgroundAutomaticColor(false);
    durations->setBackgroundColor(wxColour(0x10, 0x20, 0x30));
    return durations;
}

TEST(ShowRenderDescriptions, ReadAsTheTrackListWroteThem)
{
    const projecttest::CShippedDescriptors shipped;
    ASSERT_GT(shipped.plugins->getTransitionCount(), 0);
    const P<CSlideDuration> durations = describedDurations();
    const P<CShow> show = describedShow(durations, shipped.plugins->getTransition(0));
    show->addMusic({wxFileName("/show/song.mp3"), 20});
    show->addMusic({wxFileName("/show/tune.ogg"), 12.5});

    wxString video, audio;
    writeShowRenderDescriptions(*show, video, audio);
    EXPECT_EQ(video.utf8_string(), fixtureText("show_render_video.xml"));
    EXPECT_EQ(audio.utf8_string(), fixtureText("show_render_audio.xml"));
}

// The fades through black of the description producing writes, as the show's setting says: in at the first
// picture (after opening credits), out before credits that cover the pictures when they start after the first
// second, and out over the last second; none at all with the setting off. Credits that fade on their own are left
// out, so that every fade is the show's.
TEST(ShowRenderDescriptions, TheProducedShowFadesThroughBlackExactlyWhenItsSettingSays)
{
    const projecttest::CShippedDescriptors shipped;
    ASSERT_GT(shipped.plugins->getTransitionCount(), 0);
    const auto item = [](ShowItemKind kind, double start, double length) {
        CShowItem made;
        made.kind = kind;
        made.start = start;
        made.length = length;
        made.file = wxFileName(wxString::Format("/show/%g.jpg", start));
        return made;
    };
    const auto credits = [&](std::int32_t position, bool overlay, double start, double length) {
        CShowItem made = item(ShowItemKind::credits, start, length);
        made.credits = describedCredits(position, overlay);
        made.credits->setFadeInOut(false);
        return made;
    };
    const P<CPluginItem> transition = shipped.plugins->getTransition(0);
    const auto joining = [&](double start, double length) {
        CShowItem made = item(ShowItemKind::transition, start, length);
        made.transition = transition;
        return made;
    };
    struct Case
    {
        const char* name;
        std::vector<CShowItem> main;
        // start+length and in or out, in the order written.
        std::string fades;
    };
    const std::vector<Case> cases{
        {"pictures, credits in the middle and laid over",
         {item(ShowItemKind::picture, 0, 4), joining(4, 1), credits(CCreditsWizardResult::cp_timestamp, true, 2, 2),
          item(ShowItemKind::picture, 5, 4), credits(CCreditsWizardResult::cp_timestamp, false, 9, 3),
          item(ShowItemKind::picture, 12, 4)},
         "0+1in 8+1out 15+1out"},
        {"opening credits first",
         {credits(CCreditsWizardResult::cp_begin, false, 0, 3), item(ShowItemKind::picture, 3, 4), joining(7, 1),
          item(ShowItemKind::picture, 8, 4)},
         "3+1in 11+1out"},
        {"credits within the first second",
         {credits(CCreditsWizardResult::cp_timestamp, false, 0.5, 2), item(ShowItemKind::picture, 2.5, 4)},
         "2.5+1in 7.5+1out"},
    };
    const std::regex fade(
        R"re(<track duration="([^"]*)" start="([^"]*)" index="\d+" enabled="1">\s*)re"
        R"re(<filter duration="[^"]*" src="fade\\fade\.kfilter">\s*)re"
        R"re(<string name="fadein" value="(true|false)" />\s*<string name="alphafade" value="false" />)re");
    for (const Case& c : cases)
        for (const bool fades : {true, false}) {
            const P<CSlideDuration> durations = describedDurations();
            durations->setGlobalFadeInOut(fades);
            const P<CShow> show = CShow::create(durations);
            show->restoreTracks({c.main, {}, {}});
            wxString video, audio;
            writeShowRenderDescriptions(*show, video, audio);
            const std::string text = video.utf8_string();
            std::string found;
            for (auto at = std::sregex_iterator(text.begin(), text.end(), fade); at != std::sregex_iterator(); ++at)
                found += (found.empty() ? "" : " ") + (*at)[2].str() + "+" + (*at)[1].str() +
                         ((*at)[3].str() == "true" ? "in" : "out");
            EXPECT_EQ(found, fades ? c.fades : "") << c.name << (fades ? ", fading" : ", not fading");
        }
}

} // namespace
