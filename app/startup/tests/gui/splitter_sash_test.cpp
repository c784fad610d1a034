// The program's splitter sashes: a flat bar in the skin's colour, drawn by the renderer the application's traits
// give the toolkit.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>

#include <X11/Xlib.h>

#include "app/core/catalogues/skin_manager.h"
#include "app/startup/wx_app.h"

namespace {

// Starts the toolkit inside the test so that its renderer comes from the application's traits,
// then has that renderer paint a sash on a white bitmap and reads pixels back.
TEST(SplitterSash, IsAFourPixelBarInSkinColour28)
{
    Display* display = nullptr;
    // Up to 100 tries 50 ms apart give the X server about five seconds to accept a connection.
    for (int attempt = 0; attempt < 100 && !display; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (!display)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(display, nullptr) << "no X display";
    // Set before wxEntryStart, which takes the traits, and through them the renderer, from this
    // instance.
    wxApp::SetInstance(new med::CWxApp);
    static char* argv[] = {const_cast<char*>("lumetta"), nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, argv));
    XCloseDisplay(display);

    wxRendererNative& renderer = wxRendererNative::Get();
    ASSERT_NE(dynamic_cast<med::CwxMovieEditorRenderer*>(&renderer), nullptr) << "the traits' renderer is in use";
    const wxColour sash = med::getSkinManager()->getColour(28);
    // On a white sash the inside and outside checks below could not tell the bar from the
    // background.
    ASSERT_NE(sash, *wxWHITE);

    // With the sash at 10 and four pixels wide, pixels 10 to 13 belong to it: the inside points
    // are opposite corners of the bar, the outside ones its neighbours at 9 and 14.
    const struct
    {
        wxOrientation orientation;
        wxPoint inside[2];
        wxPoint outside[2];
    } cases[] = {
        // (position, 0, 4, height)
        {wxVERTICAL, {{10, 0}, {13, 29}}, {{9, 15}, {14, 15}}},
        // (0, position, width, 4)
        {wxHORIZONTAL, {{0, 10}, {39, 13}}, {{20, 9}, {20, 14}}},
    };
    for (const auto& c : cases) {
        wxBitmap canvas(40, 30, 24);
        {
            // The inner scope ends the DC, which releases the bitmap before it is converted.
            wxMemoryDC dc(canvas);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            renderer.DrawSplitterSash(nullptr, dc, wxSize(40, 30), 10, c.orientation, 0);
        }
        const wxImage image = canvas.ConvertToImage();
        for (const wxPoint& p : c.inside)
            EXPECT_EQ(wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y)), sash)
                << c.orientation << " at " << p.x << "," << p.y;
        for (const wxPoint& p : c.outside)
            EXPECT_EQ(wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y)), *wxWHITE)
                << c.orientation << " at " << p.x << "," << p.y;
    }
    wxEntryCleanup();
}

} // namespace
