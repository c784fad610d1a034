// Another program on the display that owns the clipboard, as a text editor does after a copy: a plain Xlib client
// started by a test. It reads commands from its standard input, one a line, and answers each with one line:
//   text <words>   takes the clipboard with the words as text; "owned" once the server names it the owner
//   release        gives the clipboard up, leaving it without owner; "released"
//   requests       "requests <n>": how many selection requests it has answered so far, TARGETS among them
// It answers the requests of other clients whenever they come, and ends when its input ends.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

struct Owner
{
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0;
    Atom targets = 0;
    Atom utf8 = 0;
    Atom plainUtf8 = 0;
    Atom text = 0;
    std::string offered;
    bool owning = false;
    long answered = 0;
};

void reply(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void answer(Owner& owner, const XSelectionRequestEvent& request)
{
    XSelectionEvent notify{};
    notify.type = SelectionNotify;
    notify.display = request.display;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.time = request.time;
    notify.property = None;
    // An old client names no property: the target is the property then.
    const Atom property = request.property == None ? request.target : request.property;
    if (owner.owning && request.selection == owner.clipboard) {
        if (request.target == owner.targets) {
            const Atom offered[] = {owner.targets, owner.utf8, owner.plainUtf8, XA_STRING, owner.text};
            XChangeProperty(owner.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), sizeof offered / sizeof offered[0]);
            notify.property = property;
        } else if (request.target == owner.utf8 || request.target == owner.plainUtf8 || request.target == XA_STRING ||
                   request.target == owner.text) {
            const Atom type = request.target == XA_STRING || request.target == owner.text ? XA_STRING : owner.utf8;
            XChangeProperty(owner.display, request.requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(owner.offered.data()),
                            static_cast<int>(owner.offered.size()));
            notify.property = property;
        }
    }
    XSendEvent(owner.display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&notify));
    XFlush(owner.display);
    ++owner.answered;
}

void handleEvents(Owner& owner)
{
    while (XPending(owner.display) > 0) {
        XEvent event;
        XNextEvent(owner.display, &event);
        if (event.type == SelectionRequest)
            answer(owner, event.xselectionrequest);
        else if (event.type == SelectionClear && event.xselectionclear.selection == owner.clipboard)
            owner.owning = false;
    }
}

// The server's time, which taking a selection needs: a property change on our own window tells it.
Time serverTime(Owner& owner)
{
    const Atom stamp = XInternAtom(owner.display, "LUMETTA_OWNER_STAMP", False);
    XChangeProperty(owner.display, owner.window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(owner.display, owner.window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

void command(Owner& owner, const std::string& line)
{
    if (line.rfind("text ", 0) == 0) {
        owner.offered = line.substr(5);
        XSetSelectionOwner(owner.display, owner.clipboard, owner.window, serverTime(owner));
        owner.owning = XGetSelectionOwner(owner.display, owner.clipboard) == owner.window;
        reply(owner.owning ? "owned" : "refused");
    } else if (line == "release") {
        XSetSelectionOwner(owner.display, owner.clipboard, None, serverTime(owner));
        XSync(owner.display, False);
        owner.owning = false;
        reply("released");
    } else if (line == "requests") {
        // What the server holds for us now is counted too.
        XSync(owner.display, False);
        handleEvents(owner);
        reply("requests " + std::to_string(owner.answered));
    } else {
        reply("unknown");
    }
}

} // namespace

int main()
{
    Owner owner;
    owner.display = XOpenDisplay(nullptr);
    if (!owner.display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    owner.window = XCreateSimpleWindow(owner.display, DefaultRootWindow(owner.display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(owner.display, owner.window, PropertyChangeMask);
    owner.clipboard = XInternAtom(owner.display, "CLIPBOARD", False);
    owner.targets = XInternAtom(owner.display, "TARGETS", False);
    owner.utf8 = XInternAtom(owner.display, "UTF8_STRING", False);
    owner.plainUtf8 = XInternAtom(owner.display, "text/plain;charset=utf-8", False);
    owner.text = XInternAtom(owner.display, "TEXT", False);
    reply("ready");

    std::string pending;
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(owner.display), POLLIN, 0}};
        handleEvents(owner);
        if (poll(waits, 2, -1) < 0)
            continue;
        if (waits[1].revents & POLLIN)
            handleEvents(owner);
        if (waits[0].revents & (POLLIN | POLLHUP)) {
            char buffer[512];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                command(owner, pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        if (waits[1].revents & (POLLHUP | POLLERR))
            break;
    }
    XDestroyWindow(owner.display, owner.window);
    XCloseDisplay(owner.display);
    return 0;
}
