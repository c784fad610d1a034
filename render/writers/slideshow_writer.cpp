// The slideshow's render-description writer.
#include "render/writers/slideshow_writer.h"

#include <algorithm>

#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/extra_params.h"
#include "render/model/kenburns_params.h"
#include "render/model/plugin_items.h"

namespace med {

// Spelled out: the library compiles in batches, where a using-directive would reach the next file.
namespace kix = kestrel::infilexml;

peru::P<CTracklistSlideshowXmlWriter> CTracklistSlideshowXmlWriter::create(bool ownColour, const wxColour& colour,
                                                                           bool fade)
{
    // The constructor is private, so callers get a writer only through here, already held by the
    // returned pointer.
    return peru::adoptPtr(new CTracklistSlideshowXmlWriter(ownColour, colour, fade));
}

CTracklistSlideshowXmlWriter::CTracklistSlideshowXmlWriter(bool ownColour, const wxColour& colour, bool fade)
    : m_fade(fade), m_randomKenBurns(CKenBurnsRandomParams::create()), m_ownColour(ownColour), m_colour(colour),
      m_shadowName(peru::fromWxString(wxS("enableshadow"))), m_rotationName(peru::fromWxString(wxS("rotation"))),
      m_colourName(peru::fromWxString(wxS("color"))), m_fileName(peru::fromWxString(wxS("first")))
{}

CTracklistSlideshowXmlWriter::~CTracklistSlideshowXmlWriter() = default;

void CTracklistSlideshowXmlWriter::writeVideo(const wxFileName&, const CutList&, double, double, double, double, bool,
                                              const peru::P<IExtraParams>&)
{
    // A slideshow shows pictures only.
}

void CTracklistSlideshowXmlWriter::writePicture(const wxFileName& file, double, double start, double duration,
                                                double rotation, const wxColour& background, bool kenBurns, bool shadow,
                                                bool, const peru::P<IExtraParams>& effect)
{
    // The closing fade is placed from this time, so it has to grow with each picture. A picture at
    // 2 lasting 3 brings the show to at least 5.
    extendCurrentTime(start + duration);
    // A shadow on black cannot be seen.
    if (background.Red() == 0 && background.Green() == 0 && background.Blue() == 0)
        shadow = false;
    const std::int32_t index = m_pictureTrackCounter++;
    // The flag picks only the sequence. Motion parameters are decided separately below, so a
    // picture can carry motion on the still sequence.
    const peru::P<CPluginItem> sequence = dedicatedDescriptor(kenBurns ? 3 : 2);
    const peru::P<kix::CFilter> filter = kix::CFilter::create(duration, sourceOf(*sequence));
    filter->addParameter(kix::CBoolean::create(m_shadowName, shadow));
    filter->addParameter(kix::CFloat::create(m_rotationName, rotation));
    filter->addParameter(kix::CString::create(m_colourName, colourText(m_ownColour ? m_colour : background)));
    filter->addParameter(
        kix::CUri::create(m_fileName, peru::fromWxString(peru::pathToURIWxString(file.GetFullPath()))));
    // The picture's own effect wins and is written even without the flag. A random motion is drawn
    // only when the flag is set and no effect was given.
    if (effect)
        effect->addToInfileParams(*filter);
    else if (kenBurns)
        m_randomKenBurns->addToInfileParams(*filter);
    addVideoTrack(index, start, duration, filter);
    // The opening fade sits on the first picture written, which need not be the earliest one. It
    // lasts one second at most: a picture of 0.4 gets a fade of 0.4. Clearing the flag keeps later
    // pictures from adding another.
    if (m_fade && m_openingFadePending) {
        addFadeTrack(true, start, std::min(1.0, duration));
        m_openingFadePending = false;
    }
}

const peru::String& CTracklistSlideshowXmlWriter::colourText(const wxColour& colour)
{
    const bool ok = colour.IsOk();
    const std::uint32_t rgba = ok ? colour.GetRGBA() : 0;
    // An invalid colour is keyed as 0, a value a valid colour can have too, so validity is
    // compared as well. The made flag covers the first call, where an invalid colour would
    // otherwise match the initial fields and return text never printed. The returned reference
    // changes with the next different colour.
    if (!m_colourTextMade || ok != m_colourTextOk || rgba != m_colourTextRGBA) {
        m_colourText = peru::fromWxString(colour.GetAsString(wxC2S_HTML_SYNTAX));
        m_colourTextMade = true;
        m_colourTextOk = ok;
        m_colourTextRGBA = rgba;
    }
    return m_colourText;
}

void CTracklistSlideshowXmlWriter::writeCredits(const peru::P<CCreditsWizardResult>& credits, double start,
                                                double duration)
{
    CKestrelWriterBase::writeCredits(credits, start, duration);
    // Credits at 5 get a fade from 4 to 5. Credits at exactly 1 or earlier get none, and null
    // credits are skipped here.
    if (m_fade && credits && credits->getBackgroundType() != CCreditsWizardResult::bt_transparent && start > 1.0)
        addFadeTrack(false, start - 1.0, 1.0);
}

void CTracklistSlideshowXmlWriter::beforeOutput()
{
    // Runs once the show's length is final: a show ending at 5.4 fades out from 4.4.
    if (m_fade)
        addFadeTrack(false, m_currentTime - 1.0, 1.0);
}

} // namespace med
