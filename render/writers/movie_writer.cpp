// The movie's render-description writer.
#include "render/writers/movie_writer.h"

#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "render/model/extra_params.h"
#include "render/model/plugin_items.h"

namespace med {

// Spelled out: the library compiles in batches, where a using-directive would reach the next file.
namespace kix = kestrel::infilexml;

peru::P<CTracklistKestrelXmlWriter> CTracklistKestrelXmlWriter::create()
{
    return peru::adoptPtr(new CTracklistKestrelXmlWriter());
}

// The unnamed parameters, among them the background, the shadow and the effect, have no influence
// on what is written.
void CTracklistKestrelXmlWriter::writePicture(const wxFileName& file, double, double start, double duration,
                                              double rotation, const wxColour&, bool, bool, bool,
                                              const peru::P<IExtraParams>&)
{
    extendCurrentTime(start + duration);
    // The picture and its silence share this index, so the counter moves on only after both are
    // added.
    const std::int32_t index = m_videoTrackCounter;
    const peru::P<kix::CFilter> filter = kix::CFilter::create(duration, sourceOf(*dedicatedDescriptor(2)));
    CExtraParamsImpl params;
    params.add(CExtraParamsURIValue::create(u"first", file));
    params.add(CExtraParamsFloatValue::create(u"rotation", rotation));
    params.addToInfileParams(*filter);
    addVideoTrack(index, start, duration, filter);
    addAudioTrack(index, start, duration, kix::CSilentAudio::create(duration));
    ++m_videoTrackCounter;
}

// Cuts are pairs of file times, the start and end of a removed range, and must be in ascending
// order. The duration is what remains after cutting: from in-point 10 with duration 20 and a cut
// from 15 to 18, the pieces are 10 to 15 and 18 to 33, placed 0 and 5 seconds after the start.
void CTracklistKestrelXmlWriter::writeVideo(const wxFileName& file, const CutList& cuts, double start, double inPoint,
                                            double duration, double fade, bool hasSound, const peru::P<IExtraParams>&)
{
    m_silenceFallback = false;
    double position = start;
    double from = inPoint;
    double written = 0.0;
    for (const auto& cut : cuts) {
        const double length = cut.first - from;
        // Pieces that end at a cut get no fade; the clip's fade goes to the last piece alone.
        writePiece(file, position, from, length, 0.0, hasSound);
        position += length;
        written += length;
        from = cut.second;
    }
    // Without cuts this single piece is the whole clip.
    writePiece(file, position, from, duration - written, fade, hasSound);
}

void CTracklistKestrelXmlWriter::writePiece(const wxFileName& file, double position, double inPoint, double length,
                                            double fade, bool hasSound)
{
    extendCurrentTime(position + length);
    const std::int32_t index = m_videoTrackCounter;
    const peru::String src = peru::fromWxString(peru::pathToURIWxString(file.GetFullPath()));
    addVideoTrack(index, position, length, kix::CVideo::create(inPoint, length, src));
    // A clip without sound still gets an audio item of equal length, so both lists keep matching
    // indexes.
    const peru::P<kix::CAudio> sound =
        hasSound ? kix::CAudio::create(inPoint, length, src) : peru::P<kix::CAudio>(kix::CSilentAudio::create(length));
    const bool noFade = isNearlyEqual(fade, 0.0);
    // A value of 1.0 stands for no fade. With a fade of 0.5, the first piece this writer makes
    // gets 1.0 in and 0.5 out, a later one 0.5 for both.
    sound->setFadeIn(m_firstPiece || noFade ? 1.0 : fade);
    sound->setFadeOut(noFade ? 1.0 : fade);
    addAudioTrack(index, position, length, sound);
    ++m_videoTrackCounter;
    m_firstPiece = false;
}

} // namespace med
