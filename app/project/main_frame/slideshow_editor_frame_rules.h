#pragma once
// The slideshow window's rules that need no window: its zoom steps, its title, the resize limits, the arrow-key
// turns, the transition popup's command ids and the preview's place.
#include <cstddef>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

namespace med {

// Pixels per second of the track list's zoom steps, and the step a new window starts at.
std::vector<double> makeSlideshowZoomTable();
constexpr int kSlideshowStartZoomIndex = 4;

// "product - description", then " (path)" when the project file exists, then "*" while modified.
wxString formatSlideshowEditorTitle(const wxString& product, const wxString& description,
                                    const wxString& existingProjectPath, bool modified);

// Any item resized on the track list: at least a second, no upper limit.
constexpr double kSlideshowMinimumItemDuration = 1.0;
constexpr double kSlideshowMaximumItemDuration = -1.0;

// The turn the left and right arrow keys give the selected picture; 0 for every other key.
double slideshowArrowKeyRotation(int keyCode);

// The popup's transition entries take the ids from 6365; only 100 fit before "Extended..." (6465).
constexpr int kSlideshowChangeTransitionId = 6215;
constexpr int kSlideshowEditKenBurnsId = 6216;
constexpr int kSlideshowTransitionFirstId = 6365;
constexpr int kSlideshowTransitionLastId = 6464;
constexpr int kSlideshowExtendedTransitionId = 6465;
std::size_t slideshowTransitionEntryCount(std::size_t transitionCount);
// The transition an entry's id stands for, or -1 when it stands for none.
int slideshowTransitionIndexForId(int id, std::size_t transitionCount);

// The size of the preview's place in the window's top area, whose windows of fixed width take `fixedWidth` of it; the
// preview inside keeps `frame` pixels of margin and border across each direction. Its picture area takes the show's
// aspect at the largest size the area allows: as tall as the area, but no wider than the clip editor beside it keeps
// (half the width left over), and never narrower than `minimumWidth` unless the clip editor would then get less than
// `editorLeastWidth`, which its buttons need.
wxSize slideshowPreviewPlaceSize(const wxSize& topArea, int fixedWidth, int minimumWidth, double aspect, int frame,
                                 int editorLeastWidth = 0);

} // namespace med
