/*
 * Holds a show's slideshow settings and derives from them how long pictures and transitions last
 * and how long the whole show runs. The setters only store, so new durations come from the next
 * call of computeDurations.
 */
#include "app/show/slide_duration.h"

#include "framework/core/toolkit/slideshow_helpers.h"

namespace med {

// Only these five settings come from the defaults; the others start with the values given at their
// declarations.
CSlideDuration::CSlideDuration(const CSlideDurationDefaults& defaults)
    : m_pictureDuration(defaults.pictureDuration), m_transitionDuration(defaults.transitionDuration),
      m_globalFadeInOut(defaults.globalFadeInOut), m_kenBurnsEffect(defaults.kenBurnsEffect),
      m_randomTransitions(defaults.randomTransitions)
{}

CSlideDuration::~CSlideDuration() = default;

peru::P<CPluginItem> CSlideDuration::getTransition() const
{
    return m_transition;
}

void CSlideDuration::setTransition(const peru::P<CPluginItem>& transition)
{
    m_transition = transition;
}

// Returns a copy of the list, so changing it has no effect on the settings until it goes through
// setRandomTransitions.
std::vector<peru::P<CPluginItem>> CSlideDuration::getRandomTransitions() const
{
    return m_randomTransitions;
}

void CSlideDuration::setRandomTransitions(const std::vector<peru::P<CPluginItem>>& transitions)
{
    m_randomTransitions = transitions;
}

wxColour CSlideDuration::pictureBackground(bool backgroundEnabled, bool automaticColour, const wxColour& chosen,
                                           const wxColour& average)
{
    // Black of its own: the toolkit's stock colour shares its data, by a count without a lock, with every thread.
    if (!backgroundEnabled)
        return wxColour(0, 0, 0);
    return automaticColour ? average : chosen;
}

double CSlideDuration::getTransitionDurationIfEnabled() const
{
    return m_transitionsEnabled ? m_transitionDuration : 0.0;
}

void CSlideDuration::computeDurations(int pictureCount, int transitionCount, double musicLength,
                                      double& pictureDuration, double& transitionDuration, double& totalLength) const
{
    if (m_autoLengthEnabled) {
        // The music sets the length: 2 loops of 90 s make 180 s, and the stored durations are not
        // read.
        totalLength = static_cast<double>(m_musicLoopCount) * musicLength;
        splitSlideDuration(m_transitionProportion, pictureCount, transitionCount, totalLength, m_transitionsEnabled,
                           pictureDuration, transitionDuration);
        return;
    }
    pictureDuration = m_pictureDuration;
    transitionDuration = getTransitionDurationIfEnabled();
    totalLength = pictureCount * pictureDuration;
    // Transitions count only between pictures: 3 pictures of 5 s with 1 s transitions give 15 + 2
    // = 17 s. The check on pictureCount keeps an empty show at 0 rather than below it.
    if (transitionDuration > 0 && pictureCount > 1)
        totalLength += (pictureCount - 1) * transitionDuration;
}

} // namespace med
