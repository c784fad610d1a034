#pragma once
// What this library hands the platform layer: the toolkit-backed pieces of the system object (its timer, loop,
// displays, desktop links) and the desktop's monitors, icons and help books.

namespace peru::win32 {

// Fills the platform's toolkit slots; every program that links this library calls it at start, after
// registerPlatformServices and before the system object is made. Calling it again changes nothing.
void registerPlatformToolkitServices();

} // namespace peru::win32
