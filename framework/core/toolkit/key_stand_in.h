#pragma once
// A window disabled while its work runs (a project's load or save) hears no key: the toolkit drops a key for a
// disabled window, and a window manager leaves the keyboard where it was when the work's progress came up. While a
// stand-in lives, what is typed into the disabled window goes to the progress instead, as if the progress had the
// keyboard: its Abort, and what its keys reach from there (the window's Quit). The keyboard itself stays where it
// is, so the window has it again as soon as it is enabled, and no window is raised or moved for it.
class wxWindow;

namespace peru {

class CKeyStandIn
{
public:
    // taker: a top-level window shown over the disabled one. Either window may go before the stand-in.
    CKeyStandIn(wxWindow& disabled, wxWindow& taker);
    ~CKeyStandIn();
    CKeyStandIn(const CKeyStandIn&) = delete;
    CKeyStandIn& operator=(const CKeyStandIn&) = delete;
};

} // namespace peru
