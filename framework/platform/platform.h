#pragma once
// The native platform layer. It keeps the name peru::win32 that the code base gives its native
// layer; here it runs on Linux.

namespace peru::win32 {

// Fills the core's creator table with the platform's services and creates the singleton
// creation mutex. Runs by itself during static initialisation of every program that links this
// library; calling it again does nothing.
void registerPlatformServices();

} // namespace peru::win32
