#pragma once
// What this library puts into the application object's service table: the theme catalogue and its scan at start-up.

namespace med {

// The program does so when it starts.
void registerThemeServices();

} // namespace med
