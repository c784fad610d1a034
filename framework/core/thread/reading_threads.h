#pragma once
// A thread that reads outside input (a picture, a clip, music) can be held in the kernel for good: a read from a hung
// network share never returns, and neither a signal nor the end of the process frees the thread until the share
// answers. Whoever waits for such a thread stops waiting at Abort or at a time limit and leaves it to end on its own;
// so does the program's end, which asks here whether one is still under way.
#include <cstdint>

namespace peru {

// Held by a thread for as long as it reads outside input that nobody may have to wait for.
class CReadingThreadMark
{
public:
    CReadingThreadMark() noexcept;
    ~CReadingThreadMark();
    CReadingThreadMark(const CReadingThreadMark&) = delete;
    CReadingThreadMark& operator=(const CReadingThreadMark&) = delete;
};

// How many marked threads are under way now.
std::int32_t readingThreadsUnderWay() noexcept;

} // namespace peru
