#pragma once
// The base of the disc content producers: the production's choices and the slideshow's two render
// descriptions, from which a derived producer makes the disc content.
#include <wx/string.h>

#include "framework/core/object/object.h"
#include "render/discmenu/content.h"

namespace med {

class CMenuContentProducerBase : public peru::CObject
{
public:
    // The video text's "videotracklist" and the audio text's "audiotracklist" are what count.
    CMenuContentProducerBase(bool pal, bool bluray, bool bluray720, bool wide, const wxString& videoDescription,
                             const wxString& audioDescription);

    virtual peru::P<brm::discmenuxml::CContent> produceContent() = 0;

    bool isPal() const { return m_pal; }
    bool isBluray() const { return m_bluray; }
    // With a Blu-ray target: 1280 x 720 instead of 1920 x 1080.
    bool isBluray720() const { return m_bluray720; }
    bool isWide() const { return m_wide; }
    const wxString& getVideoDescription() const { return m_videoDescription; }
    const wxString& getAudioDescription() const { return m_audioDescription; }

private:
    bool m_pal;
    bool m_bluray;
    bool m_bluray720;
    bool m_wide;
    wxString m_videoDescription;
    wxString m_audioDescription;
};

} // namespace med
