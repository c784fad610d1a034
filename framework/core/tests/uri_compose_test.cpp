/*
 * Checks how URIs are put together and related: resolving a reference against a base, composing
 * from parts, taking parents and folders, testing containment and looking up query parameters. The
 * tables hold plain C strings, and results are compared as text through testsupport::shown, where
 * a null string appears as <null>. Resolved and composed URIs are also compared part by part with
 * a parse of the expected text, so a stale component shows up even when the text is right.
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

// The table names the reference first, while the constructor under test takes the base first.
struct ResolveCase
{
    const char* reference;
    const char* base;
    const char* expected;
};

// The base path is cut after its last slash, the reference appended and dot segments removed:
// "../d" on /a/b/c gives /a/b/../d and so /a/d. Surplus ".." segments stay, which is why
// "../../../g" on /a/b ends as /../../g. A reference with just a query also loses the base's last
// segment, while an empty one or a bare fragment keeps the base's path and query.
const std::vector<ResolveCase> kResolveCases = {
    {"b.jpg", "file:///C:/a/", "file:///C:/a/b.jpg"},
    {"b.jpg", "file:///C:/a/c.jpg", "file:///C:/a/b.jpg"},
    {"../d", "x://h/a/b/c", "x://h/a/d"},
    {"/d", "x://h/a/b/c", "x://h/d"},
    {"//g/y", "x://h/a/b/c", "x://g/y"},
    {"#f", "x://h/a?q#z", "x://h/a?q#f"},
    {"", "x://h/a?q#z", "x://h/a?q"},
    {"?y", "x://h/a/b", "x://h/a/?y"},
    {"./", "x://h/a/b", "x://h/a/"},
    {"../../../g", "x://h/a/b", "x://h/../../g"},
    {"g?q#f", "x://u@h:1/a/b?bq#bf", "x://u@h:1/a/g?q#f"},
    {"y://k/p", "x://h/a/", "y://k/p"},
    {"c", "x:/a/b", "x:/a/c"},
    // The base's empty path under an authority is the root; "b" must not run into the host.
    {"b", "x://h", "x://h/b"},
    {"?y", "x://h", "x://h?y"},
};

TEST(UriComposeTest, ResolveTable)
{
    for (const ResolveCase& c : kResolveCases) {
        SCOPED_TRACE(std::string(c.reference) + " against " + c.base);
        const P<peru::IURI> reference = testsupport::parsedUri(c.reference);
        const P<peru::IURI> base = testsupport::parsedUri(c.base);
        const peru::CURI resolved(*base, *reference);
        EXPECT_EQ(testsupport::shown(resolved.toString()), c.expected);
        // The resolved URI has every component a parsed one would have.
        const P<peru::IURI> expected = testsupport::parsedUri(c.expected);
        EXPECT_EQ(testsupport::shown(resolved.getPath()), testsupport::shown(expected->getPath()));
        EXPECT_EQ(testsupport::shown(resolved.getHost()), testsupport::shown(expected->getHost()));
        EXPECT_EQ(resolved.getPort(), expected->getPort());
        EXPECT_EQ(testsupport::shown(resolved.getUserInfo()), testsupport::shown(expected->getUserInfo()));
        EXPECT_EQ(testsupport::shown(resolved.getFileName()), testsupport::shown(expected->getFileName()));
        EXPECT_EQ(testsupport::shown(resolved.getQuery()), testsupport::shown(expected->getQuery()));
        EXPECT_EQ(testsupport::shown(resolved.getFragment()), testsupport::shown(expected->getFragment()));
        EXPECT_EQ(testsupport::shown(resolved.getSchemeSpecificPart()),
                  testsupport::shown(expected->getSchemeSpecificPart()));
        EXPECT_EQ(resolved.isRelative(), expected->isRelative());
        // The reference itself is left as it was.
        EXPECT_EQ(testsupport::shown(reference->toString()), c.reference);
    }
}

TEST(UriComposeTest, ResolveInPlaceChangesOnlyRelativeReferences)
{
    P<peru::IURI> absolute = testsupport::parsedUri("y:/p");
    // The receiver is the reference and the argument the base. This receiver has its own scheme,
    // so the base has no effect.
    absolute->resolve(*testsupport::parsedUri("x://h/a/"));
    EXPECT_EQ(testsupport::shown(absolute->toString()), "y:/p");

    P<peru::IURI> relative = testsupport::parsedUri("a%20b/c.txt");
    relative->resolve(*testsupport::parsedUri("file:///home/u/"));
    EXPECT_EQ(testsupport::shown(relative->toString()), "file:///home/u/a%20b/c.txt");
    // The path getters must follow the new text: they are unescaped, so %20 reads as a space here
    // but stays in toString().
    EXPECT_EQ(testsupport::shown(relative->getPath()), "/home/u/a b/c.txt");
    EXPECT_EQ(testsupport::shown(relative->getParentPath()), "/home/u/a b/");
    EXPECT_FALSE(relative->isRelative());
}

// The parts stand in the order of createURI's arguments and are given unescaped.
struct ComposeCase
{
    const char* scheme;
    const char* path;
    const char* host;
    const char* port;
    const char* userInfo;
    const char* query;
    const char* fragment;
    const char* expected;
};

const char* const N = nullptr;

String arg(const char* text)
{
    return text ? String(std::string_view(text)) : String::null();
}

// An empty host still writes "//", and a path under an authority gains its leading slash, so C:/x
// y/%z becomes /C:/x%20y/%25z; the percent sign is data here and is escaped. A port alone also
// brings in an authority.
const std::vector<ComposeCase> kComposeCases = {
    {"file", "C:/x y/%z", "", N, N, N, N, "file:///C:/x%20y/%25z"},
    {"x", "a/b", "h", N, N, N, N, "x://h/a/b"},
    {"x", "/p", "h", "8080", "u s", "q=1", "f g", "x://u%20s@h:8080/p?q=1#f%20g"},
    {"x", N, N, "21", N, N, N, "x://:21"},
    {"x", "/a/./b/../c", "h", N, N, N, N, "x://h/a/c"},
    {N, "rel/a b", N, N, N, N, N, "rel/a%20b"},
    {N, N, N, N, N, N, N, ""},
    {"x", "", "h", N, N, N, N, "x://h/"},
};

TEST(UriComposeTest, ComposeTable)
{
    for (const ComposeCase& c : kComposeCases) {
        SCOPED_TRACE(c.expected);
        const P<peru::IURI> uri = peru::createURI(arg(c.scheme), arg(c.path), arg(c.host), arg(c.port), arg(c.userInfo),
                                                  arg(c.query), arg(c.fragment));
        EXPECT_EQ(testsupport::shown(uri->toString()), c.expected);
        EXPECT_EQ(uri->isRelative(), c.scheme == nullptr);
        EXPECT_TRUE(uri->isHierarchical());
        // Present even when every part is absent.
        EXPECT_FALSE(uri->getRawSchemeSpecificPart().isNull());
        const P<peru::IURI> parsed = testsupport::parsedUri(c.expected);
        EXPECT_EQ(testsupport::shown(uri->getPath()), testsupport::shown(parsed->getPath()));
        EXPECT_EQ(testsupport::shown(uri->getName()), testsupport::shown(parsed->getName()));
        EXPECT_EQ(uri->getPort(), parsed->getPort());
        EXPECT_EQ(testsupport::shown(uri->getUserInfo()), testsupport::shown(parsed->getUserInfo()));
        EXPECT_EQ(testsupport::shown(uri->getFragment()), testsupport::shown(parsed->getFragment()));
    }
    // A port that is present must be a number; the empty text counts as present and fails, unlike
    // the null ports in the table.
    EXPECT_THROW(peru::createURI("x", "/", "h", "8a", N, N, N), peru::CParseError);
    EXPECT_THROW(peru::createURI("x", "/", "h", "", N, N, N), peru::CParseError);
}

TEST(UriComposeTest, ParentAndFolder)
{
    // A parent drops the last segment, along with its trailing slash, and keeps query and
    // fragment. The root is its own parent, but a URI with no slash in its path has none, hence
    // the null results.
    EXPECT_EQ(testsupport::shown(testsupport::parsedUri("x://h/a/b.jpg?q")->getParent()->toString()), "x://h/a/?q");
    EXPECT_EQ(testsupport::shown(testsupport::parsedUri("x://u@h:2/a/b/#f")->getParent()->toString()),
              "x://u@h:2/a/#f");
    EXPECT_EQ(testsupport::shown(testsupport::parsedUri("x://h/")->getParent()->toString()), "x://h/");
    EXPECT_EQ(testsupport::shown(testsupport::parsedUri("dir/a b.jpg")->getParent()->toString()), "dir/");
    EXPECT_FALSE(testsupport::parsedUri("name")->getParent());
    EXPECT_FALSE(testsupport::parsedUri("x://h")->getParent());

    const P<peru::IURI> folder = testsupport::parsedUri("x://h/a/");
    const P<peru::IURI> same = folder->getFolder();
    ASSERT_TRUE(same);
    // An equal but separate object comes back even when the URI is a folder already.
    EXPECT_NE(same.get(), folder.get());
    EXPECT_EQ(testsupport::shown(same->toString()), "x://h/a/");
    EXPECT_EQ(testsupport::shown(testsupport::parsedUri("x://h/a/b")->getFolder()->toString()), "x://h/a/");
    EXPECT_FALSE(testsupport::parsedUri("name")->getFolder());
}

struct InsideCase
{
    const char* uri;
    const char* folder;
    bool inside;
};

// A URI is inside when its path equals the folder's or starts with it, and the folder works as a
// prefix if it ends with a slash: /a/b.jpg is not inside /a, nor /ab inside /a/. Schemes must
// match in case, the relative a/b is not inside a/, and the host is not compared.
const std::vector<InsideCase> kInsideCases = {
    {"x://h/a/b.jpg", "x://h/a/", true},
    {"x://h/a/b.jpg", "x://h/a/b.jpg", true},
    {"x://h/a/b.jpg", "x://h/a", false},
    {"X://h/a/", "x://h/a/", false},
    {"x://h/a/", "X://h/a/", false},
    {"x://h/a/", "x://h/a/", true},
    {"x://h/a", "x://h/a/", false},
    {"x://h/ab", "x://h/a/", false},
    {"x://h/a/b/c/", "x://h/", true},
    {"x://other/a/b", "x://h/a/", true},
    {"a/b", "a/", false},
    {"y://h/a/b", "x://h/a/", false},
    // Dot segments are removed before comparing, and nothing may climb out of the folder.
    {"x://h/a/b/../c", "x://h/a/", true},
    {"x://h/a/../b", "x://h/a/", false},
    {"x://h/a/../../etc/p", "x://h/a/", false},
    {"x://h/a/../../etc/p", "x://h/", false},
    {"x://h/a/%2e%2e/etc", "x://h/a/", false},
    {"x://h/a/./b", "x://h/a/", true},
    {"x://h/a/b", "x://h/a/./", true},
    // Compared unescaped; an escaped "/" stays inside its segment.
    {"x://h/a%20b/c", "x://h/a b/", true},
    {"x://h/a%2Fb/c", "x://h/a/", false},
    {"x://h/a/b%2Fc", "x://h/a/", true},
    {"x://h/a/..%2F..%2Fetc", "x://h/a/", false},
    {"x://h/a/b%2F..%2F..%2F..%2Fetc", "x://h/a/", false},
};

TEST(UriComposeTest, IsInsideTable)
{
    for (const InsideCase& c : kInsideCases) {
        SCOPED_TRACE(std::string(c.uri) + " in " + c.folder);
        // The receiver is the candidate and the argument the folder; swapping them changes the
        // answer.
        EXPECT_EQ(testsupport::parsedUri(c.uri)->isInside(*testsupport::parsedUri(c.folder)), c.inside);
    }
}

struct QueryCase
{
    const char* uri;
    const char* name;
    const char* value;
};

// The first match wins and names ignore case, but whole names are compared, so "n" does not find
// nn. "a=" yields an empty value and a bare "a" yields null. Values are decoded twice: %2541
// becomes %41, then A.
const std::vector<QueryCase> kQueryCases = {
    {"x://h/?a=1&Name=2&name=3", "name", "2"},
    {"x://h/?n=1&nn=2", "nn", "2"},
    {"x://h/?nn=2", "n", N},
    {"x://h/?a=1", "A", "1"},
    {"x://h/?a=&b=1", "a", ""},
    {"x://h/?a", "a", N},
    {"x://h/p", "a", N},
    {"x://h/?q=%2541", "q", "A"},
    {"x://h/?q=a%20b&r=x#a=9", "q", "a b"},
};

TEST(UriComposeTest, QueryParameters)
{
    for (const QueryCase& c : kQueryCases) {
        SCOPED_TRACE(std::string(c.uri) + " " + c.name);
        EXPECT_EQ(testsupport::shown(testsupport::parsedUri(c.uri)->getQueryParameter(c.name)),
                  c.value ? c.value : "<null>");
    }
    // Values that carry "&" and "=" are escaped once more by whoever builds the query.
    const P<peru::IURI> built = peru::createURI("x", "/p", "h", N, N, "v=a%26b%3Dc&w=1", N);
    // Composing turns %26 into %2526. The lookup splits at "&" and "=" before its last decoding,
    // so the "&b=c" inside the value does not start a parameter of its own.
    EXPECT_EQ(testsupport::shown(built->getQueryParameter("v")), "a&b=c");
    EXPECT_EQ(testsupport::shown(built->getQueryParameter("w")), "1");
    EXPECT_EQ(testsupport::shown(built->getQueryParameter("b")), "<null>");
}

} // namespace
