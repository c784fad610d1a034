#pragma once
// The still that the clip editor shows: the track-list items under a time composed into one picture.
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>

#include "app/production/pictures/track_item_pictures.h"
#include "app/project/tracklist/track_list_box_items.h"

namespace med {

// Invalid when nothing at the time gives a picture. With reads, the pictures are read through them and each picture
// item's thumbnail in the track list stands in until its picture is read; without, they are read here.
wxBitmap composeClipEditorPicture(const std::vector<peru::P<CTrackListBoxCommonItem>>& items, double time,
                                  const wxBitmap* transitionIcon, bool backgroundEnabled, bool automaticColour,
                                  bool castShadows, const wxColour& backgroundColour,
                                  const peru::P<CPreviewPictureReads>& reads = nullptr);

} // namespace med
