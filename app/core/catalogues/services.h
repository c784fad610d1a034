#pragma once
// What this library puts into the application object's service table: the transition and filter catalogue.

namespace med {

// The program does so when it starts.
void registerCatalogueServices();

} // namespace med
