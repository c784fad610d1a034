#pragma once
// Interim: the one error type the object model, singletons and threads raise until the
// framework's error kinds exist. Every throw site goes through throwInterimError so the error
// kinds can take them over in one place.
#include <stdexcept>
#include <string>

namespace peru {

class CInterimError : public std::runtime_error
{
public:
    explicit CInterimError(const std::string& text) : std::runtime_error(text) {}
};

[[noreturn]] void throwInterimError(const std::string& text);

} // namespace peru
