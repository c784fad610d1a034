#include <gtest/gtest.h>

#include <string>

#include "framework/core/text/xml_nesting.h"

namespace xml_nesting_test {

std::string nested(const char* name, std::size_t depth)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += std::string("<") + name + ">";
    for (std::size_t i = 0; i < depth; ++i)
        text += std::string("</") + name + ">";
    return text;
}

TEST(XmlNesting, CountsElementsAndStepsOverEverythingElse)
{
    const struct
    {
        const char* text;
        std::size_t depth;
    } cases[] = {
        {"", 0},
        {"plain text", 0},
        {"<a/>", 1},
        {"<a></a>", 1},
        {"<?xml version=\"1.0\"?><a><b/><b><c/></b></a>", 3},
        {"<a><b></b><b></b><b></b></a>", 2},
        {"<a x='>' y=\"/>\"><b/></a>", 2},
        {"<a x='<b><b><b>'></a>", 1},
        {"<a><!-- <b><c><d> --></a>", 1},
        {"<a><![CDATA[<b><c><d>]]></a>", 1},
        {"<a><?pi <b><c>?></a>", 1},
        // An end that overlaps its own opening ends nothing: the comment runs on to the next "-->".
        {"<a><!--><b>--><b><c/></b></a>", 3},
        {"<a><!--> <?--><b><c/></b></a>", 3},
        {"<a><?><b>?><b><c/></b></a>", 3},
        {"<a>1 < 2</a>", 1},
        {"</a></a><b></b>", 1},
        {"<!DOCTYPE a [<!ENTITY e \"<b><c/></b>\">]><a>&e;</a>", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(peru::measureXmlNesting(c.text), c.depth) << c.text;
}

TEST(XmlNesting, DeepTextIsRefusedQuicklyAtTheLimit)
{
    EXPECT_TRUE(peru::isXmlNestingWithin(nested("a", peru::kMaxXmlNesting)));
    EXPECT_FALSE(peru::isXmlNestingWithin(nested("a", peru::kMaxXmlNesting + 1)));
    // A crafted project's depth: measuring stops at the limit and never recurses.
    const std::string deep = nested("credits", 100000);
    EXPECT_EQ(peru::measureXmlNesting(deep, 10), 11u);
    EXPECT_FALSE(peru::isXmlNestingWithin(deep));
    // Unclosed starts count as well.
    std::string open;
    for (int i = 0; i < 1000; ++i)
        open += "<documentdata>";
    EXPECT_FALSE(peru::isXmlNestingWithin(open));
    // A declaration or a tag that opens several levels at once still answers limit + 1.
    EXPECT_EQ(peru::measureXmlNesting("<!DOCTYPE a [<b><c><d><e><f>]><a/>", 2), 3u);
    EXPECT_EQ(peru::measureXmlNesting("<!DOCTYPE a [<b><c>]><a><b><c><d/></c></b></a>", 3), 4u);
}

} // namespace xml_nesting_test
