#include <gtest/gtest.h>

#include "framework/core/object/object.h"

namespace {

struct IFoo : virtual peru::IBase
{
    virtual int foo() const = 0;
};

class CFoo : public peru::CObject, public IFoo
{
public:
    int foo() const override { return 7; }
};

TEST(ObjectModel, AdoptedObjectDiesWithItsOwner)
{
    peru::P<CFoo> p(new CFoo, peru::adopt);
    EXPECT_EQ(p->getRefCount(), 1);
    peru::P<IFoo> i = p;
    EXPECT_EQ(p->getRefCount(), 2);
    EXPECT_EQ(peru::interfaceCast<IFoo>(p.get())->foo(), 7);
}

} // namespace
