/*
 * Holds the timing and transition choices of a slideshow and computes its lengths from them. A new
 * object starts from the application's remembered settings, and the setters replace the
 * transitions afterwards. computeDurations either fits the slides to the music or adds up the
 * fixed durations.
 */
#include "app/project/model/slide_duration.h"

#include "app/core/catalogues/plugin_manager.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/toolkit/slideshow_helpers.h"

namespace med {

// Needs a running application. Without a plug-in manager the random transitions stay empty;
// remembered names that the catalogue doesn't know are dropped.
CSlideDuration::CSlideDuration()
{
    const peru::P<CMovieEditorApp>& app = getMovieEditorApp();
    m_pictureDuration = app->getSinglePictureDuration();
    m_transitionDuration = app->getSingleTransitionDuration();
    m_globalFadeInOut = app->getLastFadeInOut();
    m_kenBurnsEffect = app->getLastKenBurns();
    const peru::P<CPluginManager> plugins = app->getPluginManager();
    if (!plugins)
        return;
    const wxArrayString names = app->getLastRandomPlugins();
    for (const wxString& name : names) {
        const std::int32_t index = plugins->findByName(name);
        // The no-transition entry (-2) is no member of the general list either.
        if (index >= 0)
            m_randomTransitions.push_back(plugins->getTransition(index));
    }
}

CSlideDuration::~CSlideDuration() = default;

peru::P<CPluginItem> CSlideDuration::getTransition() const
{
    return m_transition;
}

void CSlideDuration::setTransition(const peru::P<CPluginItem>& transition)
{
    m_transition = transition;
}

std::vector<peru::P<CPluginItem>> CSlideDuration::getRandomTransitions() const
{
    return m_randomTransitions;
}

void CSlideDuration::setRandomTransitions(const std::vector<peru::P<CPluginItem>>& transitions)
{
    m_randomTransitions = transitions;
}

// Switching transitions off keeps the stored duration, so it is back when they are switched on
// again.
double CSlideDuration::getTransitionDurationIfEnabled() const
{
    return m_transitionsEnabled ? m_transitionDuration : 0.0;
}

void CSlideDuration::computeDurations(int pictureCount, int transitionCount, double musicLength,
                                      double& pictureDuration, double& transitionDuration, double& totalLength) const
{
    if (m_autoLengthEnabled) {
        // The music sets the total: 2 loops of 90 seconds give 180, which splitSlideDuration
        // divides between pictures and transitions.
        totalLength = static_cast<double>(m_musicLoopCount) * musicLength;
        splitSlideDuration(m_transitionProportion, pictureCount, transitionCount, totalLength, m_transitionsEnabled,
                           pictureDuration, transitionDuration);
        return;
    }
    pictureDuration = m_pictureDuration;
    transitionDuration = getTransitionDurationIfEnabled();
    totalLength = pictureCount * pictureDuration;
    // Transitions stand only between pictures, and transitionCount isn't used here: 3 pictures of
    // 5 seconds with transitions of 2 give 15 + 2 * 2 = 19.
    if (transitionDuration > 0 && pictureCount > 1)
        totalLength += (pictureCount - 1) * transitionDuration;
}

} // namespace med
