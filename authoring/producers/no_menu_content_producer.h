#pragma once
// The disc content of a production without menu: one title that plays the slideshow.
#include "render/discmenu/menu_content_producer_base.h"

namespace med {

class CNoMenuContentProducer : public CMenuContentProducerBase
{
public:
    using CMenuContentProducerBase::CMenuContentProducerBase;

    // Texts that do not read, or lack their track list, raise CDiscMenuError.
    peru::P<brm::discmenuxml::CContent> produceContent() override;
};

} // namespace med
