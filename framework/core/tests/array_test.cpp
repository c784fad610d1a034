/*
 * Checks the array templates by two measures: the order of the raw pointers they hold and the
 * reference counts of the objects behind them. The counts reveal slots past the array's end as
 * well as live ones, which separates the two kinds: the simple array leaves old references there,
 * while the cleaning array, whose simple array is reached through items(), empties them. The last
 * test covers listener entries that may or may not hold a reference.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "framework/core/object/array.h"

namespace {

using peru::IBase;
using peru::P;
using peru::PFrail;
using peru::TCleaningSimpleArray;
using peru::TSimpleArray;

class CItem : public peru::CObject
{
};

struct IListener : virtual IBase
{
};

class CListener : public peru::CObject, public IListener
{
};

// Four items a, b, c, e held by the fixture, so counts above 1 are the array's references.
class ArrayTest : public ::testing::Test
{
protected:
    P<IBase> make() { return P<IBase>(new CItem, peru::adopt); }
    // p must hold an object from make(); for another class the cast gives null.
    static std::int32_t refs(const P<IBase>& p) { return dynamic_cast<CItem*>(p.get())->getRefCount(); }
    // Raw pointers add no references, so calling this leaves the counts under test unchanged.
    template <class Array> static std::vector<IBase*> contents(Array& array)
    {
        std::vector<IBase*> result;
        for (std::int32_t i = 0; i < array.getCount(); ++i)
            result.push_back(array[i].get());
        return result;
    }

    P<IBase> a = make(), b = make(), c = make(), e = make();
};

TEST_F(ArrayTest, GrowsByItsStep)
{
    struct Case
    {
        // Zero and below act as a step of 10.
        std::int32_t step;
        int adds;
        // With step 3 the first, fourth and seventh adds find the array full, hence 3, 6, 9.
        std::vector<std::int32_t> capacities;
    };
    const Case cases[] = {
        {10, 11, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20}},
        {0, 11, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 20}},
        {-5, 1, {10}},
        {3, 7, {3, 3, 3, 6, 6, 6, 9}},
    };
    for (const Case& c : cases) {
        P<TSimpleArray<P<IBase>>> array(new TSimpleArray<P<IBase>>(c.step), peru::adopt);
        EXPECT_EQ(array->getCapacity(), 0);
        for (int i = 0; i < c.adds; ++i) {
            array->add(a);
            EXPECT_EQ(array->getCapacity(), c.capacities[i]) << "step " << c.step << ", add " << i + 1;
        }
        EXPECT_EQ(array->getCount(), c.adds);
        EXPECT_EQ(refs(a), 1 + c.adds);
    }
    EXPECT_EQ(refs(a), 1) << "destroying an array releases its elements";

    // A run that needs more than one step grows to exactly what it needs.
    TSimpleArray<P<IBase>> array(3);
    array.insertSpace(0, 8);
    EXPECT_EQ(array.getCapacity(), 8);
}

TEST_F(ArrayTest, PlacingAndInserting)
{
    TSimpleArray<P<IBase>> array;
    for (P<IBase>* p : {&a, &b, &e, &c})
        array.add(*p);

    // e already sits at index 2, so it is moved, not added again, and the count stays 4.
    array.place(0, e);
    EXPECT_EQ(contents(array), (std::vector<IBase*>{e.get(), a.get(), b.get(), c.get()}));
    EXPECT_EQ(array.getCount(), 4);

    P<IBase> d = make();
    // Index -1 appends: d lands at index 4, and the new item placed at 1 then pushes it to 5.
    array.place(-1, d);
    array.place(1, make());
    ASSERT_EQ(array.getCount(), 6);
    EXPECT_EQ(array[5].get(), d.get());
    EXPECT_EQ(array[0].get(), e.get());

    TSimpleArray<P<IBase>> list;
    list.add(a);
    list.insertBefore(a, b);
    list.insertBefore(d, c);
    EXPECT_EQ(contents(list), (std::vector<IBase*>{b.get(), a.get(), c.get()})) << "missing reference appends";
}

TEST_F(ArrayTest, MovingKeepsEveryElementOnce)
{
    struct Case
    {
        // to is counted before the element is taken out: 0 moved to 3 lands before old index 3, at
        // index 2.
        std::int32_t to, from;
        std::vector<int> order;
    };
    const Case cases[] = {
        {0, 3, {3, 0, 1, 2}}, {3, 0, {1, 2, 0, 3}}, {1, 2, {0, 2, 1, 3}}, {2, 2, {0, 1, 2, 3}}, {3, 3, {0, 1, 2, 3}},
    };
    P<IBase>* items[] = {&a, &b, &c, &e};
    for (const Case& k : cases) {
        TCleaningSimpleArray<P<IBase>> cleaning;
        TSimpleArray<P<IBase>> simple;
        for (P<IBase>* p : items) {
            cleaning.add(*p);
            simple.add(*p);
        }
        cleaning.move(k.to, k.from);
        simple.move(k.to, k.from);
        std::vector<IBase*> expected;
        for (int i : k.order)
            expected.push_back(items[i]->get());
        EXPECT_EQ(contents(cleaning), expected) << k.to << " <- " << k.from;
        EXPECT_EQ(contents(simple), expected) << k.to << " <- " << k.from;
        // Slot 4 is used even by 2 <- 2 and 3 <- 3, which leave the order alone.
        EXPECT_TRUE(cleaning.items().slot(4).isNull()) << "the cleaning array empties the slot past the end";
        EXPECT_FALSE(simple.slot(4).isNull()) << "the simple array leaves a stale reference";
    }
    EXPECT_EQ(refs(a), 1);
}

TEST_F(ArrayTest, RemovingAtReleasesOnlyOnACleaningArray)
{
    TCleaningSimpleArray<P<IBase>> cleaning;
    cleaning.add(a);
    cleaning.add(b);
    cleaning.removeAt(0);
    EXPECT_EQ(refs(a), 1);
    EXPECT_EQ(refs(b), 2);
    EXPECT_EQ(cleaning[0].get(), b.get());
    EXPECT_TRUE(cleaning.items().slot(1).isNull());

    TSimpleArray<P<IBase>> simple;
    simple.add(a);
    simple.add(b);
    // A removal by hand: b is copied down to slot 0, then the count drops without touching slot 1.
    simple.moveBlock(0, 1, 1);
    simple.setCountRaw(1);
    // The four are the fixture's, the cleaning array's, and this array's slots 0 and 1.
    EXPECT_EQ(refs(b), 4) << "the simple array's slot 1 still holds b";
    EXPECT_EQ(simple.slot(1).get(), b.get());
    simple.setCapacity(1);
    EXPECT_EQ(refs(b), 3) << "replacing the storage releases stale slots";
}

TEST_F(ArrayTest, CleaningOperations)
{
    TCleaningSimpleArray<P<IBase>> array;
    for (P<IBase>* p : {&a, &b, &a, &c})
        array.add(*p);

    EXPECT_TRUE(array.remove(a));
    EXPECT_EQ(contents(array), (std::vector<IBase*>{b.get(), a.get(), c.get()})) << "only the first occurrence";
    EXPECT_FALSE(array.remove(e));

    array.setCount(1);
    EXPECT_EQ(refs(a), 1);
    EXPECT_EQ(refs(c), 1);
    // One step up from the kept capacity of 10 is enough for 12.
    array.setCount(12);
    EXPECT_EQ(array.getCapacity(), 20);
    EXPECT_TRUE(array[11].isNull()) << "slots gained by growing are empty";

    array.clear();
    EXPECT_EQ(array.getCount(), 0);
    EXPECT_EQ(refs(b), 1);
    EXPECT_FALSE(array.remove(a)) << "removing from an empty array";

    array.add(a);
    array.compact();
    EXPECT_EQ(array.getCapacity(), 1);

    // clean empties slots from the count on, never beyond the capacity.
    TSimpleArray<P<IBase>>& raw = array.items();
    // Leaves b in slot 1, just past the count of 1, where only its stale reference remains.
    raw.add(b);
    raw.setCountRaw(1);
    EXPECT_EQ(refs(b), 2);
    array.clean(100);
    EXPECT_EQ(refs(b), 1);
}

TEST_F(ArrayTest, ConstElements)
{
    TCleaningSimpleArray<peru::PC<IBase>> array;
    array.add(peru::PC<IBase>(a));
    EXPECT_EQ(refs(a), 2);
    // A fresh pointer to the same object is enough to find the entry.
    EXPECT_TRUE(array.remove(peru::PC<IBase>(a)));
    EXPECT_EQ(refs(a), 1);
}

TEST_F(ArrayTest, FrailListenerList)
{
    P<CListener> held(new CListener, peru::adopt);
    P<CListener> pointed(new CListener, peru::adopt);
    {
        peru::TFrailArray<IListener> listeners;
        listeners.add(held.get());
        // The false flag makes an entry without a reference, so the object must stay alive while
        // it is listed.
        listeners.add(PFrail<IListener>(pointed.get(), false));
        listeners.add(PFrail<IListener>(held.get(), false));
        EXPECT_EQ(listeners.getCount(), 3);
        EXPECT_EQ(held->getRefCount(), 2) << "only the first entry holds a reference";
        EXPECT_EQ(pointed->getRefCount(), 1);

        // The entry holds nothing, yet get returns a pointer with its own reference, so the count
        // is 2 until reset.
        PFrail<IListener> got = listeners.get(1);
        EXPECT_EQ(got.get(), static_cast<IListener*>(pointed.get()));
        EXPECT_TRUE(got.holdsRef());
        EXPECT_EQ(pointed->getRefCount(), 2);
        got.reset();

        // held is listed at 0 with a reference and at 2 without; removing the first shifts the
        // other to index 1.
        EXPECT_TRUE(listeners.remove(held.get()));
        EXPECT_EQ(held->getRefCount(), 1) << "the holding entry went first";
        EXPECT_EQ(listeners.getCount(), 2);
        EXPECT_EQ(listeners.get(1).get(), static_cast<IListener*>(held.get()));
    }
    // The two entries left held no references, so destroying the list must not lower either count.
    EXPECT_EQ(held->getRefCount(), 1);
    EXPECT_EQ(pointed->getRefCount(), 1);
}

} // namespace
