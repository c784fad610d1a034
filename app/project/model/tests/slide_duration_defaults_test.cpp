/*
 * Checks that the defaults work when the application has no plug-in manager: the picture duration
 * is still taken over and a remembered transition name gives no entry.
 */
#include <gtest/gtest.h>

#include "app/project/model/slide_duration_defaults.h"
#include "app/shell/movie_editor_app.h"

namespace {

using peru::P;

TEST(SlideDurationDefaults, WithoutAPluginManager)
{
    const P<med::CMovieEditorApp>& app = med::getMovieEditorApp();
    const med::RememberedSettings saved = app->getSettings();
    app->setSinglePictureDuration(6);
    app->setLastRandomPlugins(med::CMovieEditorApp::splitNameList("Wipe"));
    const P<med::CSlideDuration> d = med::createSlideDurationOfApp();
    // The new object already has its values, so the shared settings can be restored before the
    // checks.
    app->setSettings(saved);
    EXPECT_DOUBLE_EQ(d->getPictureDuration(), 6);
    EXPECT_TRUE(d->getRandomTransitions().empty());
}

} // namespace
