/*
 * Keeps one process-wide atomic count of live marks: constructing a mark adds one, destroying it
 * takes one away.
 */
#include "framework/core/thread/reading_threads.h"

#include <atomic>

namespace peru {

namespace {
std::atomic<std::int32_t> g_readingThreads{0};
} // namespace

CReadingThreadMark::CReadingThreadMark() noexcept
{
    g_readingThreads.fetch_add(1);
}

CReadingThreadMark::~CReadingThreadMark()
{
    g_readingThreads.fetch_sub(1);
}

std::int32_t readingThreadsUnderWay() noexcept
{
    return g_readingThreads.load();
}

} // namespace peru
