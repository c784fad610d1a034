#pragma once
// The root of a render description, its two track lists and the track.
#include <cstdint>
#include <string>
#include <vector>

#include "render/description/infile_node.h"

namespace kestrel::infilexml {

class CTrack;

// What the video and the audio track list share. getId answers the list id, not the item id.
class CTracklist : public CTrackItem
{
public:
    peru::String getId() const override { return m_listId; }
    peru::String getListId() const { return m_listId; }
    void setListId(const peru::String& id) { m_listId = id; }
    double getDuration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }

    std::int32_t getTrackCount() const { return std::int32_t(m_tracks.size()); }
    peru::P<CTrack> getTrack(std::int32_t index) const;
    void addTrack(const peru::P<CTrack>& track);
    void clearTracks();
    bool isEmpty() const { return m_tracks.empty(); }

    // Tracks read are appended to those the list holds.
    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

protected:
    CTracklist() = default;

private:
    peru::String m_listId;
    double m_duration = 0;
    std::vector<peru::P<CTrack>> m_tracks;
};

// Also the item of a track: a nested composition over its own tracks.
class CVideoTracklist : public CTracklist
{
public:
    static peru::P<CVideoTracklist> create();
    const char* getTypeName() const override { return "videotracklist"; }
};

class CAudioTracklist : public CTracklist
{
public:
    static peru::P<CAudioTracklist> create();
    const char* getTypeName() const override { return "audiotracklist"; }
};

class CTrack : public peru::CObject, public virtual IInfileXmlNode
{
public:
    static peru::P<CTrack> create();
    // Geometry 0, enabled, no item.
    static peru::P<CTrack> create(std::int32_t index, double start, double duration);
    static peru::P<CTrack> createIndexed(std::int32_t index, std::int32_t start, double duration);

    double getDuration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    double getStart() const { return m_start; }
    void setStart(double start) { m_start = start; }
    double getX() const { return m_x; }
    void setX(double x) { m_x = x; }
    double getY() const { return m_y; }
    void setY(double y) { m_y = y; }
    double getWidth() const { return m_width; }
    void setWidth(double width) { m_width = width; }
    double getHeight() const { return m_height; }
    void setHeight(double height) { m_height = height; }
    std::int32_t getIndex() const { return m_index; }
    void setIndex(std::int32_t index) { m_index = index; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    peru::P<CTrackItem> getItem() const { return m_item; }
    void setItem(const peru::P<CTrackItem>& item) { m_item = item; }
    // The item itself when it lasts as long as the track, else a loop that repeats it.
    void setItemLooping(const peru::P<CTrackItem>& item, double itemDuration, double trackDuration);

    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

private:
    double m_duration = 0;
    double m_start = 0;
    double m_x = 0;
    double m_y = 0;
    double m_width = 0;
    double m_height = 0;
    std::int32_t m_index = 0;
    bool m_enabled = true;
    peru::P<CTrackItem> m_item;
};

class CInfile : public peru::CObject, public virtual IInfileXmlNode
{
public:
    // Empty id and two new, empty lists.
    static peru::P<CInfile> create();

    peru::String getId() const { return m_id; }
    void setId(const peru::String& id) { m_id = id; }
    peru::P<CVideoTracklist> getVideoTracklist() const { return m_video; }
    peru::P<CAudioTracklist> getAudioTracklist() const { return m_audio; }
    // Null removes the list.
    void setVideoTracklist(const peru::P<CVideoTracklist>& list) { m_video = list; }
    void setAudioTracklist(const peru::P<CAudioTracklist>& list) { m_audio = list; }

    // Reads into the current lists (a removed list is made anew); any child other than the two
    // lists raises CDiscMenuError "invalid element found in infile node".
    void read(const TiXmlElement& element) override;
    void write(TiXmlElement& element) const override;

    // The printed infile without its audio (video) list; the infile is unchanged afterwards.
    peru::String toVideoOnlyText();
    peru::String toAudioOnlyText();

    // The descriptions this one refers to by "infile-id", in the order added. They are handed to the
    // engine beside this one and never written into it.
    std::int32_t getDependentCount() const { return std::int32_t(m_dependents.size()); }
    peru::P<CInfile> getDependentAt(std::int32_t index) const { return m_dependents.at(std::size_t(index)); }
    void addDependent(const peru::P<CInfile>& dependent) { m_dependents.push_back(dependent); }
    // The first dependent with that id, or null.
    peru::P<CInfile> findDependent(const peru::String& id) const;

    // The object this description was made from (a disc movie), kept alive with it.
    peru::P<peru::IBase> getSource() const { return m_source; }
    void setSource(const peru::P<peru::IBase>& source) { m_source = source; }

private:
    CInfile();

    peru::String m_id;
    peru::P<CVideoTracklist> m_video;
    peru::P<CAudioTracklist> m_audio;
    std::vector<peru::P<CInfile>> m_dependents;
    peru::P<peru::IBase> m_source;
};

// Replace the infile's video (audio) list by the first "videotracklist" ("audiotracklist") child
// of the text's root element. Text that does not parse or lacks the list raises CDiscMenuError and
// leaves the infile as it was.
// The text is taken as writeNodeAsText gives it, one byte per character; the byte forms take the
// printed bytes themselves (for a description that arrives as UTF-8 from the toolkit).
void parseVideoTracklist(CInfile& infile, const peru::String& text);
void parseAudioTracklist(CInfile& infile, const peru::String& text);
void parseVideoTracklist(CInfile& infile, const std::string& bytes);
void parseAudioTracklist(CInfile& infile, const std::string& bytes);

} // namespace kestrel::infilexml
