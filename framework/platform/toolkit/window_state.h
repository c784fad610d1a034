#pragma once
class wxWindow;

namespace peru::win32 {

// Whether the window is on the screen: the toolkit's window stays withdrawn until the window manager (or, without
// one, the X server) has mapped it, while the toolkit already calls it shown. True where the toolkit's GDK cannot
// be asked.
bool isWindowMapped(const wxWindow& window);

// Every box GTK runs modally (a message box's own loop, the file chooser) is answered as its Cancel; whether there
// was one.
bool cancelToolkitDialogs();
// Lets the toolkit work until the top-level window stands where it stays: mapped, and neither moved nor resized for a
// moment; no longer than about a second and a half. A window manager places a window a moment after it is shown (and
// after the program has moved it), later on a busy machine: a dialog centred on the window before then is centred on
// where the window was.
void waitUntilPlaced(const wxWindow& window);

} // namespace peru::win32
