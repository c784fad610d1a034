#pragma once
// The project file written from the show: its settings, items and music, and the render description of the show
// embedded beside them.
#include <wx/string.h>

#include "app/show/show.h"

namespace med {

class CXmlWriter;

// Writes the settings in their file order. The durations are the computed ones the layout gives.
void writeSlideshowSettings(CXmlWriter& writer, const CSlideDuration& settings, double pictureDuration,
                            double transitionDuration);

// The slideshow's render-description writer for the show's background and fades.
peru::P<ITracklistWriter> createShowRenderWriter(const CShow& show);

// Fills a project writer (settings, title, display system, items, music) and the render writer from the show.
void writeShowProject(const CShow& show, CXmlWriter& project, ITracklistWriter& render);

// The video and the audio render description of the show, as producing and the preview hand them to the engine.
void writeShowRenderDescriptions(const CShow& show, wxString& video, wxString& audio);

// The whole project text, the render description embedded.
wxString composeShowProjectText(const CShow& show);

} // namespace med
