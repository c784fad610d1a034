#pragma once
// The slideshow's global settings as the "settings" of a project file: which keys are written under
// which conditions, and how each reads back.
#include <wx/string.h>

#include "framework/core/object/object.h"

namespace med {

class CPluginManager;
class CSettingsReader;
class CSlideDuration;
class CXmlWriter;

// Writes the settings in their file order. The durations are the computed ones the window shows.
void writeSlideshowSettings(CXmlWriter& writer, const CSlideDuration& settings, double pictureDuration,
                            double transitionDuration);

// Applies what the reader parsed: transitions (looked up by exact name in transitions), durations,
// automatic length, background, title, fades and Ken Burns. fileVersion below 2 switches the background off.
void readSlideshowSettings(CSettingsReader& reader, CSlideDuration& settings,
                           const peru::P<CPluginManager>& transitions);

// "pictureduration" with "." as the only decimal point; 0, empty or no number gives 5.
double readPictureDurationSetting(const wxString& text);

} // namespace med
