/*
 * Keeps a disc-menu description in memory as a tree of nodes that can each read themselves from an
 * XML element and write themselves to one. A CContent is created with its parts in place; a caller
 * fetches them through the getters, fills them and then asks for the XML text. Setters take values
 * as they come, so a wrong code or an empty id shows up only on writing. Reading applies its own
 * checks, such as the tracks an infile must have.
 */
#pragma once
// The disc-menu description: the disc's display settings, the media inputs (infiles, each with
// its render description) and the menu. The whole tree prints as one "content" element.
#include <vector>

#include "render/description/infile.h"
#include "render/discmenu/disc_menu_node.h"
#include "render/discmenu/menu.h"

namespace brm::discmenuxml {

// Holds plain codes and a size. Format and aspect have no usable default, so a new object must be
// given both before it is written, for instance kDvd and kAspect43, which come out as "dvd" and
// "43".
class CDisplaySettings : public peru::CObject, public virtual IDiscMenuNode
{
public:
    enum Format : std::int32_t { kDvd = 0, kMiniDvd = 1, kBluray = 2 };
    enum Aspect : std::int32_t { kAspect169 = 0, kAspect43 = 1 };
    // Counts from 1, unlike the other two enums, so a zeroed value is neither PAL nor NTSC.
    enum DisplayFormat : std::int32_t { kPal = 1, kNtsc = 2 };

    static peru::P<CDisplaySettings> create();

    // Codes are stored as given and checked when written.
    void setFormat(std::int32_t format) { m_format = format; }
    void setAspect(std::int32_t aspect) { m_aspect = aspect; }
    void setDisplayFormat(std::int32_t displayFormat) { m_displayFormat = displayFormat; }
    // Sizes are not checked, neither here nor on writing.
    void setWidth(std::int32_t width) { m_width = width; }
    void setHeight(std::int32_t height) { m_height = height; }
    std::int32_t getFormat() const { return m_format; }
    std::int32_t getAspect() const { return m_aspect; }
    std::int32_t getDisplayFormat() const { return m_displayFormat; }
    std::int32_t getWidth() const { return m_width; }
    std::int32_t getHeight() const { return m_height; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    // -1 lies outside the enum, which keeps an unset format apart from kDvd, whose code is 0.
    std::int32_t m_format = -1;
    std::int32_t m_aspect = -1;
    std::int32_t m_displayFormat = kPal;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

// One media input: an id, a title, its kind, the video size, chapter times and a render
// description. That description is a class of the same name in kestrel::infilexml, so the
// namespace matters wherever both are in use.
class CInfile : public peru::CObject, public virtual IDiscMenuNode
{
public:
    // kDependent is more than a label: read lets such an infile go without audio tracks.
    enum Type : std::int32_t { kMovie = 0, kBackground = 1, kDependent = 2, kHover = 3 };
    // Set independently of the type; no check ties the two together.
    enum Subtype : std::int32_t {
        kSubMovie = 0,
        kSubSlideshow = 1,
        kSubEditedMovie = 2,
        kSubBackground = 3,
        kSubThemeM3d = 4
    };

    // Empty id and a new, empty render description of its own.
    static peru::P<CInfile> create();

    // An empty id is accepted here, but write refuses it.
    void setId(const peru::String& id) { m_id = id; }
    peru::String getId() const { return m_id; }
    void setTitle(const peru::String& title) { m_title = title; }
    peru::String getTitle() const { return m_title; }
    void setType(std::int32_t type) { m_type = type; }
    std::int32_t getType() const { return m_type; }
    void setSubtype(std::int32_t subtype) { m_subtype = subtype; }
    std::int32_t getSubtype() const { return m_subtype; }
    void setVideoWidth(std::int32_t width) { m_videoWidth = width; }
    std::int32_t getVideoWidth() const { return m_videoWidth; }
    void setVideoHeight(std::int32_t height) { m_videoHeight = height; }
    std::int32_t getVideoHeight() const { return m_videoHeight; }
    // Times stay in the order they were added, without sorting or removing duplicates: adding 5, 2
    // and 5 writes three chapters in that order.
    void addChapter(double time) { m_chapters.push_back(time); }
    // Refers to the live list, so addChapter may invalidate iterators taken from it.
    const std::vector<double>& getChapters() const { return m_chapters; }
    // Replaces the description the infile was created with. Null is allowed: write then gives an
    // empty "infile" element, and read makes a new description when it meets one.
    void setRenderDescription(const peru::P<kestrel::infilexml::CInfile>& description) { m_description = description; }
    peru::P<kestrel::infilexml::CInfile> getRenderDescription() const { return m_description; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    CInfile();

    std::vector<double> m_chapters;
    peru::P<kestrel::infilexml::CInfile> m_description;
    std::int32_t m_videoWidth = 0;
    std::int32_t m_videoHeight = 0;
    peru::String m_id;
    peru::String m_title;
    std::int32_t m_type = kMovie;
    std::int32_t m_subtype = kSubMovie;
};

// An ordered list of infiles; the order of adding is the order of writing.
class CInfiles : public peru::CObject, public virtual IDiscMenuNode
{
public:
    static peru::P<CInfiles> create();

    // The pointer must not be null, because write dereferences each entry. Equal ids are not
    // looked for.
    void addInfile(const peru::P<CInfile>& infile) { m_infiles.push_back(infile); }
    std::int32_t getInfileCount() const { return std::int32_t(m_infiles.size()); }
    // An index out of range throws std::out_of_range. That covers negative ones too, as -1 turns
    // into a huge unsigned value.
    peru::P<CInfile> getInfileAt(std::int32_t index) const { return m_infiles.at(std::size_t(index)); }

    // Children named other than "infile" are skipped.
    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    std::vector<peru::P<CInfile>> m_infiles;
};

// The root of the tree. Its three parts are made in the constructor and never replaced, and read
// fills those same objects, so a part fetched earlier still belongs to the tree after reading.
class CContent : public peru::CObject, public virtual IDiscMenuNode
{
public:
    static peru::P<CContent> create();

    peru::P<CDisplaySettings> getDisplaySettings() const { return m_displaySettings; }
    peru::P<CMenu> getMenu() const { return m_menu; }
    peru::P<CInfiles> getInfiles() const { return m_infiles; }

    // The printed "content" element: a tab per level, "\n" line ends, no declaration; one
    // character per byte (titles and paths inside are UTF-8).
    peru::String toXmlText() const;

    // Display settings are overwritten, but infiles are added to those already present, so a fresh
    // object is needed to get just what the element holds.
    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    // With constructor and destructor private, outside code can get an object only through create
    // and cannot put one on the stack.
    CContent();
    ~CContent() override;

    peru::P<CDisplaySettings> m_displaySettings;
    peru::P<CMenu> m_menu;
    peru::P<CInfiles> m_infiles;
};

} // namespace brm::discmenuxml
