#pragma once
// Capturing the mouse only where the toolkit can. A window that has nothing on the screen yet (a window manager maps
// a new window a moment after it is shown) cannot hold the pointer, but the toolkit keeps it on its stack of captures
// all the same, without saying it has the capture: the window is then never released, and a later release of
// another window, or the window's own end, reads it after it has gone.
class wxWindow;

namespace peru {

// Captures the mouse for the window unless it has it already; whether it has it now.
bool captureMouse(wxWindow& window);
// Releases the window's capture, if it has it.
void releaseMouse(wxWindow& window);

} // namespace peru
