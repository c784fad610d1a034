/*
 * Raises the interim error from one out-of-line throw site.
 */
#include "framework/core/object/interim_error.h"

namespace peru {

void throwInterimError(const std::string& text)
{
    throw CInterimError(text);
}

} // namespace peru
