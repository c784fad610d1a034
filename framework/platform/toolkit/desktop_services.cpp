// The toolkit's monitors, icons and help, registered with the platform layer.
#include <cmath>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/gdicmn.h>
#include <wx/thread.h>

#include "framework/platform/help.h"
#include "framework/platform/system_information.h"
#include "framework/platform/toolkit/desktop_services.h"
#include "framework/platform/toolkit/help_book.h"
#include "framework/platform/toolkit/icon.h"

namespace peru::win32 {

namespace {

// wxTheApp is null until the application object exists and again once it is gone, so even the main
// thread gets false then.
bool onGuiThread()
{
    return wxTheApp && wxThread::IsMain();
}

// Off the window's thread this returns false with the list already emptied, so a caller's earlier
// records are lost; getWorkArea leaves its output untouched in that case.
bool getMonitors(std::vector<MonitorRecord>& out)
{
    out.clear();
    if (!onGuiThread())
        return false;
    // The colour depth and the logical resolution are the screen's, the same for every monitor.
    const std::int32_t depth = wxDisplayDepth();
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxDisplay display(i);
        // Positions are in the desktop shared by the monitors: one standing right of a 1920 wide
        // monitor has left 1920.
        const wxRect geometry = display.GetGeometry();
        MonitorRecord monitor;
        monitor.left = geometry.GetLeft();
        monitor.top = geometry.GetTop();
        monitor.width = geometry.GetWidth();
        monitor.height = geometry.GetHeight();
        monitor.bitsPerPixel = depth;
        // Rounded, not truncated, to a whole number: a standard value of 96 at scale 1.25 gives
        // 120.
        monitor.horizontalDpi =
            static_cast<std::int32_t>(std::lround(wxDisplay::GetStdPPIValue() * display.GetScaleFactor()));
        out.push_back(monitor);
    }
    return true;
}

bool getWorkArea(Rectangle& out)
{
    if (!onGuiThread())
        return false;
    // A default wxDisplay is the primary monitor; its client area leaves out panels and docks.
    const wxRect area = wxDisplay().GetClientArea();
    out.left = area.GetLeft();
    out.top = area.GetTop();
    out.width = area.GetWidth();
    out.height = area.GetHeight();
    return true;
}

void createIconFactory(P<IIconFactory>& out)
{
    createInto<CIconFactory>(out);
}

void createBookHelp(P<IHelp>& out, const IURI& file)
{
    createInto<CChmHelp>(out, file);
}

} // namespace

// Only stores functions: the two monitor queries check for the application and its thread at each
// call.
void registerDesktopToolkit()
{
    monitorToolkit().getMonitors = &getMonitors;
    monitorToolkit().getWorkArea = &getWorkArea;
    iconToolkit().createIconFactory = &createIconFactory;
    iconToolkit().lookupThemeIcon = &lookupThemeIcon;
    helpToolkit().createBookHelp = &createBookHelp;
}

} // namespace peru::win32
