/*
 * Turns file references, written as `file:` URIs or as plain paths, into local paths, and opens
 * files for writing. Everything rests on parse, which sorts a text into a kind and decodes its
 * path; resolveFileReference then accepts absolute local paths as they are and joins relative ones
 * to a local base folder. An empty string is the answer for whatever cannot be reached that way,
 * such as drive paths, other hosts and other schemes.
 */
#include "engine/media/file_reference.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace kestrel::media {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size test comes first because std::equal reads as many characters of the text as the
    // prefix has.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// "C:", "c:/", "C:\x" ...
bool isDrivePath(std::string_view path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path.size() == 2 || path[2] == '/' || path[2] == '\\');
}

// A file-name byte that is not UTF-8 reaches us as the code point U+100000 + byte, written as UTF-8
// (F4 80 8x xx), when the program did not escape it; the file system knows it by the byte itself.
std::string rawBytesDecoded(std::string path)
{
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(path[i + k]); };
        if (i + 3 < path.size() && at(0) == 0xF4 && at(1) == 0x80 && at(2) >= 0x80 && at(2) <= 0x83 && at(3) >= 0x80 &&
            at(3) <= 0xBF) {
            // Byte E9 arrives as U+1000E9, written F4 80 83 A9: the low two bits of 83 give C0,
            // the low six of A9 give 29, together E9.
            out.push_back(static_cast<char>(((at(2) & 0x03) << 6) | (at(3) & 0x3F)));
            i += 3;
            continue;
        }
        out.push_back(path[i]);
    }
    return out;
}

// None covers empty text, another host or scheme, and a `file:` URI without an absolute path.
// Relative arises only from text without `file:`.
enum class EKind { None, Local, Drive, Relative };

struct Parsed
{
    EKind kind = EKind::None;
    std::string path;
};

// Splits a `file:` URI into its decoded path; anything else is a path as written.
Parsed parse(std::string_view text)
{
    Parsed result;
    if (text.empty())
        return result;
    if (startsWithNoCase(text, "file:")) {
        std::string_view rest = text.substr(5);
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            const size_t slash = rest.find('/');
            const std::string_view host = rest.substr(0, slash);
            if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost")))
                return result; // a share on another machine
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        }
        // Percent signs are decoded first, so that a code point written as %F4%80%83%A9 also
        // becomes its single byte.
        std::string path = rawBytesDecoded(percentDecode(rest));
        // "/C:/x" is a drive path written as a URI path.
        if (path.size() >= 3 && path[0] == '/' && isDrivePath(std::string_view(path).substr(1))) {
            result.kind = EKind::Drive;
            result.path = path.substr(1);
            return result;
        }
        if (path.empty() || path[0] != '/')
            return result;
        result.kind = EKind::Local;
        result.path = std::move(path);
        return result;
    }
    if (text.find("://") != std::string_view::npos && !isDrivePath(text))
        return result; // another scheme
    result.path = rawBytesDecoded(std::string(text));
    if (isDrivePath(text))
        result.kind = EKind::Drive;
    else if (text[0] == '/')
        result.kind = EKind::Local;
    else
        result.kind = EKind::Relative;
    return result;
}

} // namespace

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits after it is kept as written. Decoded output is not
        // scanned again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool isNoBase(std::string_view base)
{
    // A base that parse cannot place, such as one of another scheme, counts as no base, just like
    // an empty one.
    const Parsed parsed = parse(base);
    if (base.empty() || parsed.kind == EKind::None)
        return true;
    if (parsed.kind != EKind::Drive)
        return false;
    // Only the bare drive root is the placeholder; "file:///C:/Photos/" is a real (foreign) folder.
    return parsed.path.size() <= 3;
}

std::string resolveFileReference(std::string_view reference, std::string_view base)
{
    Parsed ref = parse(reference);
    switch (ref.kind) {
    case EKind::None:
    case EKind::Drive:
        return {};
    case EKind::Local:
        return ref.path;
    case EKind::Relative:
        break;
    }
    if (isNoBase(base))
        return {};
    const Parsed folder = parse(base);
    if (folder.kind != EKind::Local)
        return {};
    std::string relative = std::move(ref.path);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    while (relative.rfind("./", 0) == 0)
        relative.erase(0, 2);
    std::string path = folder.path;
    // A Local path starts with '/', so it is never empty here.
    if (path.back() != '/')
        path.push_back('/');
    return path + relative;
}

std::string targetPath(std::string_view target)
{
    // Without `file:` the target is a path as written: percent signs stay and a relative path
    // stays relative.
    return startsWithNoCase(target, "file:") ? resolveFileReference(target) : rawBytesDecoded(std::string(target));
}

// Empties an existing file at once. The caller owns the descriptor; a negative one means failure,
// with the reason in errno.
int openWrittenFile(const std::string& path, mode_t mode)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Checks that the path can be opened for writing and creates the file if it is missing, but
// without O_TRUNC, so existing contents survive until openWrittenFile. O_NONBLOCK makes a FIFO
// without a reader fail here instead of waiting for one.
bool prepareWrittenFile(const std::string& path, mode_t mode)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace kestrel::media
