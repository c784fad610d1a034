#pragma once
// The slideshow's global settings: durations of new and automatically sized items, fitting the show to
// its music, fixed or random transitions, fade, Ken Burns defaults, title and picture background.
#include <cstdint>
#include <vector>

#include <wx/colour.h>
#include <wx/string.h>

#include "framework/core/object/object.h"
#include "render/model/plugin_items.h"

namespace med {

class CPluginItem;

// What a new show starts with: the user's last choices, which the program keeps in its settings.
struct CSlideDurationDefaults
{
    double pictureDuration = 3;
    double transitionDuration = 2.5;
    bool globalFadeInOut = true;
    bool kenBurnsEffect = false;
    std::vector<peru::P<CPluginItem>> randomTransitions;
};

class CSlideDuration : public peru::CObject
{
public:
    // The picture and transition durations the Durations dialog offers, in seconds. A layout gives a transition
    // within them the length asked for; only a longer one is held to the items it joins.
    static constexpr double kMinPictureSeconds = 1;
    static constexpr double kMaxPictureSeconds = 10;
    static constexpr double kMinTransitionSeconds = 0;
    static constexpr double kMaxTransitionSeconds = 5;

    explicit CSlideDuration(const CSlideDurationDefaults& defaults);
    ~CSlideDuration() override;

    double getPictureDuration() const { return m_pictureDuration; }
    void setPictureDuration(double value) { m_pictureDuration = value; }
    double getTransitionDuration() const { return m_transitionDuration; }
    void setTransitionDuration(double value) { m_transitionDuration = value; }
    double getTransitionProportion() const { return m_transitionProportion; }
    void setTransitionProportion(double value) { m_transitionProportion = value; }
    bool getAutoLengthEnabled() const { return m_autoLengthEnabled; }
    void setAutoLengthEnabled(bool value) { m_autoLengthEnabled = value; }
    bool getTransitionsEnabled() const { return m_transitionsEnabled; }
    std::int32_t getMusicLoopCount() const { return m_musicLoopCount; }
    void setMusicLoopCount(std::int32_t value) { m_musicLoopCount = value; }
    bool getGlobalFadeInOut() const { return m_globalFadeInOut; }
    void setGlobalFadeInOut(bool value) { m_globalFadeInOut = value; }
    bool getKenBurnsEffect() const { return m_kenBurnsEffect; }
    void setKenBurnsEffect(bool value) { m_kenBurnsEffect = value; }
    std::int32_t getKenBurnsEffectType() const { return m_kenBurnsEffectType; }
    void setKenBurnsEffectType(std::int32_t value) { m_kenBurnsEffectType = value; }
    // Empty: the random transitions are used.
    peru::P<CPluginItem> getTransition() const;
    void setTransition(const peru::P<CPluginItem>& transition);
    wxString getTitle() const { return m_title; }
    void setTitle(const wxString& value) { m_title = value; }
    bool isTitleDefault() const { return m_titleIsDefault; }
    void setTitleIsDefault(bool value) { m_titleIsDefault = value; }
    bool getBackgroundEnabled() const { return m_backgroundEnabled; }
    void setBackgroundEnabled(bool value) { m_backgroundEnabled = value; }
    bool getBackgroundCastShadows() const { return m_backgroundCastShadows; }
    void setBackgroundCastShadows(bool value) { m_backgroundCastShadows = value; }
    bool getBackgroundAutomaticColor() const { return m_backgroundAutomaticColor; }
    void setBackgroundAutomaticColor(bool value) { m_backgroundAutomaticColor = value; }
    // The background colour a new show starts with.
    static wxColour defaultBackgroundColor() { return wxColour(0, 0, 0); }
    wxColour getBackgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const wxColour& value) { m_backgroundColor = value; }
    // The colour a picture is drawn over, in a gradient, wherever it does not fill the frame (beside a narrower
    // picture, or where a pan-and-zoom view leaves it): black, or with the background on, the picture's average
    // colour or the chosen one. The video, the preview and the clip editor all draw by this.
    static wxColour pictureBackground(bool backgroundEnabled, bool automaticColour, const wxColour& chosen,
                                      const wxColour& average);
    wxColour getPictureBackground(const wxColour& average) const
    {
        return pictureBackground(m_backgroundEnabled, m_backgroundAutomaticColor, m_backgroundColor, average);
    }
    std::vector<peru::P<CPluginItem>> getRandomTransitions() const;
    void setRandomTransitions(const std::vector<peru::P<CPluginItem>>& transitions);

    // 0 while transitions are off.
    double getTransitionDurationIfEnabled() const;
    // The items' durations and the show's length for n pictures and m transitions over music of
    // musicLength seconds.
    void computeDurations(int pictureCount, int transitionCount, double musicLength, double& pictureDuration,
                          double& transitionDuration, double& totalLength) const;

private:
    double m_pictureDuration;
    double m_transitionDuration;
    double m_transitionProportion = 0.5;
    bool m_autoLengthEnabled = false;
    bool m_transitionsEnabled = true;
    std::int32_t m_musicLoopCount = 1;
    bool m_globalFadeInOut;
    bool m_kenBurnsEffect;
    std::int32_t m_kenBurnsEffectType = 0;
    peru::P<CPluginItem> m_transition;
    wxString m_title;
    bool m_titleIsDefault = false;
    bool m_backgroundEnabled = false;
    bool m_backgroundCastShadows = true;
    bool m_backgroundAutomaticColor = true;
    wxColour m_backgroundColor = defaultBackgroundColor();
    std::vector<peru::P<CPluginItem>> m_randomTransitions;
};

} // namespace med
