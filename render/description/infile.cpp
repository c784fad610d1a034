/*
 * Reads and writes the tree of a render description: the infile holds two track lists, a list
 * holds tracks, and a track holds at most one item, which may itself be a video list. Reading goes
 * down recursively, with the child's element name choosing the object; writing goes the same way,
 * each parent adding the element that its child fills. Lists and tracks check their depth before
 * they descend. The parse functions at the end fill a new list and hand it to the infile only when
 * that has succeeded.
 */
#include "render/description/infile.h"

#include <cstring>

#include "framework/core/error/error.h"
#include "render/description/disc_menu_error.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"
#include "render/description/xml_values.h"

namespace kestrel::infilexml {

// --- CTrackItem and the item factory

void CTrackItem::read(const TiXmlElement& element)
{
    m_id = xml::getTextU(element, "id");
}

void CTrackItem::write(TiXmlElement& element) const
{
    if (!m_id.isEmpty())
        xml::setTextU(element, "id", m_id);
}

// Names are compared exactly, including case. "audiotracklist" is not among them, so a track can
// nest a video list but not an audio list. A null name is treated as empty and ends in the
// exception.
peru::P<CTrackItem> createTrackItem(const char* elementName)
{
    const std::string name = elementName ? elementName : "";
    if (name == "video")
        return CVideo::create();
    if (name == "audio")
        return CAudio::create();
    if (name == "filter")
        return CFilter::create();
    if (name == "theme")
        return CTheme::create();
    if (name == "videotracklist")
        return CVideoTracklist::create();
    if (name == "loop")
        return CLoop::create();
    if (name == "effect")
        return CEffect::create();
    if (name == "picture")
        return CPicture::create();
    throw peru::CError("unknown track item type", peru::String::null());
}

void checkNestingDepth(const TiXmlElement& element)
{
    // Walking up is iterative and stops at the limit, so even a tree built by hand a million
    // levels deep costs little here.
    int depth = 0;
    // The element itself counts as 1 and the walk ends above the root, as the document node is no
    // element. Depth 256 still passes; 257 raises.
    for (const TiXmlNode* node = &element; node && node->ToElement(); node = node->Parent()) {
        if (++depth > kMaxNestingDepth)
            throw brm::discmenuxml::CDiscMenuError("render description nested deeper than 256 elements");
    }
}

// --- Track lists

peru::P<CTrack> CTracklist::getTrack(std::int32_t index) const
{
    // A negative index becomes a huge unsigned number, so at() raises std::out_of_range for it
    // just as for an index past the end.
    return m_tracks.at(std::size_t(index));
}

void CTracklist::addTrack(const peru::P<CTrack>& track)
{
    m_tracks.push_back(track);
}

void CTracklist::clearTracks()
{
    m_tracks.clear();
}

void CTracklist::read(const TiXmlElement& element)
{
    checkNestingDepth(element);
    // "id" is the list id: taking it as the item id too would move it in front of "duration"
    // when the list is printed again.
    setId(peru::String());
    xml::queryDouble(element, "duration", m_duration);
    m_listId = xml::getTextA(element, "id");
    xml::readChildren<CTrack>(element, "track", m_tracks);
}

void CTracklist::write(TiXmlElement& element) const
{
    // Writes the item id straight from the base's field, not through getId, which answers the list
    // id here. When one is set, "id" comes to stand in front of "duration"; otherwise it follows
    // it.
    CTrackItem::write(element);
    xml::setDouble(element, "duration", m_duration);
    // Replaces an item id written above in place: the list id wins.
    xml::setTextA(element, "id", m_listId);
    xml::writeChildren(element, "track", m_tracks);
}

peru::P<CVideoTracklist> CVideoTracklist::create()
{
    return peru::adoptPtr(new CVideoTracklist());
}

peru::P<CAudioTracklist> CAudioTracklist::create()
{
    return peru::adoptPtr(new CAudioTracklist());
}

// --- CTrack

peru::P<CTrack> CTrack::create()
{
    return peru::adoptPtr(new CTrack());
}

peru::P<CTrack> CTrack::create(std::int32_t index, double start, double duration)
{
    peru::P<CTrack> track = create();
    track->m_index = index;
    track->m_start = start;
    track->m_duration = duration;
    return track;
}

peru::P<CTrack> CTrack::createIndexed(std::int32_t index, std::int32_t start, double duration)
{
    // A double holds every 32-bit integer exactly, so the start loses nothing.
    return create(index, double(start), duration);
}

void CTrack::setItemLooping(const peru::P<CTrackItem>& item, double itemDuration, double trackDuration)
{
    // An item longer than the track is also used directly: an item of 10 in a track of 8 or 10
    // stays as it is, while in a track of 25 it is wrapped in a loop.
    if (trackDuration <= itemDuration)
        m_item = item;
    else
        m_item = CLoop::create(item);
}

void CTrack::read(const TiXmlElement& element)
{
    checkNestingDepth(element);
    xml::queryDouble(element, "duration", m_duration);
    xml::queryDouble(element, "x", m_x);
    xml::queryDouble(element, "y", m_y);
    xml::queryDouble(element, "width", m_width);
    xml::queryDouble(element, "height", m_height);
    xml::queryDouble(element, "start", m_start);
    xml::queryInt(element, "index", m_index);
    std::int32_t enabled = 0;
    // The track is disabled only when the attribute can be read and is 0. A missing one enables
    // it, even if the object was disabled before this read.
    m_enabled = !xml::queryInt(element, "enabled", enabled) || enabled != 0;
    // Only the first child element is taken as the item and later ones are ignored. Without a
    // child the track keeps the item it had.
    const TiXmlElement* child = element.FirstChildElement();
    if (!child)
        return;
    peru::P<CTrackItem> item = createTrackItem(child->Value());
    item->read(*child);
    // Assigned only after the item has been read completely. If that raises, the former item
    // stays, although the attributes above have already been replaced.
    m_item = item;
}

void CTrack::write(TiXmlElement& element) const
{
    // Geometry of 0.001 or less means "not set": the engine takes the whole frame.
    constexpr double kUnset = 0.001;
    xml::setDouble(element, "duration", m_duration);
    // Negative geometry falls below the limit too and is not written.
    if (m_x > kUnset)
        xml::setDouble(element, "x", m_x);
    if (m_y > kUnset)
        xml::setDouble(element, "y", m_y);
    if (m_width > kUnset)
        xml::setDouble(element, "width", m_width);
    if (m_height > kUnset)
        xml::setDouble(element, "height", m_height);
    xml::setDouble(element, "start", m_start);
    xml::setInt(element, "index", m_index);
    xml::setInt(element, "enabled", m_enabled ? 1 : 0);
    if (m_item)
        m_item->write(xml::addChild(element, m_item->getTypeName()));
}

// --- CInfile

CInfile::CInfile() : m_video(CVideoTracklist::create()), m_audio(CAudioTracklist::create()) {}

peru::P<CInfile> CInfile::create()
{
    return peru::adoptPtr(new CInfile());
}

void CInfile::read(const TiXmlElement& element)
{
    m_id = xml::getTextA(element, "id");
    // A list element that occurs twice adds its tracks to the same list, since reading a list
    // appends. When an unexpected child raises, whatever was read before it remains in the infile.
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* name = child->Value();
        if (std::strcmp(name, "videotracklist") == 0) {
            if (!m_video)
                m_video = CVideoTracklist::create();
            m_video->read(*child);
        } else if (std::strcmp(name, "audiotracklist") == 0) {
            if (!m_audio)
                m_audio = CAudioTracklist::create();
            m_audio->read(*child);
        } else {
            throw brm::discmenuxml::CDiscMenuError("invalid element found in infile node");
        }
    }
}

void CInfile::write(TiXmlElement& element) const
{
    if (!m_id.isEmpty())
        xml::setTextA(element, "id", m_id);
    // A removed list leaves out its element, whereas an empty list still writes one. The two text
    // methods below rely on this difference.
    if (m_video)
        m_video->write(xml::addChild(element, "videotracklist"));
    if (m_audio)
        m_audio->write(xml::addChild(element, "audiotracklist"));
}

// Takes the audio list out of the infile while write runs, then puts the same list object back.
// The infile is therefore incomplete during the call and must not be used from another thread
// meanwhile.
peru::String CInfile::toVideoOnlyText()
{
    const peru::P<CAudioTracklist> audio = m_audio;
    m_audio = nullptr;
    try {
        peru::String text = writeNodeAsText(*this, "infile");
        m_audio = audio;
        return text;
    } catch (...) {
        // Also restored on failure, so an exception from writing does not cost the infile its
        // list.
        m_audio = audio;
        throw;
    }
}

// The counterpart of toVideoOnlyText: here the video list is taken out and put back in the same
// way.
peru::String CInfile::toAudioOnlyText()
{
    const peru::P<CVideoTracklist> video = m_video;
    m_video = nullptr;
    try {
        peru::String text = writeNodeAsText(*this, "infile");
        m_video = video;
        return text;
    } catch (...) {
        m_video = video;
        throw;
    }
}

namespace {

// The named list child of the text's root element, read into the given new list.
void parseTracklist(const std::string& bytes, const char* listName, CTracklist& list)
{
    TiXmlDocument document;
    parseDescription(document, bytes);
    const TiXmlElement* root = document.RootElement();
    // The root's own name is not checked, and only its direct children are searched.
    const TiXmlElement* element = root ? root->FirstChildElement(listName) : nullptr;
    if (!element)
        throw brm::discmenuxml::CDiscMenuError(peru::String("render description has no ") + listName);
    list.read(*element);
}

} // namespace

void parseVideoTracklist(CInfile& infile, const std::string& bytes)
{
    // A new list is needed for two reasons: reading into the current one would append to its
    // tracks, and an exception halfway would leave it partly filled.
    peru::P<CVideoTracklist> list = CVideoTracklist::create();
    parseTracklist(bytes, "videotracklist", *list);
    infile.setVideoTracklist(list);
}

void parseAudioTracklist(CInfile& infile, const std::string& bytes)
{
    peru::P<CAudioTracklist> list = CAudioTracklist::create();
    parseTracklist(bytes, "audiotracklist", *list);
    infile.setAudioTracklist(list);
}

void parseVideoTracklist(CInfile& infile, const peru::String& text)
{
    parseVideoTracklist(infile, textBytes(text));
}

void parseAudioTracklist(CInfile& infile, const peru::String& text)
{
    parseAudioTracklist(infile, textBytes(text));
}

} // namespace kestrel::infilexml
