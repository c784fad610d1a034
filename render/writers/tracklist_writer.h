#pragma once
// The interface through which the track list and the music list hand their items, one by one in timeline
// order, to whoever turns the project into another form: the project file, or a render description.
#include <cstdint>
#include <utility>
#include <vector>

#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "framework/core/object/object.h"

class wxXmlNode;

namespace graphics {
class CGraphicDocument;
}

namespace med {

struct IExtraParams;
class CPluginItem;
class CCreditsWizardResult;

// Removed ranges of a clip: (from, to) in seconds of the file, in order.
using CutList = std::vector<std::pair<double, double>>;

struct ITracklistWriter : virtual peru::IBase
{
    // One video clip. effect may be null.
    virtual void writeVideo(const wxFileName& file, const CutList& cuts, double start, double inPoint, double duration,
                            double fade, bool hasSound, const peru::P<IExtraParams>& effect) = 0;
    // One picture; effect is its Ken Burns motion or another effect, or null.
    virtual void writePicture(const wxFileName& file, double pictureDuration, double start, double duration,
                              double rotation, const wxColour& background, bool kenBurns, bool shadow,
                              bool autoResizable, const peru::P<IExtraParams>& effect) = 0;
    // The track list passes index 0; the global fades pass 100.
    virtual void writeTransition(const peru::P<CPluginItem>& transition, double start, double duration,
                                 bool autoResizable, bool manual, std::int32_t index) = 0;
    virtual void writeMusic(const wxFileName& file, double duration) = 0;
    virtual void writeSubtitle(std::int32_t specialUse, const peru::P<graphics::CGraphicDocument>& document,
                               double start, double duration, double fadeDuration, std::int32_t order) = 0;
    virtual void writeCredits(const peru::P<CCreditsWizardResult>& credits, double start, double duration) = 0;
    // remove: the list is dropped; otherwise only its tracks are.
    virtual void resetVideoTracklist(bool remove) = 0;
    virtual void resetAudioTracklist(bool remove) = 0;
    // The end of what was written so far, in seconds.
    virtual double getCurrentTime() = 0;
    // The writer's main result: the project XML, or the show's disc-menu content.
    virtual wxString getXml() = 0;
    // The render description as "infile" text; empty where the writer makes none.
    virtual wxString getInfileText() = 0;
    // The render description as an element tree (root "infile") owned by the caller; null where there is none.
    virtual wxXmlNode* takeInfileElement() = 0;
};

} // namespace med
