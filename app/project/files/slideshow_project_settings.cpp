#include "app/project/files/slideshow_project_settings.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/files/project_file_reader.h"
#include "app/core/catalogues/plugin_manager.h"
#include "app/show/slide_duration.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/toolkit/wx_util.h"
#include "render/writers/xml_writer.h"

namespace med {

namespace {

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
    // The project's numbers are always written with ".", whatever the user's locale.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string bytes = text.utf8_string();
    double value = 0;
    if (cLocale) {
        const locale_t previous = uselocale(cLocale);
        value = std::strtod(bytes.c_str(), nullptr);
        uselocale(previous);
    }
    return value == 0 ? 5.0 : value;
}

void readSlideshowSettings(CSettingsReader& reader, CSlideDuration& settings,
                           const peru::P<CPluginManager>& transitions)
{
    settings.setTransition(nullptr);
    settings.setRandomTransitions({});
    const wxString fixedName = reader.getSetting("transition");
    if (!fixedName.empty()) {
        settings.setTransition(slideshowSettingsFindTransition(transitions, fixedName));
    } else {
        std::vector<peru::P<CPluginItem>> random;
        for (const wxString& name : reader.getListSetting("randomplugins"))
            if (peru::P<CPluginItem> item = slideshowSettingsFindTransition(transitions, name))
                random.push_back(item);
        settings.setRandomTransitions(random);
    }

    settings.setPictureDuration(readPictureDurationSetting(reader.getSetting("pictureduration")));
    settings.setTransitionDuration(wxutil::toDouble(reader.getSetting("transitionduration"), 2.5));
    const bool autoLength = reader.getSetting("autolengthenabled") == "true";
    settings.setAutoLengthEnabled(autoLength);
    if (autoLength)
        settings.setTransitionProportion(wxutil::toDouble(reader.getSetting("transitionproportion"), 0.5));
    if (reader.getFileVersion() >= 2) {
        const bool background = reader.getSetting("background.enabled") == "true";
        settings.setBackgroundEnabled(background);
        if (background) {
            settings.setBackgroundCastShadows(reader.getSetting("background.castshadows") == "true");
            const bool automatic = reader.getSetting("background.automaticcolor") == "true";
            settings.setBackgroundAutomaticColor(automatic);
            if (!automatic)
                settings.setBackgroundColor(wxColour(reader.getSetting("background.color")));
        }
    } else {
        settings.setBackgroundEnabled(false);
    }

    if (reader.getTitleName().empty()) {
        settings.setTitle(reader.getDefaultTitle());
        settings.setTitleIsDefault(true);
    } else {
        settings.setTitle(reader.getTitleName());
        settings.setTitleIsDefault(false);
    }

    settings.setGlobalFadeInOut(reader.getSetting("globalfadeinout").Lower() == "true");
    settings.setKenBurnsEffect(reader.getSetting("kenburnseffect").Lower() == "true");
    const wxString type = reader.getSetting("kennburnseffecttype");
    if (!type.empty())
        settings.setKenBurnsEffectType(kenBurnsEffectTypeFromString(type));
}

} // namespace med
