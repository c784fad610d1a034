/*
 * Turns track items into XML elements and back. A container hands an element to an item's read or
 * write; the item lets CTrackItem handle the common part first, then deals with its own attributes
 * and passes child elements on to its parts. Loops and filters choose the class of a child from
 * its element name, so the name written has to be one the matching factory knows. The order of
 * calls in each write fixes the order in the text. Reading adds to the lists an item already
 * holds, so a clean result needs a newly created item.
 */
#include "render/description/track_items.h"

#include <algorithm>
#include <cstring>

#include "framework/core/error/error.h"
#include "render/description/xml_values.h"

namespace kestrel::infilexml {

namespace {

// Null when there is no such child, which the caller takes to mean that the part is absent.
const TiXmlElement* firstChildNamed(const TiXmlElement& element, const char* name)
{
    return element.FirstChildElement(name);
}

// Walks the list in order, so of two parameters with the same name the one added first is found.
// Shared by filters and effects, whose lists hold different parameter classes.
template <class T> peru::P<T> findNamed(const std::vector<peru::P<T>>& params, const peru::String& name)
{
    for (const peru::P<T>& param : params)
        if (param->getName() == name)
            return param;
    return nullptr;
}

// One of the three coordinates of a picture's start or end; missing or not a number gives 0.
double coordinate(const TiXmlElement& element, const char* name)
{
    double value = 0;
    return xml::queryDouble(element, name, value) ? value : 0;
}

// A missing element leaves the point as it was, while a present one replaces all three
// coordinates: <start x="0.1"/> gives 0.1, 0, 0.
void readPoint(const TiXmlElement* element, Point3& point)
{
    if (!element)
        return;
    point.x = coordinate(*element, "x");
    point.y = coordinate(*element, "y");
    point.z = coordinate(*element, "z");
}

void writePoint(TiXmlElement& parent, const char* name, const Point3& point)
{
    TiXmlElement& child = xml::addChild(parent, name);
    xml::setDouble(child, "x", point.x);
    xml::setDouble(child, "y", point.y);
    xml::setDouble(child, "z", point.z);
}

// Clamps before narrowing to eight bits: 300 becomes 255 and -5 becomes 0, where a bare cast would
// turn 300 into 44. A channel that cannot be read keeps its value.
void readChannel(const TiXmlElement& element, const char* name, std::uint8_t& channel)
{
    std::int32_t value = 0;
    if (xml::queryInt(element, name, value))
        channel = std::uint8_t(std::clamp(value, 0, 255));
}

} // namespace

// --- CRect

peru::P<CRect> CRect::create()
{
    return peru::adoptPtr(new CRect());
}

peru::P<CRect> CRect::create(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    peru::P<CRect> rect = create();
    rect->m_x = x;
    rect->m_y = y;
    rect->m_width = width;
    rect->m_height = height;
    return rect;
}

void CRect::read(const TiXmlElement& element)
{
    // Cleared first so that an attribute the query does not fill ends as 0 and not as a value from
    // an earlier read.
    m_x = m_y = m_width = m_height = 0;
    xml::queryInt(element, "x", m_x);
    xml::queryInt(element, "y", m_y);
    xml::queryInt(element, "width", m_width);
    xml::queryInt(element, "height", m_height);
}

void CRect::write(TiXmlElement& element) const
{
    xml::setInt(element, "x", m_x);
    xml::setInt(element, "y", m_y);
    xml::setInt(element, "width", m_width);
    xml::setInt(element, "height", m_height);
}

// --- CVideo

peru::P<CVideo> CVideo::create()
{
    return peru::adoptPtr(new CVideo());
}

peru::P<CVideo> CVideo::create(double startTime, double duration, const peru::String& src)
{
    peru::P<CVideo> video = create();
    video->m_startTime = startTime;
    video->m_duration = duration;
    video->m_src = src;
    return video;
}

void CVideo::read(const TiXmlElement& element)
{
    // The common part is handled first in both directions, which is why the id stands ahead of the
    // duration in the printed text.
    CTrackItem::read(element);
    xml::queryDouble(element, "duration", m_duration);
    xml::queryDouble(element, "starttime", m_startTime);
    m_src = xml::getTextU(element, "src");
    m_infileId = xml::getTextA(element, "infile-id");
    if (const TiXmlElement* rect = firstChildNamed(element, "clippingrect")) {
        // Reads into a new rectangle and then swaps it in, so a caller that still holds the
        // previous one does not see it change.
        peru::P<CRect> read = CRect::create();
        read->read(*rect);
        m_clippingRect = read;
    } else {
        // An element without a clippingrect child removes the rectangle set before.
        m_clippingRect = nullptr;
    }
    m_rotation = 0;
    xml::queryDouble(element, "rotation", m_rotation);
    // Both flags share this variable. Each result also requires its own query to succeed, so a 1
    // left over from mirrorvertical cannot turn on a missing mirrorhorizontal. Any number other
    // than 0 counts as true.
    std::int32_t flag = 0;
    m_mirrorVertical = xml::queryInt(element, "mirrorvertical", flag) && flag != 0;
    m_mirrorHorizontal = xml::queryInt(element, "mirrorhorizontal", flag) && flag != 0;
}

void CVideo::write(TiXmlElement& element) const
{
    CTrackItem::write(element);
    xml::setDouble(element, "duration", m_duration);
    xml::setDouble(element, "starttime", m_startTime);
    // An empty src or infile-id is left out entirely. A video that has just the infile-id "other"
    // prints that attribute and no src.
    if (!m_src.isEmpty())
        xml::setTextU(element, "src", m_src);
    if (!m_infileId.isEmpty())
        xml::setTextA(element, "infile-id", m_infileId);
    // Without a rectangle no child is added, and read turns that absence back into null.
    if (m_clippingRect)
        m_clippingRect->write(xml::addChild(element, "clippingrect"));
    xml::setDouble(element, "rotation", m_rotation);
    element.SetAttribute("mirrorvertical", m_mirrorVertical ? "1" : "0");
    element.SetAttribute("mirrorhorizontal", m_mirrorHorizontal ? "1" : "0");
}

// --- CAudio

peru::P<CAudio> CAudio::create()
{
    return peru::adoptPtr(new CAudio());
}

peru::P<CAudio> CAudio::create(double startTime, double duration, const peru::String& src)
{
    peru::P<CAudio> audio = create();
    audio->m_startTime = startTime;
    audio->m_duration = duration;
    audio->m_src = src;
    return audio;
}

bool CAudio::isSilent() const
{
    // The whole source must match, so a path that merely contains the word is ordinary audio.
    return m_src == peru::String("silent");
}

void CAudio::read(const TiXmlElement& element)
{
    CTrackItem::read(element);
    xml::queryDouble(element, "duration", m_duration);
    xml::queryDouble(element, "starttime", m_startTime);
    // The fades start at 0 in a new object, so a fade that write left out comes back as 0 there.
    xml::queryDouble(element, "fade-in", m_fadeIn);
    xml::queryDouble(element, "fade-out", m_fadeOut);
    m_src = xml::getTextU(element, "src");
}

void CAudio::write(TiXmlElement& element) const
{
    CTrackItem::write(element);
    xml::setDouble(element, "duration", m_duration);
    xml::setDouble(element, "starttime", m_startTime);
    // A fade of 0 is omitted, as in the printed silent clip, which has no fade attributes. Unlike
    // in a video, src is written even when empty.
    if (m_fadeIn != 0)
        xml::setDouble(element, "fade-in", m_fadeIn);
    if (m_fadeOut != 0)
        xml::setDouble(element, "fade-out", m_fadeOut);
    xml::setTextU(element, "src", m_src);
}

peru::P<CSilentAudio> CSilentAudio::create(double duration)
{
    // The element name stays "audio", so after reading back the class is no longer visible in the
    // text; isSilent tells the clip by its src.
    peru::P<CSilentAudio> audio = peru::adoptPtr(new CSilentAudio());
    audio->setDuration(duration);
    audio->setSrc("silent");
    return audio;
}

// --- CFilter

peru::P<CFilter> CFilter::create()
{
    return peru::adoptPtr(new CFilter());
}

peru::P<CFilter> CFilter::create(double duration, const peru::String& src)
{
    return peru::adoptPtr(new CFilter(duration, src));
}

void CFilter::addStringParameter(const peru::String& name, const peru::String& value)
{
    // Goes to the end of the same list as parameters of other kinds, so the order of the add calls
    // is the order in the text.
    m_params.push_back(CString::create(name, value));
}

void CFilter::addFloatParameter(const peru::String& name, double value)
{
    m_params.push_back(CFloat::create(name, value));
}

void CFilter::addParameter(const peru::P<CFilterParam>& param)
{
    m_params.push_back(param);
}

peru::P<CFilterParam> CFilter::findParameter(const peru::String& name) const
{
    return findNamed(m_params, name);
}

void CFilter::read(const TiXmlElement& element)
{
    CTrackItem::read(element);
    xml::queryDouble(element, "duration", m_duration);
    m_src = xml::getTextU(element, "src");
    // Each child element is taken as a parameter, whatever its name, and createFilterParam picks
    // the class from that name. Comments and text between the elements are skipped by the element
    // iteration. New parameters go behind those already held.
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        peru::P<CFilterParam> param = createFilterParam(child->Value());
        param->read(*child);
        m_params.push_back(param);
    }
}

void CFilter::write(TiXmlElement& element) const
{
    CTrackItem::write(element);
    xml::setDouble(element, "duration", m_duration);
    xml::setTextU(element, "src", m_src);
    // No element name is passed, because a filter mixes kinds of parameters and each is printed
    // under its own name.
    xml::writeChildren(element, m_params);
}

// --- CMovie and CTheme

peru::P<CMovie> CMovie::create()
{
    return peru::adoptPtr(new CMovie());
}

void CMovie::read(const TiXmlElement& element)
{
    // Both fields are assigned on every read, so a movie keeps nothing from an earlier source.
    m_src = xml::getTextU(element, "src");
    m_infileId = xml::getTextA(element, "infile-id");
}

void CMovie::write(TiXmlElement& element) const
{
    if (!m_src.isEmpty())
        xml::setTextU(element, "src", m_src);
    if (!m_infileId.isEmpty())
        xml::setTextA(element, "infile-id", m_infileId);
}

peru::P<CTheme> CTheme::create()
{
    return peru::adoptPtr(new CTheme());
}

peru::P<CTheme> CTheme::create(double duration, const peru::String& src)
{
    peru::P<CTheme> theme = create();
    theme->m_duration = duration;
    theme->m_src = src;
    return theme;
}

void CTheme::read(const TiXmlElement& element)
{
    CTrackItem::read(element);
    xml::queryDouble(element, "duration", m_duration);
    m_src = xml::getTextU(element, "src");
    // Takes the children called "movie" and adds them to the list.
    xml::readChildren<CMovie>(element, "movie", m_movies);
}

void CTheme::write(TiXmlElement& element) const
{
    CTrackItem::write(element);
    xml::setDouble(element, "duration", m_duration);
    xml::setTextU(element, "src", m_src);
    // The element name is given here, as CMovie declares no type name of its own.
    xml::writeChildren(element, "movie", m_movies);
}

// --- CLoop

peru::P<CLoop> CLoop::create()
{
    return peru::adoptPtr(new CLoop());
}

peru::P<CLoop> CLoop::create(const peru::P<CTrackItem>& item)
{
    peru::P<CLoop> loop = create();
    loop->m_item = item;
    return loop;
}

void CLoop::read(const TiXmlElement& element)
{
    // Runs before the child is created, because a loop can hold another loop or a nested list and
    // each level reads the next by recursion. The common part is not read, since a loop writes no
    // attributes.
    checkNestingDepth(element);
    const TiXmlElement* child = element.FirstChildElement();
    // An empty loop keeps the item it had, which is null for a new one. Of several children the
    // first element counts.
    if (!child)
        return;
    peru::P<CTrackItem> item = createTrackItem(child->Value());
    item->read(*child);
    // Assigned after the child has been read completely, so an exception on the way leaves the old
    // item in place.
    m_item = item;
}

void CLoop::write(TiXmlElement& element) const
{
    if (!m_item)
        return;
    // The type name becomes the element name, which read later gives to createTrackItem: a looped
    // clip prints as a video element inside the loop.
    m_item->write(xml::addChild(element, m_item->getTypeName()));
}

// --- CEffect

peru::P<CEffect> CEffect::create()
{
    return peru::adoptPtr(new CEffect());
}

void CEffect::setUri(const peru::P<peru::IURI>& uri)
{
    // The null test has to come first, as there is no object to clone then.
    m_uri = uri ? uri->clone() : nullptr;
}

peru::P<CFloat> CEffect::findFloatParameter(const peru::String& name) const
{
    return findNamed(m_floats, name);
}

peru::P<CInteger> CEffect::findIntegerParameter(const peru::String& name) const
{
    return findNamed(m_integers, name);
}

peru::P<CString> CEffect::findStringParameter(const peru::String& name) const
{
    return findNamed(m_strings, name);
}

void CEffect::read(const TiXmlElement& element)
{
    CTrackItem::read(element);
    // Tests for the attribute itself: without it the URI is removed, while an empty one still goes
    // to parseURI.
    if (element.Attribute("uri"))
        m_uri = peru::parseURI(xml::getTextA(element, "uri"));
    else
        m_uri = nullptr;
    const TiXmlElement* params = element.FirstChildElement("parameter");
    if (!params)
        return;
    // The kinds are collected one after another into separate lists, so their mixture in the text
    // is not kept. A string that stood before a float is printed after it the next time.
    xml::readChildren<CFloat>(*params, "float", m_floats);
    xml::readChildren<CInteger>(*params, "integer", m_integers);
    xml::readChildren<CString>(*params, "string", m_strings);
}

void CEffect::write(TiXmlElement& element) const
{
    CTrackItem::write(element);
    // An effect without a URI still gets the attribute, with empty text.
    xml::setTextA(element, "uri", m_uri ? m_uri->toString() : peru::String());
    // Added even when there are no parameters, so the element is present in each printed effect.
    TiXmlElement& params = xml::addChild(element, "parameter");
    xml::writeChildren(params, m_floats);
    xml::writeChildren(params, m_integers);
    xml::writeChildren(params, m_strings);
}

// --- CPicture

peru::P<CPicture> CPicture::create()
{
    return peru::adoptPtr(new CPicture());
}

void CPicture::setUri(const peru::P<peru::IURI>& uri)
{
    m_uri = uri ? uri->clone() : nullptr;
}

void CPicture::read(const TiXmlElement& element)
{
    CTrackItem::read(element);
    const TiXmlElement* params = element.FirstChildElement("parameter");
    // Rotation, URI and the rest all live on this child, so nothing useful can be read without it.
    // An effect, by contrast, accepts its absence.
    if (!params)
        throw peru::CError("exspected parameter node for CPicture not found", peru::String::null());
    m_rotation = 0;
    xml::queryDouble(*params, "rotation", m_rotation);
    const peru::String uri = xml::getTextU(*params, "uri");
    if (uri.isEmpty())
        throw peru::CError("uri not found in CPicture parameter node", peru::String::null());
    m_uri = peru::parseURI(uri);
    const char* shadow = params->Attribute("shadow");
    // The exact word "true" is needed; "1", "TRUE" or a missing attribute give false.
    m_shadow = shadow && std::strcmp(shadow, "true") == 0;
    readPoint(params->FirstChildElement("start"), m_start);
    readPoint(params->FirstChildElement("end"), m_end);
    if (const TiXmlElement* color = params->FirstChildElement("color")) {
        readChannel(*color, "r", m_color.r);
        readChannel(*color, "g", m_color.g);
        readChannel(*color, "b", m_color.b);
    }
}

// The check for the URI comes ahead of the first change, so a throw leaves the given element as it
// was.
void CPicture::write(TiXmlElement& element) const
{
    // A picture without its source could not be read back.
    if (!m_uri)
        throw peru::CError("uri not set in CPicture", peru::String::null());
    CTrackItem::write(element);
    TiXmlElement& params = xml::addChild(element, "parameter");
    xml::setDouble(params, "rotation", m_rotation);
    xml::setTextU(params, "uri", m_uri->toString());
    params.SetAttribute("shadow", m_shadow ? "true" : "false");
    writePoint(params, "start", m_start);
    writePoint(params, "end", m_end);
    TiXmlElement& color = xml::addChild(params, "color");
    // The channels are bytes but are written as integers, so 10 appears as the digits 10 and not
    // as a character.
    xml::setInt(color, "r", m_color.r);
    xml::setInt(color, "g", m_color.g);
    xml::setInt(color, "b", m_color.b);
}

} // namespace kestrel::infilexml
