#pragma once
// A menu page of a disc: a graphic document with the page's texts, pictures, action buttons and movie
// images, built from a format of a disc-menu theme for the project's movies and pages.
#include <cstdint>
#include <vector>

#include <wx/string.h>
#include <wx/xml/xml.h>

#include "authoring/data/chapter.h"
#include "authoring/data/movie.h"
#include "authoring/data/theme.h"
#include "authoring/data/theme_format.h"
#include "framework/core/util/random.h"
#include "graphics/document/extra_data.h"
#include "graphics/document/graphic_container.h"

namespace authed::data {

class CPage;
using PageList = std::vector<peru::P<CPage>>;
using MovieList = std::vector<peru::P<CMovie>>;

class CPage : public CEncodable
{
public:
    static constexpr int kRandomListLength = 10;

    static peru::P<CPage> create();

    void write(wxXmlNode* node, graphics::IResourceOutputStore* store) override;
    void read(wxXmlNode* node, graphics::IResourceInputStore* store) override;

    peru::P<graphics::CGraphicDocument> getDocument() const { return m_document; }
    const wxString& getName() const { return m_name; }
    void setName(const wxString& name) { m_name = name; }
    const wxString& getTextId() const { return m_textId; }
    void setTextId(const wxString& id) { m_textId = id; }
    bool isMain() const { return m_main; }
    void setMain(bool main) { m_main = main; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    std::int32_t getUsage() const { return m_usage; }
    void setUsage(std::int32_t usage) { m_usage = usage; }
    peru::P<graphics::CXDatas> getExtraData() const { return m_extraData; }
    peru::P<CMusic> getMusic() const { return m_music; }

    // Values the builder left in the document's extra data; 0 when absent.
    std::int32_t getMovieStart() const;
    std::int32_t getMovieEnd() const;
    std::int32_t getMovieIndex() const;

    // Replaces the theme's elements of the document by working ones made from the format. The counter,
    // when given, holds the index of the page's first movie and is advanced by the format's movie slots.
    void buildFromTheme(const CTheme& theme, const CThemeFormat& format, graphics::CGraphicDocument& document,
                        std::int32_t* movieCounter, const MovieList& movies, const PageList& pages,
                        const wxString& discTitle, std::int32_t movieIndex);

    // Points the movie images at the project's movie objects of the same id.
    void relinkMovies(const MovieList& movies);

    // Indexes into the pages, -1 when none.
    static std::int32_t findFirstScenesPage(const PageList& pages);
    static std::int32_t findChapterPage(const PageList& pages, std::int32_t movieIndex);
    static std::int32_t findSubmenuPageFor(const PageList& pages, std::int32_t movieIndex);
    std::int32_t findPreviousPage(const PageList& pages) const;
    std::int32_t findNextPage(const PageList& pages) const;
    std::int32_t findUpPage(const PageList& pages) const;

private:
    CPage();

    peru::P<graphics::CGraphicDocument> m_document;
    peru::P<graphics::CXDatas> m_extraData;
    wxString m_name;
    wxString m_textId;
    bool m_main = false;
    bool m_modified = false;
    peru::P<CMusic> m_music;
    std::int32_t m_usage = kMenuNone;
};

// Ten movies drawn from the page builder's generator so that every movie occurs once before any occurs
// twice; empty without movies.
MovieList drawRandomMovieList(const MovieList& movies);

// The page builder's generator. Made and seeded from the clock on first use; tests put a seeded one in
// its place.
void setPageRandomGenerator(const peru::P<peru::CMersenneTwisterRandomNumberGenerator>& generator);

} // namespace authed::data
