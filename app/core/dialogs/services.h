#pragma once
// What the common dialogs give the libraries below them: the status frame that shows a picture's download.

namespace common::dialog::wx {

void registerShellDialogServices();

} // namespace common::dialog::wx
