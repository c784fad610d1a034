#pragma once
// A window disabled while its work runs (a project's load or save) hears no key: the toolkit drops a key for a
// disabled window, and a window manager leaves the keyboard where it was when the work's progress came up. While a
// stand-in lives, what is typed into the disabled window goes to the progress instead, as if the progress had the
// keyboard: its Abort, and what its keys reach from there (the window's Quit). A key's release goes where its press
// went. The keyboard itself stays where it is, so the window has it again as soon as it is enabled, and no window is
// raised or moved for it. A key typed while the work ran that reaches the program only after its end (it waited while
// the window's thread was busy) is dropped by its time, Ctrl+Q (Quit) excepted: it never edits what the work held.
class wxWindow;

namespace peru {

// The toolkit's key snooper sees every key before a disabled window drops it. The toolkit is reached through the
// symbols the program already has loaded, so no development headers of it are needed.
struct ToolkitKeyCalls
{
    void* (*toplevelOf)(void* widget) = nullptr;
    int (*sensitive)(void* widget) = nullptr;
    int (*send)(void* widget, void* event) = nullptr;
    void* (*focusOf)(void* window) = nullptr;
    bool found() const { return toplevelOf && sensitive && send && focusOf; }
};
const ToolkitKeyCalls& toolkitKeyCalls();
// A snooper answers 1 for a key it took, 0 to let the toolkit go on with it.
using KeySnooper = int (*)(void* grabWidget, void* event, void* data);
// Whether it is installed; each snooper is installed once, for the rest of the program.
bool installKeySnooper(KeySnooper snooper);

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
