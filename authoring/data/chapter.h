#pragma once
// A chapter mark of a disc movie and the background music of a menu page.
#include <memory>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "graphics/document/resource_store.h"

namespace authed::data {

class CMovie;

class CChapter : public peru::CObject
{
public:
    static peru::P<CChapter> create();

    double getTimestamp() const { return m_timestamp; }
    void setTimestamp(double seconds) { m_timestamp = seconds; }
    const wxString& getName() const { return m_name; }
    void setName(const wxString& name) { m_name = name; }
    // Null when the chapter has none.
    const wxBitmap* getThumbnail() const { return m_thumbnail.get(); }
    // Keeps a copy of its own.
    void setThumbnail(const wxBitmap& bitmap);

    // Its own copy of the thumbnail.
    peru::P<CChapter> clone() const;

    void write(wxXmlNode* node, graphics::IResourceOutputStore* store) const;
    // Absent attributes keep their fields; the thumbnail is always replaced by what the store holds.
    void read(wxXmlNode* node, graphics::IResourceInputStore* store);

private:
    CChapter() = default;

    double m_timestamp = 0.0;
    wxString m_name;
    std::unique_ptr<wxBitmap> m_thumbnail;
};

class CMusic : public peru::CObject
{
public:
    static peru::P<CMusic> create();

    const wxFileName& getFileName() const { return m_fileName; }
    void setFileName(const wxFileName& fileName) { m_fileName = fileName; }
    double getDuration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    peru::P<CMovie> getMovie() const;
    void setMovie(const peru::P<CMovie>& movie);

    // Neither a usable file nor a movie.
    bool isEmpty() const;

    // A movie shared with other pages is stored once by the store.
    void write(wxXmlNode* node, graphics::IResourceOutputStore* store) const;
    void read(wxXmlNode* node, graphics::IResourceInputStore* store);

private:
    CMusic();
    ~CMusic() override;

    wxFileName m_fileName;
    double m_duration = 0.0;
    peru::P<CMovie> m_movie;
};

} // namespace authed::data
