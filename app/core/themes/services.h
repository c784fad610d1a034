#pragma once
// What this library puts into the application object's service table: the theme catalogue,
// which the application object scans at start-up.

namespace med {

// The program does so when it starts.
void registerThemeServices();

} // namespace med
