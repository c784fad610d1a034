/*
 * Moves the disc-menu tree between its objects and TinyXML elements. CContent hands one child
 * element each to the display settings, the infiles and the menu, and CInfiles makes a CInfile for
 * each "infile" it finds. Enumerated codes pass through the text tables below in both directions.
 * On writing, elements are built as locals and InsertEndChild stores copies of them, so each must
 * be complete before it is inserted. Broken rules end in raiseError, and the code after such a
 * check counts on it not returning.
 */
#include "render/discmenu/content.h"

#include "render/description/xml_values.h"

namespace brm::discmenuxml {

namespace xml = kestrel::infilexml::xml;
using detail::CodeText;
using detail::raiseError;

namespace {

// Reading and writing both look codes up in these tables, so a new enum value needs a row here
// before it can go either way.
const CodeText kFormats[] = {
    {CDisplaySettings::kDvd, "dvd"}, {CDisplaySettings::kMiniDvd, "minidvd"}, {CDisplaySettings::kBluray, "bluray"}};
const CodeText kAspects[] = {{CDisplaySettings::kAspect169, "169"}, {CDisplaySettings::kAspect43, "43"}};
const CodeText kDisplayFormats[] = {{CDisplaySettings::kPal, "pal"}, {CDisplaySettings::kNtsc, "ntsc"}};
const CodeText kInfileTypes[] = {{CInfile::kMovie, "movie"},
                                 {CInfile::kBackground, "background"},
                                 {CInfile::kDependent, "dependent"},
                                 {CInfile::kHover, "hover"}};
// Texts are unique only within one table: "background" is code 1 as a type but code 3 as a
// subtype, so the two tables cannot be swapped.
const CodeText kInfileSubtypes[] = {{CInfile::kSubMovie, "movie"},
                                    {CInfile::kSubSlideshow, "slideshow"},
                                    {CInfile::kSubEditedMovie, "edited-movie"},
                                    {CInfile::kSubBackground, "background"},
                                    {CInfile::kSubThemeM3d, "theme-m3d"}};

// Width and height start from 0; an attribute that is no integer leaves 0.
void readSize(const TiXmlElement& element, std::int32_t& width, std::int32_t& height)
{
    // queryInt leaves its target alone on failure, so without this reset a size from an earlier
    // read would stay.
    width = 0;
    height = 0;
    xml::queryInt(element, "width", width);
    xml::queryInt(element, "height", height);
}

// Null counts as having no tracks, so callers can pass a tracklist pointer unchecked.
bool hasTracks(const kestrel::infilexml::CTracklist* list)
{
    return list && !list->isEmpty();
}

} // namespace

// --- CDisplaySettings

peru::P<CDisplaySettings> CDisplaySettings::create()
{
    return peru::adoptPtr(new CDisplaySettings());
}

void CDisplaySettings::read(const TiXmlElement& element)
{
    m_format = detail::textToCode(kFormats, element.Attribute("format"), "unknown format");
    m_aspect = detail::textToCode(kAspects, element.Attribute("aspect"), "unknown aspect ratio");
    m_displayFormat = detail::textToCode(kDisplayFormats, element.Attribute("displayformat"), "unknown display format");
    readSize(element, m_width, m_height);
}

// Format and aspect start at -1, which no table row holds, so both have to be set before writing.
// The display format already starts as PAL.
void CDisplaySettings::write(TiXmlElement& element) const
{
    element.SetAttribute("format", detail::codeToText(kFormats, m_format, "unknown format"));
    element.SetAttribute("aspect", detail::codeToText(kAspects, m_aspect, "unknown aspect"));
    element.SetAttribute("displayformat",
                         detail::codeToText(kDisplayFormats, m_displayFormat, "unknown display format"));
    xml::setInt(element, "width", m_width);
    xml::setInt(element, "height", m_height);
}

// --- CInfile

CInfile::CInfile() : m_description(kestrel::infilexml::CInfile::create()) {}

peru::P<CInfile> CInfile::create()
{
    return peru::adoptPtr(new CInfile());
}

// Child elements may come in any order, but an unknown name is an error. What the infile needs in
// total can therefore be checked only after the loop.
void CInfile::read(const TiXmlElement& element)
{
    if (!element.Attribute("id"))
        raiseError("id was not set for infile node");
    // The id travels as code-page bytes and the title as UTF-8; write uses the same pairing, and
    // changing one side alone would garble non-ASCII text.
    m_id = xml::getTextA(element, "id");
    m_title = xml::getTextU(element, "title");
    m_type = detail::textToCode(kInfileTypes, element.Attribute("type"), "unknown infile type");
    m_subtype = detail::textToCode(kInfileSubtypes, element.Attribute("subtype"), "unknown infile subtype");
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string name = child->ValueStr();
        if (name == "infile") {
            // The setter accepts a null description, so one is made here when needed.
            if (!m_description)
                m_description = kestrel::infilexml::CInfile::create();
            m_description->read(*child);
        } else if (name == "video") {
            // Without a "video" child the size keeps its former value, 0 in a new infile.
            readSize(*child, m_videoWidth, m_videoHeight);
        } else if (name == "chapters") {
            // Every child counts, whatever its name; one without "time" is a chapter at 0.
            for (const TiXmlElement* chapter = child->FirstChildElement(); chapter;
                 chapter = chapter->NextSiblingElement())
                m_chapters.push_back(detail::readFixed(chapter->Attribute("time")));
        } else {
            raiseError("invalid element found in infile node");
        }
    }
    // Video tracks are required for every type, audio for all but kDependent. A movie with video
    // alone is refused, a dependent infile with video alone passes, and a dependent one with audio
    // alone is refused.
    const bool video = m_description && hasTracks(m_description->getVideoTracklist().get());
    const bool audio = m_description && hasTracks(m_description->getAudioTracklist().get());
    if (!video || (!audio && m_type != kDependent))
        raiseError("video or audio xml was not set in infile node");
}

void CInfile::write(TiXmlElement& element) const
{
    // Checked before anything is set, so a missing id leaves the element untouched.
    if (m_id.isEmpty())
        raiseError("id was not set for infile node");
    element.SetAttribute("type", detail::codeToText(kInfileTypes, m_type, "unknown infile type"));
    element.SetAttribute("subtype", detail::codeToText(kInfileSubtypes, m_subtype, "unknown infile subtype"));
    xml::setTextA(element, "id", m_id);
    // An empty title is left out; reading a missing one gives the empty string again, so nothing
    // is lost.
    if (!m_title.isEmpty())
        xml::setTextU(element, "title", m_title);

    // Filled first, then inserted, because the tree keeps a copy and later changes to the local
    // would not reach it. With a null description an empty "infile" element is still written.
    TiXmlElement description("infile");
    if (m_description)
        m_description->write(description);
    element.InsertEndChild(description);

    // Written even when the size is 0 by 0, just as "chapters" below is written even when there
    // are none.
    TiXmlElement video("video");
    xml::setInt(video, "width", m_videoWidth);
    xml::setInt(video, "height", m_videoHeight);
    element.InsertEndChild(video);

    TiXmlElement chapters("chapters");
    for (const double time : m_chapters) {
        TiXmlElement chapter("chapter");
        chapter.SetAttribute("time", detail::formatFixed(time));
        // Copies nest from the inside out: each chapter goes into "chapters" before that list
        // itself is copied into the infile's element.
        chapters.InsertEndChild(chapter);
    }
    element.InsertEndChild(chapters);
}

// --- CInfiles

peru::P<CInfiles> CInfiles::create()
{
    return peru::adoptPtr(new CInfiles());
}

void CInfiles::read(const TiXmlElement& element)
{
    for (const TiXmlElement* child = element.FirstChildElement("infile"); child;
         child = child->NextSiblingElement("infile")) {
        peru::P<CInfile> infile = CInfile::create();
        infile->read(*child);
        // Added only once its read has succeeded, so an infile that raises an error never enters
        // the list. Document order is kept.
        m_infiles.push_back(infile);
    }
}

void CInfiles::write(TiXmlElement& element) const
{
    for (const peru::P<CInfile>& infile : m_infiles)
        detail::writeChild(element, "infile", *infile);
}

// --- CContent

CContent::CContent()
    : m_displaySettings(CDisplaySettings::create()), m_menu(CMenu::create()), m_infiles(CInfiles::create())
{}

CContent::~CContent() = default;

peru::P<CContent> CContent::create()
{
    return peru::adoptPtr(new CContent());
}

// Builds the tree in a local element and lets the printer visit that element alone rather than a
// document, which is why no declaration appears.
peru::String CContent::toXmlText() const
{
    TiXmlElement element("content");
    write(element);
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    printer.SetLineBreak("\n");
    element.Accept(&printer);
    // This refers to the printer's own buffer, so the result has to be built while the printer is
    // alive.
    const std::string& bytes = printer.Str();
    return peru::String(bytes.data(), std::int32_t(bytes.size()));
}

// All three children are looked up before any is read, so a missing one is reported while the
// object is still unchanged. Their order in the text does not matter, and for a repeated name only
// the first counts.
void CContent::read(const TiXmlElement& element)
{
    const TiXmlElement* displaySettings = element.FirstChildElement("display-settings");
    const TiXmlElement* menu = element.FirstChildElement("menu");
    const TiXmlElement* infiles = element.FirstChildElement("infiles");
    if (!displaySettings)
        raiseError("display-settingsnode is missing");
    if (!menu)
        raiseError("menunode is missing");
    if (!infiles)
        raiseError("infilenode is missing");
    m_displaySettings->read(*displaySettings);
    m_menu->read(*menu);
    m_infiles->read(*infiles);
}

// The three parts are written into locals first and inserted afterwards. If one of them raises an
// error, such as an infile without an id, the given element has received nothing.
void CContent::write(TiXmlElement& element) const
{
    TiXmlElement displaySettings("display-settings");
    TiXmlElement infiles("infiles");
    TiXmlElement menu("menu");
    m_displaySettings->write(displaySettings);
    m_infiles->write(infiles);
    m_menu->write(menu);
    element.InsertEndChild(displaySettings);
    element.InsertEndChild(infiles);
    element.InsertEndChild(menu);
}

} // namespace brm::discmenuxml
