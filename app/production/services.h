#pragma once
// What this library gives the libraries below it: the slide-duration dialog for the music dialog and the clickable
// picture's layout handler.

namespace med {

// The program does so when it starts.
void registerProductionServices();

} // namespace med
