#include "framework/core/toolkit/mouse_capture.h"

#include <wx/window.h>

namespace peru {

namespace {

// What the toolkit grabs the pointer for: a window of its own, or the control's.
bool canHoldThePointer(wxWindow& window)
{
    if (!window.IsOfStandardClass())
        return window.GTKGetDrawingWindow() != nullptr;
    return window.GetHandle() && window.IsShownOnScreen();
}

} // namespace

bool captureMouse(wxWindow& window)
{
    if (window.HasCapture())
        return true;
    if (!canHoldThePointer(window))
        return false;
    window.CaptureMouse();
    return window.HasCapture();
}

void releaseMouse(wxWindow& window)
{
    if (window.HasCapture())
        window.ReleaseMouse();
}

} // namespace peru
