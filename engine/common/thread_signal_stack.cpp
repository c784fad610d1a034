/*
 * Maps a guard page and a stack in one block, registers the part above the guard with sigaltstack,
 * and notes the block in a thread_local whose destructor undoes both at thread exit.
 */
#include "engine/common/thread_signal_stack.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrel::common {

namespace {

// The stack with a guard page below it; gone with the thread.
struct ThreadSignalStack
{
    void* memory = nullptr;
    size_t size = 0;

    ~ThreadSignalStack()
    {
        if (!memory)
            return;
        // Disabled before unmapping, so that no signal can be delivered onto memory that is gone.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, size);
    }
};

thread_local ThreadSignalStack t_stack;

} // namespace

void giveThreadASignalStack() noexcept
{
    stack_t current{};
    // A stack registered by other code counts too and is left alone.
    if (t_stack.memory || (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)))
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    const long least = ::sysconf(_SC_SIGSTKSZ);
    const size_t usable = std::max<size_t>(64 * 1024, least > 0 ? static_cast<size_t>(least) : 0);
    const size_t guard = page > 0 ? static_cast<size_t>(page) : 4096;
    void* memory =
        ::mmap(nullptr, guard + usable, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    ::mprotect(memory, guard, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + guard;
    stack.ss_size = usable;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, guard + usable);
        return;
    }
    // Noted only after registration succeeded; until then the destructor has nothing to undo.
    t_stack.memory = memory;
    t_stack.size = guard + usable;
}

} // namespace kestrel::common
