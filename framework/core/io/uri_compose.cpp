// URIs built from parts: the component constructor, resolution of references, the derived URIs
// and the tests on paths and queries.
#include <algorithm>
#include <vector>

#include "framework/core/io/uri.h"
#include "framework/core/io/uri_text.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/number_conversion.h"

namespace peru {

using uri::OptText;
using uri::Text;

namespace {
// Keeps absent and empty apart: a null component gives nullopt, which uri::toString later turns
// back into null, while an empty one gives a present empty text. So a query of "" still makes
// hasQuery() true.
OptText escapedOrAbsent(const String& component, const char* allowed)
{
    if (component.isNull())
        return std::nullopt;
    return uri::escape(uri::toText(component), allowed);
}

// The base's path up to its last "/" followed by the reference's path, dot segments removed.
OptText mergePaths(const OptText& base, const OptText& reference, bool baseHasAuthority)
{
    if (!base) {
        // "b" against "x://h" must not run into the host: the empty path of an authority is "/".
        if (baseHasAuthority && reference)
            return uri::removeDotSegments(U"/" + *reference);
        return reference;
    }
    // With base "/a/b" and reference "../c" the merged text is "/a/../c", which becomes "/c". A
    // base without "/" adds nothing, and an absent reference path, as in "?q", leaves the base's
    // folder "/a/".
    const std::size_t slash = base->rfind(U'/');
    Text merged = slash == Text::npos ? Text() : base->substr(0, slash + 1);
    if (reference)
        merged += *reference;
    return uri::removeDotSegments(merged);
}

// The unescaped segments of a raw path after dot-segment removal, an escaped "/" staying inside
// its segment. Nothing when a ".." would climb above the start, here or hidden behind an
// escaped "/", since the native path would then leave the folder.
std::optional<std::vector<Text>> normalisedSegments(const Text& rawPath)
{
    std::vector<Text> raw;
    std::size_t start = 0;
    for (std::size_t slash; (slash = rawPath.find(U'/', start)) != Text::npos; start = slash + 1)
        raw.push_back(rawPath.substr(start, slash - start));
    raw.push_back(rawPath.substr(start));

    const bool absolute = !rawPath.empty() && rawPath[0] == U'/';
    std::vector<Text> result;
    if (absolute)
        result.emplace_back();
    // An absolute path keeps a leading empty segment for its root; ".." must not pop below this
    // floor, so "/.." gives nothing.
    const std::size_t floor = result.size();
    for (std::size_t i = absolute ? 1 : 0; i < raw.size(); ++i) {
        // Unescaping comes before the dot tests, so "%2e%2e" counts as "..", but after the split,
        // so "%2F" starts no new segment.
        const Text segment = uri::unescape(raw[i], 0);
        const bool last = i + 1 == raw.size();
        if (segment.find(U'/') != Text::npos) {
            // The added slashes let one search also find a ".." at either end: "..%2Fx" becomes
            // "/../x/".
            const Text inner = U"/" + segment + U"/";
            if (inner.find(U"/../") != Text::npos)
                return std::nullopt;
        }
        if (segment == U"." || segment == U"..") {
            if (segment == U"..") {
                if (result.size() <= floor)
                    return std::nullopt;
                result.pop_back();
            }
            // A final "." or ".." names a folder, so "/a/." ends in the same empty segment as
            // "/a/". The last raw segment thus adds an entry in each case, and the result is never
            // empty, which isInside needs for back().
            if (last)
                result.emplace_back();
            continue;
        }
        result.push_back(segment);
    }
    return result;
}
} // namespace

CURI::CURI(const String& scheme, const String& path, const String& host, const String& port, const String& userInfo,
           const String& query, const String& fragment)
{
    m_scheme = scheme;
    m_relative = scheme.isNull();
    m_hierarchical = true;
    m_rawUserInfo = uri::toString(escapedOrAbsent(userInfo, uri::kUserInfoAllowed));
    m_host = host;
    m_portText = port;
    m_port = port.isNull() ? -1 : static_cast<std::int32_t>(parseUIntRadix(port, 10));
    // One present part is enough for an authority. A null host adds no text, so port 80 alone
    // gives ":80".
    if (!m_rawUserInfo.isNull() || !m_host.isNull() || !m_portText.isNull()) {
        Text authority;
        if (!m_rawUserInfo.isNull())
            authority += uri::toText(m_rawUserInfo) + U"@";
        authority += uri::toText(m_host);
        if (!m_portText.isNull())
            authority += U":" + uri::toText(m_portText);
        m_rawAuthority = uri::toString(authority);
    }
    if (!path.isNull()) {
        Text text = uri::toText(path);
        // Behind a host the path has to start with "/", or host "h" and path "a" would read as
        // "ha"; an empty path becomes "/".
        if (!host.isNull() && (text.empty() || text[0] != U'/'))
            text.insert(text.begin(), U'/');
        m_rawPath = uri::toString(uri::removeDotSegments(uri::escape(text, uri::kPathAllowed)));
    }
    m_rawQuery = uri::toString(escapedOrAbsent(query, uri::kQueryAllowed));
    m_rawFragment = uri::toString(escapedOrAbsent(fragment, uri::kQueryAllowed));
    rebuildSchemeSpecificPart();
    deriveUnescaped();
}

CURI::CURI(const IURI& base, const IURI& reference) : CURI(reference)
{
    resolve(base);
}

void CURI::resolve(const IURI& base)
{
    if (!m_relative)
        return;
    if (m_scheme.isNull() && m_rawAuthority.isNull() && m_rawPath.isNull() && m_rawQuery.isNull()) {
        // Only a fragment: the base itself with this fragment.
        const String rawFragment = m_rawFragment;
        const String fragment = m_fragment;
        copyFrom(base);
        m_rawFragment = rawFragment;
        m_fragment = fragment;
        // The base's scheme-specific part ended with the base's fragment.
        rebuildSchemeSpecificPart();
        m_schemeSpecificPart = uri::unescape(m_rawSchemeSpecificPart, 0);
        return;
    }
    if (base.hasScheme())
        m_scheme = base.getScheme();
    // A reference with its own authority takes only the scheme from the base. Otherwise authority
    // and path are filled in here, while query and fragment stay the reference's own.
    if (m_rawAuthority.isNull()) {
        if (base.hasAuthority())
            m_rawAuthority = base.getRawAuthority();
        if (m_rawPath.isNull() || !m_rawPath->startsWith("/", 0)) {
            const OptText merged =
                mergePaths(uri::toOptText(base.getRawPath()), uri::toOptText(m_rawPath), base.hasAuthority());
            m_rawPath = uri::toString(merged);
        }
        rebuildSchemeSpecificPart();
        if (!m_rawAuthority.isNull())
            splitAuthority();
        deriveUnescaped();
    }
    // A base without a scheme leaves the result relative, so it can be resolved again against
    // another base.
    m_relative = m_scheme.isNull();
}

P<IURI> CURI::getParent() const
{
    if (m_rawParentPath.isNull())
        return nullptr;
    // The unescaped members are passed because createURI escapes its components; a raw "%20" would
    // come out as "%2520".
    return createURI(m_scheme, m_parentPath, m_host, m_portText, m_userInfo, m_query, m_fragment);
}

P<IURI> CURI::getFolder() const
{
    if (endsWithSlash())
        return clone();
    return getParent();
}

bool CURI::isInside(const IURI& folder) const
{
    if (m_relative || folder.isRelative() || !(m_scheme == folder.getScheme()))
        return false;
    const String folderRawPath = folder.getRawPath();
    if (m_rawPath.isNull() || folderRawPath.isNull())
        return m_rawPath.isNull() && folderRawPath.isNull();
    const auto inner = normalisedSegments(uri::toText(m_rawPath));
    const auto outer = normalisedSegments(uri::toText(folderRawPath));
    if (!inner || !outer)
        return false;
    if (*inner == *outer)
        return true;
    // A folder ends with "/", which leaves an empty last segment.
    if (!outer->back().empty() || inner->size() < outer->size())
        return false;
    // The folder "/a/" is "", "a", "" and "/a/b" is "", "a", "b": all but the folder's last entry
    // must match. Whole segments are compared, so "/ab/c" is not inside "/a/".
    return std::equal(outer->begin(), outer->end() - 1, inner->begin());
}

String CURI::getQueryParameter(const String& name) const
{
    if (m_query.isNull() || name.isNull())
        return String::null();
    const Text query = uri::toText(m_query);
    const Text lowerQuery = uri::toText(m_query.toLowerCase());
    const Text lowerName = uri::toText(name.toLowerCase());
    for (std::size_t start = 0;;) {
        // The "=" must follow the name directly, so "ab" does not match "abc=1". For "name" in
        // "x=1&Name=a" the second start is 4, "=" stands at 8 and the value is "a". The first
        // match wins.
        if (lowerQuery.compare(start, lowerName.size(), lowerName) == 0 && start + lowerName.size() < query.size() &&
            query[start + lowerName.size()] == U'=') {
            const std::size_t from = start + lowerName.size() + 1;
            const std::size_t end = std::min(query.find(U'&', from), query.size());
            return uri::toString(uri::unescape(query.substr(from, end - from), 0));
        }
        const std::size_t amp = query.find(U'&', start);
        if (amp == Text::npos)
            return String::null();
        start = amp + 1;
    }
}

} // namespace peru
