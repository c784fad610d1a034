/*
 * Turns the engine's XML description of a media file into plain members and has the engine render
 * its picture. The constructor parses first and renders last, because the size it asks for comes
 * from the XML, with the caller's size for a dimension that is 0. Absent elements and attributes
 * read as 0 or an empty text, so a file without a video or audio part needs no special path.
 */
#include "render/enginelink/movie_info.h"

#include "render/enginelink/kestrel_image.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include <tinyxml.h>
#include <wx/log.h>

namespace med {

namespace {

// A missing element is accepted, so that callers can pass FirstChildElement's result unchecked.
// strtol stops at the first character that is no digit: "720px" gives 720, "px" gives 0.
std::int32_t intAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return 0;
    return static_cast<std::int32_t>(std::strtol(text, nullptr, 10));
}

// Seconds with "." or "," before the fraction, whatever the locale.
double secondsAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return 0;
    // std::from_chars ignores the locale but takes neither a comma, leading blanks nor a plus
    // sign, so these are dealt with first: " +2,5" becomes 2.5. Text after the number is ignored,
    // and one that does not start with a number gives 0.
    std::string number(text);
    for (char& c : number)
        if (c == ',')
            c = '.';
    const std::size_t start = number.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0;
    double value = 0;
    const char* first = number.c_str() + start;
    if (*first == '+')
        ++first;
    const auto result = std::from_chars(first, number.c_str() + number.size(), value);
    return result.ec == std::errc() ? value : 0;
}

wxString textAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    return text ? wxString::FromUTF8(text) : wxString();
}

} // namespace

wxImage imageFromEngine(const KestrelImage* picture)
{
    if (!picture || !picture->bgra || picture->width <= 0 || picture->height <= 0)
        return wxImage();
    return CWXKestrelImage(picture, picture->width, picture->height);
}

CKestrelHandlerMovieInfo::CKestrelHandlerMovieInfo(kestrel::IMediaInfo& engineInfo, std::int32_t pictureWidth,
                                                   std::int32_t pictureHeight)
{
    const char* xml = engineInfo.getXml();
    if (xml && *xml)
        readXml(xml);
    if (m_videoWidth == 0)
        m_videoWidth = pictureWidth;
    if (m_videoHeight == 0)
        m_videoHeight = pictureHeight;
    m_picture = imageFromEngine(engineInfo.renderPicture(m_videoWidth, m_videoHeight));
}

void CKestrelHandlerMovieInfo::readXml(const char* xml)
{
    TiXmlDocument document;
    document.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || !root || std::string(root->Value()) != "media-info")
        return;

    const TiXmlElement* video = root->FirstChildElement("video");
    m_videoWidth = intAttribute(video, "width");
    m_videoHeight = intAttribute(video, "height");
    m_videoDuration = secondsAttribute(video, "duration");
    m_audioDuration = secondsAttribute(root->FirstChildElement("audio"), "duration");

    if (const TiXmlElement* decodeVideo = root->FirstChildElement("decodeinfo-video")) {
        m_videoDecoder = textAttribute(decodeVideo, "decoder");
        m_seekSupported = intAttribute(decodeVideo, "seek-supported") != 0;
        m_videoDecoderModule = textAttribute(decodeVideo, "dll");
        m_decodedWidth = intAttribute(decodeVideo, "width");
        m_decodedHeight = intAttribute(decodeVideo, "height");
        m_aspectText = textAttribute(decodeVideo, "aspect-ratio");
        m_videoLicenseFree = intAttribute(decodeVideo, "licensefree") != 0;
    }
    if (const TiXmlElement* decodeAudio = root->FirstChildElement("decodeinfo-audio")) {
        m_audioDecoder = textAttribute(decodeAudio, "decoder");
        // Read after the video part, so where a file has both, the audio decoder's answer is the
        // one kept.
        m_seekSupported = intAttribute(decodeAudio, "seek-supported") != 0;
        m_audioDecoderModule = textAttribute(decodeAudio, "dll");
        m_audioLicenseFree = intAttribute(decodeAudio, "licensefree") != 0;
        // For this decoder the flag sits in a metadata list of bool entries; the search ends at
        // the first entry with the key, and without one m_dmoUsed stays false.
        if (m_audioDecoder == "customds.decoder") {
            const TiXmlElement* metadata = decodeAudio->FirstChildElement("metadata");
            for (const TiXmlElement* entry = metadata ? metadata->FirstChildElement("bool") : nullptr; entry;
                 entry = entry->NextSiblingElement("bool")) {
                const char* key = entry->Attribute("key");
                if (key && std::string(key) == "dmoused") {
                    m_dmoUsed = intAttribute(entry, "value") != 0;
                    break;
                }
            }
        }
        wxLogDebug("Used decoder: %s\n%s\n", m_audioDecoder, m_audioLicenseFree ? "true" : "false");
    }
}

bool CKestrelHandlerMovieInfo::meetsLicenceFlags(std::uint32_t flags) const
{
    // The licence members start as false, so a part the XML does not describe fails its bit: a
    // music file without decodeinfo-video fails flags 1 and 3 but can pass 2.
    if ((flags & 1u) && !m_videoLicenseFree)
        return false;
    if ((flags & 2u) && !m_audioLicenseFree)
        return false;
    return true;
}

} // namespace med
