/*
 * Works out everything a file production needs from the chosen format, profile and bit-rate
 * result, without touching a window or an encoder. The qualities are checked first, then the
 * format kind picks modules, builder and multiplexer, and last the encoder records are filled. Log
 * lines are appended along the way, so their order follows the order of these steps. A separate
 * helper turns render descriptions back into UTF-8 bytes.
 */
#include "app/project/main_frame/produce_plan.h"

#include "framework/core/error/app_error.h"

namespace med {

namespace {

// A quality without a parameter set gives 0, the same default that is handed to getInt.
int producePlanParameter(const profile::IVideoQuality& quality, const char* name)
{
    const peru::P<profile::IMediaParameter> parameters = quality.getParameters();
    return parameters ? parameters->getInt(name, 0) : 0;
}

// Only the first audio entry decides; a profile with no audio, or with a null first entry, counts
// as not AC3.
bool producePlanHasAc3(const profile::IProfile& profile)
{
    if (profile.getAudioCount() < 1)
        return false;
    const peru::P<profile::IAudio> audio = profile.getAudio(0);
    return audio && audio->getType() == profile::audioAc3;
}

} // namespace

ProducePlan makeProducePlan(const profile::IMediaFormat& format, const profile::IProfile& profile,
                            const CBitrateCalculatorResult& bitrate, double quality)
{
    const peru::P<profile::IVideoQuality> videoQuality = bitrate.getVideoQuality();
    const peru::P<profile::IAudioQuality> audioQuality = bitrate.getAudioQuality();
    // Both qualities are dereferenced below without another check, so a missing one has to end the
    // plan here.
    if (!videoQuality || !audioQuality)
        throw CError(2, wxS("The chosen profile gives no video or audio quality to produce"));

    ProducePlan plan;
    plan.contextModules.push_back(kProduceBaseModule);
    plan.logLines.Add(wxString::FromUTF8(format.getTextId()));
    // Widths below 1280 get two passes at any quality; wider pictures get them only at 0.5 or
    // less. So 720 wide at 1.0 and 1920 wide at 0.5 take two passes, 1920 wide at 0.8 takes one.
    plan.twoPass = videoQuality->getWidth() < 1280 || quality <= 0.5;

    switch (format.getType()) {
    case profile::formatAvi:
        plan.logLines.Add(wxS("IMediaFormat::mf_avi"));
        plan.multiplexer = "mux.avi";
        break;
    case profile::formatMpeg:
        plan.logLines.Add(wxS("IMediaFormat::mf_mpeg"));
        plan.multiplexer = "mux.mpeg1";
        break;
    case profile::formatMpeg2:
        // The one kind where the profile, not the format alone, chooses the multiplexer.
        if (producePlanHasAc3(profile)) {
            plan.logLines.Add(wxS("IMediaFormat::mf_mpeg2_ac3"));
            plan.multiplexer = "mux.mpeg2.ac3";
        } else {
            plan.logLines.Add(wxS("IMediaFormat::mf_mpeg2"));
            plan.multiplexer = "mux.mpeg2";
        }
        break;
    case profile::formatWmv:
        plan.logLines.Add(wxS("IMediaFormat::mf_wmv"));
        // Appended after the base module, so the base module stays first in the list.
        plan.contextModules.push_back("zvk_wmf.dll");
        plan.builder = ProduceBuilderKind::wmf;
        break;
    case profile::formatM2ts:
        plan.logLines.Add(wxS("IMediaFormat::mf_m2ts"));
        plan.builderModule = "zvk_m2tsmux.dll";
        plan.builder = ProduceBuilderKind::blurayM2ts;
        break;
    default:
        // Throwing here keeps a plan with the default ffmpeg builder and an empty multiplexer from
        // getting out.
        throw CError(2, wxString::Format("No graph builder produces files of format kind %d", format.getType()));
    }

    VideoEncoderInfo& video = plan.video;
    video.width = videoQuality->getWidth();
    video.height = videoQuality->getHeight();
    // A calculator value of 4000 gives a bitrate of 4096000, a low bound of 2867200 (0.7 of it)
    // and a high bound of 8192000 (twice it).
    video.bitrate = bitrate.getVideoBitrate() * 1024;
    video.bitrateLow = static_cast<std::int32_t>(video.bitrate * 0.7);
    video.bitrateHigh = bitrate.getVideoBitrate() * 2048;
    video.vbvBufferSize = producePlanParameter(*videoQuality, "vbvsize");
    video.bFrameCount = producePlanParameter(*videoQuality, "bframes");
    video.gopSize = producePlanParameter(*videoQuality, "gop");
    video.bitrateTolerance = 0;
    // Every production runs at 25 frames a second with square pixels, whatever the profile lists.
    video.frameRateNum = 25;
    video.frameRateDen = 1;
    video.pixelAspectNum = 1;
    video.pixelAspectDen = 1;
    plan.logLines.Add(wxS("Videoprofile:"));
    plan.logLines.Add(wxString::Format("   Bitrate=%d, MaxBitrate=%d, WidthxHeight=%dx%d, VBVSize=%d, BFrames=%d",
                                       video.bitrate, video.bitrateHigh, video.width, video.height, video.vbvBufferSize,
                                       video.bFrameCount));

    AudioEncoderInfo& audio = plan.audio;
    // Taken over as the calculator gives it, without the factor of 1024 applied to the video rate.
    audio.bitrate = bitrate.getAudioBitrate();
    audio.sampleRate = audioQuality->getSampleRate();
    audio.channelCount = audioQuality->getChannels();
    audio.pcmFramesPerPacket = 240;
    plan.logLines.Add(wxS("Audioprofile:"));
    plan.logLines.Add(wxString::Format("   Bitrate=%d, Samplerate=%d, Channels=%d", audio.bitrate, audio.sampleRate,
                                       audio.channelCount));
    return plan;
}

std::string produceDescriptionBytes(const wxString& text)
{
    // The writers decode their printed UTF-8 into toolkit text: encoding it again gives their bytes, as the
    // preview does. A one-byte-per-character conversion would empty any text with a name outside Latin-1.
    const wxScopedCharBuffer bytes = text.utf8_str();
    // Passing the length copies the whole buffer even if it holds a null byte; the string owns its
    // copy, since the buffer ends with this scope.
    return std::string(bytes.data(), bytes.length());
}

} // namespace med
