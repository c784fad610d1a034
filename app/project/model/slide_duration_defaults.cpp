/*
 * Collects the application's remembered slideshow settings into a plain set of defaults and builds
 * a CSlideDuration from it, so that the class itself needs no access to the application.
 */
#include "app/project/model/slide_duration_defaults.h"

#include "app/core/catalogues/plugin_manager.h"
#include "app/shell/movie_editor_app.h"

namespace med {

CSlideDurationDefaults slideDurationDefaultsOfApp()
{
    CSlideDurationDefaults defaults;
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    defaults.pictureDuration = app->getSinglePictureDuration();
    defaults.transitionDuration = app->getSingleTransitionDuration();
    defaults.globalFadeInOut = app->getLastFadeInOut();
    defaults.kenBurnsEffect = app->getLastKenBurns();
    const peru::P<CPluginManager> plugins = app->getPluginManager();
    // The durations, fade and Ken Burns choice are already filled in; only the random transitions
    // stay empty.
    if (!plugins)
        return defaults;
    // Keeps the remembered order and skips names the catalogue doesn't know.
    for (const wxString& name : app->getLastRandomPlugins()) {
        const std::int32_t index = plugins->findByName(name);
        // The no-transition entry (-2) is no member of the general list either.
        if (index >= 0)
            defaults.randomTransitions.push_back(plugins->getTransition(index));
    }
    return defaults;
}

peru::P<CSlideDuration> createSlideDurationOfApp()
{
    return peru::adoptPtr(new CSlideDuration(slideDurationDefaultsOfApp()));
}

} // namespace med
