/*
 * Checks enumerators that are combined or wrapped: several joined into one, several reading the
 * same array, and one that yields a single interface type. Sub-enumerators are added first, and
 * the first call of an enumerator method on the joined one closes it to more. The tests compare
 * elements by address, so the objects put into an array are also the ones expected to come out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/data/array.h"
#include "framework/core/error/error.h"
#include "framework/core/error/error_hooks.h"
#include "framework/core/text/istring.h"

namespace {

using peru::IBase;
using peru::IEnum;
using peru::P;
using peru::PC;
using peru::String;

// An object that is not a string, for the test that asks for strings only.
class CNumber : public peru::CObject
{
};

P<peru::CArray> arrayOf(std::vector<IBase*> items)
{
    P<peru::CArray> array(new peru::CArray, peru::adopt);
    for (IBase* item : items)
        array->add(item);
    return array;
}

// Reads from the current position to the end without a reset. The raw pointers serve for comparing
// identity; the handle of each round is gone by then, so the test must keep the elements alive
// itself.
std::vector<IBase*> drain(IEnum& source)
{
    std::vector<IBase*> seen;
    while (source.hasNext()) {
        P<IBase> element;
        source.next(element);
        seen.push_back(element.get());
    }
    return seen;
}

TEST(MultiEnumTest, ConcatenatesSkippingEmptySubs)
{
    const String a("a"), b("b");
    P<peru::CArray> onlyA = arrayOf({a.get()});
    P<peru::CArray> onlyB = arrayOf({b.get()});
    P<peru::CMultiEnum> multi(new peru::CMultiEnum, peru::adopt);
    // addEnum returns the count of the sub just added, not the running total: 0, 1, 0, 1 here.
    EXPECT_EQ(multi->addEnum(peru::newEmptyEnum()), 0);
    EXPECT_EQ(multi->addEnum(onlyA->createEnum()), 1);
    EXPECT_EQ(multi->addEnum(arrayOf({})->createEnum()), 0);
    EXPECT_EQ(multi->addEnum(onlyB->createEnum()), 1);
    // Asking for the count is already a use that locks, so it has to come after the last addEnum.
    EXPECT_EQ(multi->getCount(), 2);
    EXPECT_EQ(drain(*multi), (std::vector<IBase*>{a.get(), b.get()}));
    P<IBase> past;
    EXPECT_THROW(multi->next(past), peru::CEndOfEnumError);
    // The sub-enumerators are not reset, so a reset multi-enumerator stays at the end.
    multi->reset();
    EXPECT_FALSE(multi->hasNext());
}

TEST(MultiEnumTest, LockedAfterFirstUseWithLocalizedText)
{
    P<peru::CMultiEnum> multi(new peru::CMultiEnum, peru::adopt);
    multi->addEnum(peru::newEmptyEnum());
    // Even with nothing to enumerate, this call locks the enumerator.
    EXPECT_FALSE(multi->hasNext());
    try {
        multi->addEnum(peru::newEmptyEnum());
        FAIL() << "not locked";
    } catch (const peru::CInvalidObjectStateError& error) {
        EXPECT_EQ(error.getReason().str(), "No more sub enums can be added to a multi enum after one of its IEnum "
                                           "methods has been called.");
        // Both sides are compared as IBase pointers, since the address of a base can differ from
        // that of the object.
        EXPECT_EQ(error.getObject().get(), static_cast<IBase*>(multi.get()));
    }

    const peru::LocalizeHook saved = peru::getLocalizeHook();
    // Returning the key in place of the text lets the test see which key was looked up.
    peru::setLocalizeHook([](const String& key, const String&) { return key; });
    P<peru::CConstMultiEnum> constMulti(new peru::CConstMultiEnum, peru::adopt);
    constMulti->getCount();
    try {
        constMulti->addEnum(peru::newEmptyEnum());
        FAIL() << "not locked";
    } catch (const peru::CInvalidObjectStateError& error) {
        EXPECT_EQ(error.getReason().str(), "peru.CConstMultiEnum.addLocked");
    }
    // Hands back the hook found above, so that later tests do not get keys for texts.
    peru::setLocalizeHook(saved);
}

TEST(MultiEnumTest, UnknownCountWinsAndSeveralEnumeratorsRunAtOnce)
{
    const String a("a"), b("b"), c("c");
    P<peru::CArray> array = arrayOf({a.get(), b.get(), c.get()});
    // Has no elements but claims an unknown count, so only its -1 can affect the result.
    struct CUnknown : peru::CEmptyEnum
    {
        std::int32_t getCount() override { return -1; }
    };
    // One sub that cannot tell its count makes the whole count unknown.
    P<peru::CMultiEnum> uncounted(new peru::CMultiEnum, peru::adopt);
    uncounted->addEnum(array->createEnum());
    EXPECT_EQ(uncounted->addEnum(P<IEnum>(new CUnknown, peru::adopt)), -1);
    uncounted->addEnum(array->createReverseEnum());
    // A plain sum would be 3 - 1 + 3 = 5; the unknown count has to win over it.
    EXPECT_EQ(uncounted->getCount(), -1);

    // Three enumerators over one array, read interleaved, each keep their own place.
    P<IEnum> forward = array->createEnum();
    P<IEnum> reverse = array->createReverseEnum();
    std::vector<IBase*> fromForward, fromReverse;
    // Only forward is asked whether more follows; the others have at least its three elements. The
    // joined one spends its first sub here, which leaves the reversed one for the drain below.
    while (forward->hasNext()) {
        P<IBase> f, r, u;
        forward->next(f);
        reverse->next(r);
        uncounted->next(u);
        fromForward.push_back(f.get());
        fromReverse.push_back(r.get());
    }
    EXPECT_EQ(fromForward, (std::vector<IBase*>{a.get(), b.get(), c.get()}));
    EXPECT_EQ(fromReverse, (std::vector<IBase*>{c.get(), b.get(), a.get()}));
    EXPECT_EQ(drain(*uncounted), (std::vector<IBase*>{c.get(), b.get(), a.get()}));
}

TEST(WEnumTest, ElementsOfOtherTypesComeOutNull)
{
    const String s("text");
    P<IBase> number(new CNumber, peru::adopt);
    P<peru::CArray> array = arrayOf({s.get(), number.get()});
    peru::WEnum<peru::IString> strings(array->createConstEnum());
    ASSERT_TRUE(strings.hasNext());
    P<peru::IString> first = strings.next();
    EXPECT_EQ(first.get(), s.get());
    // Null stands for an element of another type and not for the end; the element is still
    // consumed, so loops have to rely on hasNext().
    EXPECT_FALSE(strings.next());
    EXPECT_FALSE(strings.hasNext());
}

} // namespace
