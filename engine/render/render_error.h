// Failures of the renderer with the engine's error code (the entry points turn them into their last error).
#pragma once

#include <stdexcept>
#include <string>

namespace kestrel::render {

// The engine's error codes that the renderer raises.
enum ERenderErrorCode : int {
    RENDER_ERR_INVALID_ARGUMENT = 1,
    RENDER_ERR_INFILE_PARSE = 5,
    RENDER_ERR_UNKNOWN_EFFECT = 6,
    RENDER_ERR_RENDER = 7,
};

class CRenderError : public std::runtime_error
{
public:
    CRenderError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

} // namespace kestrel::render
