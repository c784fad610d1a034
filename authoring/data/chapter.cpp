/*
 * Stores chapter marks and menu music in XML, handing pictures and movies to a resource store
 * instead of writing them into the attributes. A chapter owns its thumbnail outright, whereas
 * music only shares its movie with whoever else refers to it. For the movie, the type text written
 * beside it is what lets read build an object of the right class before asking the store for the
 * content.
 */
#include "authoring/data/chapter.h"

#include "authoring/data/movie.h"
#include "graphics/document/xml_helpers.h"

namespace authed::data {

peru::P<CChapter> CChapter::create()
{
    return peru::adoptPtr(new CChapter());
}

void CChapter::setThumbnail(const wxBitmap& bitmap)
{
    m_thumbnail = std::make_unique<wxBitmap>(bitmap);
}

peru::P<CChapter> CChapter::clone() const
{
    peru::P<CChapter> copy = create();
    copy->m_timestamp = m_timestamp;
    copy->m_name = m_name;
    if (m_thumbnail) {
        // A deep copy: bitmaps share their pixels until written, and a clone must own its picture.
        copy->m_thumbnail = std::make_unique<wxBitmap>(
            m_thumbnail->GetSubBitmap(wxRect(0, 0, m_thumbnail->GetWidth(), m_thumbnail->GetHeight())));
    }
    return copy;
}

void CChapter::write(wxXmlNode* node, graphics::IResourceOutputStore* store) const
{
    graphics::SetXmlDouble(node, "timestamp", m_timestamp);
    graphics::SetXmlProperty(node, "name", m_name);
    if (m_thumbnail) {
        const wxFileName noFile;
        store->AddBitmap(node, "attachment-thumbnail", m_thumbnail.get(), &noFile);
    }
}

void CChapter::read(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    graphics::GetXmlDouble(node, "timestamp", m_timestamp);
    graphics::GetXmlProperty(node, "name", m_name);
    wxFileName file;
    // The store's raw pointer passes into the chapter's ownership, and null leaves the chapter
    // without a thumbnail. The file name is only received because the call asks for it and is then
    // dropped.
    m_thumbnail.reset(store->GetBitmap(node, "attachment-thumbnail", &file));
}

// Defined here, where movie.h makes CMovie a complete type; the header only declares it in
// advance.
CMusic::CMusic() = default;
CMusic::~CMusic() = default;

peru::P<CMusic> CMusic::create()
{
    return peru::adoptPtr(new CMusic());
}

peru::P<CMovie> CMusic::getMovie() const
{
    return m_movie;
}

void CMusic::setMovie(const peru::P<CMovie>& movie)
{
    m_movie = movie;
}

bool CMusic::isEmpty() const
{
    // The duration does not count: music with a length but neither source is still empty.
    return !m_fileName.IsOk() && !m_movie;
}

void CMusic::write(wxXmlNode* node, graphics::IResourceOutputStore* store) const
{
    graphics::SetXmlFileName(node, "filename", m_fileName);
    graphics::SetXmlDouble(node, "duration", m_duration);
    // The child element exists only when there is a movie, and read takes its absence to mean none
    // was stored.
    if (m_movie)
        store->AddReusable(graphics::NewXmlChild(node, "movie"), movieTypeToText(m_movie->getType()), m_movie.get());
}

void CMusic::read(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    graphics::GetXmlFileName(node, "filename", m_fileName);
    graphics::GetXmlDouble(node, "duration", m_duration);
    wxXmlNode* child = graphics::FindXmlChild(node, "movie");
    // m_movie keeps its former value here; it is not cleared.
    if (!child)
        return;
    const wxString typeText = store->GetTypeName(child);
    // An unknown type text throws here, after file name and duration have been replaced. The
    // prototype tells the store which class to work with, but the object kept is the one the store
    // returns.
    const peru::P<CMovie> prototype = createMovieOfType(movieTypeFromText(typeText));
    const peru::P<graphics::IReusableResource> resource = store->GetReusable(child, typeText, prototype);
    m_movie = peru::interfaceCast<CMovie>(resource.get());
}

} // namespace authed::data
