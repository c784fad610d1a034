#pragma once
// What the shell library puts into the application object's service table: the random number generator and the
// disc handler.

namespace med {

// The program does so when it starts.
void registerShellServices();

} // namespace med
