#pragma once
// Another program's drag (the clipboard owner helper's), let go of while this process goes on answering its windows,
// as the window under a user's drag does. Header only: the toolkit comes with the test program that includes it.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/window_checks.h"

namespace testsupport {

// What the drag said of its end (see CClipboardOwner::dragFile).
inline std::string dragFromAfar(const std::function<std::string()>& drag)
{
    std::string said;
    std::atomic<bool> done{false};
    std::thread dragging([&] {
        said = drag();
        done = true;
    });
    yieldAndPumpUntil([&] { return done.load(); }, 1000);
    dragging.join();
    return said;
}

} // namespace testsupport
