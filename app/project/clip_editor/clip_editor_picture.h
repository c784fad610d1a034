#pragma once
// The still that the clip editor shows: the track-list items under a time composed into one picture.
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>

#include "app/project/tracklist/track_list_box_items.h"

namespace med {

// Invalid when nothing at the time gives a picture.
wxBitmap composeClipEditorPicture(const std::vector<peru::P<CTrackListBoxCommonItem>>& items, double time,
                                  const wxBitmap* transitionIcon, bool backgroundEnabled, bool automaticColour,
                                  bool castShadows, const wxColour& backgroundColour);

} // namespace med
