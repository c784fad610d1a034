/*
 * Stores the constructor's choices and both description texts unchanged for derived producers;
 * nothing is checked or parsed at this point.
 */
#include "render/discmenu/menu_content_producer_base.h"

namespace med {

CMenuContentProducerBase::CMenuContentProducerBase(bool pal, bool bluray, bool bluray720, bool wide,
                                                   const wxString& videoDescription, const wxString& audioDescription)
    : m_pal(pal), m_bluray(bluray), m_bluray720(bluray720), m_wide(wide), m_videoDescription(videoDescription),
      m_audioDescription(audioDescription)
{}

} // namespace med
