#pragma once

namespace peru::win32 {

// Fills the platform layer's slots for monitors, icons and help; done by the toolkit library's
// start-up registration.
void registerDesktopToolkit();

} // namespace peru::win32
