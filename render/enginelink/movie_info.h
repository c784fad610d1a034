#pragma once
// What the engine reports about a picture, clip or music file.
#include <cstdint>

#include <wx/image.h>
#include <wx/string.h>

#include "engine/include/kestrel_abi.h"
#include "framework/core/object/object.h"

namespace med {

class CKestrelHandlerMovieInfo : public peru::CObject
{
public:
    // Reads the engine's answer (the caller keeps its reference); a missing or unreadable XML text
    // leaves the defaults. A size of 0 becomes the asked picture size.
    CKestrelHandlerMovieInfo(kestrel::IMediaInfo& engineInfo, std::int32_t pictureWidth, std::int32_t pictureHeight);

    // Flags bit 0: the video decoder must be licence-free; bit 1: the audio decoder.
    bool meetsLicenceFlags(std::uint32_t flags) const;

    // The engine's picture of the file in RGB; invalid when it rendered none.
    const wxImage& getPicture() const { return m_picture; }
    std::int32_t getVideoWidth() const { return m_videoWidth; }
    std::int32_t getVideoHeight() const { return m_videoHeight; }
    wxSize getDecodeSize() const { return wxSize(m_decodedWidth, m_decodedHeight); }
    double getAudioDuration() const { return m_audioDuration; }
    double getVideoDuration() const { return m_videoDuration; }
    bool isVideoLicenseFree() const { return m_videoLicenseFree; }
    bool isAudioLicenseFree() const { return m_audioLicenseFree; }
    bool isDmoUsed() const { return m_dmoUsed; }
    bool isSeekSupported() const { return m_seekSupported; }
    const wxString& getVideoDecoder() const { return m_videoDecoder; }
    const wxString& getVideoDecoderModule() const { return m_videoDecoderModule; }
    const wxString& getAudioDecoder() const { return m_audioDecoder; }
    const wxString& getAudioDecoderModule() const { return m_audioDecoderModule; }
    const wxString& getAspectRatioText() const { return m_aspectText; }

private:
    void readXml(const char* xml);

    wxImage m_picture;
    std::int32_t m_videoWidth = 0;
    std::int32_t m_videoHeight = 0;
    std::int32_t m_decodedWidth = 0;
    std::int32_t m_decodedHeight = 0;
    double m_audioDuration = 0;
    double m_videoDuration = 0;
    bool m_videoLicenseFree = false;
    bool m_audioLicenseFree = false;
    bool m_dmoUsed = false;
    bool m_seekSupported = false;
    wxString m_videoDecoder;
    wxString m_videoDecoderModule;
    wxString m_audioDecoder;
    wxString m_audioDecoderModule;
    wxString m_aspectText;
};

// An RGB picture of the engine's BGRA one (its fourth byte dropped); invalid for none.
wxImage imageFromEngine(const KestrelImage* picture);

} // namespace med
