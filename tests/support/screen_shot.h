#pragma once
// What the X server shows: for controls that paint straight to the screen, where the toolkit cannot read back.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/image.h>
#include <wx/window.h>

namespace testsupport {

// The window's client area as the X server shows it; an invalid image when the display cannot be opened.
inline wxImage screenShotOf(wxWindow* window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return wxImage();
    const wxPoint at = window->GetScreenPosition();
    const wxSize size = window->GetClientSize();
    XImage* shot = XGetImage(display, DefaultRootWindow(display), at.x, at.y, size.x, size.y, AllPlanes, ZPixmap);
    wxImage image;
    if (shot) {
        image.Create(size.x, size.y);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.SetRGB(x, y, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

} // namespace testsupport
