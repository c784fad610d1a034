#pragma once
// The toolkit's assertions in a built program. The toolkit shows each in a modal box of its own, which waits for an
// answer; raised from inside a clipboard or drawing callback, that box may never paint nor take a key, and the
// program stands still for good. A built program logs them instead and goes on.
namespace wxutil {

// Sends the toolkit's failed assertions, from any thread, to the program's log (each distinct one once, at error
// level) and to the standard error, and lets the code that asserted go on. Safe to call before the toolkit starts.
void logToolkitAssertions();

} // namespace wxutil
