#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"

namespace {

using peru::P;
using peru::String;

// Absent components show as "<null>", so absent and empty differ in every comparison.
std::string show(const String& s)
{
    return s.isNull() ? "<null>" : s.str();
}

std::string show(const char* s)
{
    return s ? s : "<null>";
}

P<peru::IURI> parse(const char* utf8)
{
    return peru::parseURI(String(std::string_view(utf8)));
}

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

const char* const N = nullptr;

const std::vector<ParseCase> kParseCases = {
    {"", N, N, N, N, -1, N, N, N, N, N, N, N, N, true, true},
    // No drive-letter rule: the letter is a scheme and the backslashes are an opaque part.
    {"C:\\dir\\file.jpg", "C", N, N, N, -1, "\\dir\\file.jpg", "\\dir\\file.jpg", "\\dir\\file.jpg", "\\dir\\file.jpg",
     ".jpg", N, N, N, false, false},
    {"C:/dir/f.jpg", "C", N, N, N, -1, "/dir/f.jpg", "/dir/f.jpg", "f.jpg", "f.jpg", ".jpg", "/dir/", N, N, false,
     true},
    {"urn:a:b", "urn", N, N, N, -1, "a:b", "a:b", "a:b", "a:b", N, N, N, N, false, false},
    {"urn:a?b#c", "urn", N, N, N, -1, "a?b#c", "a?b#c", "a?b#c", "a?b#c", N, N, N, N, false, false},
    {"file:///C:/x/y.JPG", "file", "", N, "", -1, "/C:/x/y.JPG", "/C:/x/y.JPG", "y.JPG", "y.JPG", ".JPG", "/C:/x/", N,
     N, false, true},
    {"x://u@[::1]:8080/a", "x", "u@[::1]:8080", "u", "[::1]", 8080, "/a", "/a", "a", "a", N, "/", N, N, false, true},
    {"x://[::1]/a", "x", "[::1]", N, "[::1]", -1, "/a", "/a", "a", "a", N, "/", N, N, false, true},
    {"x://h/a/./b/../c", "x", "h", N, "h", -1, "/a/./b/../c", "/a/c", "c", "c", N, "/a/./b/../", N, N, false, true},
    {"x://h/dir/", "x", "h", N, "h", -1, "/dir/", "/dir/", N, "dir", N, "/", N, N, false, true},
    {"x://h", "x", "h", N, "h", -1, N, N, N, N, N, N, N, N, false, true},
    {"x:", "x", N, N, N, -1, "", "", N, N, N, N, N, N, false, false},
    {"x:/", "x", N, N, N, -1, "/", "/", N, N, N, "/", N, N, false, true},
    // Only the non-ASCII escape is decoded in the raw form.
    {"a%20b%C3%A9", N, N, N, N, -1, "a%20b\xc3\xa9", "a b\xc3\xa9", "a%20b\xc3\xa9", "a%20b\xc3\xa9", N, N, N, N, true,
     true},
    {"%E9", N, N, N, N, -1, "\xc3\xa9", "\xc3\xa9", "\xc3\xa9", "\xc3\xa9", N, N, N, N, true, true},
    {"?q#f", N, N, N, N, -1, N, N, N, N, N, N, "q", "f", true, true},
    {"x://h/p?a%20b=1#fr%41g", "x", "h", N, "h", -1, "/p", "/p", "p", "p", N, "/", "a b=1", "frAg", false, true},
    {"//host:21/a.b/c.tar.gz", N, "host:21", N, "host", 21, "/a.b/c.tar.gz", "/a.b/c.tar.gz", "c.tar.gz", "c.tar.gz",
     ".gz", "/a.b/", N, N, true, true},
    {"../x/./y", N, N, N, N, -1, "../x/./y", "../x/y", "y", "y", N, "../x/./", N, N, true, true},
    {"x://h/a%2Fb", "x", "h", N, "h", -1, "/a%2Fb", "/a/b", "a%2Fb", "a%2Fb", N, "/", N, N, false, true},
};

TEST(UriParseTest, ComponentsOfTheTable)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        const P<peru::IURI> uri = parse(c.text);
        EXPECT_EQ(show(uri->getScheme()), show(c.scheme));
        EXPECT_EQ(show(uri->getRawAuthority()), show(c.rawAuthority));
        EXPECT_EQ(show(uri->getUserInfo()), show(c.userInfo));
        EXPECT_EQ(show(uri->getHost()), show(c.host));
        EXPECT_EQ(uri->getPort(), c.port);
        EXPECT_EQ(uri->hasPort(), c.port != -1);
        EXPECT_EQ(show(uri->getRawPath()), show(c.rawPath));
        EXPECT_EQ(show(uri->getPath()), show(c.path));
        EXPECT_EQ(show(uri->getRawFileName()), show(c.fileName));
        EXPECT_EQ(show(uri->getRawName()), show(c.name));
        EXPECT_EQ(show(uri->getExtension()), show(c.extension));
        EXPECT_EQ(show(uri->getParentPath()), show(c.parentPath));
        EXPECT_EQ(show(uri->getQuery()), show(c.query));
        EXPECT_EQ(show(uri->getFragment()), show(c.fragment));
        EXPECT_EQ(uri->isRelative(), c.relative);
        EXPECT_EQ(uri->isHierarchical(), c.hierarchical);
        EXPECT_EQ(uri->hasAuthority(), c.rawAuthority != nullptr);
        EXPECT_EQ(uri->hasPath(), c.rawPath != nullptr);
        // The text form is the input with only the non-ASCII escapes decoded.
        const std::string text = c.text;
        if (text.find('%') == std::string::npos) {
            EXPECT_EQ(show(uri->toString()), text);
        }
    }
}

TEST(UriParseTest, PresenceDiffersFromEmptiness)
{
    const P<peru::IURI> empty = parse("");
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(show(empty->getRawSchemeSpecificPart()), "");
    EXPECT_FALSE(empty->hasScheme());
    EXPECT_FALSE(empty->hasPath());

    // An empty host and an empty opaque part are present.
    const P<peru::IURI> file = parse("file:///");
    EXPECT_TRUE(file->hasHost());
    EXPECT_TRUE(file->getHost().isEmpty());
    EXPECT_FALSE(file->isEmpty());
    EXPECT_TRUE(parse("x:")->hasPath());
    EXPECT_TRUE(parse("x:")->getPath().isEmpty());

    EXPECT_EQ(show(parse("?q#f")->getRawSchemeSpecificPart()), "?q#f");
    EXPECT_EQ(show(parse("x://h/p?q#f")->getSchemeSpecificPart()), "//h/p?q#f");
}

TEST(UriParseTest, SchemeAndExtensionTestsIgnoreCase)
{
    const P<peru::IURI> uri = parse("FILE:///C:/x/y.JPG");
    EXPECT_TRUE(uri->isScheme("file"));
    EXPECT_FALSE(uri->isScheme("fil"));
    EXPECT_TRUE(uri->isExtension(".jpg"));
    EXPECT_FALSE(uri->isExtension("jpg"));
    EXPECT_FALSE(uri->isExtension(""));
    // Without an extension only the empty text matches.
    EXPECT_TRUE(parse("x://h/dir/")->isExtension(""));
    EXPECT_FALSE(parse("x://h/dir/")->isExtension(".jpg"));
    EXPECT_FALSE(parse("rel")->isScheme(""));
}

TEST(UriParseTest, FolderUrisEndWithSlash)
{
    EXPECT_TRUE(parse("x://h/a/")->endsWithSlash());
    EXPECT_FALSE(parse("x://h/a")->endsWithSlash());
    EXPECT_FALSE(parse("x://h")->endsWithSlash());
    // The unescaped path counts.
    EXPECT_TRUE(parse("x://h/a%2F")->endsWithSlash());
}

TEST(UriParseTest, BadPortsRaiseParseErrors)
{
    for (const char* text : {"x://h:/a", "x://h:8a/", "x://h:-1/", "//u@h: 80"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), peru::CParseError);
    }
    // A colon inside the brackets is no port.
    EXPECT_EQ(parse("x://[fe80::1]")->getPort(), -1);
}

TEST(UriParseTest, CopiesAreIndependentAndComplete)
{
    const P<peru::IURI> uri = parse("x://u@h:1/a/./b%20c.d?q#f");
    const P<peru::IURI> copy = uri->clone();
    ASSERT_NE(copy.get(), uri.get());
    EXPECT_EQ(show(copy->toString()), show(uri->toString()));
    EXPECT_EQ(show(copy->getPath()), "/a/b c.d");
    EXPECT_EQ(show(copy->getRawPath()), "/a/./b%20c.d");
    EXPECT_EQ(show(copy->getExtension()), ".d");
    EXPECT_EQ(copy->getPort(), 1);
    EXPECT_EQ(show(peru::cloneURI(*uri)->getUserInfo()), "u");
}

TEST(UriParseTest, AsciiTextEscapesNonAsciiAsUtf8)
{
    EXPECT_EQ(show(parse("x://h/\xc3\xa9?\xe2\x82\xac")->toASCIIString()), "x://h/%c3%a9?%e2%82%ac");
    EXPECT_EQ(show(parse("x://h/%C3%A9")->toString()), "x://h/\xc3\xa9");
    EXPECT_EQ(show(parse("x://h/a%20b")->toASCIIString()), "x://h/a%20b");
}

} // namespace
