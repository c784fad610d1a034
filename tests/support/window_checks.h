#pragma once
// What window tests do over and over: let the toolkit handle what they sent, paint plain pictures and read back
// what was painted.
// Header only: the toolkit comes with the test program that includes it.
#include <functional>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/evtloop.h>
#include <wx/image.h>

namespace testsupport {

// Dispatches pending events and runs idle handlers until the toolkit has nothing left to do, at most 20 rounds:
// what was sent is handled, deferred deletions included.
inline void flushEvents()
{
    for (int round = 0; round < 20; ++round) {
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessPendingEvents();
        if (!wxTheApp->ProcessIdle())
            break;
    }
}

// Dispatches the display's events, waiting up to 10 ms for each, until `done` holds or the rounds run out; whether
// it holds. No idle processing, so that nothing pending deletion goes while a caller still uses it.
inline bool pumpUntil(const std::function<bool()>& done, int rounds = 300)
{
    static wxGUIEventLoop pump;
    for (int round = 0; round < rounds && !done(); ++round)
        pump.DispatchTimeout(10);
    return done();
}

// As pumpUntil, with the pending events and idle handlers run (wxYield) before each wait.
inline bool yieldAndPumpUntil(const std::function<bool()>& done, int rounds = 300)
{
    static wxGUIEventLoop pump;
    for (int round = 0; round < rounds && !done(); ++round) {
        wxYield();
        pump.DispatchTimeout(10);
    }
    return done();
}

// The colour of one pixel of a picture, without its alpha.
inline wxColour pixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// A picture of one colour in the display's depth.
inline wxBitmap solidBitmap(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    return wxBitmap(image);
}

} // namespace testsupport
