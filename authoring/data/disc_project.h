#pragma once
// The root of a disc being authored: its menu pages, its movies, the display settings the menu picture
// size follows from, and the disc's file tree.
#include <cstdint>

#include <wx/string.h>

#include "authoring/data/disc_volume.h"
#include "authoring/data/menu_pages.h"
#include "graphics/document/geometry.h"

namespace authed::data {

enum DisplayMode : std::int32_t {
    kDisplayStandard = 0,
    kDisplayHd720 = 1,
    kDisplayHd1080 = 2,
};

enum TvStandard : std::int32_t {
    kTvPal = 0,
    kTvNtsc = 1,
    kTvAutomatic = 2,
};

// The user's country as its telephone code, 0 when it is not known.
using CountryCodeSource = std::int32_t (*)();
// Null restores the locale's answer. For tests.
void setCountryCodeSource(CountryCodeSource source);

class CProject : public peru::CObject
{
public:
    static peru::P<CProject> create();

    void addPage(const peru::P<CPage>& page) { m_pages.push_back(page); }
    void addMovie(const peru::P<CMovie>& movie) { m_movies.push_back(movie); }
    std::int32_t getPageCount() const { return std::int32_t(m_pages.size()); }
    std::int32_t getMovieCount() const { return std::int32_t(m_movies.size()); }
    peru::P<CPage> getPage(std::int32_t index) const { return m_pages.at(std::size_t(index)); }
    peru::P<CMovie> getMovie(std::int32_t index) const { return m_movies.at(std::size_t(index)); }
    const PageList& getPages() const { return m_pages; }
    const MovieList& getMovies() const { return m_movies; }
    // The first match, or null.
    peru::P<CMovie> findMovieById(std::int32_t id) const;
    // Names compared ignoring case; the first match, or null.
    peru::P<CPage> findPageByName(const wxString& name) const;

    std::int32_t getDisplayMode() const { return m_displayMode; }
    void setDisplayMode(std::int32_t mode) { m_displayMode = mode; }
    // PAL or NTSC; the automatic standard follows the user's country.
    std::int32_t getTvStandard() const;
    void setTvStandard(std::int32_t standard) { m_tvStandard = standard; }
    std::int32_t getAspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(std::int32_t code) { m_aspectRatio = code; }
    bool isMoviesFirst() const { return m_moviesFirst; }
    // Movies are described before any menu page, and no page is reached.
    void setMoviesFirst(bool on) { m_moviesFirst = on; }
    peru::P<CVolume> getRootFolder() const { return m_root; }

    // The menu picture in pixels (width, height); 0 by 0 for unknown display modes.
    graphics::CDoublePoint getMenuSize() const;
    // The length of one menu loop in seconds.
    double getMenuDuration() const { return 10.0; }

    void relinkMovies();

private:
    CProject();

    PageList m_pages;
    MovieList m_movies;
    std::int32_t m_displayMode = kDisplayStandard;
    std::int32_t m_tvStandard = kTvAutomatic;
    std::int32_t m_aspectRatio = kAspect16To9;
    peru::P<CVolume> m_root;
    bool m_moviesFirst = false;
};

} // namespace authed::data
