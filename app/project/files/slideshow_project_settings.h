#pragma once
// The slideshow's global settings read back from the "settings" of a project file (the show writes them).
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

// "pictureduration" with "." as the only decimal point; 0, empty or no number gives 5.
double readPictureDurationSetting(const wxString& text);

} // namespace med
