/*
 * Checks a list that maps names to value objects: its case rule, the conversions of its typed
 * getters, sharing between copies, table growth and the release of replaced values. Setters return
 * true for a new name and false when they replace a value. Typed getters return the caller's
 * default when the name is absent or its value cannot be converted. Bucket and entry counts are
 * read from the list's table, which the tests watch while they add and remove names.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/core/data/value_list.h"
#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"
#include "framework/core/text/istring.h"

namespace {

using peru::CValueList;
using peru::P;
using peru::String;

// Drains a new enumerator into plain strings in the table's order. Callers with several names must
// not rely on that order.
std::vector<std::string> names(const peru::IValueList& list)
{
    std::vector<std::string> result;
    P<peru::IConstEnum> e = list.createNameEnum();
    while (e->hasNext()) {
        peru::PC<peru::IBase> name;
        e->next(name);
        const peru::IString* text = peru::interfaceCast<peru::IString>(name.get());
        // A name that is no string is recorded as a marker, so the comparison fails visibly and no
        // null pointer is wrapped.
        result.push_back(text ? String(const_cast<peru::IString*>(text)).str() : "(not a string)");
    }
    return result;
}

TEST(ValueList, CaseRules)
{
    CValueList headers(false);
    EXPECT_TRUE(headers.setString("Accept-Range", "a"));
    // Replacing keeps the spelling under which the name was first added, as the name list below
    // shows.
    EXPECT_FALSE(headers.setString("ACCEPT-range", "b"));
    EXPECT_TRUE(headers.contains("accept-RANGE"));
    EXPECT_EQ(headers.getString("accept-RANGE"), String("b"));
    EXPECT_EQ(names(headers), std::vector<std::string>{"Accept-Range"});

    CValueList exact(true);
    EXPECT_TRUE(exact.setString("Accept-Range", "a"));
    EXPECT_TRUE(exact.setString("ACCEPT-range", "b"));
    EXPECT_FALSE(exact.contains("accept-RANGE"));
    EXPECT_EQ(exact.getString("Accept-Range"), String("a"));
    EXPECT_EQ(exact.getTable().getEntryCount(), 2);

    // Non-ASCII letters fold too.
    EXPECT_TRUE(headers.setInt(u"\u00c4RGER", 1));
    EXPECT_EQ(headers.getInt(u"\u00e4rger", 0), 1);
}

TEST(ValueList, TypedGettersConvertAndFallBack)
{
    CValueList list(true);
    list.setDouble("double", -2.7);
    // The low 32 bits of this value are 5. getInt returns just those, so narrowing an integer
    // wraps, while a double out of range saturates.
    list.setInt64("int64", (std::int64_t{1} << 32) + 5);
    list.setBool("bool", true);
    list.setInt("int", 1);
    list.setFloat("float", 2.5f);
    list.setString("empty", String());
    list.setString("null", String::null());
    list.setString("text", "12");

    // Conversion cuts towards zero: -2.7 becomes -2, not -3.
    EXPECT_EQ(list.getInt("double", 99), -2);
    EXPECT_EQ(list.getInt("int64", 99), 5);
    EXPECT_EQ(list.getInt("float", 99), 2);
    // Booleans and numbers do not convert into each other, and text is not parsed, so these calls
    // return the default.
    EXPECT_EQ(list.getInt("bool", 99), 99);
    EXPECT_EQ(list.getInt("text", 99), 99);
    EXPECT_EQ(list.getInt("absent", 99), 99);
    EXPECT_EQ(list.getInt64("int", 99), 1);
    EXPECT_EQ(list.getInt64("double", 99), -2);
    EXPECT_EQ(list.getInt64("int64", 99), (std::int64_t{1} << 32) + 5);
    EXPECT_FLOAT_EQ(list.getFloat("double", 0), -2.7f);
    EXPECT_FLOAT_EQ(list.getFloat("int", 0), 1.0f);
    EXPECT_DOUBLE_EQ(list.getDouble("float", 0), 2.5);
    EXPECT_DOUBLE_EQ(list.getDouble("int64", 0), 4294967301.0);
    EXPECT_DOUBLE_EQ(list.getDouble("text", 7.5), 7.5);
    EXPECT_TRUE(list.getBool("bool", false));
    EXPECT_FALSE(list.getBool("int", false));

    // A stored empty string is a value of its own and wins over the default. A stored null string
    // counts as no value.
    EXPECT_EQ(list.getString("empty", "default"), String());
    EXPECT_FALSE(list.getString("empty", "default").isNull());
    EXPECT_EQ(list.getString("null", "default"), String("default"));
    EXPECT_EQ(list.getString("int", "default"), String("default"));
    EXPECT_EQ(list.getString("absent", "default"), String("default"));
    EXPECT_TRUE(list.getString("int").isNull());
    EXPECT_TRUE(list.get("absent").isNull());

    P<peru::IURI> fallback = peru::parseURI("file:///tmp/a");
    EXPECT_EQ(list.getURI("int", fallback), fallback);
    list.set("uri", P<peru::IBase>(fallback.get()));
    EXPECT_EQ(list.getURI("uri", nullptr), fallback);

    // A value that does not fit the target saturates instead of being undefined.
    list.setDouble("huge", 1e300);
    EXPECT_EQ(list.getInt("huge", 0), INT32_MAX);
}

// A clone copies the entries but points to the same value objects. Setting a name in one list
// replaces only that list's pointer, whereas changing the object itself shows in every list that
// holds it.
TEST(ValueList, CloneSharesValueObjects)
{
    CValueList source(false);
    source.setInt("Count", 1);
    P<peru::IValueList> copy = source.clone();
    EXPECT_FALSE(copy->isCaseSensitive());

    copy->setInt("count", 2);
    EXPECT_EQ(source.getInt("count", 0), 1);
    EXPECT_EQ(copy->getInt("COUNT", 0), 2);
    EXPECT_EQ(names(*copy), std::vector<std::string>{"Count"});

    P<peru::IValueList> second = source.clone();
    // The raw pointer stays usable because the source list keeps its own reference to the object.
    peru::IInt* shared = peru::interfaceCast<peru::IInt>(source.get("count").get());
    ASSERT_NE(shared, nullptr);
    shared->set(5);
    EXPECT_EQ(second->getInt("count", 0), 5);

    CValueList exact(true);
    exact.setInt("x", 1);
    // Assigning replaces the entries and takes over the case rule too, so "x" is gone and "COUNT"
    // finds "Count".
    exact.assign(source);
    EXPECT_FALSE(exact.isCaseSensitive());
    EXPECT_FALSE(exact.contains("x"));
    // The shared object was set to 5 above, and assigning copies the pointer to it.
    EXPECT_EQ(exact.getInt("COUNT", 0), 5);
    // Assigning a list to itself keeps its entries.
    exact.assign(exact);
    EXPECT_EQ(exact.getInt("count", 0), 5);
}

TEST(ValueList, GrowsAtTheEighthNewName)
{
    CValueList list(true);
    const CValueList::Table& table = list.getTable();
    // No buckets exist until the first name is set.
    EXPECT_EQ(table.getBucketCount(), 0);
    list.setInt("n0", 0);
    EXPECT_EQ(table.getBucketCount(), 10);
    for (int i = 1; i < 7; ++i)
        list.setInt(String(std::string("n") + std::to_string(i)), i);
    EXPECT_EQ(table.getEntryCount(), 7);
    EXPECT_EQ(table.getBucketCount(), 10);
    list.setInt("n0", 100); // an existing name does not grow the table
    EXPECT_EQ(table.getBucketCount(), 10);
    // Seven names fit into ten buckets; the eighth doubles them to 20. The names added after it
    // double them once more to 40.
    list.setInt("n7", 7);
    EXPECT_EQ(table.getBucketCount(), 20);
    for (int i = 8; i < 16; ++i)
        list.setInt(String(std::string("n") + std::to_string(i)), i);
    EXPECT_EQ(table.getBucketCount(), 40);

    // The set drops duplicates, so 16 shows that growing lost no name and listed none twice.
    std::set<std::string> all;
    for (const std::string& name : names(list))
        all.insert(name);
    EXPECT_EQ(all.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(list.getInt(String(std::string("n") + std::to_string(i)), -1), i == 0 ? 100 : i);

    EXPECT_FALSE(list.remove("absent"));
    EXPECT_TRUE(list.remove("n3"));
    EXPECT_FALSE(list.contains("n3"));
    EXPECT_EQ(table.getEntryCount(), 15);
    // Clearing gives up the buckets as well, so the next name starts again with ten.
    list.clear();
    EXPECT_EQ(table.getBucketCount(), 0);
    list.clear();
    EXPECT_EQ(names(list).size(), 0u);
    list.setInt("again", 1);
    EXPECT_EQ(table.getBucketCount(), 10);
}

TEST(ValueList, NameEnumeratorEndAndReset)
{
    CValueList list(true);
    list.setInt("a", 1);
    P<peru::IConstEnum> e = list.createNameEnum();
    // The enumerator answers -1 instead of a count, even though the list has one entry.
    EXPECT_EQ(e->getCount(), -1);
    peru::PC<peru::IBase> name;
    e->next(name);
    EXPECT_FALSE(e->hasNext());
    EXPECT_THROW(e->next(name), peru::CEndOfEnumError);
    e->reset();
    EXPECT_TRUE(e->hasNext());

    CValueList empty(true);
    EXPECT_FALSE(empty.createNameEnum()->hasNext());
}

TEST(ValueList, ReplacedValueIsReleased)
{
    CValueList list(true);
    // The pointer adopts the reference the object is created with, so the count of 2 below is this
    // pointer plus the list.
    P<peru::CInt> first = peru::adoptPtr(new peru::CInt(1));
    list.set("a", first);
    EXPECT_EQ(first->getRefCount(), 2);
    list.setInt("a", 2);
    // The list drops its reference and stores a new object. The old one is not written to and
    // still holds 1.
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(first->get(), 1);
}

} // namespace
