#pragma once
// What this library hands the program: the preview context.

namespace kestrel::wx::preview {

// Puts the preview context's creator into the program's service table; the program does so when it starts.
void registerRenderPreviewServices();

} // namespace kestrel::wx::preview
