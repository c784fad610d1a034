/*
 * Holds a disc's pages and movies, looks them up, and works out the menu picture size. That size
 * depends on the display mode first; only in standard mode do the TV standard and aspect ratio
 * matter, and an automatic standard is resolved from the user's country at each call. The country
 * source is shared by all projects in the process, so replacing it affects every project set to
 * automatic.
 */
#include "authoring/data/disc_project.h"

#include <atomic>

#include "framework/core/locale/country_calling_code.h"

namespace authed::data {

namespace {

std::atomic<CountryCodeSource>& projectCountrySource()
{
    // Created on first use, so it is ready even for a caller running during static initialization.
    // Being atomic, it can be set on one thread while another reads it.
    static std::atomic<CountryCodeSource> source{nullptr};
    return source;
}

} // namespace

void setCountryCodeSource(CountryCodeSource source)
{
    projectCountrySource().store(source);
}

peru::P<CProject> CProject::create()
{
    return peru::adoptPtr(new CProject());
}

CProject::CProject() : m_root(CVolume::create()) {}

peru::P<CMovie> CProject::findMovieById(std::int32_t id) const
{
    // Each entry is dereferenced unchecked, so null must never be added to the lists; addMovie and
    // addPage do not test for it.
    for (const peru::P<CMovie>& movie : m_movies)
        if (movie->getId() == id)
            return movie;
    return nullptr;
}

peru::P<CPage> CProject::findPageByName(const wxString& name) const
{
    for (const peru::P<CPage>& page : m_pages)
        if (page->getName().CmpNoCase(name) == 0)
            return page;
    return nullptr;
}

std::int32_t CProject::getTvStandard() const
{
    // Any explicit value is returned as it was set, even one outside the enum; getMenuSize checks
    // for that itself.
    if (m_tvStandard != kTvAutomatic)
        return m_tvStandard;
    const CountryCodeSource source = projectCountrySource().load();
    // An installed source takes precedence over the locale.
    const std::int32_t country = source ? source() : zvk_lang::getUserCountryCallingCode();
    return zvk_lang::isNtscCallingCode(country) ? kTvNtsc : kTvPal;
}

graphics::CDoublePoint CProject::getMenuSize() const
{
    switch (m_displayMode) {
    case kDisplayHd720:
        return {1280, 720};
    case kDisplayHd1080:
        return {1920, 1080};
    case kDisplayStandard:
        break;
    default:
        return {0, 0};
    }
    // Reached only in standard mode. With NTSC and 16:9 the result is 876 by 480; an unknown
    // standard or aspect ratio gives 1280 by 720.
    const std::int32_t standard = getTvStandard();
    if (standard != kTvPal && standard != kTvNtsc)
        return {1280, 720};
    const bool pal = standard == kTvPal;
    switch (m_aspectRatio) {
    case kAspect16To9:
        return pal ? graphics::CDoublePoint(1050, 576) : graphics::CDoublePoint(876, 480);
    case kAspect4To3:
        // 528 lines, not 480, on purpose.
        return pal ? graphics::CDoublePoint(720, 576) : graphics::CDoublePoint(720, 528);
    default:
        return {1280, 720};
    }
}

void CProject::relinkMovies()
{
    // Pages receive the movie list as it stands now, so movies have to be added before this call.
    for (const peru::P<CPage>& page : m_pages)
        page->relinkMovies(m_movies);
}

} // namespace authed::data
