#pragma once
// Picture reads held at a door, as reads from a hung network share are held: while a CHeldPictureReads lives, every
// picture the program reads waits at the door until the test opens it (holdTheDoor(false)), 20 seconds at most, so
// that a read on the window's thread holds the test only that long.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/shell/media_file_helpers.h"
#include "graphics/document/free_image_reader.h"
#include "tests/support/window_checks.h"

namespace testsupport {

namespace held_picture_reads_detail {

inline std::mutex g_doorLock;
inline std::condition_variable g_doorOpened;
inline bool g_doorHeld = false;

inline freeimage::IFreeImageReader* readerBehindTheDoor(const peru::String& path)
{
    std::unique_lock lock(g_doorLock);
    g_doorOpened.wait_for(lock, std::chrono::seconds(20), [] { return !g_doorHeld; });
    return freeimage::CreateFreeImageReader(path);
}

} // namespace held_picture_reads_detail

inline void holdTheDoor(bool held)
{
    using namespace held_picture_reads_detail;
    {
        std::lock_guard lock(g_doorLock);
        g_doorHeld = held;
    }
    g_doorOpened.notify_all();
}

// The reads are let through again however the test ends.
class CHeldPictureReads
{
public:
    CHeldPictureReads()
    {
        holdTheDoor(true);
        med::setPictureReaderCreator(&held_picture_reads_detail::readerBehindTheDoor);
    }
    ~CHeldPictureReads()
    {
        holdTheDoor(false);
        yieldAndPumpUntil([] { return false; }, 20);
        med::setPictureReaderCreator(nullptr);
    }
};

} // namespace testsupport
