#pragma once
// The slideshow's render-description writer: pictures as picture sequences with rotation, background,
// shadow and Ken Burns motion; video clips are left out; an optional fade through black opens and closes
// the show and precedes credits that cover the picture.
#include "render/writers/tracklist_writer_base.h"

namespace med {

class CKenBurnsRandomParams;

class CTracklistSlideshowXmlWriter : public CKestrelWriterBase
{
public:
    // ownColour: every picture gets the colour in place of its own background. fade: fades through black.
    static peru::P<CTracklistSlideshowXmlWriter> create(bool ownColour, const wxColour& colour, bool fade);

    void writeVideo(const wxFileName& file, const CutList& cuts, double start, double inPoint, double duration,
                    double fade, bool hasSound, const peru::P<IExtraParams>& effect) override;
    void writePicture(const wxFileName& file, double pictureDuration, double start, double duration, double rotation,
                      const wxColour& background, bool kenBurns, bool shadow, bool autoResizable,
                      const peru::P<IExtraParams>& effect) override;
    void writeCredits(const peru::P<CCreditsWizardResult>& credits, double start, double duration) override;

protected:
    void beforeOutput() override;

private:
    CTracklistSlideshowXmlWriter(bool ownColour, const wxColour& colour, bool fade);
    ~CTracklistSlideshowXmlWriter() override;

    // The colour as the description prints it.
    const peru::String& colourText(const wxColour& colour);

    bool m_fade;
    bool m_openingFadePending = true;
    peru::P<CKenBurnsRandomParams> m_randomKenBurns;
    bool m_ownColour;
    wxColour m_colour;
    // Made once for every picture of a long show: its parameters' names, and the text of the last background
    // printed, which the pictures of a show mostly share.
    peru::String m_shadowName;
    peru::String m_rotationName;
    peru::String m_colourName;
    peru::String m_fileName;
    bool m_colourTextMade = false;
    bool m_colourTextOk = false;
    std::uint32_t m_colourTextRGBA = 0;
    peru::String m_colourText;
};

} // namespace med
