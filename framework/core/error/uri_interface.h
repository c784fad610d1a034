#pragma once
// The URI interface as far as the errors need it: a URI error keeps its own copy of the URI and
// shows its text. The URI classes extend this interface with their components.
#include "framework/core/object/object.h"

namespace peru {

struct IURI : virtual IBase
{
    // A new, independent copy of this URI.
    virtual P<IURI> clone() const = 0;
};

} // namespace peru
