/*
 * Creates a hub without a source window, owned from the start by the returned peru::P.
 */
#include "graphics/editor/event_hub.h"

namespace graphics::components {

peru::P<CCustomEventHub> CreateCustomEventHub()
{
    return peru::adoptPtr(new CCustomEventHub());
}

} // namespace graphics::components
