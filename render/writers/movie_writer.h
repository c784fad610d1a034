#pragma once
// The movie's render-description writer: video clips as video and sound items, cut into pieces around
// their removed ranges; pictures as plain picture sequences over silence.
#include "render/writers/tracklist_writer_base.h"

namespace med {

class CTracklistKestrelXmlWriter : public CKestrelWriterBase
{
public:
    static peru::P<CTracklistKestrelXmlWriter> create();

    void writeVideo(const wxFileName& file, const CutList& cuts, double start, double inPoint, double duration,
                    double fade, bool hasSound, const peru::P<IExtraParams>& effect) override;
    void writePicture(const wxFileName& file, double pictureDuration, double start, double duration, double rotation,
                      const wxColour& background, bool kenBurns, bool shadow, bool autoResizable,
                      const peru::P<IExtraParams>& effect) override;

private:
    CTracklistKestrelXmlWriter() = default;
    ~CTracklistKestrelXmlWriter() override = default;

    // One piece of a clip: position s on the timeline, in-point p in the file, length, fade.
    void writePiece(const wxFileName& file, double position, double inPoint, double length, double fade, bool hasSound);
};

} // namespace med
