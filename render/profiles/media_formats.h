#pragma once
// The encoding profiles: the output formats and profiles the user can produce a video in, read once
// from the program's profile file into a read-only tree. Every element inherits the named parameters
// of its parents and may override them.
#include <string>
#include <utility>

#include <wx/string.h>

#include "framework/core/object/object.h"

namespace med::profile {

// Kind codes; a word the file does not know reads as 0 (subtype: as fileExport).
enum FormatType { formatUnknown = 0, formatAvi = 1, formatMpeg = 2, formatMpeg2 = 3, formatDvd = 4, formatWmv = 5,
                  formatM2ts = 6 };
enum FormatSubType { subTypeFileExport = 1, subTypePortalUpload = 2 };
enum ProfileType { profileUnknown = 0, profileNormal = 1, profileHd = 2 };
enum VideoType { videoUnknown = 0, videoMpeg4 = 1, videoMpeg2 = 2, videoVc1 = 3, videoH263 = 4 };
enum AudioType { audioUnknown = 0, audioMp2 = 1, audioMp3 = 2, audioAc3 = 3 };

struct IMediaParameter : virtual peru::IBase
{
    // A missing name, or a value that is not wholly a number, gives the default.
    virtual int getInt(const char* name, int defaultValue) const = 0;
    virtual double getDouble(const char* name, double defaultValue) const = 0;
    // The stored UTF-8 value, alive as long as this set; the default pointer itself when missing.
    virtual const char* getString(const char* name, const char* defaultValue) const = 0;
};

struct IFrameRate : virtual peru::IBase
{
    virtual int getFrameRateCount() const = 0;
    // (numerator, denominator)
    virtual std::pair<int, int> getFrameRate(int index) const = 0;
};

struct IVideoQuality : virtual peru::IBase
{
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual double getQuality() const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

struct IVideoAspect : virtual peru::IBase
{
    virtual int getQualityCount() const = 0;
    // Best first; index below getQualityCount().
    virtual peru::P<IVideoQuality> getQuality(int index) const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

struct IVideo : virtual peru::IBase
{
    virtual int getType() const = 0;
    // Null when the video has no aspect of that ratio.
    virtual peru::P<IVideoAspect> getAspect4To3() const = 0;
    virtual peru::P<IVideoAspect> getAspect16To9() const = 0;
    // Never null; may be empty.
    virtual peru::P<IFrameRate> getFrameRates() const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

struct IAudioQuality : virtual peru::IBase
{
    virtual int getSampleRate() const = 0;
    virtual int getChannels() const = 0;
    virtual int getBitrate() const = 0;
    virtual double getQuality() const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

struct IAudio : virtual peru::IBase
{
    virtual int getType() const = 0;
    virtual int getQualityCount() const = 0;
    virtual peru::P<IAudioQuality> getQuality(int index) const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

struct IProfile : virtual peru::IBase
{
    virtual int getType() const = 0;
    virtual std::string getExtension() const = 0;
    virtual int getVideoCount() const = 0;
    virtual int getAudioCount() const = 0;
    virtual peru::P<IVideo> getVideo(int index) const = 0;
    virtual peru::P<IAudio> getAudio(int index) const = 0;
    virtual std::string getText() const = 0;
    virtual std::string getTextId() const = 0;
    virtual std::string getDescriptionText() const = 0;
    virtual std::string getDescriptionTextId() const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
    virtual std::string getIcon() const = 0;
};

struct IMediaFormat : virtual peru::IBase
{
    virtual int getType() const = 0;
    virtual int getSubType() const = 0;
    virtual std::string getIcon() const = 0;
    virtual std::string getTopRightIcon() const = 0;
    virtual int getProfileCount() const = 0;
    virtual peru::P<IProfile> getProfile(int index) const = 0;
    virtual std::string getTextId() const = 0;
    virtual std::string getText() const = 0;
    virtual std::string getDescriptionTextId() const = 0;
    virtual std::string getDescriptionText() const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

struct IMediaFormats : virtual peru::IBase
{
    virtual int getFormatCount() const = 0;
    virtual peru::P<IMediaFormat> getFormat(int index) const = 0;
    virtual peru::P<IMediaParameter> getParameters() const = 0;
};

// The profile set of the file; null when it cannot be read or its root is not "mediaformats".
// A "quality" that is no number raises peru::CParseError.
peru::P<IMediaFormats> loadMediaFormats(const wxString& path);

} // namespace med::profile
