#pragma once
// The slideshow's global settings read back from the "settings" of a project file (the show writes them).
#include <wx/colour.h>
#include <wx/string.h>

#include "app/show/show_project.h"
#include "framework/core/object/object.h"

namespace med {

class CPluginManager;
class CSettingsReader;
class CSlideDuration;
class CXmlWriter;

// Applies what the reader parsed: transitions (looked up by exact name in transitions), durations,
// automatic length, background, title, fades and Ken Burns. fileVersion below 2 switches the background off.
void readSlideshowSettings(CSettingsReader& reader, CSlideDuration& settings,
                           const peru::P<CPluginManager>& transitions);

// Each setting by the rule of its kind, so that no value of a project reaches the window out of its range. Numbers
// take "." or "," as their decimal point. Durations are held to the items' rule (peru::number_rule::duration).
// "pictureduration": 0 (or less than the millionth of a second the file keeps), empty or no number gives 5.
double readPictureDurationSetting(const wxString& text);
// "transitionduration": empty or no number gives 2.5.
double readTransitionDurationSetting(const wxString& text);
// "transitionproportion": within 0 .. 1; empty or no number gives 0.5.
double readTransitionProportionSetting(const wxString& text);
// "background.color": a text that is no colour gives the colour a new show starts with.
wxColour readBackgroundColorSetting(const wxString& text);

} // namespace med
