#pragma once
// The native platform layer. It keeps the name peru::win32 that the code base gives its native
// layer; here it runs on Linux.

namespace peru::win32 {

// Fills the core's creator table with the platform's services and creates the singleton
// creation mutex. Every program that links this library calls it first thing in main, before
// any second thread; calling it again does nothing.
void registerPlatformServices();

} // namespace peru::win32
