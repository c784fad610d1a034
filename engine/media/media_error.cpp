/*
 * Turns negative FFmpeg results into CMediaError exceptions carrying readable text and the code,
 * while zero and positive results pass through unchanged.
 */
#include "engine/media/media_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace kestrel::media {

std::string avErrorText(int avError)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(avError, buffer, sizeof buffer);
    return buffer;
}

int checkAv(int result, const char* what)
{
    if (result < 0)
        throw CMediaError(std::string(what) + ": " + avErrorText(result), result);
    return result;
}

} // namespace kestrel::media
