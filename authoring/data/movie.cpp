/*
 * Keeps the data of a disc project's movies, saves and loads it as XML nodes plus attachments in a
 * resource store, and copies it between objects. The base movie handles the common fields and
 * chapters; each derived write, read and copyFrom runs its base version first, then adds its own
 * part. clone builds on createEmpty and copyFrom, and a theme's nested movies come back through
 * createMovieOfType. Movies share one random generator behind a mutex, from which the constructor
 * draws an id that read or copyFrom may later replace.
 */
#include "authoring/data/movie.h"

#include <cmath>
#include <mutex>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/system/time_manager.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/xml_helpers.h"
#include "render/description/node_text.h"

namespace authed::data {

namespace {

// A function-local static is built on first call, so a movie constructed during static
// initialisation still finds a working mutex.
std::mutex& idMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared pointer itself, so callers must hold idMutex for as long as
// they use it.
peru::P<peru::CMersenneTwisterRandomNumberGenerator>& idGenerator()
{
    static peru::P<peru::CMersenneTwisterRandomNumberGenerator> generator;
    return generator;
}

// Scales a draw to an id below 99999: a draw of 1073741824 gives 0.25, then 24999.75, truncated to
// 24999. The lock spans both the first-use creation and the draw, so two threads can neither
// create two generators nor advance one at the same time.
std::int32_t nextMovieId()
{
    std::lock_guard<std::mutex> lock(idMutex());
    peru::P<peru::CMersenneTwisterRandomNumberGenerator>& generator = idGenerator();
    // A generator installed through setMovieIdGenerator is used as it stands; only one made here
    // is seeded from the clock, with the low 32 bits of the milliseconds.
    if (!generator) {
        med::createRandomNumberGenerator(generator);
        generator->seed(static_cast<std::uint32_t>(peru::getTimeManager()->getCurrentTimeMillis()));
    }
    const double unit = double(generator->nextInt()) / 4294967296.0;
    return static_cast<std::int32_t>(std::trunc(unit * 99999.0));
}

// Takes ownership of the raw pointer; null becomes an empty pointer, which the movie treats as
// having no thumbnail.
std::unique_ptr<wxBitmap> adoptBitmap(wxBitmap* bitmap)
{
    return std::unique_ptr<wxBitmap>(bitmap);
}

// Empty text leaves no attachment at all, which readAttachment meets as a null buffer.
void writeAttachment(wxXmlNode* node, graphics::IResourceOutputStore* store, const wxString& name, const wxString& text)
{
    if (text.empty())
        return;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    wxMemoryBuffer buffer;
    // The length counts UTF-8 bytes, not characters, and leaves out the terminating zero: "é" adds
    // two bytes.
    buffer.AppendData(utf8.data(), utf8.length());
    store->AddMemory(node, name, &buffer);
}

// Without an attachment the caller's text stays as it was, so reading into a used object can keep
// its earlier text. Bytes that are not valid UTF-8 give an empty string.
void readAttachment(wxXmlNode* node, graphics::IResourceInputStore* store, const wxString& name, wxString& text)
{
    std::unique_ptr<wxMemoryBuffer> buffer(store->GetMemory(node, name));
    if (buffer)
        text = wxString::FromUTF8(static_cast<const char*>(buffer->GetData()), buffer->GetDataLen());
}

} // namespace

// Passing null makes the next new movie create and seed a generator again.
void setMovieIdGenerator(const peru::P<peru::CMersenneTwisterRandomNumberGenerator>& generator)
{
    std::lock_guard<std::mutex> lock(idMutex());
    idGenerator() = generator;
}

void CEncodable::write(wxXmlNode* node, graphics::IResourceOutputStore*)
{
    graphics::NewXmlChild(node, "finished-files");
}

void CEncodable::read(wxXmlNode*, graphics::IResourceInputStore*) {}

// Every construction consumes a draw, even when read or copyFrom then overwrites the id. With a
// seeded generator, clones and loaded movies therefore shift the ids that follow.
CMovie::CMovie() : m_id(nextMovieId()) {}

CMovie::~CMovie() = default;

// The value is this object's address, so it is meaningful only while the object lives and in this
// process; the id is what gets saved.
std::int64_t CMovie::GetObject() const
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this));
}

// Id 42 gives "movie42". A clone keeps the id and so returns the same text.
wxString CMovie::getInfileId() const
{
    return wxString::Format("movie%d", m_id);
}

// The new bitmap object is made before the old one is released, so passing the movie's own
// thumbnail works.
void CMovie::setThumbnail(const wxBitmap& bitmap)
{
    m_thumbnail = std::make_unique<wxBitmap>(bitmap);
}

void CMovie::setLargeThumbnail(const wxBitmap& bitmap)
{
    m_largeThumbnail = std::make_unique<wxBitmap>(bitmap);
}

void CMovie::write(wxXmlNode* node, graphics::IResourceOutputStore* store)
{
    CEncodable::write(node, store);
    graphics::SetXmlProperty(node, "type", movieTypeToText(getType()));
    graphics::SetXmlProperty(node, "title", m_title);
    graphics::SetXmlDouble(node, "duration", m_duration);
    graphics::SetXmlBool(node, "menu-entry", m_menuEntry);
    graphics::SetXmlDouble(node, "min-duration", m_minDuration);
    graphics::SetXmlDouble(node, "audio-duration", m_audioDuration);
    graphics::SetXmlInt(node, "width", m_width);
    graphics::SetXmlInt(node, "height", m_height);
    graphics::SetXmlInt(node, "id", m_id);
    graphics::SetXmlProperty(node, "aspect-ratio", aspectRatioToText(m_aspectRatio));
    const wxFileName noFile;
    if (m_thumbnail)
        store->AddBitmap(node, "attachment-thumbnail", m_thumbnail.get(), &noFile);
    if (m_largeThumbnail)
        store->AddBitmap(node, "attachment-thumbnail-large", m_largeThumbnail.get(), &noFile);
    // A movie without chapters gets no "chapters" element; read then ends with an empty list.
    if (!m_chapters.empty()) {
        wxXmlNode* chapters = graphics::NewXmlChild(node, "chapters");
        for (const peru::P<CChapter>& chapter : m_chapters)
            chapter->write(graphics::NewXmlChild(chapters, "chapter"), store);
    }
}

void CMovie::read(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    CEncodable::read(node, store);
    graphics::GetXmlDouble(node, "duration", m_duration);
    graphics::GetXmlBool(node, "menu-entry", m_menuEntry);
    graphics::GetXmlDouble(node, "min-duration", m_minDuration);
    graphics::GetXmlDouble(node, "audio-duration", m_audioDuration);
    graphics::GetXmlInt(node, "width", m_width);
    graphics::GetXmlInt(node, "height", m_height);
    graphics::GetXmlInt(node, "id", m_id);
    wxString aspect;
    // A missing or empty ratio keeps the current one instead of converting empty text.
    if (graphics::GetXmlProperty(node, "aspect-ratio", aspect) && !aspect.empty())
        m_aspectRatio = aspectRatioFromText(aspect);
    wxFileName file;
    // The store's result replaces the old thumbnail even when null, so a movie saved without one
    // loses any it had.
    m_thumbnail = adoptBitmap(store->GetBitmap(node, "attachment-thumbnail", &file));
    m_largeThumbnail = adoptBitmap(store->GetBitmap(node, "attachment-thumbnail-large", &file));
    graphics::GetXmlProperty(node, "title", m_title);
    // Reading replaces the chapters; without this, loading three chapters twice would leave six.
    m_chapters.clear();
    if (wxXmlNode* chapters = graphics::FindXmlChild(node, "chapters")) {
        for (wxXmlNode* child = chapters->GetChildren(); child; child = child->GetNext()) {
            // Skips whitespace text, comments and foreign elements between the chapters.
            if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "chapter")
                continue;
            peru::P<CChapter> chapter = CChapter::create();
            chapter->read(child, store);
            m_chapters.push_back(chapter);
        }
    }
}

// Copies the id too, so both movies then answer to the same one. Chapters are shared by pointer,
// and a thumbnail is replaced only if the source has one.
void CMovie::copyFrom(const CMovie& other)
{
    if (&other == this)
        return;
    m_title = other.m_title;
    if (other.m_thumbnail)
        setThumbnail(*other.m_thumbnail);
    if (other.m_largeThumbnail)
        setLargeThumbnail(*other.m_largeThumbnail);
    m_duration = other.m_duration;
    m_menuEntry = other.m_menuEntry;
    m_minDuration = other.m_minDuration;
    m_audioDuration = other.m_audioDuration;
    m_aspectRatio = other.m_aspectRatio;
    m_width = other.m_width;
    m_height = other.m_height;
    m_id = other.m_id;
    m_chapters = other.m_chapters;
}

// createEmpty supplies the concrete class and copyFrom fills it. The shared chapter pointers are
// then swapped for clones, so editing a chapter of the copy leaves the source alone. Only chapters
// get this treatment: a theme's nested movies remain shared.
peru::P<CMovie> CMovie::clone() const
{
    peru::P<CMovie> copy = createEmpty();
    copy->copyFrom(*this);
    copy->m_chapters.clear();
    for (const peru::P<CChapter>& chapter : m_chapters)
        copy->m_chapters.push_back(chapter->clone());
    return copy;
}

wxString CMovie::getTypeDisplayName() const
{
    switch (getType()) {
    case kMovieFile:
        return peru::localizeWx("authed.CMovie.Movie", "Movie File");
    case kMovieSlideshow:
        return peru::localizeWx("authed.CMovie.Slideshow", "Slideshow");
    case kMovieEdited:
        return peru::localizeWx("authed.CMovie.EditedMovie", "Edited Movie");
    case kMovieCustom:
        return peru::localizeWx("authed.CMovie.Custom", "Custom Movie");
    // kMovieTheme has no case above and gets the empty name, like an unknown code.
    default:
        return wxString();
    }
}

void CEditable::write(wxXmlNode* node, graphics::IResourceOutputStore* store)
{
    CMovie::write(node, store);
    writeAttachment(node, store, "editor.xml", m_editorText);
    writeAttachment(node, store, "kestrel.xml", m_infileText);
}

void CEditable::read(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    CMovie::read(node, store);
    readAttachment(node, store, "editor.xml", m_editorText);
    readAttachment(node, store, "kestrel.xml", m_infileText);
}

// From a movie that is not editable only the common fields arrive, and both texts here stay
// unchanged.
void CEditable::copyFrom(const CMovie& other)
{
    CMovie::copyFrom(other);
    if (const CEditable* editable = dynamic_cast<const CEditable*>(&other)) {
        m_infileText = editable->m_infileText;
        m_editorText = editable->m_editorText;
    }
}

void CEditable::setInfileXml(const kestrel::infilexml::CInfile& infile)
{
    // The description's bytes are UTF-8 where it carries text and ASCII elsewhere.
    const std::string bytes = kestrel::infilexml::writeNodeAsBytes(infile, "infile");
    wxString printed = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 signals invalid input by an empty result, so empty output from non-empty bytes
    // means decoding failed. ISO 8859-1 maps every byte to a character: a lone 0xE9 fails the
    // first way and becomes "é" the second.
    if (printed.empty() && !bytes.empty())
        printed = wxString(bytes.data(), wxConvISO8859_1, bytes.size()); // a code-page identifier outside ASCII
    const wxString text = "<kestrel-xml>\n" + printed + "\n</kestrel-xml>\n";
    // Both texts become the same wrapped description, replacing any earlier editor text.
    m_editorText = text;
    m_infileText = text;
}

peru::P<CSlideshow> CSlideshow::create()
{
    return peru::adoptPtr(new CSlideshow());
}

peru::P<CMovie> CSlideshow::createEmpty() const
{
    return create();
}

peru::P<CEditedMovie> CEditedMovie::create()
{
    return peru::adoptPtr(new CEditedMovie());
}

peru::P<CMovie> CEditedMovie::createEmpty() const
{
    return create();
}

// A default title, which copyFrom overwrites with the source's.
CMovieTheme::CMovieTheme()
{
    setTitle(peru::localizeWx("authed.CMovieTheme.Theme", "Animated Theme"));
}

peru::P<CMovieTheme> CMovieTheme::create()
{
    return peru::adoptPtr(new CMovieTheme());
}

peru::P<CMovie> CMovieTheme::createEmpty() const
{
    return create();
}

void CMovieTheme::write(wxXmlNode* node, graphics::IResourceOutputStore* store)
{
    CMovie::write(node, store);
    graphics::SetXmlProperty(node, "src", m_source);
    wxXmlNode* movies = graphics::NewXmlChild(node, "movies");
    // Nested movies go to the store as reusable resources under their type text, which read needs
    // to pick the class to create.
    for (const peru::P<CMovie>& movie : m_movies)
        store->AddReusable(graphics::NewXmlChild(movies, "movie"), movieTypeToText(movie->getType()), movie.get());
}

void CMovieTheme::read(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    CMovie::read(node, store);
    graphics::GetXmlProperty(node, "src", m_source);
    // Cleared before the early return, so a node without "movies" leaves an empty list.
    m_movies.clear();
    wxXmlNode* movies = graphics::FindXmlChild(node, "movies");
    if (!movies)
        return;
    for (wxXmlNode* child = movies->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "movie")
            continue;
        const wxString typeText = store->GetTypeName(child);
        const peru::P<CMovie> prototype = createMovieOfType(movieTypeFromText(typeText));
        // The list takes the object the store returns, not the prototype, since the two need not
        // be the same. A result that is not a movie is left out.
        const peru::P<graphics::IReusableResource> resource = store->GetReusable(child, typeText, prototype);
        if (CMovie* movie = peru::interfaceCast<CMovie>(resource.get()))
            m_movies.push_back(movie);
    }
}

// Copies the list of pointers, so both themes refer to the same nested movies.
void CMovieTheme::copyFrom(const CMovie& other)
{
    CMovie::copyFrom(other);
    if (const CMovieTheme* theme = dynamic_cast<const CMovieTheme*>(&other)) {
        m_movies = theme->m_movies;
        m_source = theme->m_source;
    }
}

peru::P<CMovieFile> CMovieFile::create()
{
    return peru::adoptPtr(new CMovieFile());
}

peru::P<CMovie> CMovieFile::createEmpty() const
{
    return create();
}

void CMovieFile::write(wxXmlNode* node, graphics::IResourceOutputStore* store)
{
    CMovie::write(node, store);
    graphics::SetXmlFileName(node, "filename", m_fileName);
}

void CMovieFile::read(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    CMovie::read(node, store);
    graphics::GetXmlFileName(node, "filename", m_fileName);
}

// The file name is taken only from another movie file; otherwise the present one stays.
void CMovieFile::copyFrom(const CMovie& other)
{
    CMovie::copyFrom(other);
    if (const CMovieFile* file = dynamic_cast<const CMovieFile*>(&other))
        m_fileName = file->m_fileName;
}

// Returns null for a code without a class here, kMovieCustom among them, so callers must be ready
// for it.
peru::P<CMovie> createMovieOfType(std::int32_t code)
{
    switch (code) {
    case kMovieFile:
        return CMovieFile::create();
    case kMovieSlideshow:
        return CSlideshow::create();
    case kMovieEdited:
        return CEditedMovie::create();
    case kMovieTheme:
        return CMovieTheme::create();
    default:
        return nullptr;
    }
}

} // namespace authed::data
