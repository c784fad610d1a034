#pragma once
// The toolkit application of the window tests, and a bounded way to let its loop run.
#include <functional>

namespace toolkit_test {

// Dispatches the toolkit's events until done() holds; false when it still does not after many
// rounds (the test then fails instead of hanging).
bool runUntil(const std::function<bool()>& done);
// Dispatches whatever is waiting now.
void runPending();

} // namespace toolkit_test
