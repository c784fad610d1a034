#include "engine/common/text.h"

#include "engine/include/nvx.h"

namespace kestrel::common {

const char* logLevelName(int32_t level)
{
    switch (level) {
    case NVX_LOG_ERROR:
        return "error";
    case NVX_LOG_WARNING:
        return "warning";
    case NVX_LOG_INFO:
        return "info";
    default:
        return "debug";
    }
}

const char* xmlEntity(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    default:
        return nullptr;
    }
}

} // namespace kestrel::common
