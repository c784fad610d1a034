/*
 * Translates between POSIX paths and URIs, checks file names and swaps environment variables in
 * and out of path text. Results go to out parameters, and an empty path after uriToPath means that
 * the URI names nothing on this machine, which probePath relies on. No state is kept; the
 * environment is read at each call.
 */
#include "framework/platform/pathes.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "framework/core/text/istring.h"
#include "framework/core/text/native_path.h"

namespace peru::win32 {

namespace {
// Projects and names are exchanged with other systems, so the characters that any of them
// forbids stay forbidden here too.
constexpr char kForbidden[] = "\"*/:<>?\\|";

bool isLocalHost(const String& host)
{
    return host.isEmpty() || (host.length() == 9 && host->compareIgnoreCase("localhost", 0, -1) == 0);
}
} // namespace

void CPathes::uriToPath(String& out, const IURI& uri, bool otherSchemesAsText)
{
    // Cleared first, so that the early returns below leave no old value of the caller's behind.
    out = String();
    if (uri.isEmpty())
        return;
    // A URI without a scheme counts as a file, so a relative reference from pathToURI can be
    // turned back into its path.
    if (!uri.hasScheme() || uri.isScheme("file")) {
        // Files on other hosts would need a network file system we do not mount.
        if (uri.hasHost() && !isLocalHost(uri.getHost()))
            return;
        const String path = uri.getPath();
        if (!path.isNull())
            out = path;
        return;
    }
    if (otherSchemesAsText)
        out = uri.toString();
}

void CPathes::pathToURI(P<IURI>& out, const String& path)
{
    // Only an absolute path names a place on this machine; anything else, a drive-letter path
    // from a Windows-made project included, stays a relative reference.
    if (!path.isNull() && path->startsWith("/", 0))
        out = createURI("file", path, String(), String::null(), String::null(), String::null(), String::null());
    else
        out = createURI(String::null(), path, String::null(), String::null(), String::null(), String::null(),
                        String::null());
}

bool CPathes::probePath(const IURI& uri)
{
    String path;
    uriToPath(path, uri, false);
    if (path.isEmpty())
        return false;
    struct stat info;
    // stat follows symbolic links: a link to a file passes, a dangling one fails.
    return ::stat(toNativePath(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// A null name is valid. The list in invalid is not cleared first but continues the text passed in;
// "a:b*" adds ":, *", and a repeated character is listed each time.
bool CPathes::isValidFileName(const String& name, String& invalid)
{
    if (name.isNull())
        return true;
    bool valid = true;
    CharIterator it(*name.get());
    while (it.next()) {
        const std::uint32_t c = it.current();
        // Characters above 0x7F must be skipped before the cast, which would cut U+012A down to
        // 0x2A, the forbidden "*".
        if (c == 0 || c > 0x7F || std::string_view(kForbidden).find(static_cast<char>(c)) == std::string_view::npos)
            continue;
        valid = false;
        const char text[2] = {static_cast<char>(c), 0};
        invalid = invalid.isEmpty() ? String::copyLatin1(text) : invalid + ", " + String::copyLatin1(text);
    }
    return valid;
}

void CPathes::expandEnvironmentStrings(String& out, const String& text)
{
    const std::string source = text.str();
    std::string result;
    result.reserve(source.size());
    std::size_t pos = 0;
    while (pos < source.size()) {
        const std::size_t open = source.find('%', pos);
        const std::size_t close = open == std::string::npos ? open : source.find('%', open + 1);
        // A "%" without a partner, as in "100%", ends the search and the rest is copied as it is.
        if (close == std::string::npos) {
            result.append(source, pos, std::string::npos);
            break;
        }
        result.append(source, pos, open - pos);
        const std::string name = source.substr(open + 1, close - open - 1);
        // "%%" has an empty name and stays as written, while a variable that is set but empty is
        // replaced by nothing.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value)
            result += value;
        else
            result.append(source, open, close - open + 1);
        // Goes on behind the closing sign, so inserted values are not expanded again. With NO
        // unset, "%NO%HOME%" stays whole, because the second "%" already belongs to NO.
        pos = close + 1;
    }
    out = String(result);
}

void CPathes::unexpandEnvironmentStrings(String& out, const String& text)
{
    out = text;
    const char* homeValue = std::getenv("HOME");
    std::string home = homeValue ? homeValue : "";
    // A home of "/" becomes empty here and replaces nothing; otherwise every absolute path would
    // match.
    while (!home.empty() && home.back() == '/')
        home.pop_back();
    if (home.empty())
        return;
    const std::string source = text.str();
    // The match must end at a folder boundary: with HOME=/home/al, "/home/al/x" becomes "%HOME%/x"
    // but "/home/alma" stays.
    if (source.compare(0, home.size(), home) == 0 && (source.size() == home.size() || source[home.size()] == '/'))
        out = String("%HOME%" + source.substr(home.size()));
}

} // namespace peru::win32
