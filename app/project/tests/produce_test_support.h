#pragma once
// What the production's tests share: formats read from a text as the program reads its file of them, and the
// bit rates of a profile's first qualities.
#include <cstdint>

#include <wx/ffile.h>
#include <wx/filename.h>

#include "app/production/bitrate_calculator.h"
#include "render/profiles/media_formats.h"

namespace produce_test {

// Null when the text does not load.
inline peru::P<med::profile::IMediaFormats> formatsOfText(const char* text)
{
    const wxString path = wxFileName::CreateTempFileName("mediaformats");
    wxFFile(path, "w").Write(wxString::FromUTF8(text));
    peru::P<med::profile::IMediaFormats> formats = med::profile::loadMediaFormats(path);
    wxRemoveFile(path);
    return formats;
}

// The profile's first video quality of the 16:9 aspect and its first audio quality, at that quality and video bit
// rate (kbit/s), as the wizard hands them on.
inline peru::P<med::CBitrateCalculatorResult> firstQualities(const med::profile::IProfile& profile, double quality,
                                                             std::int32_t videoBitrate)
{
    const peru::P<med::profile::IAudioQuality> audio = profile.getAudio(0)->getQuality(0);
    return med::CBitrateCalculatorResult::create(quality, videoBitrate, audio->getBitrate(),
                                                 profile.getVideo(0)->getAspect16To9()->getQuality(0), audio);
}

} // namespace produce_test
