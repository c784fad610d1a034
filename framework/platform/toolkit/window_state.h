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

} // namespace peru::win32
