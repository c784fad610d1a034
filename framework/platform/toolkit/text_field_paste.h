#pragma once
// The paste of the toolkit's own text fields (a dialog's name, number or path, a spin button's, a combo box's, the
// file chooser's): the toolkit reads whatever the clipboard's owner hands over, all of it, however large, and
// however long the owner takes. Here every such field asks the owner through the program's own read instead
// (clipboard_reader.h), off the window's thread, within its time limit and no more than a paste takes, and puts the
// text in where its caret then stands, saying when it left text out or the owner did not answer.
#include <cstddef>

namespace peru::win32 {

// The most characters a paste puts into a text field: more than a file's path or a field's value holds, and what a
// field still lays out between two keys.
inline constexpr std::size_t kMaxPastedFieldCharacters = 10000;

// From now on, every text field of the toolkit shown after this call pastes as described above. Called once on the
// window's thread, once the toolkit has started and before the first window; further calls do nothing.
void boundTextFieldPastes();

// Whether a text field's paste waits for the clipboard's owner.
bool textFieldPasteWaits();

} // namespace peru::win32
