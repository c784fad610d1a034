// A snapshot of a long show taken in slices: what one slice does stays the size of the items it takes, however many
// the show holds. Each allocation the test's own thread asks for while a slice runs is seen here.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "app/show/show.h"
#include "app/show/show_project.h"

namespace {

thread_local bool t_watching = false;
thread_local std::size_t t_largest = 0;

void* allocate(std::size_t size)
{
    if (t_watching)
        t_largest = std::max(t_largest, size);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

} // namespace

// Under the address sanitizer its own allocator watches every allocation: the test then asks nothing of its own.
#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#endif

namespace {

using namespace med;

// A picture of 5 s, the same file each time.
CShowItem aPicture()
{
    CShowItem picture;
    picture.file = wxFileName("/photos/a.jpg");
    picture.length = 5;
    return picture;
}

// A show of as many such pictures.
peru::P<CShow> showOfPictures(std::size_t count)
{
    const peru::P<CShow> show = CShow::create(peru::adoptPtr(new CSlideDuration(CSlideDurationDefaults{})));
    for (std::size_t i = 0; i < count; ++i)
        show->appendItem(ShowTrack::main, aPicture());
    return show;
}

// Growing its copy as the slices went, one slice moved every item taken before it into room twice as large: at
// 100,000 pictures that one slice held the window for most of a second. Each slice now only fills room made when the
// snapshot began, also for a show whose items came after it began.
TEST(ShowProjectSlices, ASliceOfALongShowAsksNoRoomForTheItemsTakenBefore)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "allocations are the sanitizer's";
#endif
    struct Case
    {
        const char* name;
        std::size_t atBegin;
        std::size_t addedAfter;
    };
    const Case cases[] = {{"all there at its beginning", 20000, 0}, {"most added after its beginning", 2000, 18000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const peru::P<CShow> show = showOfPictures(c.atBegin);
        const peru::P<CShowProjectSnapshot> snapshot = CShowProjectSnapshot::begin(*show);
        ASSERT_FALSE(snapshot->takeMore(std::chrono::seconds(0)));
        for (std::size_t i = 0; i < c.addedAfter; ++i)
            show->appendItem(ShowTrack::main, aPicture());
        std::size_t largest = 0;
        int slices = 0;
        for (bool whole = false; !whole; ++slices) {
            ASSERT_LT(slices, 1000);
            t_largest = 0;
            t_watching = true;
            // A slice of no time takes a few hundred items.
            whole = snapshot->takeMore(std::chrono::seconds(0));
            t_watching = false;
            // The slice after the additions makes their room.
            if (slices > 0)
                largest = std::max(largest, t_largest);
        }
        EXPECT_GT(slices, 50);
        EXPECT_LT(largest, 64 * sizeof(CShowItem))
            << "bytes asked at once by one slice, " << sizeof(CShowItem) << " an item";
        EXPECT_EQ(snapshot->getItemCount(), c.atBegin + c.addedAfter);
    }
}

// The autosave makes the room of its copy on a thread of its own before the first slice: the system's first touch of
// fresh memory took about 40 % of the slices of a long show. Given that room, neither the snapshot's beginning nor any
// of its slices asks for memory of the size of the items; a show grown past the room has its additions copied all
// the same.
TEST(ShowProjectSlices, ASnapshotGivenItsRoomAsksNoneOfItsOwn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "allocations are the sanitizer's";
#endif
    constexpr std::size_t kItems = 20000;
    struct Case
    {
        const char* name;
        std::size_t room;
        std::size_t addedAfter;
        bool asksRoom;
    };
    const Case cases[] = {{"room for the show", kItems, 0, false},
                          {"room for more than the show", kItems + kItems / 16, 0, false},
                          {"the show grown past its room", kItems, kItems / 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const peru::P<CShow> show = showOfPictures(kItems);
        CShowSnapshotRoom room = CShowSnapshotRoom::make(c.room, 0);
        ASSERT_TRUE(room.main.empty());
        t_largest = 0;
        t_watching = true;
        const peru::P<CShowProjectSnapshot> snapshot = CShowProjectSnapshot::begin(*show, std::move(room));
        t_watching = false;
        for (std::size_t i = 0; i < c.addedAfter; ++i)
            show->appendItem(ShowTrack::main, aPicture());
        int slices = 0;
        for (bool whole = false; !whole; ++slices) {
            ASSERT_LT(slices, 1000);
            t_watching = true;
            whole = snapshot->takeMore(std::chrono::seconds(0));
            t_watching = false;
        }
        EXPECT_GT(slices, 50);
        EXPECT_EQ(t_largest >= kItems * sizeof(CShowItem), c.asksRoom)
            << "bytes asked at once, " << sizeof(CShowItem) << " an item";
        EXPECT_EQ(snapshot->getItemCount(), kItems + c.addedAfter);
    }
}

} // namespace
