#pragma once
// Keys pressed and released on the X display's keyboard through XTest, for whichever window has the keyboard, and
// clicks of its pointer. Nothing waits for the program between them: a quick typist's burst, or a key that opens a
// modal window.
#include <cctype>
#include <dlfcn.h>
#include <string>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace testsupport {

// Letters, digits, spaces, Escape ('\x1b'), Return ('\r') and Tab ('\t'); false when the display or XTest is
// missing.
inline bool typeOnKeyboard(Display* display, const std::string& text)
{
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    static const auto fakeKey = reinterpret_cast<FakeKey>(::dlsym(RTLD_DEFAULT, "XTestFakeKeyEvent"));
    if (!fakeKey || !display)
        return false;
    const unsigned int shift = XKeysymToKeycode(display, XK_Shift_L);
    for (const char letter : text) {
        const bool upper = std::isupper(static_cast<unsigned char>(letter)) != 0;
        const KeySym symbol = letter == ' '      ? XK_space
                              : letter == '\x1b' ? XK_Escape
                              : letter == '\r'   ? XK_Return
                              : letter == '\t'   ? XK_Tab
                                               : static_cast<KeySym>(std::tolower(static_cast<unsigned char>(letter)));
        const unsigned int key = XKeysymToKeycode(display, symbol);
        if (upper)
            fakeKey(display, shift, True, 0);
        fakeKey(display, key, True, 0);
        fakeKey(display, key, False, 0);
        if (upper)
            fakeKey(display, shift, False, 0);
    }
    XFlush(display);
    return true;
}

// A key pressed while a modifier key is held; false when the display or XTest is missing.
inline bool pressHolding(Display* display, KeySym modifier, KeySym keysym)
{
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    static const auto fakeKey = reinterpret_cast<FakeKey>(::dlsym(RTLD_DEFAULT, "XTestFakeKeyEvent"));
    if (!fakeKey || !display)
        return false;
    const unsigned int held = XKeysymToKeycode(display, modifier);
    const unsigned int key = XKeysymToKeycode(display, keysym);
    fakeKey(display, held, True, 0);
    fakeKey(display, key, True, 0);
    fakeKey(display, key, False, 0);
    fakeKey(display, held, False, 0);
    XFlush(display);
    return true;
}

// A letter pressed with Control held, as a user gives a command from the keyboard (Ctrl+V).
inline bool pressWithControl(Display* display, char letter)
{
    return pressHolding(display, XK_Control_L, static_cast<KeySym>(std::tolower(static_cast<unsigned char>(letter))));
}

// A key pressed with Shift held: Shift+Tab ('\t') steps the focus backward.
inline bool pressWithShift(Display* display, char letter)
{
    return pressHolding(display, XK_Shift_L,
                        letter == '\t' ? XK_Tab
                                       : static_cast<KeySym>(std::tolower(static_cast<unsigned char>(letter))));
}

// A button (the left one unless told) pressed and released at a point of the screen; false when the display or
// XTest is missing.
inline bool clickOnDisplay(Display* display, int x, int y, unsigned int button = 1)
{
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    static const auto fakeMotion = reinterpret_cast<FakeMotion>(::dlsym(RTLD_DEFAULT, "XTestFakeMotionEvent"));
    static const auto fakeButton = reinterpret_cast<FakeButton>(::dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"));
    if (!fakeMotion || !fakeButton || !display)
        return false;
    fakeMotion(display, -1, x, y, 0);
    fakeButton(display, button, True, 0);
    fakeButton(display, button, False, 0);
    XFlush(display);
    return true;
}

} // namespace testsupport
