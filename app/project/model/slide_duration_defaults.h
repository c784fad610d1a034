#pragma once
// A new show's durations, fade, Ken Burns and random transitions as the user last chose them.
#include "app/show/slide_duration.h"

namespace med {

// From the application's settings; the random transitions are looked up in its plug-in catalogue.
CSlideDurationDefaults slideDurationDefaultsOfApp();
peru::P<CSlideDuration> createSlideDurationOfApp();

} // namespace med
