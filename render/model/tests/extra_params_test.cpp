/*
 * Exercises a set of named, typed extra parameters through its public calls: lookup by name,
 * joining one set onto another, and writing the values into a CFilter as infile parameters. Each
 * test builds its own sets with makeSet(), so no state passes from one test to the next. Lookups
 * give back a general type, so the tests reach getValue() and setValue() through dynamic_cast.
 */
#include <gtest/gtest.h>

#include "framework/core/text/wx_string.h"
#include "render/model/extra_params.h"

namespace {

using kestrel::infilexml::CFilter;
using peru::P;

P<med::CExtraParamsImpl> makeSet()
{
    return peru::adoptPtr(new med::CExtraParamsImpl);
}

TEST(ExtraParams, FindByNameCountsCase)
{
    P<med::CExtraParamsImpl> set = makeSet();
    set->add(med::CExtraParamsFloatValue::create(u"Speed", 1.5));
    set->add(med::CExtraParamsFloatValue::create(u"speed", 2.5));
    // "Speed" was added first, so a lookup that ignored case would give 1.5 here and not 2.5.
    auto* found = dynamic_cast<med::CExtraParamsFloatValue*>(set->findByName("speed").get());
    ASSERT_NE(found, nullptr);
    EXPECT_DOUBLE_EQ(found->getValue(), 2.5);
    EXPECT_EQ(set->findByName("SPEED"), nullptr);
    // The whole name must match; a prefix finds nothing.
    EXPECT_EQ(set->findByName("spee"), nullptr);
}

TEST(ExtraParams, AppendAllFromSharesTheValues)
{
    P<med::CExtraParamsImpl> source = makeSet();
    source->add(med::CExtraParamsStringValue::create(u"color", u"#ffffff"));
    P<med::CExtraParamsImpl> target = makeSet();
    target->add(med::CExtraParamsIntegerValue::create(u"count", 3));
    target->appendAllFrom(*source);
    ASSERT_EQ(target->getCount(), 2u);
    // The change is made through target and read back through source: appendAllFrom() hands over
    // the same value objects, not copies of them.
    dynamic_cast<med::CExtraParamsStringValue*>(target->findByName("color").get())->setValue("#000000");
    EXPECT_EQ(dynamic_cast<med::CExtraParamsStringValue*>(source->findByName("color").get())->getValue(), "#000000");
    // Appending a set to itself must stop after the values it held at the start: 2 + 2 = 4, not an
    // endless run over a growing list.
    target->appendAllFrom(*target);
    EXPECT_EQ(target->getCount(), 4u);
}

TEST(ExtraParams, WritesOneParameterPerValueIntoAFilter)
{
    P<CFilter> empty = CFilter::create(2.0, peru::String("fade"));
    makeSet()->addToInfileParams(*empty);
    EXPECT_EQ(empty->getParameterCount(), 0);

    P<med::CExtraParamsImpl> set = makeSet();
    set->add(med::CExtraParamsBooleanValue::create(u"on", true));
    set->add(med::CExtraParamsFloatValue::create(u"alpha", 0.5));
    set->add(med::CExtraParamsIntegerValue::create(u"steps", 7));
    // Non-ASCII text, so that a wrong conversion from wxString would show; the UTF-8 bytes must
    // come out unchanged below.
    set->add(med::CExtraParamsStringValue::createFromWxString(u"text", wxString::FromUTF8("gr\xc3\xbc\xc3\x9f")));
    set->add(med::CExtraParamsURIValue::create(u"picture", wxFileName("/tmp/a b.png")));
    set->add(med::CExtraParamsIntegerValue::create(u"steps", 8));
    P<CFilter> filter = CFilter::create(2.0, peru::String("fade"));
    set->addToInfileParams(*filter);
    ASSERT_EQ(filter->getParameterCount(), 6);
    // Parameters keep the order in which the values were added, so types[i] belongs to the i-th
    // add() above.
    const char* types[] = {"boolean", "float", "integer", "string", "uri", "integer"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(filter->getParameterAt(i)->getTypeName(), types[i]) << i;
    auto* text = dynamic_cast<kestrel::infilexml::CString*>(filter->findParameter(peru::String("text")).get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getValue().str(), "gr\xc3\xbc\xc3\x9f");
    auto* uri = dynamic_cast<kestrel::infilexml::CUri*>(filter->getParameterAt(4).get());
    // The plain path becomes a file URI, with its space written as %20.
    EXPECT_EQ(uri->getValue().str(), "file:///tmp/a%20b.png");
    auto* steps = dynamic_cast<kestrel::infilexml::CInteger*>(filter->findParameter(peru::String("steps")).get());
    EXPECT_EQ(steps->getValue(), 7) << "two values of one name give two parameters, the first found first";
}

} // namespace
