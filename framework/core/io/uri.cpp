/*
 * Splits the text of a URI into its parts and joins them again. The constructor cuts the text from
 * left to right into the raw members, calls splitAuthority as soon as the authority is known, and
 * ends in deriveUnescaped, which fills the unescaped members and calls splitPath for the names.
 * toString joins the scheme and the raw members, so a change to a raw member must be followed by
 * the derivations to keep both sets in step.
 */
#include "framework/core/io/uri.h"

#include <algorithm>

#include "framework/core/io/pathes.h"
#include "framework/core/io/uri_text.h"
#include "framework/core/text/istring.h"
#include "framework/core/text/number_conversion.h"

namespace peru {

using uri::Text;

namespace {
bool equalsIgnoreCase(const String& a, const String& b)
{
    return a.length() == b.length() && a->compareIgnoreCase(*b.get(), 0, -1) == 0;
}

std::size_t findFirstOf(const Text& text, std::size_t from, const char32_t* set)
{
    return text.find_first_of(set, from);
}

std::int32_t portNumber(const String& portText)
{
    // Wraps like the number parser does; only a text that is no run of digits raises.
    return portText.isNull() ? -1 : static_cast<std::int32_t>(parseUIntRadix(portText, 10));
}
} // namespace

CURI::CURI() = default;

CURI::CURI(const String& input)
{
    // Escaped non-ASCII characters stand as themselves in every raw member.
    const Text text = uri::unescape(uri::toText(input), 128);

    // Whichever of these characters comes first decides: "a:b" has the scheme "a", "a/b:c" has
    // none. A native path such as "C:/x" would get the scheme "C".
    const std::size_t first = findFirstOf(text, 0, U":/?#");
    Text s;
    if (first != Text::npos && text[first] == U':') {
        m_scheme = uri::toString(text.substr(0, first));
        s = text.substr(first + 1);
        m_relative = false;
    } else {
        s = text;
        m_relative = true;
    }
    m_rawSchemeSpecificPart = uri::toString(s);

    // Such a URI is opaque: "x:a?b#c" keeps "a?b#c" whole as its path, with no query or fragment.
    if (!m_relative && (s.empty() || s[0] != U'/')) {
        m_hierarchical = false;
        m_rawPath = m_rawSchemeSpecificPart;
    } else {
        m_hierarchical = true;
        std::size_t p = 0;
        bool relativePath = false;
        if (s.size() >= 2 && s[0] == U'/' && s[1] == U'/') {
            const std::size_t end = std::min(findFirstOf(s, 2, U"/?#"), s.size());
            m_rawAuthority = uri::toString(s.substr(2, end - 2));
            p = end;
            splitAuthority();
        } else if (m_relative && (s.empty() || s[0] != U'/')) {
            relativePath = true;
        }
        if (relativePath || (p < s.size() && s[p] == U'/')) {
            const std::size_t end = std::min(findFirstOf(s, p, U"?#"), s.size());
            if (end > p)
                m_rawPath = uri::toString(s.substr(p, end - p));
            p = end;
        }
        if (p < s.size() && s[p] == U'?') {
            const std::size_t end = std::min(s.find(U'#', p + 1), s.size());
            m_rawQuery = uri::toString(s.substr(p + 1, end - p - 1));
            p = end;
        }
        if (p < s.size() && s[p] == U'#')
            m_rawFragment = uri::toString(s.substr(p + 1));
    }
    deriveUnescaped();
}

CURI::CURI(const IURI& other)
{
    copyFrom(other);
}

CURI::CURI(const CURI& other) : CURI(static_cast<const IURI&>(other)) {}

// Reads other through its getters, so any IURI implementation will do. The derived members are
// copied rather than worked out again; a new member needs its line here, or copies lose it.
void CURI::copyFrom(const IURI& other)
{
    m_scheme = other.getScheme();
    m_rawSchemeSpecificPart = other.getRawSchemeSpecificPart();
    m_schemeSpecificPart = other.getSchemeSpecificPart();
    m_rawAuthority = other.getRawAuthority();
    m_authority = other.getAuthority();
    m_rawUserInfo = other.getRawUserInfo();
    m_userInfo = other.getUserInfo();
    m_host = other.getHost();
    m_portText = other.getPortText();
    m_port = other.getPort();
    m_rawPath = other.getRawPath();
    m_path = other.getPath();
    m_rawFileName = other.getRawFileName();
    m_fileName = other.getFileName();
    m_rawName = other.getRawName();
    m_name = other.getName();
    m_rawExtension = other.getRawExtension();
    m_extension = other.getExtension();
    m_rawParentPath = other.getRawParentPath();
    m_parentPath = other.getParentPath();
    m_rawQuery = other.getRawQuery();
    m_query = other.getQuery();
    m_rawFragment = other.getRawFragment();
    m_fragment = other.getFragment();
    m_relative = other.isRelative();
    m_hierarchical = other.isHierarchical();
}

// Splits m_rawAuthority into user info, host and port. "u@h:80" gives "u", "h" and 80; without an
// authority the texts are null and the port is -1.
void CURI::splitAuthority()
{
    m_rawUserInfo = String::null();
    m_host = String::null();
    m_portText = String::null();
    m_port = -1;
    if (m_rawAuthority.isNull())
        return;
    const Text a = uri::toText(m_rawAuthority);
    std::size_t hostStart = 0;
    const std::size_t at = a.find(U'@');
    if (at != Text::npos) {
        m_rawUserInfo = uri::toString(a.substr(0, at));
        hostStart = at + 1;
    }
    // A port's colon must be the last of these characters: "[::1]" ends in a bracket and has no
    // port, "[::1]:80" has one. The test against hostStart keeps the colon of "u:p@h" in the user
    // info.
    const std::size_t last = a.find_last_of(U":]");
    if (last != Text::npos && last >= hostStart && a[last] == U':') {
        m_host = uri::toString(a.substr(hostStart, last - hostStart));
        m_portText = uri::toString(a.substr(last + 1));
    } else {
        m_host = uri::toString(a.substr(hostStart));
    }
    m_port = portNumber(m_portText);
}

// Works on the raw path. "/a/b.txt" gives the name "b.txt", the extension ".txt" and the parent
// "/a/"; "/a/b/" gives no file name, but the name "b" and the parent "/a/".
void CURI::splitPath()
{
    m_rawFileName = m_rawName = m_rawExtension = m_rawParentPath = String::null();
    if (!m_rawPath.isNull()) {
        const Text path = uri::toText(m_rawPath);
        if (!path.empty() && path.back() != U'/') {
            const std::size_t slash = path.rfind(U'/');
            const Text fileName = slash == Text::npos ? path : path.substr(slash + 1);
            m_rawFileName = m_rawName = uri::toString(fileName);
            const std::size_t dot = fileName.rfind(U'.');
            if (dot != Text::npos)
                m_rawExtension = uri::toString(fileName.substr(dot));
            if (slash != Text::npos)
                m_rawParentPath = uri::toString(path.substr(0, slash + 1));
        } else if (path.size() > 1) {
            const std::size_t slash = path.rfind(U'/', path.size() - 2);
            if (slash != Text::npos) {
                m_rawName = uri::toString(path.substr(slash + 1, path.size() - slash - 2));
                m_rawParentPath = uri::toString(path.substr(0, slash + 1));
            }
        } else if (path.size() == 1) {
            m_rawParentPath = m_rawPath;
        }
    }
    // Unescaped only after the cutting, so a "%2F" inside a name does not split it.
    m_fileName = uri::unescape(m_rawFileName, 0);
    m_name = uri::unescape(m_rawName, 0);
    m_extension = uri::unescape(m_rawExtension, 0);
    m_parentPath = uri::unescape(m_rawParentPath, 0);
}

void CURI::deriveUnescaped()
{
    m_schemeSpecificPart = uri::unescape(m_rawSchemeSpecificPart, 0);
    m_authority = uri::unescape(m_rawAuthority, 0);
    m_userInfo = uri::unescape(m_rawUserInfo, 0);
    // Dot segments go from m_path alone: the raw path "/a/../b" gives "/b" here, while toString
    // still writes the dots. Unescaping comes first, so "%2E%2E" counts as a dot segment too.
    m_path = m_rawPath.isNull() ? String::null()
                                : uri::toString(uri::removeDotSegments(uri::unescape(uri::toText(m_rawPath), 0)));
    m_query = uri::unescape(m_rawQuery, 0);
    m_fragment = uri::unescape(m_rawFragment, 0);
    splitPath();
}

// Brings m_rawSchemeSpecificPart in line with the other raw parts. deriveUnescaped has to run
// afterwards to refresh the unescaped text.
void CURI::rebuildSchemeSpecificPart()
{
    // Built as code points: joining Strings of different encodings is left to no one here.
    Text ssp;
    if (!m_rawAuthority.isNull())
        ssp += U"//" + uri::toText(m_rawAuthority);
    ssp += uri::toText(m_rawPath);
    if (!m_rawQuery.isNull())
        ssp += U"?" + uri::toText(m_rawQuery);
    if (!m_rawFragment.isNull())
        ssp += U"#" + uri::toText(m_rawFragment);
    m_rawSchemeSpecificPart = uri::toString(ssp);
}

bool CURI::isEmpty() const
{
    return m_scheme.isNull() && m_rawUserInfo.isNull() && m_host.isNull() && m_portText.isNull() &&
           m_rawQuery.isNull() && m_rawFragment.isNull() && m_path.isEmpty();
}

bool CURI::endsWithSlash() const
{
    return !m_path.isEmpty() && m_path->endsWith("/");
}

bool CURI::isScheme(const String& name) const
{
    return !m_scheme.isNull() && !name.isNull() && equalsIgnoreCase(m_scheme, name);
}

bool CURI::isExtension(const String& ext) const
{
    // A name without a dot matches only an empty ext. Otherwise ext must include the dot: the
    // extension ".TXT" matches ".txt", not "txt".
    if (m_rawExtension.isNull())
        return ext.isEmpty();
    return !ext.isNull() && equalsIgnoreCase(m_extension, ext);
}

P<IURI> CURI::clone() const
{
    return adoptPtr<IURI>(new CURI(*this));
}

// Null parts are left out with their delimiter; an empty query that is not null still writes its
// "?". An opaque URI comes back whole, as its raw path holds everything after the scheme.
String CURI::toString() const
{
    Text text;
    if (!m_scheme.isNull())
        text += uri::toText(m_scheme) + U":";
    if (!m_rawAuthority.isNull())
        text += U"//" + uri::toText(m_rawAuthority);
    text += uri::toText(m_rawPath);
    if (!m_rawQuery.isNull())
        text += U"?" + uri::toText(m_rawQuery);
    if (!m_rawFragment.isNull())
        text += U"#" + uri::toText(m_rawFragment);
    return uri::toString(text);
}

String CURI::toASCIIString() const
{
    return uri::toString(uri::escapeNonASCII(uri::toText(toString())));
}

String CURI::toFileURLText() const
{
    // A native path here keeps its leading "/", which then stands for the empty host.
    String path;
    uriToPath(path, *this, false);
    const Text text = uri::toText(path);
    return uri::toString((!text.empty() && text[0] == U'/' ? U"file://" : U"file:///") + text);
}

P<IURI> parseURI(const String& text)
{
    return adoptPtr<IURI>(new CURI(text));
}

P<IURI> parseFileURIText(const String& text)
{
    if (text.isNull())
        return parseURI(text);
    return parseURI(uri::toString(uri::rawByteEscapesAsStandIns(uri::toText(text))));
}

P<IURI> cloneURI(const IURI& uri)
{
    return adoptPtr<IURI>(new CURI(uri));
}

// The seven texts share one type, so the compiler accepts a wrong order: path comes before host,
// and user info after port.
P<IURI> createURI(const String& scheme, const String& path, const String& host, const String& port,
                  const String& userInfo, const String& query, const String& fragment)
{
    return adoptPtr<IURI>(new CURI(scheme, path, host, port, userInfo, query, fragment));
}

} // namespace peru
