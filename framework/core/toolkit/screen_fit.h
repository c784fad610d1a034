#pragma once
// Windows sized or placed from numbers the program did not choose itself (settings, pictures of a skin) are held
// to the screen they show on: a window larger than the screen costs the toolkit memory and time for pixels no one
// sees, and one placed off the screen cannot be reached.
#include <wx/gdicmn.h>

class wxWindow;

namespace peru {

// The usable area (the screen less its panels) of the display that shows point; the first display's when none does.
wxRect displayAreaAt(const wxPoint& point);
// The usable area of the display that shows window; the first display's when none does.
wxRect displayAreaOf(const wxWindow& window);
// size, each side no larger than area's.
wxSize fitSizeInto(const wxSize& size, const wxRect& area);
// rect no larger than area (fitSizeInto) and moved, where it reaches out of area, until all of it is inside.
wxRect fitRectInto(const wxRect& rect, const wxRect& area);

// Places a top-level window, before it is first shown, with the window manager's frame around it centred on the frame
// around its owner's top-level window, held to the owner's screen; the owner is the window's parent unless another is
// named, and with none the window is centred on the screen. The toolkit's own centring counts no frame around a window
// of a kind not framed before, which then comes up lower than the middle by half a title bar or more: the owner's frame
// as the X server has it stands in. Every window the program centres on another goes through here.
void centreOnOwner(wxWindow& window, const wxWindow* owner = nullptr);

// Makes a top-level window's native window now, at the place and size it was given, unless it has one already; call
// it once the window is placed, before it is first shown. Left to the toolkit, a window shown for the first time is
// made at the screen's corner at the size of one pixel while the toolkit waits for the window manager's frame sizes,
// and the window manager may take it from there: at the corner and at its smallest.
void makeWindowAtItsPlace(wxWindow& window);

// Keeps a window laid out by its sizer at a fixed size at least as large, within its screen, as its content needs,
// now and whenever it is sized: a window manager's frame takes its room from the window, and the lowest row of
// buttons would be cut short.
void keepContentWhole(wxWindow& window);

} // namespace peru
