#pragma once
// The movies of a disc: slideshows, edited movies, animated themes and plain movie files. Each writes
// itself into an XML node its caller made, keeps pictures and long texts in a resource store, and
// describes itself to the media engine (movie_render.cpp).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "authoring/data/chapter.h"
#include "authoring/data/disc_codes.h"
#include "framework/core/util/random.h"
#include "graphics/document/resource_store.h"
#include "render/description/infile.h"
#include "render/encode/animation_request.h"

namespace authed::data {

// What is rendered for a disc: movies and menu pages.
class CEncodable : public peru::CObject
{
public:
    // Adds the empty "finished-files" child.
    virtual void write(wxXmlNode* node, graphics::IResourceOutputStore* store);
    virtual void read(wxXmlNode* node, graphics::IResourceInputStore* store);
};

class CMovie : public CEncodable, public graphics::IReusableResource
{
public:
    ~CMovie() override;

    // The caller reads "type" first and makes the movie with createMovieOfType.
    void write(wxXmlNode* node, graphics::IResourceOutputStore* store) override;
    void read(wxXmlNode* node, graphics::IResourceInputStore* store) override;
    // Shares the other's chapter objects; a thumbnail the other lacks stays.
    virtual void copyFrom(const CMovie& other);
    virtual std::int32_t getType() const = 0;
    virtual bool isDurationUnknown() const { return m_duration < 0; }
    virtual wxString getTypeDisplayName() const;
    virtual peru::P<CMovie> createEmpty() const = 0;
    // Same class, same id, chapters cloned.
    virtual peru::P<CMovie> clone() const;
    // Whether its frames come from a media file as it is.
    virtual bool isPlainFile() const = 0;
    // The movie repeated or cut to the length.
    virtual peru::P<kestrel::infilexml::CInfile> createInfile(double time, double length);
    // Its own description; null when it has none.
    virtual peru::P<kestrel::infilexml::CInfile> getInfile(double time) = 0;
    // The block points into this movie's texts: it stays valid until the next fill or the movie's end.
    virtual void fillAnimationRequest(kestrel::CAnimationRequest& request, double time, std::int32_t width,
                                      std::int32_t size);
    virtual double getMinDuration();

    // Stored once per store, by identity.
    void Save(wxXmlNode* node, graphics::IResourceOutputStore* store) override { write(node, store); }
    void Load(wxXmlNode* node, graphics::IResourceInputStore* store) override { read(node, store); }
    std::int64_t GetObject() const override;

    std::int32_t getId() const { return m_id; }
    void setId(std::int32_t id) { m_id = id; }
    // "movie" and the id.
    wxString getInfileId() const;
    const wxString& getTitle() const { return m_title; }
    void setTitle(const wxString& title) { m_title = title; }
    std::int32_t getWidth() const { return m_width; }
    void setWidth(std::int32_t width) { m_width = width; }
    std::int32_t getHeight() const { return m_height; }
    void setHeight(std::int32_t height) { m_height = height; }
    std::int32_t getAspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(std::int32_t code) { m_aspectRatio = code; }
    bool isMenuEntry() const { return m_menuEntry; }
    void setMenuEntry(bool on) { m_menuEntry = on; }
    double getDuration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    double getAudioDuration() const { return m_audioDuration; }
    void setAudioDuration(double seconds) { m_audioDuration = seconds; }
    double getStoredMinDuration() const { return m_minDuration; }
    void setMinDuration(double seconds) { m_minDuration = seconds; }
    // Null when the movie has none.
    const wxBitmap* getThumbnail() const { return m_thumbnail.get(); }
    const wxBitmap* getLargeThumbnail() const { return m_largeThumbnail.get(); }
    // Each keeps a copy of its own.
    void setThumbnail(const wxBitmap& bitmap);
    void setLargeThumbnail(const wxBitmap& bitmap);

    std::int32_t getChapterCount() const { return std::int32_t(m_chapters.size()); }
    peru::P<CChapter> getChapter(std::int32_t index) const { return m_chapters.at(std::size_t(index)); }
    void addChapter(const peru::P<CChapter>& chapter) { m_chapters.push_back(chapter); }
    void clearChapters() { m_chapters.clear(); }

    // The texts the last filled request points to.
    const std::string& getRequestText() const { return m_requestText; }

protected:
    // A new id from the process's generator.
    CMovie();
    // Height over width of the frames the engine is asked for.
    virtual double requestHeightFactor() const;

private:
    std::int32_t m_aspectRatio = kAspect16To9;
    bool m_menuEntry = true;
    double m_duration = -1;
    double m_audioDuration = -1;
    double m_minDuration = -1;
    std::unique_ptr<wxBitmap> m_thumbnail;
    std::unique_ptr<wxBitmap> m_largeThumbnail;
    wxString m_title;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_id = 0;
    std::string m_folderTexts[3];
    std::string m_requestText;
    std::vector<peru::P<CChapter>> m_chapters;
};

// A movie the program edits itself; its description is kept as text.
class CEditable : public CMovie
{
public:
    void write(wxXmlNode* node, graphics::IResourceOutputStore* store) override;
    void read(wxXmlNode* node, graphics::IResourceInputStore* store) override;
    void copyFrom(const CMovie& other) override;
    // The stored text parsed; null when it does not parse or holds no "infile".
    peru::P<kestrel::infilexml::CInfile> getInfile(double time) override;

    // Stores the description, wrapped in "kestrel-xml", as both texts.
    void setInfileXml(const kestrel::infilexml::CInfile& infile);
    const wxString& getInfileText() const { return m_infileText; }
    void setInfileText(const wxString& text) { m_infileText = text; }
    const wxString& getEditorText() const { return m_editorText; }
    void setEditorText(const wxString& text) { m_editorText = text; }

protected:
    CEditable() = default;

private:
    wxString m_infileText;
    wxString m_editorText;
};

class CSlideshow : public CEditable
{
public:
    static peru::P<CSlideshow> create();
    std::int32_t getType() const override { return kMovieSlideshow; }
    peru::P<CMovie> createEmpty() const override;
    bool isPlainFile() const override { return false; }

private:
    CSlideshow() = default;
};

class CEditedMovie : public CEditable
{
public:
    static peru::P<CEditedMovie> create();
    std::int32_t getType() const override { return kMovieEdited; }
    peru::P<CMovie> createEmpty() const override;
    bool isPlainFile() const override { return false; }

private:
    CEditedMovie() = default;
};

// An animated theme: a theme file of the engine's playing the theme's movies.
class CMovieTheme : public CMovie
{
public:
    static peru::P<CMovieTheme> create();
    std::int32_t getType() const override { return kMovieTheme; }
    peru::P<CMovie> createEmpty() const override;
    bool isPlainFile() const override { return false; }

    void write(wxXmlNode* node, graphics::IResourceOutputStore* store) override;
    void read(wxXmlNode* node, graphics::IResourceInputStore* store) override;
    // Shares the other theme's movie objects.
    void copyFrom(const CMovie& other) override;
    peru::P<kestrel::infilexml::CInfile> createInfile(double time, double length) override;
    peru::P<kestrel::infilexml::CInfile> getInfile(double time) override;
    // The theme file's "length" when it has a positive one.
    double getMinDuration() override;

    // The theme file, relative to the path manager's third folder.
    const wxString& getSource() const { return m_source; }
    void setSource(const wxString& source) { m_source = source; }
    void addMovie(const peru::P<CMovie>& movie) { m_movies.push_back(movie); }
    void clearMovies() { m_movies.clear(); }
    std::int32_t getMovieCount() const { return std::int32_t(m_movies.size()); }
    peru::P<CMovie> getMovie(std::int32_t index) const { return m_movies.at(std::size_t(index)); }

private:
    CMovieTheme();

    wxString m_source;
    std::vector<peru::P<CMovie>> m_movies;
};

// A media file shown as it is.
class CMovieFile : public CMovie
{
public:
    static peru::P<CMovieFile> create();
    std::int32_t getType() const override { return kMovieFile; }
    peru::P<CMovie> createEmpty() const override;
    bool isPlainFile() const override { return true; }

    void write(wxXmlNode* node, graphics::IResourceOutputStore* store) override;
    void read(wxXmlNode* node, graphics::IResourceInputStore* store) override;
    void copyFrom(const CMovie& other) override;
    // The file for its duration, with its own sound or silence.
    peru::P<kestrel::infilexml::CInfile> getInfile(double time) override;

    wxFileName getFileName() const { return m_fileName; }
    void setFileName(const wxFileName& fileName) { m_fileName = fileName; }

protected:
    double requestHeightFactor() const override;

private:
    CMovieFile() = default;

    wxFileName m_fileName;
};

// A new empty movie of the code's class; null for codes without one.
peru::P<CMovie> createMovieOfType(std::int32_t code);

// The generator new movies draw their ids from. Made and seeded from the clock on first use; tests
// put a seeded one in its place. Ids are not checked for uniqueness.
void setMovieIdGenerator(const peru::P<peru::CMersenneTwisterRandomNumberGenerator>& generator);

} // namespace authed::data
