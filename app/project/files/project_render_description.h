#pragma once
// The render description of the whole show as text: the track list, the music and, when the show
// fades in and out, the two global fades on track 100.
#include <functional>

#include <wx/string.h>

#include "framework/core/object/object.h"

namespace med {

class CPluginItem;
struct ITracklistWriter;

struct ProjectRenderSources
{
    std::function<void(ITracklistWriter&)> writeTrackList;
    // Called only when hasMusic is set.
    std::function<void(ITracklistWriter&)> writeMusic;
    bool hasMusic = false;
    bool globalFadeInOut = false;
    // The dedicated fade filter; null writes no fades.
    peru::P<CPluginItem> fade;
};

wxString composeRenderDescriptionText(ITracklistWriter& writer, const ProjectRenderSources& sources);

} // namespace med
