/*
 * Checks the reference-counted object model: how counts move as P, PC and PFrail holders are
 * copied, moved and reset, what happens during destruction, and how interface casts find the
 * object that answers. CWatched reports its destruction through an int owned by the test, and
 * CScripted lets a test choose the answer to an interface query. A new object already has one
 * reference, so the tests adopt it; taking it without adopting would leave the count one too high
 * and the object would never be destroyed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "framework/core/object/object.h"

namespace {

using peru::AggregateNode;
using peru::IBase;
using peru::P;
using peru::PC;
using peru::PFrail;

// Virtual inheritance lets an object that reaches IBase along several virtual paths contain it
// once, so that converting to IBase* is not ambiguous.
struct IFoo : virtual IBase
{
    virtual int foo() const = 0;
};

struct IBar : virtual IBase
{
    virtual int bar() const = 0;
};

class CFoo : public peru::CObject, public IFoo
{
public:
    int foo() const override { return 7; }
};

class CBar : public peru::CObject, public IBar
{
public:
    int bar() const override { return 9; }
};

// Records its destruction, and on the way out hands a pointer to itself around as a listener
// call would.
class CWatched : public peru::CObject, public IFoo
{
public:
    explicit CWatched(int* destroyed) : m_destroyed(destroyed) {}
    // The most derived class constructs a virtual base itself, which is why IBase is named here.
    // The copy shares the counter, so destroying either object adds to the same int.
    CWatched(const CWatched& other) : IBase(other), peru::CObject(other), IFoo(other), m_destroyed(other.m_destroyed) {}
    ~CWatched() override
    {
        // Taking and dropping this reference brings the object through a release while it is
        // already being destroyed; that release must not delete it a second time.
        P<CWatched> self(this);
        ++*m_destroyed;
    }
    int foo() const override { return 1; }

private:
    // Not owned; the int must outlive the object, because the destructor writes to it.
    int* m_destroyed;
};

TEST(ObjectModel, ReferenceCountRules)
{
    int destroyed = 0;
    auto count = [](const CWatched* o) { return o->getRefCount(); };

    // This pointer holds no reference and is valid only while one of the holders below keeps the
    // object alive.
    CWatched* raw = new CWatched(&destroyed);
    EXPECT_EQ(count(raw), 1) << "a new object starts with one reference";
    P<CWatched> owner(raw, peru::adopt);
    EXPECT_EQ(count(raw), 1) << "adopting adds nothing";

    struct Step
    {
        const char* what;
        std::function<void()> action;
        std::int32_t expected;
    };
    P<CWatched> copy;
    P<IFoo> asInterface;
    PC<CWatched> asConst;
    P<IFoo> moved;
    // The steps depend on their order, since each count builds on the holders left by the step
    // before. The last one starts at 3 with owner, asInterface and moved; asInterface gives up its
    // own reference and takes over the one in moved, which leaves 2.
    const std::vector<Step> steps = {
        {"copy adds one", [&] { copy = owner; }, 2},
        {"self-assignment keeps the count", [&] { copy = copy.get(); }, 2},
        {"assigning the held object keeps the count", [&] { copy = owner; }, 2},
        {"conversion to an interface adds one", [&] { asInterface = owner; }, 3},
        {"PC holds like P", [&] { asConst = owner; }, 4},
        {"move to an interface changes nothing", [&] { moved = std::move(copy); }, 4},
        {"reset drops one", [&] { asConst.reset(); }, 3},
        {"move-assigning over a holder releases its old object", [&] { asInterface = std::move(moved); }, 2},
    };
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(count(raw), step.expected) << step.what;
    }
    EXPECT_TRUE(copy.isNull());
    EXPECT_TRUE(moved.isNull());
    EXPECT_EQ(asInterface->foo(), 1);

    // This leaves owner as the last holder, so nothing is destroyed until it is reset as well.
    asInterface.reset();
    EXPECT_EQ(destroyed, 0);
    owner.reset();
    EXPECT_EQ(destroyed, 1) << "the last release destroys";
}

TEST(ObjectModel, DestructorSeesTheMarkerAndIsNotRunTwice)
{
    int destroyed = 0;
    std::int32_t seen = 0;
    {
        struct CSpy : CWatched
        {
            using CWatched::CWatched;
            std::int32_t* out = nullptr;
            // Runs before the destructor body of CWatched, so it reads the count before that body
            // takes its own P.
            ~CSpy() override { *out = getRefCount(); }
        };
        auto* spy = new CSpy(&destroyed);
        // Must be set before the object is released, because the destructor writes through it
        // without a null check.
        spy->out = &seen;
        P<CSpy> p(spy, peru::adopt);
    }
    // During destruction the count holds a marker value, which is what lets a late add and release
    // pass without starting another delete.
    EXPECT_EQ(seen, peru::CReferencable::kDestroyingMarker);
    EXPECT_EQ(destroyed, 1) << "the P taken inside the destructor must not destroy again";
}

TEST(ObjectModel, CopyOfASharedObjectStartsWithItsOwnCount)
{
    int destroyed = 0;
    P<CWatched> a(new CWatched(&destroyed), peru::adopt);
    P<CWatched> b = a;
    // Copied while a and b hold the original, so a constructor that copied the count as well would
    // start this object at 2.
    P<CWatched> copy(new CWatched(*a), peru::adopt);
    EXPECT_EQ(copy->getRefCount(), 1);
    copy.reset();
    // The one destruction is that of the copy; the original still has its two holders.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(a->getRefCount(), 2);
}

TEST(ObjectModel, FrailPointerRules)
{
    int destroyed = 0;
    P<CWatched> owner(new CWatched(&destroyed), peru::adopt);
    CWatched* raw = owner.get();

    PFrail<CWatched> empty;
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_TRUE(empty.holdsRef()) << "a default frail pointer holds its (null) reference";

    struct Case
    {
        bool holdsRef;
        std::int32_t whileHeld;
    };
    // The owner accounts for one reference. A holding frail pointer raises that to 2, its copy to
    // 3, and resetting the copy brings it back to 2; with the flag off the count stays at 1
    // throughout.
    for (const Case& c : {Case{true, 2}, Case{false, 1}}) {
        PFrail<CWatched> frail(raw, c.holdsRef);
        EXPECT_EQ(raw->getRefCount(), c.whileHeld);
        PFrail<CWatched> copy(frail);
        EXPECT_EQ(raw->getRefCount(), c.whileHeld + (c.holdsRef ? 1 : 0)) << "copy adds only when holding";
        EXPECT_EQ(copy.holdsRef(), c.holdsRef);
        copy.reset();
        EXPECT_EQ(copy.holdsRef(), c.holdsRef) << "reset keeps the flag";
        EXPECT_EQ(raw->getRefCount(), c.whileHeld);
    }
    EXPECT_EQ(raw->getRefCount(), 1);

    // Assignment takes the source's flag: a holding target releases its old object, a frail
    // source adds nothing.
    int otherDestroyed = 0;
    P<CWatched> other(new CWatched(&otherDestroyed), peru::adopt);
    PFrail<CWatched> target(other.get(), true);
    EXPECT_EQ(other->getRefCount(), 2);
    // The target's reference to other is released, although the flag it takes over says that it
    // holds none: the old flag governs the release, the new one what follows.
    target = PFrail<CWatched>(raw, false);
    EXPECT_EQ(other->getRefCount(), 1);
    EXPECT_EQ(raw->getRefCount(), 1);
    EXPECT_FALSE(target.holdsRef());
    // The temporary's reference is gone by the end of the statement, so the 2 are other itself and
    // target.
    target = PFrail<CWatched>(other.get(), true);
    EXPECT_EQ(other->getRefCount(), 2);
    EXPECT_EQ(raw->getRefCount(), 1) << "the old frail object is not released";
}

TEST(ObjectModel, ToStringNamesTheDemangledClass)
{
    P<CFoo> foo(new CFoo, peru::adopt);
    const std::string text = foo->toString().str();
    EXPECT_NE(text.find("CFoo"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 7), " object");
    // The common C++ ABI on Unix-like systems puts the length before a class name, so a leftover
    // "3CFoo" would mean the name was not demangled.
    EXPECT_EQ(text.find("3CFoo"), std::string::npos) << "mangled: " << text;
}

// An object whose query is scripted: refuses, names a delegate, or lists aggregates.
class CScripted : public peru::CObject
{
public:
    bool answer = true;
    // A plain pointer that adds no reference, as is aggregates below; the test must keep whatever
    // they point to alive during the casts.
    IBase* delegate = nullptr;
    AggregateNode* aggregates = nullptr;

    bool getInterfaceInfo(const std::type_info&, IBase*& d, AggregateNode*& a) override
    {
        // The out-parameters are left untouched when nothing is scripted, so the caller's initial
        // values stand.
        if (delegate)
            d = delegate;
        if (aggregates)
            a = aggregates;
        return answer;
    }
};

TEST(ObjectModel, InterfaceCasts)
{
    P<CFoo> foo(new CFoo, peru::adopt);
    P<CBar> bar(new CBar, peru::adopt);
    P<CBar> secondBar(new CBar, peru::adopt);

    // Null is a valid input for both casts; the checked one throws for an object that lacks the
    // interface, not for a missing object.
    EXPECT_EQ(peru::interfaceCast<IFoo>(static_cast<IBase*>(nullptr)), nullptr);
    EXPECT_EQ(peru::checkedInterfaceCast<IFoo>(static_cast<IBase*>(nullptr)), nullptr);
    EXPECT_EQ(peru::interfaceCast<IFoo>(foo.get())->foo(), 7);
    EXPECT_EQ(peru::interfaceCast<IBar>(foo.get()), nullptr);
    EXPECT_THROW(peru::checkedInterfaceCast<IBar>(foo.get()), std::exception);
    EXPECT_EQ(peru::interfaceCast<IBase>(static_cast<IFoo*>(foo.get())), static_cast<IBase*>(foo.get()));

    P<CScripted> refusing(new CScripted, peru::adopt);
    // A refusal overrides the actual type: even casts to IBase and to the object's own class fail.
    refusing->answer = false;
    EXPECT_EQ(peru::interfaceCast<IBase>(refusing.get()), nullptr);
    EXPECT_THROW(peru::checkedInterfaceCast<CScripted>(refusing.get()), std::exception);

    P<CScripted> delegating(new CScripted, peru::adopt);
    delegating->delegate = bar.get();
    EXPECT_EQ(peru::interfaceCast<IBar>(delegating.get()), static_cast<IBar*>(bar.get()));
    EXPECT_EQ(peru::interfaceCast<IBase>(delegating.get()), static_cast<IBase*>(bar.get()));
    EXPECT_EQ(peru::interfaceCast<CScripted>(delegating.get()), nullptr)
        << "a delegate answers every cast in the object's place";
    // Passing false stops the cast from following the delegate, so the object answers for itself
    // and the IBar behind the delegate is no longer found.
    EXPECT_EQ(peru::interfaceCast<CScripted>(delegating.get(), false), delegating.get());
    EXPECT_EQ(peru::interfaceCast<IBar>(delegating.get(), false), nullptr);

    // Aggregates are asked in order without following their delegates; the first that offers wins.
    P<CScripted> aggregateWithDelegate(new CScripted, peru::adopt);
    aggregateWithDelegate->delegate = bar.get();
    // Nodes are built from last to first because each one points to its successor; they live on
    // the stack and must outlast the casts.
    AggregateNode third{secondBar.get(), nullptr};
    AggregateNode second{aggregateWithDelegate.get(), &third};
    AggregateNode first{foo.get(), &second};
    P<CScripted> aggregating(new CScripted, peru::adopt);
    aggregating->aggregates = &first;
    EXPECT_EQ(peru::interfaceCast<IFoo>(aggregating.get()), static_cast<IFoo*>(foo.get()));
    // foo offers no IBar, and the second aggregate has one only through its delegate, which is not
    // followed here. The answer is therefore secondBar and not bar.
    EXPECT_EQ(peru::interfaceCast<IBar>(aggregating.get()), static_cast<IBar*>(secondBar.get()));
    EXPECT_EQ(peru::checkedInterfaceCast<IBar>(aggregating.get()), static_cast<IBar*>(secondBar.get()));
}

TEST(ObjectModel, CreatorConventionLeavesNullWhenTheConstructorThrows)
{
    struct CThrowing : peru::CObject
    {
        CThrowing() { throw std::runtime_error("no"); }
    };
    int destroyed = 0;
    // The out-parameter starts out holding an object, so the test can tell a cleared pointer from
    // one that was never touched.
    P<peru::CObject> out(new CWatched(&destroyed), peru::adopt);
    EXPECT_THROW(peru::createInto<CThrowing>(out), std::runtime_error);
    EXPECT_TRUE(out.isNull());
    EXPECT_EQ(destroyed, 1) << "what the out-parameter held is released";

    P<IFoo> made;
    peru::createInto<CFoo>(made);
    // The reference the new object starts with passes to the out-parameter, without a second one
    // being added.
    EXPECT_EQ(static_cast<CFoo*>(made.get())->getRefCount(), 1);
}

} // namespace
