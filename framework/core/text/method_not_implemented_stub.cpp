// Interim: the method-not-implemented error until the framework's error kinds exist.
#include <stdexcept>

namespace peru {

[[noreturn]] void throwMethodNotImplemented();

void throwMethodNotImplemented()
{
    throw std::logic_error("Method not implemented (): unspecified method.");
}

} // namespace peru
