/*
 * Turns the XML text of a render description into a tree of track lists, tracks and items, and
 * implements the named parameter list that items carry. Control starts in parseDescription, which
 * normalises the encoding, checks the nesting depth, parses with TinyXML and walks the infile
 * element. From there readTrackList, readTrack and readItem call one another recursively, with
 * readItem choosing a reader by element name. Structural errors end in a CRenderError, while a
 * missing or unreadable numeric attribute just leaves a default. The depth check has to come
 * before the parse, because the readers recurse with the nesting.
 */
#include "engine/render/description.h"

#include "engine/media/media_log.h"
#include "engine/render/input_text.h"
#include "engine/render/render_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tinyxml.h>

namespace kestrel::render {

// --- parameters -----------------------------------------------------------------------------------------------

void CParams::set(Param param)
{
    for (auto& item : m_items)
        if (item.name == param.name) {
            // The whole Param is replaced, type included, so a Float may become a String while
            // keeping its place in the order. Returning here matters: param has been moved from,
            // and falling through would append an empty duplicate.
            item = std::move(param);
            return;
        }
    m_items.push_back(std::move(param));
}

// Goes through set, so names already present keep their position and take the later value, and new
// names are appended in the order of the other list.
void CParams::merge(const CParams& later)
{
    for (const auto& param : later.m_items)
        set(param);
}

// The pointer refers into m_items, so it must not be kept across a set or merge, which may
// reallocate the vector. Names are unique because set is what adds entries, so the first match is
// the only one.
const Param* CParams::find(std::string_view name) const
{
    for (const auto& item : m_items)
        if (item.name == name)
            return &item;
    return nullptr;
}

double CParams::number(std::string_view name, double fallback) const
{
    const Param* param = find(name);
    if (!param)
        return fallback;
    // A typed number is returned as stored, even when its source text was unreadable: readParam
    // stores 0 in that case, so the caller gets 0 and not the fallback.
    if (param->type == EParamType::Float || param->type == EParamType::Integer)
        return param->number;
    if (param->type == EParamType::Boolean || param->type == EParamType::Bool)
        return param->flag ? 1.0 : 0.0;
    // String, Uri and Passthrough values end up here, and the fallback applies when the text holds
    // no number.
    return parseDecimal(param->text).value_or(fallback);
}

int CParams::integer(std::string_view name, int fallback) const
{
    const double value = number(name, fallback);
    // The 2e9 limit stays below the largest 32-bit int, 2147483647, so the cast cannot overflow;
    // NaN and infinities also give the fallback. Halves round away from zero: 2.5 becomes 3 and
    // -2.5 becomes -3.
    return std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<int>(std::lround(value)) : fallback;
}

bool CParams::flag(std::string_view name, bool fallback) const
{
    const Param* param = find(name);
    if (!param)
        return fallback;
    if (param->type == EParamType::Boolean || param->type == EParamType::Bool)
        return param->flag;
    if (param->type == EParamType::Float || param->type == EParamType::Integer)
        return param->number != 0.0;
    // A text that is present but not recognised gives false, not the fallback, and the comparison
    // is case-sensitive: "True" is false.
    return param->text == "1" || param->text == "true";
}

// The fallback covers only an absent name. A parameter made by floatParam has no text, so asking
// for it here gives an empty string.
std::string CParams::text(std::string_view name, std::string_view fallback) const
{
    const Param* param = find(name);
    return param ? param->text : std::string(fallback);
}

// --- reading --------------------------------------------------------------------------------------------------

namespace {

// Being noreturn, it lets readers use a value straight after the check that would have failed, as
// readParam does with its decoded Base64.
[[noreturn]] void fail(const std::string& message)
{
    throw CRenderError(RENDER_ERR_INFILE_PARSE, message);
}

// A missing attribute and an empty one look the same to callers; one that requires a value has to
// test for empty, as readPicture does for its uri.
std::string attribute(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return value ? value : "";
}

// Writes the field only when the attribute exists and parses, so the caller must have initialised
// it. This is how the defaults in the structs survive incomplete input.
void readDecimal(const TiXmlElement& element, const char* name, double& field)
{
    if (const char* value = element.Attribute(name))
        if (const auto number = parseDecimal(value))
            field = *number;
}

void readInteger(const TiXmlElement& element, const char* name, int& field)
{
    if (const char* value = element.Attribute(name))
        if (const auto number = parseInteger(value))
            field = *number;
}

// A flag written as an integer: (integer != 0) when it is one, else `otherwise`.
bool integerFlag(const TiXmlElement& element, const char* name, bool otherwise)
{
    const char* value = element.Attribute(name);
    // A missing attribute and an unreadable one both become nullopt, so neither can be mistaken
    // for an explicit 0.
    const auto number = value ? parseInteger(value) : std::nullopt;
    return number ? *number != 0 : otherwise;
}

// The text of the element's first child node when it is text or CDATA.
std::string firstText(const TiXmlElement& element)
{
    const TiXmlNode* child = element.FirstChild();
    if (child && child->ToText())
        return child->Value();
    // Also reached when an element or comment precedes the text, since later siblings are not
    // examined.
    return {};
}

// The element name picks the type. For boolean, float and integer the raw value is kept in text
// beside the converted one, so CParams::text still returns what was written.
Param readParam(const TiXmlElement& element)
{
    const std::string kind = element.Value();
    Param param;
    param.name = attribute(element, "name");
    const std::string value = attribute(element, "value");
    if (kind == "boolean" || kind == "bool") {
        param.type = kind == "bool" ? EParamType::Bool : EParamType::Boolean;
        param.flag = value == "true" || value == "1";
        param.text = value;
    } else if (kind == "float") {
        param.type = EParamType::Float;
        // An unreadable number becomes 0.0 and does not reject the description, unlike bad Base64
        // or an unknown element name.
        param.number = parseDecimal(value).value_or(0.0);
        param.text = value;
    } else if (kind == "integer") {
        param.type = EParamType::Integer;
        param.number = parseInteger(value).value_or(0);
        param.text = value;
    } else if (kind == "string") {
        param.type = EParamType::String;
        // With usesmime set, the value comes from the element's content as Base64 and the value
        // attribute is ignored.
        if (integerFlag(element, "usesmime", false)) {
            const auto decoded = decodeBase64(firstText(element));
            if (!decoded)
                fail("the Base64 value of string parameter \"" + param.name + "\" does not decode");
            // Decoded bytes may be in any encoding, so they are converted here to keep the rule
            // that Param::text is UTF-8.
            param.text = utf8OrLatin1(*decoded);
        } else {
            param.text = value;
        }
    } else if (kind == "uri") {
        param.type = EParamType::Uri;
        param.text = value;
    } else if (kind == "passthrough") {
        param.type = EParamType::Passthrough;
        param.text = firstText(element);
    } else {
        fail("unknown filter param type");
    }
    return param;
}

std::string hexColour(int r, int g, int b)
{
    // Holds '#', six digits and the terminator, which is exact only for components from 0 to 255;
    // readPicture clamps them first. For example 255, 128, 0 gives "#FF8000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", r, g, b);
    return text;
}

Param floatParam(const char* name, double value)
{
    Param param;
    param.name = name;
    param.type = EParamType::Float;
    param.number = value;
    return param;
}

Param textParam(const char* name, EParamType type, std::string text)
{
    Param param;
    param.name = name;
    param.type = type;
    param.text = std::move(text);
    return param;
}

// Declared ahead because lists contain tracks, tracks contain items, and an item may be another
// list. The default argument gives a nested list a fresh object.
std::shared_ptr<TrackList> readTrackList(const TiXmlElement& element, std::shared_ptr<TrackList> list = nullptr);

std::shared_ptr<Item> readItem(const TiXmlElement& element);

void readVideo(const TiXmlElement& element, Item& item)
{
    item.kind = EItemKind::Video;
    readDecimal(element, "duration", item.duration);
    readDecimal(element, "starttime", item.startTime);
    item.src = attribute(element, "src");
    item.infileId = attribute(element, "infile-id");
    // The optional stays empty without this element, which keeps "no clipping" distinct from a
    // rectangle of zeros. Coordinates left out are 0: width 640 and height 480 alone give {0, 0,
    // 640, 480}.
    if (const TiXmlElement* rect = element.FirstChildElement("clippingrect")) {
        std::array<int, 4> values{};
        readInteger(*rect, "x", values[0]);
        readInteger(*rect, "y", values[1]);
        readInteger(*rect, "width", values[2]);
        readInteger(*rect, "height", values[3]);
        item.clippingRect = values;
    }
    readDecimal(element, "rotation", item.rotation);
    item.mirrorVertical = integerFlag(element, "mirrorvertical", false);
    item.mirrorHorizontal = integerFlag(element, "mirrorhorizontal", false);
}

void readAudio(const TiXmlElement& element, Item& item)
{
    item.kind = EItemKind::Audio;
    readDecimal(element, "duration", item.duration);
    readDecimal(element, "starttime", item.startTime);
    readDecimal(element, "fade-in", item.fadeIn);
    readDecimal(element, "fade-out", item.fadeOut);
    item.src = attribute(element, "src");
}

void readFilter(const TiXmlElement& element, Item& item)
{
    item.kind = EItemKind::Filter;
    readDecimal(element, "duration", item.duration);
    item.src = attribute(element, "src");
    // Every child element must be a known parameter type, or readParam fails the whole
    // description. A repeated name keeps the first position and the last value.
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        item.params.set(readParam(*child));
}

void readTheme(const TiXmlElement& element, Item& item)
{
    item.kind = EItemKind::Theme;
    readDecimal(element, "duration", item.duration);
    item.src = attribute(element, "src");
    for (const TiXmlElement* child = element.FirstChildElement("movie"); child;
         child = child->NextSiblingElement("movie"))
        item.movies.push_back({attribute(*child, "src"), attribute(*child, "infile-id")});
}

void readEffect(const TiXmlElement& element, Item& item)
{
    item.kind = EItemKind::Effect;
    item.src = attribute(element, "uri");
    const TiXmlElement* parameters = element.FirstChildElement("parameter");
    if (!parameters)
        return;
    // Parameters are gathered by type, not in document order, so if a float and a string share a
    // name the string wins even when written first. Other child types are skipped without an
    // error, unlike in readFilter.
    for (const char* kind : {"float", "integer", "string"})
        for (const TiXmlElement* child = parameters->FirstChildElement(kind); child;
             child = child->NextSiblingElement(kind))
            item.params.set(readParam(*child));
}

// The picture element renders as the pan-and-zoom source, so it is read into that source's parameters.
void readPicture(const TiXmlElement& element, Item& item)
{
    item.kind = EItemKind::Picture;
    const TiXmlElement* parameter = element.FirstChildElement("parameter");
    if (!parameter)
        fail("exspected parameter node for CPicture not found");
    readDecimal(*parameter, "rotation", item.rotation);
    const std::string uri = attribute(*parameter, "uri");
    if (uri.empty())
        fail("uri not found in CPicture parameter node");
    Param shadow;
    shadow.name = "enableshadow";
    shadow.type = EParamType::Bool;
    // Only the exact text "true" turns the shadow on; "1" does not. The parameter is set either
    // way, so it overrides an effect default when merged on top of it.
    shadow.flag = attribute(*parameter, "shadow") == "true";
    shadow.text = shadow.flag ? "true" : "false";
    item.params.set(shadow);
    item.params.set(floatParam("rotation", item.rotation));
    // Black is the result when the color element or a component is missing.
    int rgb[3] = {0, 0, 0};
    if (const TiXmlElement* colour = parameter->FirstChildElement("color")) {
        const char* names[3] = {"r", "g", "b"};
        for (int c = 0; c < 3; ++c) {
            readInteger(*colour, names[c], rgb[c]);
            // Keeps each component to two hex digits: 300 becomes 255 and is written as FF.
            rgb[c] = std::clamp(rgb[c], 0, 255);
        }
    }
    item.params.set(textParam("color", EParamType::String, hexColour(rgb[0], rgb[1], rgb[2])));
    item.params.set(textParam("first", EParamType::Uri, uri));
    // Produces six parameters, startx to endz. A missing point or coordinate still yields an
    // explicit 0.0.
    for (const char* end : {"start", "end"}) {
        const TiXmlElement* point = parameter->FirstChildElement(end);
        for (const char* axis : {"x", "y", "z"}) {
            double value = 0.0;
            if (point)
                value = parseDecimal(attribute(*point, axis)).value_or(0.0);
            item.params.set(floatParam((std::string(end) + axis).c_str(), value));
        }
    }
}

std::shared_ptr<Item> readItem(const TiXmlElement& element)
{
    const std::string kind = element.Value();
    auto item = std::make_shared<Item>();
    item->id = attribute(element, "id");
    if (kind == "video") {
        readVideo(element, *item);
    } else if (kind == "audio") {
        readAudio(element, *item);
    } else if (kind == "filter") {
        readFilter(element, *item);
    } else if (kind == "theme") {
        readTheme(element, *item);
    } else if (kind == "effect") {
        readEffect(element, *item);
    } else if (kind == "picture") {
        readPicture(element, *item);
    } else if (kind == "loop") {
        item->kind = EItemKind::Loop;
        // Only the first child element is looped. An empty loop is accepted and leaves child null,
        // so code using the item has to check.
        if (const TiXmlElement* child = element.FirstChildElement())
            item->child = readItem(*child);
    } else if (kind == "videotracklist") {
        item->kind = EItemKind::TrackList;
        item->list = readTrackList(element);
        // Copied up so that a nested list's length can be read from the item like that of other
        // kinds.
        item->duration = item->list->duration;
    } else {
        fail("unknown track item type");
    }
    return item;
}

Track readTrack(const TiXmlElement& element)
{
    Track track;
    readDecimal(element, "duration", track.duration);
    readDecimal(element, "x", track.rect.x);
    readDecimal(element, "y", track.rect.y);
    readDecimal(element, "width", track.rect.width);
    readDecimal(element, "height", track.rect.height);
    readDecimal(element, "start", track.start);
    readInteger(element, "index", track.index);
    // A track is on unless the attribute is a readable 0; a missing or malformed value leaves it
    // enabled.
    track.enabled = integerFlag(element, "enabled", true);
    if (const TiXmlElement* child = element.FirstChildElement())
        track.item = readItem(*child);
    return track;
}

// When given an existing list it appends to it, which lets repeated top-level lists accumulate
// into one.
std::shared_ptr<TrackList> readTrackList(const TiXmlElement& element, std::shared_ptr<TrackList> list)
{
    if (!list)
        list = std::make_shared<TrackList>();
    // On a repeated list the duration changes only if the new element states one, while the id is
    // replaced every time, even by an empty string.
    readDecimal(element, "duration", list->duration);
    list->id = attribute(element, "id");
    for (const TiXmlElement* child = element.FirstChildElement("track"); child;
         child = child->NextSiblingElement("track"))
        list->tracks.push_back(readTrack(*child));
    return list;
}

} // namespace

std::shared_ptr<Description> parseDescription(std::string_view text)
{
    // Measured as the reader will read it.
    const std::string utf8 = utf8OrLatin1(text);
    // A depth of exactly kMaxElementDepth is still accepted.
    if (elementDepth(utf8) > kMaxElementDepth) {
        const std::string message =
            "the render description is nested deeper than " + std::to_string(kMaxElementDepth) + " elements";
        media::mediaLog(media::LOG_ERROR, "%s; refused", message.c_str());
        throw CRenderError(RENDER_ERR_INVALID_ARGUMENT, message);
    }
    TiXmlDocument document;
    // Naming the encoding keeps TinyXML from picking one from the XML declaration, which may no
    // longer match the converted text.
    document.Parse(utf8.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error())
        fail(std::string("the render description does not parse: ") + document.ErrorDesc() + " (line " +
             std::to_string(document.ErrorRow()) + ", column " + std::to_string(document.ErrorCol()) + ")");
    const TiXmlElement* root = document.RootElement();
    // Steps down one level at most, and only into the first child element. An empty wrapper makes
    // root null, hence the second null test below.
    if (root && std::string_view(root->Value()) != "infile")
        root = root->FirstChildElement();
    if (!root || std::string_view(root->Value()) != "infile")
        fail("the render description has no infile element");

    auto description = std::make_shared<Description>();
    description->id = attribute(*root, "id");
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string_view name = child->Value();
        // The list read so far is passed back in, so a second element of the same name extends it.
        // If none occurs the pointer stays null.
        if (name == "videotracklist")
            description->video = readTrackList(*child, description->video);
        else if (name == "audiotracklist")
            description->audio = readTrackList(*child, description->audio);
        else
            fail("invalid element found in infile node");
    }
    return description;
}

} // namespace kestrel::render
