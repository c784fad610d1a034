#pragma once
// What this library gives the graphic editor: its element dialogs.

namespace graphics::components {

// Installs the dialogs into the editor's element-dialog slot; the program does so when it starts.
void registerElementDialogs();

} // namespace graphics::components
