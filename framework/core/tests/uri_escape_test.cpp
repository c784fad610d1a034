#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/io/uri.h"
#include "tests/support/text_values.h"

namespace {

using peru::P;
using peru::String;

String utf8(const char* text)
{
    return String(std::string_view(text));
}

struct UnescapeCase
{
    const char* raw;
    const char* path;
};

// Decoding as the unescaped path shows it.
const std::vector<UnescapeCase> kUnescapeCases = {
    {"%41%62", "Ab"},
    {"%c3%a9", "\xc3\xa9"},
    {"%C3%A9", "\xc3\xa9"},
    {"%E9", "\xc3\xa9"},                  // not UTF-8: Latin-1
    {"%C3", "\xc3\x83"},                  // a cut-off sequence: Latin-1
    {"%C3%41", "\xc3\x83\x41"},           // a bad continuation: Latin-1, then the ASCII escape
    {"%F0%9F%98%80", "\xf0\x9f\x98\x80"}, // four bytes
    {"%E2%82", "\xc3\xa2\xc2\x82"},       // two of three: each byte alone
    {"%zz%4", "%zz%4"},                   // no escapes at all
    {"100%", "100%"},
    {"%2541", "%41"}, // decoded once only
};

TEST(UriEscapeTest, UnescapeDecodesUtf8WithLatin1Fallback)
{
    for (const UnescapeCase& c : kUnescapeCases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(testsupport::shown(peru::parseURI(utf8(c.raw))->getPath()), c.path);
    }
}

TEST(UriEscapeTest, ParsingDecodesOnlyNonAsciiEscapesInTheRawForms)
{
    const P<peru::IURI> uri = peru::parseURI("x://h/%41%2F%c3%a9%20?%26%e2%82%ac#%23");
    EXPECT_EQ(testsupport::shown(uri->getRawPath()), "/%41%2F\xc3\xa9%20");
    EXPECT_EQ(testsupport::shown(uri->getRawQuery()), "%26\xe2\x82\xac");
    EXPECT_EQ(testsupport::shown(uri->getRawFragment()), "%23");
    EXPECT_EQ(testsupport::shown(uri->getQuery()), "&\xe2\x82\xac");
    EXPECT_EQ(testsupport::shown(uri->getFragment()), "#");
}

struct EscapeCase
{
    const char* userInfo;
    const char* path;
    const char* query;
    const char* expected;
};

// Each component escapes what its set does not allow, with lowercase digits; "%" always.
const std::vector<EscapeCase> kEscapeCases = {
    {nullptr, "C:/x y/%z", nullptr, "file:///C:/x%20y/%25z"},
    {nullptr, "/;:,@&=+$-_.!~*'()", nullptr, "file:///;:,@&=+$-_.!~*'()"},
    {nullptr, "/a?b#c\\d\"e<f>g", nullptr, "file:///a%3fb%23c%5cd%22e%3cf%3eg"},
    {nullptr, "/\xc3\xa9\xe2\x82\xac", nullptr, "file:///\xc3\xa9\xe2\x82\xac"},
    {"u:p;,&=+$", "/", nullptr, "file://u:p;,&=+$@/"},
    {"a/b@c d", "/", nullptr, "file://a%2fb%40c%20d@/"},
    {nullptr, "/", "a=/?@:;&x y#%", "file:///?a=/?@:;&x%20y%23%25"},
};

TEST(UriEscapeTest, ComponentsAreEscapedWithTheirSets)
{
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(c.expected);
        const P<peru::IURI> uri = peru::createURI("file", c.path ? utf8(c.path) : String::null(), String(),
                                                  String::null(), c.userInfo ? utf8(c.userInfo) : String::null(),
                                                  c.query ? utf8(c.query) : String::null(), String::null());
        EXPECT_EQ(testsupport::shown(uri->toString()), c.expected);
        // What goes in comes back out unescaped; under a host the path starts with "/".
        const std::string path = c.path[0] == '/' ? c.path : std::string("/") + c.path;
        EXPECT_EQ(testsupport::shown(uri->getPath()), path);
        if (c.userInfo) {
            EXPECT_EQ(testsupport::shown(uri->getUserInfo()), c.userInfo);
        }
        if (c.query) {
            EXPECT_EQ(testsupport::shown(uri->getQuery()), c.query);
        }
        // And the text parses back to the same components.
        const P<peru::IURI> again = peru::parseURI(uri->toString());
        EXPECT_EQ(testsupport::shown(again->getPath()), path);
    }
}

} // namespace
