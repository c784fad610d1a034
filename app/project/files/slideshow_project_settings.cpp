/*
 * Turns the text values held by a settings reader into typed values on the show's slide settings.
 * readSlideshowSettings drives it: transitions come first, then durations, background, title and
 * effects, with the number and colour texts going through the small read functions, which put a
 * default in place of unreadable text. Some values are set only when the setting they depend on is
 * on; otherwise the settings object keeps what it already held for them.
 */
#include "app/project/files/slideshow_project_settings.h"

#include <algorithm>
#include <cmath>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/files/project_file_reader.h"
#include "app/show/slide_duration.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/toolkit/wx_util.h"
#include "render/writers/xml_writer.h"

namespace med {

namespace {

// Compares names exactly, case included, and returns the first match in catalogue order, passing
// over null entries. Callers treat a null result differently: a fixed transition becomes none, a
// random one is dropped from the list.
peru::P<CPluginItem> slideshowSettingsFindTransition(const peru::P<CPluginManager>& transitions, const wxString& name)
{
    if (!transitions)
        return nullptr;
    for (std::int32_t i = 0; i < transitions->getTransitionCount(); ++i) {
        peru::P<CPluginItem> item = transitions->getTransition(i);
        if (item && item->getName() == name)
            return item;
    }
    return nullptr;
}

} // namespace

double readPictureDurationSetting(const wxString& text)
{
    // The file keeps a millionth of a second: a shorter duration is written as 0, and read back as none.
    const double value = wxutil::toDouble(text, 0);
    // The limit is half of the last decimal place kept: 0.0000004 becomes 5, while 0.000001 goes
    // on unchanged to the duration rule. So does a negative value such as -3, because fabs makes
    // it 3 for the test.
    return peru::number_rule::duration(std::fabs(value) < 0.5e-6 ? 5.0 : value, 5.0);
}

double readTransitionDurationSetting(const wxString& text)
{
    // There is no near-zero test as for pictures, so a 0 in the file reaches the duration rule as
    // 0.
    return peru::number_rule::duration(wxutil::toDouble(text, 2.5), 2.5);
}

double readTransitionProportionSetting(const wxString& text)
{
    // toDouble gives no NaN: an unreadable text is the default.
    return std::clamp(wxutil::toDouble(text, 0.5), 0.0, 1.0);
}

wxColour readBackgroundColorSetting(const wxString& text)
{
    const wxColour colour(text);
    return colour.IsOk() ? colour : CSlideDuration::defaultBackgroundColor();
}

void readSlideshowSettings(CSettingsReader& reader, CSlideDuration& settings,
                           const peru::P<CPluginManager>& transitions)
{
    settings.setTransition(nullptr);
    settings.setRandomTransitions({});
    const wxString fixedName = reader.getSetting("transition");
    if (!fixedName.empty()) {
        // A fixed name wins: the random list is not read, even when the name is not in the
        // catalogue.
        settings.setTransition(slideshowSettingsFindTransition(transitions, fixedName));
    } else {
        std::vector<peru::P<CPluginItem>> random;
        for (const wxString& name : reader.getListSetting("randomplugins"))
            if (peru::P<CPluginItem> item = slideshowSettingsFindTransition(transitions, name))
                random.push_back(item);
        settings.setRandomTransitions(random);
    }

    settings.setPictureDuration(readPictureDurationSetting(reader.getSetting("pictureduration")));
    settings.setTransitionDuration(readTransitionDurationSetting(reader.getSetting("transitionduration")));
    const bool autoLength = reader.getSetting("autolengthenabled") == "true";
    settings.setAutoLengthEnabled(autoLength);
    if (autoLength)
        settings.setTransitionProportion(readTransitionProportionSetting(reader.getSetting("transitionproportion")));
    if (reader.getFileVersion() >= 2) {
        const bool background = reader.getSetting("background.enabled") == "true";
        settings.setBackgroundEnabled(background);
        if (background) {
            settings.setBackgroundCastShadows(reader.getSetting("background.castshadows") == "true");
            const bool automatic = reader.getSetting("background.automaticcolor") == "true";
            settings.setBackgroundAutomaticColor(automatic);
            if (!automatic)
                settings.setBackgroundColor(readBackgroundColorSetting(reader.getSetting("background.color")));
        }
    } else {
        // Only the switch is turned off for older files; shadows and colour stay as they were.
        settings.setBackgroundEnabled(false);
    }

    if (reader.getTitleName().empty()) {
        settings.setTitle(reader.getDefaultTitle());
        settings.setTitleIsDefault(true);
    } else {
        settings.setTitle(reader.getTitleName());
        settings.setTitleIsDefault(false);
    }

    // These two flags accept any letter case, whereas the flags above must be exactly "true".
    settings.setGlobalFadeInOut(reader.getSetting("globalfadeinout").Lower() == "true");
    settings.setKenBurnsEffect(reader.getSetting("kenburnseffect").Lower() == "true");
    const wxString type = reader.getSetting("kennburnseffecttype");
    // An empty type leaves the current one in place.
    if (!type.empty())
        settings.setKenBurnsEffectType(kenBurnsEffectTypeFromString(type));
}

} // namespace med
