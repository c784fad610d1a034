#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"

namespace {

using peru::P;
using peru::String;

// Absent components show as "<null>", so absent and empty differ in every comparison.
std::string uriParseShow(const String& s)
{
    return s.isNull() ? "<null>" : s.str();
}

std::string uriParseShow(const char* s)
{
    return s ? s : "<null>";
}

P<peru::IURI> uriParse(const char* utf8)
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

const char* const PN = nullptr;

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
        const P<peru::IURI> uri = uriParse(c.text);
        EXPECT_EQ(uriParseShow(uri->getScheme()), uriParseShow(c.scheme));
        EXPECT_EQ(uriParseShow(uri->getRawAuthority()), uriParseShow(c.rawAuthority));
        EXPECT_EQ(uriParseShow(uri->getUserInfo()), uriParseShow(c.userInfo));
        EXPECT_EQ(uriParseShow(uri->getHost()), uriParseShow(c.host));
        EXPECT_EQ(uri->getPort(), c.port);
        EXPECT_EQ(uri->hasPort(), c.port != -1);
        EXPECT_EQ(uriParseShow(uri->getRawPath()), uriParseShow(c.rawPath));
        EXPECT_EQ(uriParseShow(uri->getPath()), uriParseShow(c.path));
        EXPECT_EQ(uriParseShow(uri->getRawFileName()), uriParseShow(c.fileName));
        EXPECT_EQ(uriParseShow(uri->getRawName()), uriParseShow(c.name));
        EXPECT_EQ(uriParseShow(uri->getExtension()), uriParseShow(c.extension));
        EXPECT_EQ(uriParseShow(uri->getParentPath()), uriParseShow(c.parentPath));
        EXPECT_EQ(uriParseShow(uri->getQuery()), uriParseShow(c.query));
        EXPECT_EQ(uriParseShow(uri->getFragment()), uriParseShow(c.fragment));
        EXPECT_EQ(uri->isRelative(), c.relative);
        EXPECT_EQ(uri->isHierarchical(), c.hierarchical);
        EXPECT_EQ(uri->hasAuthority(), c.rawAuthority != nullptr);
        EXPECT_EQ(uri->hasPath(), c.rawPath != nullptr);
        // The text form is the input with only the non-ASCII escapes decoded.
        const std::string text = c.text;
        if (text.find('%') == std::string::npos) {
            EXPECT_EQ(uriParseShow(uri->toString()), text);
        }
    }
}

TEST(UriParseTest, PresenceDiffersFromEmptiness)
{
    const P<peru::IURI> empty = uriParse("");
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(uriParseShow(empty->getRawSchemeSpecificPart()), "");
    EXPECT_FALSE(empty->hasScheme());
    EXPECT_FALSE(empty->hasPath());

    // An empty host and an empty opaque part are present.
    const P<peru::IURI> file = uriParse("file:///");
    EXPECT_TRUE(file->hasHost());
    EXPECT_TRUE(file->getHost().isEmpty());
    EXPECT_FALSE(file->isEmpty());
    EXPECT_TRUE(uriParse("x:")->hasPath());
    EXPECT_TRUE(uriParse("x:")->getPath().isEmpty());

    EXPECT_EQ(uriParseShow(uriParse("?q#f")->getRawSchemeSpecificPart()), "?q#f");
    EXPECT_EQ(uriParseShow(uriParse("x://h/p?q#f")->getSchemeSpecificPart()), "//h/p?q#f");
}

TEST(UriParseTest, SchemeAndExtensionTestsIgnoreCase)
{
    const P<peru::IURI> uri = uriParse("FILE:///C:/x/y.JPG");
    EXPECT_TRUE(uri->isScheme("file"));
    EXPECT_FALSE(uri->isScheme("fil"));
    EXPECT_TRUE(uri->isExtension(".jpg"));
    EXPECT_FALSE(uri->isExtension("jpg"));
    EXPECT_FALSE(uri->isExtension(""));
    // Without an extension only the empty text matches.
    EXPECT_TRUE(uriParse("x://h/dir/")->isExtension(""));
    EXPECT_FALSE(uriParse("x://h/dir/")->isExtension(".jpg"));
    EXPECT_FALSE(uriParse("rel")->isScheme(""));
}

TEST(UriParseTest, FolderUrisEndWithSlash)
{
    EXPECT_TRUE(uriParse("x://h/a/")->endsWithSlash());
    EXPECT_FALSE(uriParse("x://h/a")->endsWithSlash());
    EXPECT_FALSE(uriParse("x://h")->endsWithSlash());
    // The unescaped path counts.
    EXPECT_TRUE(uriParse("x://h/a%2F")->endsWithSlash());
}

TEST(UriParseTest, BadPortsRaiseParseErrors)
{
    for (const char* text : {"x://h:/a", "x://h:8a/", "x://h:-1/", "//u@h: 80"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(uriParse(text), peru::CParseError);
    }
    // A colon inside the brackets is no port.
    EXPECT_EQ(uriParse("x://[fe80::1]")->getPort(), -1);
}

TEST(UriParseTest, CopiesAreIndependentAndComplete)
{
    const P<peru::IURI> uri = uriParse("x://u@h:1/a/./b%20c.d?q#f");
    const P<peru::IURI> copy = uri->clone();
    ASSERT_NE(copy.get(), uri.get());
    EXPECT_EQ(uriParseShow(copy->toString()), uriParseShow(uri->toString()));
    EXPECT_EQ(uriParseShow(copy->getPath()), "/a/b c.d");
    EXPECT_EQ(uriParseShow(copy->getRawPath()), "/a/./b%20c.d");
    EXPECT_EQ(uriParseShow(copy->getExtension()), ".d");
    EXPECT_EQ(copy->getPort(), 1);
    EXPECT_EQ(uriParseShow(peru::cloneURI(*uri)->getUserInfo()), "u");
}

TEST(UriParseTest, AsciiTextEscapesNonAsciiAsUtf8)
{
    EXPECT_EQ(uriParseShow(uriParse("x://h/\xc3\xa9?\xe2\x82\xac")->toASCIIString()), "x://h/%c3%a9?%e2%82%ac");
    EXPECT_EQ(uriParseShow(uriParse("x://h/%C3%A9")->toString()), "x://h/\xc3\xa9");
    EXPECT_EQ(uriParseShow(uriParse("x://h/a%20b")->toASCIIString()), "x://h/a%20b");
}

} // namespace
