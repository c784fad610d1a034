// Interim: the cast error until the framework's error kinds exist.
#include <stdexcept>

#include "framework/core/object/object.h"

namespace peru {

void throwCastError(IBase* object, const std::type_info& target)
{
    throw std::runtime_error("Error casting a '" + typeName(typeid(*object)).str() + "' object to '" +
                             typeName(target).str() + "'.");
}

} // namespace peru
