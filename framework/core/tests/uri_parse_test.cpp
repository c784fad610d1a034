/*
 * Checks what parsing a URI text yields: its components in raw and unescaped form, the predicates
 * over them, and the errors for bad ports. One table drives the component getters; the tests after
 * it take up presence against emptiness, case, folders, copies and ASCII output. A null string
 * means that a component is absent, an empty one that it is present without text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"
#include "tests/support/text_values.h"

namespace {

using peru::P;
using peru::String;

// The fileName and name fields hold raw text, for getRawFileName() and getRawName(), whereas path,
// query and fragment are unescaped. Port -1 expects no port.
struct ParseCase
{
    const char* text;
    const char* scheme;
    const char* rawAuthority;
    const char* userInfo;
    const char* host;
    int port;
    const char* rawPath;
    const char* path;
    const char* fileName;
    const char* name;
    const char* extension;
    const char* parentPath;
    const char* query;
    const char* fragment;
    bool relative;
    bool hierarchical;
};

const char* const PN = nullptr;

// After a scheme, text that does not start with a slash is opaque: urn:a?b#c keeps "?" and "#" in
// its path and has no query or fragment. A trailing slash leaves no file name but still a name, so
// /dir/ has the name dir and the parent "/". The extension starts at the last dot and includes it,
// as .gz for c.tar.gz. Dot segments go from the path but stay in the parent: /a/./b/../c has the
// path /a/c and the parent /a/./b/../.
const std::vector<ParseCase> kParseCases = {
    {"", PN, PN, PN, PN, -1, PN, PN, PN, PN, PN, PN, PN, PN, true, true},
    // No drive-letter rule: the letter is a scheme and the backslashes are an opaque part.
    {"C:\\dir\\file.jpg", "C", PN, PN, PN, -1, "\\dir\\file.jpg", "\\dir\\file.jpg", "\\dir\\file.jpg",
     "\\dir\\file.jpg", ".jpg", PN, PN, PN, false, false},
    {"C:/dir/f.jpg", "C", PN, PN, PN, -1, "/dir/f.jpg", "/dir/f.jpg", "f.jpg", "f.jpg", ".jpg", "/dir/", PN, PN, false,
     true},
    {"urn:a:b", "urn", PN, PN, PN, -1, "a:b", "a:b", "a:b", "a:b", PN, PN, PN, PN, false, false},
    {"urn:a?b#c", "urn", PN, PN, PN, -1, "a?b#c", "a?b#c", "a?b#c", "a?b#c", PN, PN, PN, PN, false, false},
    {"file:///C:/x/y.JPG", "file", "", PN, "", -1, "/C:/x/y.JPG", "/C:/x/y.JPG", "y.JPG", "y.JPG", ".JPG", "/C:/x/", PN,
     PN, false, true},
    {"x://u@[::1]:8080/a", "x", "u@[::1]:8080", "u", "[::1]", 8080, "/a", "/a", "a", "a", PN, "/", PN, PN, false, true},
    {"x://[::1]/a", "x", "[::1]", PN, "[::1]", -1, "/a", "/a", "a", "a", PN, "/", PN, PN, false, true},
    {"x://h/a/./b/../c", "x", "h", PN, "h", -1, "/a/./b/../c", "/a/c", "c", "c", PN, "/a/./b/../", PN, PN, false, true},
    {"x://h/dir/", "x", "h", PN, "h", -1, "/dir/", "/dir/", PN, "dir", PN, "/", PN, PN, false, true},
    {"x://h", "x", "h", PN, "h", -1, PN, PN, PN, PN, PN, PN, PN, PN, false, true},
    {"x:", "x", PN, PN, PN, -1, "", "", PN, PN, PN, PN, PN, PN, false, false},
    {"x:/", "x", PN, PN, PN, -1, "/", "/", PN, PN, PN, "/", PN, PN, false, true},
    // Only the non-ASCII escape is decoded in the raw form.
    {"a%20b%C3%A9", PN, PN, PN, PN, -1, "a%20b\xc3\xa9", "a b\xc3\xa9", "a%20b\xc3\xa9", "a%20b\xc3\xa9", PN, PN, PN,
     PN, true, true},
    {"%E9", PN, PN, PN, PN, -1, "\xc3\xa9", "\xc3\xa9", "\xc3\xa9", "\xc3\xa9", PN, PN, PN, PN, true, true},
    {"?q#f", PN, PN, PN, PN, -1, PN, PN, PN, PN, PN, PN, "q", "f", true, true},
    {"x://h/p?a%20b=1#fr%41g", "x", "h", PN, "h", -1, "/p", "/p", "p", "p", PN, "/", "a b=1", "frAg", false, true},
    {"//host:21/a.b/c.tar.gz", PN, "host:21", PN, "host", 21, "/a.b/c.tar.gz", "/a.b/c.tar.gz", "c.tar.gz", "c.tar.gz",
     ".gz", "/a.b/", PN, PN, true, true},
    {"../x/./y", PN, PN, PN, PN, -1, "../x/./y", "../x/y", "y", "y", PN, "../x/./", PN, PN, true, true},
    {"x://h/a%2Fb", "x", "h", PN, "h", -1, "/a%2Fb", "/a/b", "a%2Fb", "a%2Fb", PN, "/", PN, PN, false, true},
};

TEST(UriParseTest, ComponentsOfTheTable)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        const P<peru::IURI> uri = testsupport::parsedUri(c.text);
        EXPECT_EQ(testsupport::shown(uri->getScheme()), testsupport::shown(c.scheme));
        EXPECT_EQ(testsupport::shown(uri->getRawAuthority()), testsupport::shown(c.rawAuthority));
        EXPECT_EQ(testsupport::shown(uri->getUserInfo()), testsupport::shown(c.userInfo));
        EXPECT_EQ(testsupport::shown(uri->getHost()), testsupport::shown(c.host));
        EXPECT_EQ(uri->getPort(), c.port);
        EXPECT_EQ(uri->hasPort(), c.port != -1);
        EXPECT_EQ(testsupport::shown(uri->getRawPath()), testsupport::shown(c.rawPath));
        EXPECT_EQ(testsupport::shown(uri->getPath()), testsupport::shown(c.path));
        // Names are cut from the raw path, so an escaped slash does not split them: /a%2Fb has the
        // file name a%2Fb although its path is /a/b.
        EXPECT_EQ(testsupport::shown(uri->getRawFileName()), testsupport::shown(c.fileName));
        EXPECT_EQ(testsupport::shown(uri->getRawName()), testsupport::shown(c.name));
        EXPECT_EQ(testsupport::shown(uri->getExtension()), testsupport::shown(c.extension));
        EXPECT_EQ(testsupport::shown(uri->getParentPath()), testsupport::shown(c.parentPath));
        EXPECT_EQ(testsupport::shown(uri->getQuery()), testsupport::shown(c.query));
        EXPECT_EQ(testsupport::shown(uri->getFragment()), testsupport::shown(c.fragment));
        EXPECT_EQ(uri->isRelative(), c.relative);
        EXPECT_EQ(uri->isHierarchical(), c.hierarchical);
        EXPECT_EQ(uri->hasAuthority(), c.rawAuthority != nullptr);
        EXPECT_EQ(uri->hasPath(), c.rawPath != nullptr);
        // The text form is the input with only the non-ASCII escapes decoded.
        const std::string text = c.text;
        if (text.find('%') == std::string::npos) {
            EXPECT_EQ(testsupport::shown(uri->toString()), text);
        }
    }
}

TEST(UriParseTest, PresenceDiffersFromEmptiness)
{
    // The empty text has no path, yet its scheme-specific part is present and empty.
    const P<peru::IURI> empty = testsupport::parsedUri("");
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(testsupport::shown(empty->getRawSchemeSpecificPart()), "");
    EXPECT_FALSE(empty->hasScheme());
    EXPECT_FALSE(empty->hasPath());

    // An empty host and an empty opaque part are present.
    const P<peru::IURI> file = testsupport::parsedUri("file:///");
    EXPECT_TRUE(file->hasHost());
    EXPECT_TRUE(file->getHost().isEmpty());
    EXPECT_FALSE(file->isEmpty());
    EXPECT_TRUE(testsupport::parsedUri("x:")->hasPath());
    EXPECT_TRUE(testsupport::parsedUri("x:")->getPath().isEmpty());

    // For a hierarchical URI this part runs on to the end of the text, so it includes query and
    // fragment.
    EXPECT_EQ(testsupport::shown(testsupport::parsedUri("?q#f")->getRawSchemeSpecificPart()), "?q#f");
    EXPECT_EQ(testsupport::shown(testsupport::parsedUri("x://h/p?q#f")->getSchemeSpecificPart()), "//h/p?q#f");
}

TEST(UriParseTest, SchemeAndExtensionTestsIgnoreCase)
{
    const P<peru::IURI> uri = testsupport::parsedUri("FILE:///C:/x/y.JPG");
    EXPECT_TRUE(uri->isScheme("file"));
    // The whole scheme is compared, so a prefix does not match.
    EXPECT_FALSE(uri->isScheme("fil"));
    EXPECT_TRUE(uri->isExtension(".jpg"));
    // The dot belongs to the extension and has to be passed along.
    EXPECT_FALSE(uri->isExtension("jpg"));
    EXPECT_FALSE(uri->isExtension(""));
    // Without an extension only the empty text matches.
    EXPECT_TRUE(testsupport::parsedUri("x://h/dir/")->isExtension(""));
    EXPECT_FALSE(testsupport::parsedUri("x://h/dir/")->isExtension(".jpg"));
    // A missing scheme does not match the empty text, unlike a missing extension.
    EXPECT_FALSE(testsupport::parsedUri("rel")->isScheme(""));
}

TEST(UriParseTest, FolderUrisEndWithSlash)
{
    EXPECT_TRUE(testsupport::parsedUri("x://h/a/")->endsWithSlash());
    EXPECT_FALSE(testsupport::parsedUri("x://h/a")->endsWithSlash());
    // The slashes before the host do not count; this URI has no path.
    EXPECT_FALSE(testsupport::parsedUri("x://h")->endsWithSlash());
    // The unescaped path counts.
    EXPECT_TRUE(testsupport::parsedUri("x://h/a%2F")->endsWithSlash());
}

TEST(UriParseTest, BadPortsRaiseParseErrors)
{
    // In turn the port is empty, ends in a letter, has a sign and starts with a blank. Accepting
    // -1 would make it look like no port, since getPort() returns -1 for that.
    for (const char* text : {"x://h:/a", "x://h:8a/", "x://h:-1/", "//u@h: 80"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(testsupport::parsedUri(text), peru::CParseError);
    }
    // A colon inside the brackets is no port.
    EXPECT_EQ(testsupport::parsedUri("x://[fe80::1]")->getPort(), -1);
}

TEST(UriParseTest, CopiesAreIndependentAndComplete)
{
    // The raw and unescaped paths of this URI differ, so a copy that carried over just one of the
    // two forms would fail below.
    const P<peru::IURI> uri = testsupport::parsedUri("x://u@h:1/a/./b%20c.d?q#f");
    const P<peru::IURI> copy = uri->clone();
    ASSERT_NE(copy.get(), uri.get());
    EXPECT_EQ(testsupport::shown(copy->toString()), testsupport::shown(uri->toString()));
    EXPECT_EQ(testsupport::shown(copy->getPath()), "/a/b c.d");
    EXPECT_EQ(testsupport::shown(copy->getRawPath()), "/a/./b%20c.d");
    EXPECT_EQ(testsupport::shown(copy->getExtension()), ".d");
    EXPECT_EQ(copy->getPort(), 1);
    EXPECT_EQ(testsupport::shown(peru::cloneURI(*uri)->getUserInfo()), "u");
}

TEST(UriParseTest, AsciiTextEscapesNonAsciiAsUtf8)
{
    // The UTF-8 bytes of a character are escaped one by one with lowercase digits: U+00E9 is C3 A9
    // and becomes %c3%a9.
    EXPECT_EQ(testsupport::shown(testsupport::parsedUri("x://h/\xc3\xa9?\xe2\x82\xac")->toASCIIString()),
              "x://h/%c3%a9?%e2%82%ac");
    EXPECT_EQ(testsupport::shown(testsupport::parsedUri("x://h/%C3%A9")->toString()), "x://h/\xc3\xa9");
    // Escapes already in the text are kept; escaping their percent sign again would give a%2520b.
    EXPECT_EQ(testsupport::shown(testsupport::parsedUri("x://h/a%20b")->toASCIIString()), "x://h/a%20b");
}

} // namespace
