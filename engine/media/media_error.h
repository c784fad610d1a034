#pragma once

#include <stdexcept>
#include <string>

namespace kestrel::media {

// A failure of the media layer. `avError` is the AVERROR or -errno behind it, 0 when there is none.
class CMediaError : public std::runtime_error
{
public:
    explicit CMediaError(const std::string& message, int avError = 0) : std::runtime_error(message), m_avError(avError)
    {}
    int avError() const noexcept { return m_avError; }

private:
    int m_avError;
};

std::string avErrorText(int avError);

// Throws CMediaError("<what>: <FFmpeg's text>") when `result` is negative; returns it otherwise.
int checkAv(int result, const char* what);

} // namespace kestrel::media
