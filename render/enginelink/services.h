#pragma once
// What this library hands the program: the engine handler, the frame grabbers and the painter of the engine's
// documents.

namespace med {

// Puts them into the program's service table and the engine link; the program does so when it starts.
void registerRenderEngineLinkServices();

} // namespace med
