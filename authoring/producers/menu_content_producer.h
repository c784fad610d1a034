#pragma once
// The disc content of a production with menu: a one-slideshow disc project whose main page comes from the
// default disc-menu theme, described page by page into the production's work folder.
#include <wx/filename.h>

#include "authoring/data/disc_project.h"
#include "authoring/data/theme.h"
#include "render/discmenu/menu_content_producer_base.h"

namespace med {

class CMenuContentProducer : public CMenuContentProducerBase
{
public:
    // Loads the skin packages of the menu theme folder and the default theme from it. The work folder is an
    // empty folder the caller made and later removes.
    CMenuContentProducer(bool pal, bool bluray, bool bluray720, bool wide, const wxString& videoDescription,
                         const wxString& audioDescription, const wxFileName& workFolder, const wxString& discLabel);

    static peru::P<CMenuContentProducer> create(bool pal, bool bluray, bool bluray720, bool wide,
                                                const wxString& videoDescription, const wxString& audioDescription,
                                                const wxFileName& workFolder, const wxString& discLabel);

    // A theme without a format for the project's aspect raises CError code 4 naming the theme file.
    peru::P<brm::discmenuxml::CContent> produceContent() override;

    // The project the description is made from; produceContent builds it the same way.
    peru::P<authed::data::CProject> buildProject();

private:
    peru::P<authed::data::CTheme> m_theme;
    wxFileName m_themeFile;
    bool m_themeLoaded = false;
    wxFileName m_workFolder;
    wxString m_discLabel;
};

} // namespace med
