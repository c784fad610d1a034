#pragma once
// A window disabled while its work runs (a project's load or save) hears no close from the window manager (the title
// bar's ×): the toolkit drops the close of a disabled top-level window before any handler of the program sees it, so
// the close is lost for good. While a stand-in lives, such a close reaches the window's close handler (Close) as it
// would were the window enabled, which may then hold it until the work is done.
class wxTopLevelWindow;

namespace peru {

class CCloseStandIn
{
public:
    // The window may go before the stand-in.
    explicit CCloseStandIn(wxTopLevelWindow& window);
    ~CCloseStandIn();
    CCloseStandIn(const CCloseStandIn&) = delete;
    CCloseStandIn& operator=(const CCloseStandIn&) = delete;
};

} // namespace peru
