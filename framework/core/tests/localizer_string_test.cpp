/*
 * Checks how a string localizer finds the text for a key: its own entry comes first, then its
 * parent's, then the default that the caller passes. The last test uses the shared localizer from
 * getStringLocalizer() and follows a translated message into the error that parseDouble() throws.
 */
#include <gtest/gtest.h>

#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/locale/string_localizer.h"
#include "framework/core/object/services.h"
#include "framework/core/text/number_conversion.h"

namespace {

using peru::P;
using peru::String;

P<peru::IStringLocalizer> newLocalizer()
{
    P<peru::IStringLocalizer> localizer;
    peru::createInto<peru::CStringLocalizer>(localizer);
    return localizer;
}

TEST(StringLocalizer, NullAndEmptyTexts)
{
    P<peru::IStringLocalizer> l = newLocalizer();
    EXPECT_EQ(l->localize("a.b", "Default"), String("Default"));
    l->set("a.b", "Text");
    EXPECT_EQ(l->localize("a.b", "Default"), String("Text"));
    l->set("a.b", "Other");
    EXPECT_EQ(l->localize("a.b", "Default"), String("Other"));
    EXPECT_EQ(l->localize("A.B", "Default"), String("Default"));

    // An empty text is a translation like any other and hides the default. A null text, set
    // further down, takes the entry away, so the default returns.
    l->set("a.b", String());
    const String empty = l->localize("a.b", "Default");
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());

    l->set("a.b", String::null());
    EXPECT_EQ(l->localize("a.b", "Default"), String("Default"));
}

TEST(StringLocalizer, ParentFallback)
{
    P<peru::IStringLocalizer> parent = newLocalizer();
    P<peru::IStringLocalizer> child = newLocalizer();
    child->setParent(parent);
    parent->set("x", "Parent");
    EXPECT_EQ(child->localize("x", "Default"), String("Parent"));
    // Null on the child doesn't block the search: the parent is still asked.
    child->set("x", String::null());
    EXPECT_EQ(child->localize("x", "Default"), String("Parent"));
    child->set("x", "Child");
    EXPECT_EQ(child->localize("x", "Default"), String("Child"));
    child->set("x", String());
    EXPECT_EQ(child->localize("x", "Default"), String());

    // Clears the child's own entries only. The link to the parent stays, so x is found there
    // again.
    child->clear();
    EXPECT_EQ(child->localize("x", "Default"), String("Parent"));
    EXPECT_EQ(child->localize("y", "Default"), String("Default"));
    child->setParent(nullptr);
    EXPECT_EQ(child->localize("x", "Default"), String("Default"));
}

TEST(StringLocalizer, ErrorTextsGoThroughTheServiceOnceItExists)
{
    const P<peru::IStringLocalizer>& service = peru::getStringLocalizer();
    ASSERT_TRUE(service);
    EXPECT_EQ(service.get(), peru::getStringLocalizer().get());

    service->set("peru.CDouble.parseError", u"Fehler beim Lesen einer Gleitkommazahl.");
    service->set("peru.CNoSuchObjectError.desc", String());
    try {
        peru::parseDouble("x");
        FAIL();
    } catch (const peru::CParseError& e) {
        EXPECT_EQ(e.getText(), String(u"Fehler beim Lesen einer Gleitkommazahl."));
        EXPECT_EQ(e.getType(), String("Parse error"));
    }
    EXPECT_EQ(peru::localize("peru.CNoSuchObjectError.desc", "No such object."), String());
    EXPECT_EQ(peru::localize("absent.key", "English"), String("English"));

    // The service outlives this test, so entries left in it would change the error texts that
    // later tests in this process see.
    service->clear();
    try {
        peru::parseDouble("x");
        FAIL();
    } catch (const peru::CParseError& e) {
        EXPECT_EQ(e.getText(), String("Error parsing floating point value."));
    }
}

} // namespace
