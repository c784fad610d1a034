// The handle holder gives each reference back exactly once: counted through data whose free function runs when
// the library lets go of its last reference, and through a plug-in whose destroy callback runs with its context.
#include <gtest/gtest.h>

#include <utility>

#include "render/encode/nvx_ref.h"

using mge::kestrel::CContextRef;
using mge::kestrel::CDataRef;
using mge::kestrel::CGraphRef;

namespace {

class NvxRef : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(nvx_create(m_context.put()), 1);
        ASSERT_TRUE(m_context);
    }

    // A new data handle that counts its end into `freed`.
    NVXData counted(int& freed)
    {
        static char bytes[4];
        return nvx_wrapData(
            m_context.get(), bytes, sizeof bytes, [](void* user) noexcept { ++*static_cast<int*>(user); }, &freed);
    }

    CContextRef m_context;
};

TEST_F(NvxRef, MovesHandTheReferenceOnAndItIsGivenBackOnce)
{
    int freed = 0;
    {
        CDataRef first(counted(freed));
        ASSERT_TRUE(first);
        CDataRef second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_TRUE(second);
        CDataRef third;
        third = std::move(second);
        EXPECT_FALSE(second);
        // Moving onto itself keeps the reference.
        CDataRef& same = third;
        third = std::move(same);
        EXPECT_TRUE(third);
        EXPECT_EQ(freed, 0);
    }
    EXPECT_EQ(freed, 1);
}

TEST_F(NvxRef, AssigningOverAHeldHandleGivesTheOldOneBack)
{
    int oldFreed = 0;
    int newFreed = 0;
    {
        CDataRef held(counted(oldFreed));
        held = CDataRef(counted(newFreed));
        EXPECT_EQ(oldFreed, 1);
        EXPECT_EQ(newFreed, 0);
        held.reset(counted(oldFreed));
        EXPECT_EQ(newFreed, 1);
        // put empties the holder before the library writes into it.
        NVXData* slot = held.put();
        EXPECT_EQ(oldFreed, 2);
        EXPECT_EQ(*slot, nullptr);
        *slot = counted(newFreed);
    }
    EXPECT_EQ(oldFreed, 2);
    EXPECT_EQ(newFreed, 2);
}

TEST_F(NvxRef, ReleaseHandsOnWithoutGivingBackAndShareTakesAReferenceOfItsOwn)
{
    int freed = 0;
    NVXData handle = nullptr;
    {
        CDataRef held(counted(freed));
        handle = held.release();
        EXPECT_FALSE(held);
    }
    EXPECT_EQ(freed, 0);
    {
        const CDataRef adopted(handle);
        {
            const CDataRef shared = CDataRef::share(handle);
            EXPECT_EQ(shared.get(), handle);
        }
        EXPECT_EQ(freed, 0) << "the adopted reference still holds it";
    }
    EXPECT_EQ(freed, 1);
    EXPECT_FALSE(CGraphRef::share(nullptr));
}

TEST_F(NvxRef, AContextHolderDestroysItsContextOnce)
{
    static int destroyed = 0;
    destroyed = 0;
    {
        CContextRef context;
        ASSERT_EQ(nvx_create(context.put()), 1);
        NVXPlugin plugin = nvx_newPlugin(context.get(), "counted");
        ASSERT_NE(plugin, nullptr);
        nvx_pluginSetDestroyCallback(plugin, [](NVXPlugin, void*) noexcept { ++destroyed; });
        ASSERT_EQ(nvx_addPlugin(context.get(), plugin), 1);
        nvx_release(plugin);
        CContextRef moved(std::move(context));
        EXPECT_FALSE(context);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

} // namespace
