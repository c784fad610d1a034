#pragma once
// What this library hands the program: the default Ken Burns templates in the application object's table and the
// random motion behind the toolkit helpers' hook.

namespace med {

// The program does so when it starts.
void registerKenBurnsServices();

} // namespace med
