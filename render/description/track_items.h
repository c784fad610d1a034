/*
 * Holds what an item needs to be printed and read: plain fields with defaults, a type name that
 * serves as its XML element name, and a read and write pair. Objects come from the static create
 * methods and are handled through counted pointers, so an item and its callers can share a part
 * such as a rectangle or a movie. CRect and CMovie are parts of items and implement the node
 * interface directly, without being items themselves. The setters store what they are given
 * without checking it; what a picture lacks shows up in its read or write.
 */
#pragma once
// The things a track shows or plays: video and audio clips, filters, themes, loops, effects and
// still pictures. The nested video track list is an item too (infile.h).
#include <cstdint>
#include <vector>

#include "framework/core/io/uri.h"
#include "render/description/filter_param.h"

namespace kestrel::infilexml {

// The part of the source frame to use, in source pixels.
class CRect : public peru::CObject, public virtual IInfileXmlNode
{
public:
    // All four numbers start at 0, the same state that reading an element without attributes
    // gives.
    static peru::P<CRect> create();
    static peru::P<CRect> create(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

    std::int32_t getX() const { return m_x; }
    std::int32_t getY() const { return m_y; }
    std::int32_t getWidth() const { return m_width; }
    std::int32_t getHeight() const { return m_height; }
    // The setters accept negative and zero values as they are; nothing here ties the rectangle to
    // the size of a frame.
    void setX(std::int32_t x) { m_x = x; }
    void setY(std::int32_t y) { m_y = y; }
    void setWidth(std::int32_t width) { m_width = width; }
    void setHeight(std::int32_t height) { m_height = height; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

// A clip that names its content by src, by infile-id or by both. Neither field excludes the other,
// and each is written when it is not empty.
class CVideo : public CTrackItem
{
public:
    static peru::P<CVideo> create();
    static peru::P<CVideo> create(double startTime, double duration, const peru::String& src);

    // Containers use this as the element name when writing, so changing it changes the file
    // format.
    const char* getTypeName() const override { return "video"; }
    double getDuration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    double getStartTime() const { return m_startTime; }
    void setStartTime(double startTime) { m_startTime = startTime; }
    peru::String getSrc() const { return m_src; }
    void setSrc(const peru::String& src) { m_src = src; }
    peru::String getInfileId() const { return m_infileId; }
    void setInfileId(const peru::String& infileId) { m_infileId = infileId; }
    // Gives the video's own rectangle, not a copy, so a change made through it shows in the next
    // write. Null means that no rectangle is set.
    peru::P<CRect> getClippingRect() const { return m_clippingRect; }
    void setClippingRect(const peru::P<CRect>& rect) { m_clippingRect = rect; }
    double getRotation() const { return m_rotation; }
    void setRotation(double rotation) { m_rotation = rotation; }
    bool getMirrorVertical() const { return m_mirrorVertical; }
    void setMirrorVertical(bool mirror) { m_mirrorVertical = mirror; }
    bool getMirrorHorizontal() const { return m_mirrorHorizontal; }
    void setMirrorHorizontal(bool mirror) { m_mirrorHorizontal = mirror; }

    // Rotation, mirroring, the rectangle and both names are set afresh, so attributes missing from
    // the element do not keep their old settings.
    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    double m_duration = 0;
    double m_startTime = 0;
    peru::String m_src;
    peru::String m_infileId;
    // Null by default, in which case the element gets no clippingrect child.
    peru::P<CRect> m_clippingRect;
    double m_rotation = 0;
    bool m_mirrorVertical = false;
    bool m_mirrorHorizontal = false;
};

// A sound clip with optional fades. Silence is not a separate flag but a special src value, so it
// survives in the text without an extra attribute.
class CAudio : public CTrackItem
{
public:
    static peru::P<CAudio> create();
    static peru::P<CAudio> create(double startTime, double duration, const peru::String& src);

    const char* getTypeName() const override { return "audio"; }
    double getDuration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    double getStartTime() const { return m_startTime; }
    void setStartTime(double startTime) { m_startTime = startTime; }
    double getFadeIn() const { return m_fadeIn; }
    // A value of 0 means no fade, and the attribute is then not written.
    void setFadeIn(double fadeIn) { m_fadeIn = fadeIn; }
    double getFadeOut() const { return m_fadeOut; }
    void setFadeOut(double fadeOut) { m_fadeOut = fadeOut; }
    peru::String getSrc() const { return m_src; }
    void setSrc(const peru::String& src) { m_src = src; }
    // The source is the word "silent".
    bool isSilent() const;

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

protected:
    // Protected so that CSilentAudio can derive from this class while other code has to go through
    // create.
    CAudio() = default;

private:
    double m_duration = 0;
    double m_startTime = 0;
    double m_fadeIn = 0;
    double m_fadeOut = 0;
    peru::String m_src;
};

// Silence for its duration; written as an "audio" element whose src is "silent".
class CSilentAudio : public CAudio
{
public:
    // Sets the src once, at creation. The inherited setSrc can still replace it, and isSilent then
    // answers false.
    static peru::P<CSilentAudio> create(double duration);

private:
    // Private, so create is the way to get one and the src is in place from the start.
    CSilentAudio() = default;
};

// A filter plug-in, named by the relative path of its descriptor, with its parameters.
class CFilter : public CTrackItem
{
public:
    static peru::P<CFilter> create();
    static peru::P<CFilter> create(double duration, const peru::String& src);

    const char* getTypeName() const override { return "filter"; }
    double getDuration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    peru::String getSrc() const { return m_src; }
    void setSrc(const peru::String& src) { m_src = src; }

    // The add methods never replace: adding the same name twice keeps both, both are written, and
    // findParameter returns the earlier one.
    void addStringParameter(const peru::String& name, const peru::String& value);
    void addFloatParameter(const peru::String& name, double value);
    void addParameter(const peru::P<CFilterParam>& param);
    // The first parameter of exactly that name, or null.
    peru::P<CFilterParam> findParameter(const peru::String& name) const;
    std::int32_t getParameterCount() const { return std::int32_t(m_params.size()); }
    // The index is checked by at, which throws std::out_of_range. A negative index fails the same
    // way, since -1 turns into the largest size_t value.
    peru::P<CFilterParam> getParameterAt(std::int32_t index) const { return m_params.at(std::size_t(index)); }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

protected:
    CFilter() = default;
    // For derived filters, which can fix the src and need not override read or write, as the text
    // of a filter holds nothing but the common part, the duration, the src and the parameters.
    CFilter(double duration, const peru::String& src) : m_duration(duration), m_src(src) {}

private:
    double m_duration = 0;
    peru::String m_src;
    // One list for all kinds of parameters, in the order they were added or read; the text keeps
    // that order.
    std::vector<peru::P<CFilterParam>> m_params;
};

// A movie that a theme plays.
class CMovie : public peru::CObject, public virtual IInfileXmlNode
{
public:
    // Starts with both names empty, and a movie written in that state is an element without
    // attributes.
    static peru::P<CMovie> create();

    peru::String getSrc() const { return m_src; }
    void setSrc(const peru::String& src) { m_src = src; }
    peru::String getInfileId() const { return m_infileId; }
    void setInfileId(const peru::String& infileId) { m_infileId = infileId; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    // Written before infile-id, and each is left out when empty. A movie known just by its
    // infile-id prints that one attribute.
    peru::String m_src;
    peru::String m_infileId;
};

// A theme plays its movies from one list, and their order is kept through writing and reading.
class CTheme : public CTrackItem
{
public:
    static peru::P<CTheme> create();
    // Sets the duration and the src; the movies are added afterwards with addMovie.
    static peru::P<CTheme> create(double duration, const peru::String& src);

    const char* getTypeName() const override { return "theme"; }
    double getDuration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    peru::String getSrc() const { return m_src; }
    void setSrc(const peru::String& src) { m_src = src; }
    void addMovie(const peru::P<CMovie>& movie) { m_movies.push_back(movie); }
    std::int32_t getMovieCount() const { return std::int32_t(m_movies.size()); }
    // Returns the shared movie itself, so changing it changes the theme. An index outside the list
    // throws std::out_of_range.
    peru::P<CMovie> getMovieAt(std::int32_t index) const { return m_movies.at(std::size_t(index)); }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    double m_duration = 0;
    peru::String m_src;
    // Reading appends here, so a theme that is read twice holds the movies of both elements.
    std::vector<peru::P<CMovie>> m_movies;
};

// Repeats its item for the whole length of the track; writes no attributes at all.
class CLoop : public CTrackItem
{
public:
    static peru::P<CLoop> create();
    // Shares the given item with the caller; it is not copied.
    static peru::P<CLoop> create(const peru::P<CTrackItem>& item);

    const char* getTypeName() const override { return "loop"; }
    // Null for a new loop and for one read from an element without children, so test it before
    // use.
    peru::P<CTrackItem> getItem() const { return m_item; }
    // Null empties the loop, which is then written as an element with nothing inside.
    void setItem(const peru::P<CTrackItem>& item) { m_item = item; }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    // A track item of any class, including another loop, so reading and writing can go several
    // levels deep.
    peru::P<CTrackItem> m_item;
};

// An effect plug-in addressed by URI, with float, integer and string parameters.
class CEffect : public CTrackItem
{
public:
    // Starts without a URI and without parameters; it can be written in this state, unlike a
    // picture.
    static peru::P<CEffect> create();

    const char* getTypeName() const override { return "effect"; }
    // Returns the stored object, not a clone, although setUri makes a copy on the way in.
    virtual peru::P<peru::IURI> getUri() const { return m_uri; }
    // Keeps a copy; null removes the URI.
    virtual void setUri(const peru::P<peru::IURI>& uri);

    // Each kind has its own list, and indexes and counts apply within one kind. An effect with the
    // float "alpha" and the integer "steps" has both at index 0.
    virtual void addFloatParameter(const peru::P<CFloat>& param) { m_floats.push_back(param); }
    virtual peru::P<CFloat> findFloatParameter(const peru::String& name) const;
    virtual peru::P<CFloat> getFloatParameterAt(std::int32_t index) const { return m_floats.at(std::size_t(index)); }
    virtual std::int32_t getFloatParameterCount() const { return std::int32_t(m_floats.size()); }
    // Runs the same search as the find method, so when the parameter is needed as well, one find
    // and a null test save the second pass.
    virtual bool hasFloatParameter(const peru::String& name) const { return bool(findFloatParameter(name)); }
    virtual void addIntegerParameter(const peru::P<CInteger>& param) { m_integers.push_back(param); }
    virtual peru::P<CInteger> findIntegerParameter(const peru::String& name) const;
    virtual peru::P<CInteger> getIntegerParameterAt(std::int32_t index) const
    {
        return m_integers.at(std::size_t(index));
    }
    virtual std::int32_t getIntegerParameterCount() const { return std::int32_t(m_integers.size()); }
    virtual bool hasIntegerParameter(const peru::String& name) const { return bool(findIntegerParameter(name)); }
    virtual void addStringParameter(const peru::P<CString>& param) { m_strings.push_back(param); }
    virtual peru::P<CString> findStringParameter(const peru::String& name) const;
    virtual peru::P<CString> getStringParameterAt(std::int32_t index) const { return m_strings.at(std::size_t(index)); }
    virtual std::int32_t getStringParameterCount() const { return std::int32_t(m_strings.size()); }
    virtual bool hasStringParameter(const peru::String& name) const { return bool(findStringParameter(name)); }

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    // Null when none is set; the element then carries an empty uri attribute.
    peru::P<peru::IURI> m_uri;
    // Because the kinds are kept apart, a float and a string may share a name without hiding each
    // other. Writing goes through the floats first, then the integers, then the strings.
    std::vector<peru::P<CFloat>> m_floats;
    std::vector<peru::P<CInteger>> m_integers;
    std::vector<peru::P<CString>> m_strings;
};

// A position in a picture's motion, stored as three attributes of the start or end element; each
// coordinate is 0 unless set.
struct Point3
{
    double x = 0;
    double y = 0;
    double z = 0;
};

// Channels from 0 to 255, black by default. Values outside that range in a file are clamped when
// read.
struct Rgb
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// A still picture with its own motion from start to end; it must have a URI to be written.
class CPicture : public CTrackItem
{
public:
    // The new picture has no URI, so setUri with a non-null value has to come before the first
    // write.
    static peru::P<CPicture> create();

    const char* getTypeName() const override { return "picture"; }
    virtual peru::P<peru::IURI> getUri() const { return m_uri; }
    // Stores a clone, so later changes to the caller's object do not reach the picture. Null
    // removes the URI and makes write throw again.
    virtual void setUri(const peru::P<peru::IURI>& uri);
    virtual bool getShadow() const { return m_shadow; }
    virtual void setShadow(bool shadow) { m_shadow = shadow; }
    // Points and colour are returned by value. To move the picture, change the copy and hand it
    // back through the setter.
    virtual Point3 getStart() const { return m_start; }
    virtual Point3 getEnd() const { return m_end; }
    virtual void setStart(const Point3& start) { m_start = start; }
    virtual void setEnd(const Point3& end) { m_end = end; }
    virtual Rgb getColor() const { return m_color; }
    virtual void setColor(const Rgb& color) { m_color = color; }
    virtual double getRotation() const { return m_rotation; }
    virtual void setRotation(double rotation) { m_rotation = rotation; }

    // Needs a parameter child with a non-empty uri and raises peru::CError without them. Start,
    // end and colour are optional and keep their present values when their elements are missing.
    void read(const TiXmlElement& element) override;
    // Raises peru::CError "uri not set in CPicture" when the picture has no URI.
    void write(TiXmlElement& element) const override;

private:
    peru::P<peru::IURI> m_uri;
    double m_rotation = 0;
    // Written as the words true and false, unlike the mirror flags of a video, which are written
    // as 1 and 0.
    bool m_shadow = false;
    Point3 m_start;
    Point3 m_end;
    Rgb m_color;
};

} // namespace kestrel::infilexml
