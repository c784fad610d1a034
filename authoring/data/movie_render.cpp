// How each movie describes itself to the media engine.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include <wx/log.h>
#include <wx/xml/xml.h>

#include "authoring/data/movie.h"
#include "authoring/data/path_manager.h"
#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"
#include "framework/core/system/system.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/xml_load.h"
#include "graphics/document/xml_helpers.h"
#include "render/description/disc_menu_error.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"

namespace authed::data {

using kestrel::infilexml::CAudio;
using kestrel::infilexml::CInfile;
using kestrel::infilexml::CSilentAudio;
using kestrel::infilexml::CTrack;

namespace {

// The engine reads this folder address as "no base".
constexpr const char* kNoFolder = "file:///c:/";

// Gives the file URI text that the request record carries for a folder. An empty path, a path that
// makes no URI and a conversion without bytes all end at kNoFolder, so the result is never empty.
std::string folderText(const wxFileName& folder)
{
    const wxString path = folder.GetFullPath();
    if (path.empty())
        return kNoFolder;
    const peru::P<peru::IURI> uri = peru::pathToURIViaSystem(peru::fromWxString(path));
    if (!uri)
        return kNoFolder;
    // The system's code page; the text of a file URI is ASCII anyway.
    const peru::String codePage = peru::toCPString(uri->toString());
    const peru::IString* string = codePage.get();
    if (string->isNull() || string->byteLength() <= 0)
        return kNoFolder;
    // The bytes are copied by their length into a string of its own, because codePage lets go of
    // its buffer on return.
    return std::string(static_cast<const char*>(string->data()), std::size_t(string->byteLength()));
}

peru::String fileUriText(const wxFileName& file)
{
    return peru::fromWxString(peru::pathToURIWxString(file.GetFullPath()));
}

// One list of the description, with its id and length, holding one track from 0 to the length.
void fillSingleTrackList(kestrel::infilexml::CTracklist& list, const char* id, double length,
                         const peru::P<kestrel::infilexml::CTrackItem>& item)
{
    list.setListId(id);
    list.setDuration(length);
    peru::P<CTrack> track = CTrack::create(0, 0.0, length);
    track->setItem(item);
    list.addTrack(track);
}

// Places a track of a repetition at the offset, cut to the length; false when it starts beyond it.
bool placeTrack(const peru::P<CTrack>& track, double offset, double length, double& end)
{
    // Times here count from the start of the whole description, not of one repetition. With offset
    // 20 and length 25, a track running from 0 to 10 starts at 20, is cut to a duration of 5 and
    // moves the end to 25.
    const double start = track->getStart() + offset;
    // The comparison is strict: a track starting exactly at the length is still placed, cut down
    // to a duration of 0.
    if (start > length)
        return false;
    double duration = track->getDuration();
    if (start + duration > length)
        duration = length - start;
    // The track passed in is itself shortened and moved, not a copy, so each repetition needs
    // track objects of its own.
    track->setDuration(duration);
    track->setStart(start);
    end = std::max(end, start + duration);
    return true;
}

// True for real sound only. An item of another kind, or none, fails the cast and counts as no
// sound, as does silent audio.
bool isSoundItem(const peru::P<kestrel::infilexml::CTrackItem>& item)
{
    const CAudio* audio = peru::interfaceCast<CAudio>(item.get());
    return audio && !audio->isSilent();
}

// The themes being described on this thread: a theme that lists itself, directly or through another
// theme, is described once and not entered again.
thread_local std::set<const CMovieTheme*> t_themesInProgress;

} // namespace

// Fills the length by laying the movie's own description end to end. A movie of 10 seconds asked
// for 25 is placed at offsets 0, 10 and 20, the last pass cut to 5 seconds, and the loop stops
// with videoEnd at 25. A length of 0 or less makes no pass.
peru::P<CInfile> CMovie::createInfile(double time, double length)
{
    peru::P<CInfile> description = CInfile::create();
    const auto video = description->getVideoTracklist();
    const auto audio = description->getAudioTracklist();
    double offset = 0;
    double videoEnd = 0;
    while (length > 0 && videoEnd < length) {
        // Asked for again on each pass because placeTrack changes the tracks it is given. A null
        // answer ends the repetition with what has been placed so far.
        const peru::P<CInfile> source = getInfile(time);
        if (!source)
            break;
        const double before = videoEnd;
        if (const auto list = source->getVideoTracklist()) {
            for (std::int32_t i = 0; i < list->getTrackCount(); ++i) {
                const peru::P<CTrack> track = list->getTrack(i);
                if (placeTrack(track, offset, length, videoEnd))
                    video->addTrack(track);
            }
        }
        if (const auto list = source->getAudioTracklist()) {
            for (std::int32_t i = 0; i < list->getTrackCount(); ++i) {
                const peru::P<CTrack> track = list->getTrack(i);
                // The end of the sound is measured into a throwaway variable: only video decides
                // where the next repetition starts and how long the result is.
                double audioEnd = 0;
                // Silent tracks are dropped here, so a movie without real sound leaves the audio
                // list empty and gets one silent track over the whole length below.
                if (isSoundItem(track->getItem()) && placeTrack(track, offset, length, audioEnd))
                    audio->addTrack(track);
            }
        }
        // A repetition that adds no video would repeat for ever.
        if (!(videoEnd > before))
            break;
        // The furthest video end, not the sum of the durations, so the next pass starts after the
        // longest track even where tracks overlap.
        offset = videoEnd;
    }
    video->setDuration(videoEnd);
    audio->setDuration(videoEnd);
    if (audio->isEmpty()) {
        peru::P<CTrack> track = CTrack::create(0, 0.0, length);
        track->setItem(CSilentAudio::create(length));
        audio->addTrack(track);
    }
    return description;
}

// Height divided by width, taken from the aspect ratio. fillAnimationRequest multiplies the wanted
// width by it, and CMovieFile answers with its real frame size instead.
double CMovie::requestHeightFactor() const
{
    return aspectHeightRatio(m_aspectRatio);
}

// The record holds bare pointers into m_folderTexts and m_requestText. It is therefore usable only
// while this movie lives and until the next call on it, which overwrites those texts.
void CMovie::fillAnimationRequest(kestrel::CAnimationRequest& request, double time, std::int32_t, std::int32_t size)
{
    // Fields that are not set below stay zero or null.
    std::memset(&request, 0, sizeof request);
    const CPathManager& paths = CPathManager::getInstance();
    // The texts go into members before their c_str() is taken; pointers into temporaries would
    // dangle as soon as the statement ended.
    m_folderTexts[0] = folderText(paths.getFirstFolder());
    m_folderTexts[1] = folderText(paths.getSecondFolder());
    m_folderTexts[2] = folderText(paths.getThirdFolder());
    request.filterBaseUri = m_folderTexts[0].c_str();
    request.animationBaseUri = m_folderTexts[1].c_str();
    request.themeBaseUri = m_folderTexts[2].c_str();
    request.width = size;
    // Sizes read from a project may be absurd; the height must still be a number the record can hold.
    const double height = std::trunc(double(size) * requestHeightFactor());
    // Converting a double outside the integer's range is undefined in C++, hence the clamp before
    // the cast. Infinity and NaN give a height of 0. In the ordinary case, a size of 160 and a
    // factor of 0.5 give 80.
    request.height =
        std::isfinite(height) ? static_cast<std::int32_t>(std::clamp(height, -2147483648.0, 2147483647.0)) : 0;
    request.frameRateNum = 25;
    request.frameRateDen = 1;
    request.cachePath = "C:\\";
    // The printed description already holds the engine's bytes: UTF-8 texts, ASCII identifiers.
    const peru::P<CInfile> description = getInfile(time);
    // A movie that cannot describe itself yields an empty text, so infileText is never a null
    // pointer.
    m_requestText = description ? kestrel::infilexml::textBytes(description->toVideoOnlyText()) : std::string();
    request.infileText = m_requestText.c_str();
}

double CMovie::getMinDuration()
{
    return m_minDuration;
}

// Parses the stored XML text anew on each call, so each caller receives a description it may
// change. The time is ignored. Null means that the text did not parse or has no "infile" element.
peru::P<CInfile> CEditable::getInfile(double)
{
    const std::string bytes(m_infileText.utf8_str());
    TiXmlDocument document;
    try {
        // Only the description error becomes a null result; any other exception passes on to the
        // caller.
        kestrel::infilexml::parseDescription(document, bytes);
    } catch (const brm::discmenuxml::CDiscMenuError&) {
        return nullptr;
    }
    const TiXmlElement* root = document.RootElement();
    // The element wanted is a child of the root; a root that is itself called "infile" does not
    // count.
    const TiXmlElement* element = root ? root->FirstChildElement("infile") : nullptr;
    if (!element)
        return nullptr;
    peru::P<CInfile> description = CInfile::create();
    description->read(*element);
    return description;
}

// Describes the file as one video track and one audio track, both as long as the video. The two
// items name the same file.
peru::P<CInfile> CMovieFile::getInfile(double)
{
    peru::P<CInfile> description = CInfile::create();
    const peru::String source = fileUriText(m_fileName);
    const double duration = getDuration();
    fillSingleTrackList(*description->getVideoTracklist(), "movie0", duration,
                        kestrel::infilexml::CVideo::create(0, duration, source));
    // The audio item keeps the sound's own length while its track and list use the video's. Video
    // of 10 seconds with 8 seconds of sound gives an 8 second item in a 10 second track.
    const double audioDuration = getAudioDuration();
    peru::P<kestrel::infilexml::CTrackItem> sound;
    if (audioDuration > 0)
        sound = CAudio::create(0, audioDuration, source);
    else
        sound = CSilentAudio::create(duration);
    fillSingleTrackList(*description->getAudioTracklist(), "audio0", duration, sound);
    return description;
}

// Testing both sides for 0 also keeps the division below from producing infinity or NaN.
double CMovieFile::requestHeightFactor() const
{
    // A file without a known frame size is asked for in its aspect ratio's shape.
    if (getWidth() == 0 || getHeight() == 0)
        return CMovie::requestHeightFactor();
    // A frame of 200 by 100 gives 0.5, so a request 160 wide is 80 high.
    return 1.0 / (double(getWidth()) / double(getHeight()));
}

peru::P<CInfile> CMovieTheme::getInfile(double time)
{
    return createInfile(time, getDuration());
}

// Replaces the repetition of CMovie::createInfile: a theme is generated at the length asked for,
// so one track is enough. Its movies are listed inside the theme item, files by their address and
// other movies by the id of a dependent description.
peru::P<CInfile> CMovieTheme::createInfile(double, double length)
{
    peru::P<CInfile> description = CInfile::create();
    peru::P<kestrel::infilexml::CTheme> theme =
        kestrel::infilexml::CTheme::create(length, peru::fromWxString(m_source));
    fillSingleTrackList(*description->getVideoTracklist(), "movie0", length, theme);
    fillSingleTrackList(*description->getAudioTracklist(), "audio0", length, CSilentAudio::create(length));
    // On re-entry the theme is handed back with its tracks but no movies, which ends the
    // recursion.
    if (!t_themesInProgress.insert(this).second)
        return description;
    try {
        for (const peru::P<CMovie>& movie : m_movies) {
            peru::P<kestrel::infilexml::CMovie> node = kestrel::infilexml::CMovie::create();
            if (const CMovieFile* file = dynamic_cast<const CMovieFile*>(movie.get())) {
                node->setSrc(fileUriText(file->getFileName()));
            } else {
                const peru::String id = peru::fromWxString(movie->getInfileId());
                // A movie listed twice is described once; both nodes then carry the same id.
                if (!description->findDependent(id)) {
                    if (const peru::P<CInfile> nested = movie->getInfile(0.0)) {
                        // The source lets the disc menu producer get from the dependent
                        // description back to its movie for title, type and size.
                        nested->setSource(peru::P<peru::IBase>(movie.get()));
                        nested->setId(id);
                        description->addDependent(nested);
                    }
                }
                node->setInfileId(id);
            }
            theme->addMovie(node);
        }
    } catch (...) {
        // If the entry stayed behind after an error, this theme would be described without its
        // movies on this thread from then on.
        t_themesInProgress.erase(this);
        throw;
    }
    t_themesInProgress.erase(this);
    return description;
}

// Prefers the "length" in the theme's own XML file and falls back to the stored duration when the
// file is missing, unreadable or gives no length above 0.
double CMovieTheme::getMinDuration()
{
    wxFileName file(m_source);
    // A relative source is taken from the third folder; an absolute one stays as it is.
    file.MakeAbsolute(CPathManager::getInstance().getThirdFolder().GetFullPath());
    if (m_source.empty() || !file.FileExists())
        return getStoredMinDuration();
    // Mutes the toolkit's log until return, since a file that fails to load just leads to the
    // stored value.
    wxLogNull quiet;
    wxXmlDocument document;
    if (!peru::loadXmlFileWithinNesting(document, file.GetFullPath(), peru::kMaxDescriptionXmlBytes) ||
        !document.GetRoot())
        return getStoredMinDuration();
    double length = 0;
    if (graphics::GetXmlDouble(document.GetRoot(), "length", length) && length > 0)
        return length;
    return getStoredMinDuration();
}

} // namespace authed::data
