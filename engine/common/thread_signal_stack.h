// The alternate signal stack of the engine's own threads.
#pragma once

namespace kestrel::common {

// Gives the calling thread an alternate signal stack of its own (freed when the thread ends), so that the
// host's fault handler can still report a thread that used up its stack. A thread that has one keeps it.
void giveThreadASignalStack() noexcept;

} // namespace kestrel::common
