/*
 * Checks that a new CSlideDuration takes over the application's remembered settings and has fixed
 * defaults for the rest. The fixture writes three small transition files, loads them into a real
 * plug-in manager and registers that with the shared application. The settings and the service are
 * put back after the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/model/slide_duration_defaults.h"
#include "app/shell/movie_editor_app.h"

namespace {

using peru::P;

// Writes one description file per transition into a new folder and returns its path. TMPDIR must
// be set.
std::string makeAnimationsFolder()
{
    std::string root = std::string(std::getenv("TMPDIR")) + "/slidedurXXXXXX";
    // mkdtemp replaces the X characters in place, so root holds the real folder name from here on.
    EXPECT_NE(::mkdtemp(root.data()), nullptr);
    for (const char* name : {"Crossfade", "Wipe", "Spin"})
        std::ofstream(root + "/transition_" + name + ".xml")
            << "<transitionfile><name specialuse=\"0\" text=\"" << name
            << "\" textid=\"\" defaultduration=\"2\"/><sequence src=\"" << name
            << ".kseq\"/><params hide=\"false\"/></transitionfile>";
    return root;
}

class SlideDurationDefaults : public testing::Test
{
protected:
    void SetUp() override
    {
        app = med::getMovieEditorApp();
        // The application object is shared with other tests, so TearDown needs this copy to undo
        // the changes.
        saved = app->getSettings();
        const wxFileName folder = wxFileName::DirName(wxString::FromUTF8(makeAnimationsFolder()));
        plugins = peru::adoptPtr(new med::CPluginManager(folder, folder));
        plugins->loadTransitions();
        // Stops here if a file wasn't loaded, before a missing transition could look like a failed
        // name lookup.
        ASSERT_EQ(plugins->getTransitionCount(), 3);
        app->setService(med::AppService::pluginManager, plugins);
    }
    void TearDown() override
    {
        app->setService(med::AppService::pluginManager, nullptr);
        app->setSettings(saved);
    }
    P<med::CMovieEditorApp> app;
    med::RememberedSettings saved;
    P<med::CPluginManager> plugins;
};

TEST_F(SlideDurationDefaults, FromTheApplicationSettings)
{
    app->setSinglePictureDuration(7.5);
    app->setSingleTransitionDuration(1.25);
    app->setLastFadeInOut(false);
    app->setLastKenBurns(true);
    // Two of the four names count: "spin" and "CROSSFADE" match despite their case, while
    // "Unknown" and "none" add nothing. The result keeps this order, not that of the files.
    app->setLastRandomPlugins(med::CMovieEditorApp::splitNameList("spin;Unknown;CROSSFADE;none"));

    P<med::CSlideDuration> d = med::createSlideDurationOfApp();
    EXPECT_DOUBLE_EQ(d->getPictureDuration(), 7.5);
    EXPECT_DOUBLE_EQ(d->getTransitionDuration(), 1.25);
    EXPECT_FALSE(d->getGlobalFadeInOut());
    EXPECT_TRUE(d->getKenBurnsEffect());
    const std::vector<P<med::CPluginItem>> random = d->getRandomTransitions();
    ASSERT_EQ(random.size(), 2u) << "unknown names leave no gap";
    EXPECT_EQ(random[0]->getName(), "Spin");
    EXPECT_EQ(random[1]->getName(), "Crossfade");

    // From here on the values don't come from the settings made above, apart from the last one.
    EXPECT_EQ(d->getTransition(), nullptr);
    EXPECT_EQ(d->getTitle(), "");
    EXPECT_FALSE(d->isTitleDefault());
    EXPECT_FALSE(d->getAutoLengthEnabled());
    EXPECT_TRUE(d->getTransitionsEnabled());
    EXPECT_FALSE(d->getBackgroundEnabled());
    EXPECT_TRUE(d->getBackgroundCastShadows());
    EXPECT_TRUE(d->getBackgroundAutomaticColor());
    EXPECT_EQ(d->getBackgroundColor(), *wxBLACK);
    EXPECT_EQ(d->getMusicLoopCount(), 1);
    EXPECT_DOUBLE_EQ(d->getTransitionProportion(), 0.5);
    EXPECT_EQ(d->getKenBurnsEffectType(), 0);
    // Equals the remembered 1.25 because transitions are enabled by default.
    EXPECT_DOUBLE_EQ(d->getTransitionDurationIfEnabled(), 1.25);
}

} // namespace
