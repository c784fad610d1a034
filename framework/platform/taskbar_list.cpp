/*
 * Gives the progress calls empty bodies, so reporting progress changes nothing.
 */
#include "framework/platform/taskbar_list.h"

namespace peru::win32 {

void CTaskbarList::setProgress(std::uint64_t, std::uint64_t) {}

void CTaskbarList::clearProgress() {}

} // namespace peru::win32
