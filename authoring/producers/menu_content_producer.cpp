/*
 * Turns the settings of a production into a disc project with one slideshow and one main menu
 * page, and has that project described for authoring. The constructor loads the theme and only
 * remembers whether that worked. buildProject parses the printed track descriptions into the
 * slideshow, then lays out the page from the theme's format for the aspect in use, or raises an
 * error when there is none. produceContent builds a fresh project on each call and hands it, with
 * the work folder, to CDiscMenuContentProducer.
 */
#include "authoring/producers/menu_content_producer.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "authoring/producers/disc_menu_content_producer.h"
#include "framework/core/error/app_error.h"
#include "graphics/document/skin/skin_packages.h"
#include "render/description/infile.h"
#include "render/model/host.h"

namespace med {

namespace {

// Nothing reads the placeholders back; black keeps them from showing whatever the memory held.
wxBitmap menuProducerPlaceholder()
{
    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // The bitmap has to leave the drawing context before it is handed out, since a bitmap still
    // selected into a context must not be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

} // namespace

CMenuContentProducer::CMenuContentProducer(bool pal, bool bluray, bool bluray720, bool wide,
                                           const wxString& videoDescription, const wxString& audioDescription,
                                           const wxFileName& workFolder, const wxString& discLabel)
    : CMenuContentProducerBase(pal, bluray, bluray720, wide, videoDescription, audioDescription),
      m_workFolder(workFolder), m_discLabel(discLabel)
{
    // The program's theme folder and default theme; without a host there is no theme to load.
    const IHost* host = getHost();
    peru::P<graphics::skin::CPackages> packages = graphics::skin::CPackages::Create();
    if (host) {
        packages->LoadDirectory(host->getMenuThemeFolder(), "*.grskn");
        m_themeFile = host->getDefaultMenuThemeFile();
    }
    m_theme = authed::data::CTheme::create();
    // A failed load raises nothing here. The result is kept so that buildProject can report it
    // with the theme's file name. Without a host the load still runs, with a file name that was
    // never set.
    m_themeLoaded = m_theme->load(packages, m_themeFile, false);
}

peru::P<CMenuContentProducer> CMenuContentProducer::create(bool pal, bool bluray, bool bluray720, bool wide,
                                                           const wxString& videoDescription,
                                                           const wxString& audioDescription,
                                                           const wxFileName& workFolder, const wxString& discLabel)
{
    return peru::adoptPtr(new CMenuContentProducer(pal, bluray, bluray720, wide, videoDescription, audioDescription,
                                                   workFolder, discLabel));
}

peru::P<authed::data::CProject> CMenuContentProducer::buildProject()
{
    using namespace authed::data;
    peru::P<CProject> project = CProject::create();
    project->setAspectRatio(isWide() ? kAspect16To9 : kAspect4To3);
    project->setDisplayMode(!isBluray() ? kDisplayStandard : isBluray720() ? kDisplayHd720 : kDisplayHd1080);
    project->setTvStandard(isPal() ? kTvPal : kTvNtsc);

    peru::P<kestrel::infilexml::CInfile> description = kestrel::infilexml::CInfile::create();
    description->setId("slideshow");
    // The toolkit holds the printed descriptions as characters; the reader wants their UTF-8 bytes.
    kestrel::infilexml::parseVideoTracklist(*description, getVideoDescription().utf8_string());
    kestrel::infilexml::parseAudioTracklist(*description, getAudioDescription().utf8_string());

    peru::P<CSlideshow> slideshow = CSlideshow::create();
    slideshow->setInfileXml(*description);
    // As for the display mode, the 720-line choice counts only for Blu-ray.
    const bool lines720 = isBluray() && isBluray720();
    // A DVD gets 1920 x 1080 here as well, even when the 720-line flag is set.
    slideshow->setWidth(lines720 ? 1280 : 1920);
    slideshow->setHeight(lines720 ? 720 : 1080);
    const wxBitmap placeholder = menuProducerPlaceholder();
    slideshow->setThumbnail(placeholder);
    slideshow->setLargeThumbnail(placeholder);
    project->addMovie(slideshow);

    const std::int32_t aspect = isWide() ? kAspect16To9 : kAspect4To3;
    // A theme starts with empty formats: one that did not load, or brought nothing for this aspect, has none.
    const peru::P<CThemeFormat> format = m_themeLoaded ? m_theme->findFormat(aspect, kMenuMain) : nullptr;
    if (!format || format->getDocument()->IsEmpty())
        throw CError(4, wxString::Format("The disc menu theme \"%s\" has no %s main menu.", m_themeFile.GetFullPath(),
                                         aspectRatioToText(aspect)));

    peru::P<CPage> page = CPage::create();
    // The page is laid out in units of its own, 160 wide. The height follows the aspect: 160 x 9 /
    // 16 = 90 for wide and 160 x 3 / 4 = 120 otherwise. Rendering scales this box to the output
    // size later.
    page->getDocument()->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 160.0, isWide() ? 90.0 : 120.0));
    page->setUsage(kMenuMain);
    page->setMain(true);
    std::int32_t movieCounter = 0;
    const MovieList movies{slideshow};
    page->buildFromTheme(*m_theme, *format, *page->getDocument(), &movieCounter, movies, PageList(), m_discLabel, -1);
    project->addPage(page);
    // Runs last, when both the slideshow and the page that may refer to it belong to the project.
    project->relinkMovies();
    return project;
}

peru::P<brm::discmenuxml::CContent> CMenuContentProducer::produceContent()
{
    const peru::P<authed::data::CProject> project = buildProject();
    return authed::data::CDiscMenuContentProducer::create(project, m_workFolder)->produce();
}

} // namespace med
