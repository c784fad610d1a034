/*
 * Escapes text for XML in one pass, testing each position for valid UTF-8 first, then for entities
 * and control characters.
 */
#include "engine/kestrel/xml_text.h"

#include "engine/common/text.h"

namespace kestrel::engine {

std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const size_t n = common::utf8SequenceLength(text, i, false);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Skips one byte only, so a valid character right after it survives.
            ++i;
            continue;
        }
        // Multi-byte characters need no escaping and are copied whole.
        if (n > 1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        if (const char* entity = common::xmlEntity(c))
            out += entity;
        else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += '?';
        else
            out += c;
        ++i;
    }
    return out;
}

} // namespace kestrel::engine
