/*
 * Tests the mutable and the constant array: inserting, removing, searching, enumerating and
 * sorting, along with the references they hold. A fixture creates objects whose identity alone
 * matters, and helpers build arrays from them and read them back as raw pointers. A list
 * enumerator that can hide its count makes the arrays take both the counted and the uncounted
 * path. Sorting is tested apart from the fixture, with strings, because the fixture's objects have
 * no natural order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/core/data/array.h"
#include "framework/core/error/error.h"
#include "framework/core/text/istring.h"

namespace {

using peru::IBase;
using peru::IEnum;
using peru::P;
using peru::PC;

class CDataArrayItem : public peru::CObject
{
};

// A forward enumerator over a fixed list that may hide its count.
class CListEnum : public peru::CObject, public virtual IEnum
{
public:
    // The list holds bare pointers without references, so whoever creates the enumerator must keep
    // the elements alive while it is in use.
    CListEnum(std::vector<IBase*> items, bool tellsCount) : m_items(std::move(items)), m_tellsCount(tellsCount) {}
    bool hasNext() override { return m_index < m_items.size(); }
    // A count of -1 tells the reader that the length is unknown and that it has to rely on
    // hasNext().
    std::int32_t getCount() override { return m_tellsCount ? static_cast<std::int32_t>(m_items.size()) : -1; }
    // The end is checked before anything is assigned, so a call past it throws and leaves out and
    // the index unchanged.
    void next(P<IBase>& out) override
    {
        if (!hasNext())
            throw peru::CEndOfEnumError(this, nullptr);
        out = m_items[m_index++];
    }
    // Goes through the mutable overload, so both share one index and one end check.
    void next(PC<IBase>& out) override
    {
        P<IBase> element;
        next(element);
        out = element;
    }
    void reset() override { m_index = 0; }

private:
    std::vector<IBase*> m_items;
    bool m_tellsCount;
    std::size_t m_index = 0;
};

class DataArrayTest : public ::testing::Test
{
protected:
    // Adopting takes over the reference that the new object starts with instead of adding one.
    // Each object therefore begins with a count of 1, on which the reference checks below depend.
    DataArrayTest()
    {
        for (auto* p : {&a, &b, &c, &x, &y, &z, &e})
            p->adopt(new CDataArrayItem);
    }
    // The array takes its own reference to each item, on top of the one held by the fixture.
    P<peru::CArray> make(std::initializer_list<IBase*> items)
    {
        P<peru::CArray> array(new peru::CArray, peru::adopt);
        for (IBase* item : items)
            array->add(item);
        return array;
    }
    static std::vector<IBase*> contents(const peru::CArray& array)
    {
        std::vector<IBase*> result;
        for (std::int32_t i = 0; i < array.getCount(); ++i)
            result.push_back(array.get(i));
        return result;
    }
    static P<IEnum> listEnum(std::vector<IBase*> items, bool tellsCount)
    {
        return P<IEnum>(new CListEnum(std::move(items), tellsCount), peru::adopt);
    }

    P<IBase> a, b, c, x, y, z, e;
};

// Each row changes a fresh array of a, b, c and states the complete result, so elements that were
// shifted, lost or doubled by accident show up as well as the intended change.
TEST_F(DataArrayTest, InsertionTable)
{
    struct Case
    {
        const char* name;
        std::function<void(peru::CArray&)> operation;
        std::vector<IBase*> expected;
    };
    // Rows where the array is its own source are the delicate ones. Inserting a, b, c into itself
    // at 1 must give a, a, b, c, b, c, which needs the old contents and not the half-shifted ones.
    // Appending its own enumerator must stop after the original three elements, although a live
    // enumerator would keep meeting the newly added ones.
    const std::vector<Case> cases = {
        {"insertAll counted",
         [&](peru::CArray& s) {
             s.insertAll(1, listEnum({x.get(), y.get()}, true).get());
         },
         {a.get(), x.get(), y.get(), b.get(), c.get()}},
        {"insertAll uncounted",
         [&](peru::CArray& s) {
             s.insertAll(1, listEnum({x.get(), y.get()}, false).get());
         },
         {a.get(), x.get(), y.get(), b.get(), c.get()}},
        {"insertAll -1 array",
         [&](peru::CArray& s) {
             // An index of -1 stands for the end of the array, for single elements as well as for
             // whole lists.
             s.insertAll(-1, make({x.get(), y.get()}).get());
         },
         {a.get(), b.get(), c.get(), x.get(), y.get()}},
        {"insertAll itself",
         [&](peru::CArray& s) { s.insertAll(1, static_cast<peru::IArray*>(&s)); },
         {a.get(), a.get(), b.get(), c.get(), b.get(), c.get()}},
        {"addAll own enumerator",
         [&](peru::CArray& s) { s.addAll(s.createEnum().get()); },
         {a.get(), b.get(), c.get(), a.get(), b.get(), c.get()}},
        {"insertBefore absent",
         [&](peru::CArray& s) { s.insertBefore(z.get(), e.get()); },
         {a.get(), b.get(), c.get(), e.get()}},
        {"insertBefore present",
         [&](peru::CArray& s) { s.insertBefore(b.get(), e.get()); },
         {a.get(), e.get(), b.get(), c.get()}},
        {"insertAllBefore",
         [&](peru::CArray& s) { s.insertAllBefore(c.get(), listEnum({x.get()}, false).get()); },
         {a.get(), b.get(), x.get(), c.get()}},
        {"insert -1", [&](peru::CArray& s) { s.insert(-1, e.get()); }, {a.get(), b.get(), c.get(), e.get()}},
        {"removeAll array",
         [&](peru::CArray& s) {
             // The list names the same element twice while the array holds it once; the second
             // mention finds nothing and must not fail or take another element.
             s.removeAll(make({a.get(), a.get()}).get());
         },
         {b.get(), c.get()}},
        {"removeAll enum",
         [&](peru::CArray& s) {
             s.removeAll(listEnum({c.get(), a.get()}, true).get());
         },
         {b.get()}},
        {"place present", [&](peru::CArray& s) { s.place(0, c.get()); }, {c.get(), a.get(), b.get()}},
        {"place absent", [&](peru::CArray& s) { s.place(1, e.get()); }, {a.get(), e.get(), b.get(), c.get()}},
        {"setCount grows with nulls", [&](peru::CArray& s) { s.setCount(4); }, {a.get(), b.get(), c.get(), nullptr}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        P<peru::CArray> array = make({a.get(), b.get(), c.get()});
        t.operation(*array);
        EXPECT_EQ(contents(*array), t.expected);
    }
}

// The announced count is a promise that the enumerator may break. The array must then raise the
// error without keeping a gap or the one element it had already received.
TEST_F(DataArrayTest, ShortCountedEnumeratorRaisesAndLeavesTheArray)
{
    class CLiar : public CListEnum
    {
    public:
        using CListEnum::CListEnum;
        // Promises three elements while the list passed in below has one.
        std::int32_t getCount() override { return 3; }
    };
    P<peru::CArray> array = make({a.get(), b.get()});
    P<IEnum> liar(new CLiar({x.get()}, true), peru::adopt);
    EXPECT_THROW(array->insertAll(1, liar.get()), peru::CEndOfEnumError);
    EXPECT_EQ(contents(*array), (std::vector<IBase*>{a.get(), b.get()}));
}

TEST_F(DataArrayTest, IndexOfAndReleasedReferences)
{
    P<peru::CArray> array = make({a.get(), b.get(), a.get()});
    EXPECT_EQ(array->indexOf(a.get()), 0);
    // The search starts at the given index, so it passes over the match at 0 and finds the one at
    // 2. A start equal to the count, as in the next line, gives -1.
    EXPECT_EQ(array->indexOf(1, a.get()), 2);
    EXPECT_EQ(array->indexOf(3, a.get()), -1);
    EXPECT_TRUE(array->contains(b.get()));
    // Two entries in the array plus the fixture's own reference make 3.
    EXPECT_EQ(dynamic_cast<CDataArrayItem*>(a.get())->getRefCount(), 3);
    // The array goes from a, b, a to b, a, and cutting it to one element drops the last a. Both
    // ways of removing must release their reference, which leaves only the fixture's.
    array->removeAt(0);
    array->setCount(1);
    EXPECT_EQ(dynamic_cast<CDataArrayItem*>(a.get())->getRefCount(), 1);
    // Overwriting a slot must release the element that was there, here b, as well as take a
    // reference to the new one.
    array->set(0, e.get());
    EXPECT_EQ(dynamic_cast<CDataArrayItem*>(b.get())->getRefCount(), 1);
    array->clear();
    EXPECT_TRUE(array->isEmpty());
    EXPECT_EQ(dynamic_cast<CDataArrayItem*>(e.get())->getRefCount(), 1);
}

// Elements come back as c, b, a. Reading past the start throws the same error as reading past the
// end of a forward enumerator, and reset() makes the enumerator usable again from c.
TEST_F(DataArrayTest, ReverseEnumeratorReadsLiveAndEnds)
{
    P<peru::CArray> array = make({a.get(), b.get(), c.get()});
    P<IEnum> reverse = array->createReverseEnum();
    std::vector<IBase*> seen;
    while (reverse->hasNext()) {
        // The count is that of the whole array, not of the elements still to come, so it stays at
        // 3 during the loop.
        EXPECT_EQ(reverse->getCount(), 3);
        P<IBase> element;
        reverse->next(element);
        seen.push_back(element.get());
    }
    EXPECT_EQ(seen, (std::vector<IBase*>{c.get(), b.get(), a.get()}));
    P<IBase> past;
    EXPECT_THROW(reverse->next(past), peru::CEndOfEnumError);
    reverse->reset();
    PC<IBase> first;
    reverse->next(first);
    EXPECT_EQ(first.get(), c.get());

    // Forward enumerators see elements added after their creation.
    P<peru::IConstEnum> forward = array->createConstEnum();
    // The enumerator was created over three elements; a copy taken at creation would still report
    // 3.
    array->add(e.get());
    EXPECT_EQ(forward->getCount(), 4);
}

TEST(DataArraySortTest, HeapSortWithNullsAndComparator)
{
    const peru::String sa("a"), sb("b"), sc("c");
    P<peru::CArray> array(new peru::CArray, peru::adopt);
    // The casts give the list one element type, since null and the string pointers would not agree
    // on one by themselves.
    for (IBase* item : {static_cast<IBase*>(nullptr), static_cast<IBase*>(sb.get()), static_cast<IBase*>(nullptr),
                        static_cast<IBase*>(sa.get())})
        array->add(item);
    // Nulls sort before any string in ascending order and after them in descending order, and
    // neither direction may call a comparison on a null element.
    array->sort(true);
    EXPECT_EQ(array->get(0), nullptr);
    EXPECT_EQ(array->get(1), nullptr);
    EXPECT_EQ(array->get(2), static_cast<IBase*>(sa.get()));
    EXPECT_EQ(array->get(3), static_cast<IBase*>(sb.get()));
    array->sort(false);
    EXPECT_EQ(array->get(0), static_cast<IBase*>(sb.get()));
    EXPECT_EQ(array->get(1), static_cast<IBase*>(sa.get()));
    EXPECT_EQ(array->get(2), nullptr);
    EXPECT_EQ(array->get(3), nullptr);

    // A longer run through a caller's comparator (by length, longest first).
    std::vector<peru::String> words;
    // The lengths are 0 to 7, each used once and given out of order, so the sorted position of
    // each word is unambiguous.
    for (const char* w : {"ccc", "a", "eeeee", "bb", "dddd", "ffffff", "", "ggggggg"})
        words.push_back(peru::String(std::string(w)));
    int comparisons = 0;
    P<peru::CArray> byLength(new peru::CArray, peru::adopt);
    for (const peru::String& w : words)
        byLength->add(w.get());
    // Right minus left is positive when the right word is longer, which moves longer words
    // forward. The lambda captures nothing and gets the counter through the context pointer that
    // is passed as the second argument.
    byLength->sort(
        [](const P<IBase>* l, const P<IBase>* r, void* context) {
            ++*static_cast<int*>(context);
            return dynamic_cast<peru::IString*>(r->get())->length() - dynamic_cast<peru::IString*>(l->get())->length();
        },
        &comparisons);
    EXPECT_GT(comparisons, 0);
    // The longest word, with 7 letters, stands at index 0 and the empty one at index 7, so index
    // and length add up to 7.
    for (std::int32_t i = 0; i < byLength->getCount(); ++i)
        EXPECT_EQ(dynamic_cast<peru::IString*>(byLength->get(i))->length(), 7 - i);
}

// Two elements are used because an array of one needs no comparison, and so the missing order
// would go unnoticed.
TEST(DataArraySortTest, ElementWithoutNaturalOrderRaisesCastError)
{
    P<peru::CArray> array(new peru::CArray, peru::adopt);
    P<IBase> item(new CDataArrayItem, peru::adopt);
    const peru::String s("s");
    array->add(item.get());
    array->add(s.get());
    EXPECT_THROW(array->sort(true), peru::CCastError);
}

TEST(DataConstArrayTest, InsertsFromBothArrayKinds)
{
    const peru::String s1("1"), s2("2"), s3("3");
    P<peru::CConstArray> constArray(new peru::CConstArray, peru::adopt);
    constArray->add(s1.get());
    P<peru::CArray> mutableArray(new peru::CArray, peru::adopt);
    mutableArray->add(s2.get());
    // The source is the array itself, seen through its mutable interface; the next call passes an
    // enumerator instead. Inserting "2" at 0 gives 2, 1.
    constArray->insertAll(0, static_cast<peru::IArray*>(mutableArray.get()));
    // Appending the array's own enumerator doubles it to 2, 1, 2, 1. The check of the count ends
    // the test here if the insertion read its own additions.
    constArray->insertAll(-1, constArray->createConstEnum().get());
    ASSERT_EQ(constArray->getCount(), 4);
    // The string "3" is not in the array yet, so there is nothing to insert before and it goes to
    // the end. Sorting 2, 1, 2, 1, 3 then gives 1, 1, 2, 2, 3.
    constArray->insertBefore(s3.get(), s3.get());
    constArray->sort(true);
    std::string joined;
    P<peru::IConstEnum> all = constArray->createConstEnum();
    while (all->hasNext()) {
        PC<IBase> element;
        all->next(element);
        // The constant enumerator hands out const elements, while the String wrapper is built from
        // a non-const pointer here; the cast only serves to read the text.
        joined += peru::String(const_cast<peru::IString*>(dynamic_cast<const peru::IString*>(element.get()))).str();
    }
    EXPECT_EQ(joined, "11223");
}

} // namespace
