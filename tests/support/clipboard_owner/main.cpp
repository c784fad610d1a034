// Another program on the display that owns the clipboard, as a text editor does after a copy: a plain Xlib client
// started by a test. It reads commands from its standard input, one a line, and answers each with one line:
//   text <words>            takes the clipboard with the words as text; "owned" once the server names it the owner
//   offer <format>\t<data>  takes the clipboard with data in that format (more formats and data may follow, each
//                           pair after a tab); "owned"
//   offerfile <format> <path>  takes the clipboard with the file's bytes in that format (a picture); "owned"
//   huge <format> <bytes>   takes the clipboard with that many bytes of text in that format: lines of words; "owned"
//   silent                  takes the clipboard and answers no request for it, as a program that hangs; "owned"
//   stall                   takes the clipboard with a text and a picture, tells what it offers and never hands
//                           either over, as a program that hangs once asked for its data; "owned"
//   release                 gives the clipboard up, leaving it without owner; "released"
//   select <selection>      the commands after it take that selection ("PRIMARY", as a program whose text is
//                           selected) in place of the clipboard; "selected"
//   requests                "requests <n>": how many selection requests it has answered so far, TARGETS among them
//   sent                    "sent <n>": how many bytes of data it has sent so far
//   dragfile <x> <y> <format> <path>  drags the file's bytes in that format from afar and lets go of them at that
//                           point of the screen, as another program's drag and drop does (XDND); "dropped" once the
//                           window there has taken the drop, "declined" when it said it takes none, "notarget" when
//                           no window there takes drops, "nostatus" when it did not answer
//   draghuge <x> <y> <format> <bytes>  the same with that many bytes of text (lines of words)
//   dragstall <x> <y> <format>  the same, and never hands the data over, as a program that hangs once asked for it
//   dragmove <x> <y> <format> <path>  as dragfile, offering the data to be moved only, as a file manager's drag with
//                           Shift held
//   finished                "finished 1" or "finished 0" once the window told the last drop's end (taken or not),
//                           else "waiting"
//   deletes                 "deletes <n> <action>": how many times a window asked it to delete what it dragged (as
//                           the end of a move), and the action the last drop's end named ("None" when none)
//   pace <ms>               each later part of a value sent in parts waits that long first, as a program on a busy
//                           machine hands its data over; "paced"
// A value larger than a part goes in parts (INCR), each once the reader has taken the last. It answers the requests
// of other clients whenever they come, and ends when its input ends.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The largest value sent whole; a larger one goes in parts of this size.
constexpr std::size_t kPartBytes = 64 * 1024;

struct Transfer
{
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    const std::string* data = nullptr;
    std::size_t sent = 0;
    bool done = false;
};

struct Owner
{
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0;
    Atom targets = 0;
    Atom utf8 = 0;
    Atom incremental = 0;
    // What it offers, each format with its data.
    std::vector<std::pair<Atom, std::string>> offers;
    bool silent = false;
    // Answers only what it offers.
    bool stalled = false;
    bool owning = false;
    long answered = 0;
    unsigned long long sent = 0;
    // How long each part waits before it is sent.
    unsigned pauseMs = 0;
    std::vector<Transfer> transfers;
    // The drag, its data offered on the drop's selection.
    Atom drop = 0;
    std::vector<std::pair<Atom, std::string>> dragOffers;
    bool dragging = false;
    bool dragStalled = false;
    Atom dragAction = 0;
    long deletes = 0;
    Atom finishedAction = None;
    // What the window under the drag last said: -1 nothing yet, else whether it takes the drop, or took it.
    int status = -1;
    int finished = -1;
};

Atom atomOf(const Owner& owner, const char* name)
{
    return XInternAtom(owner.display, name, False);
}

void reply(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The type a format's data is written as: text formats as the text's encoding, the others as themselves.
Atom typeOf(const Owner& owner, Atom format)
{
    const Atom text = XInternAtom(owner.display, "TEXT", False);
    const Atom plainUtf8 = XInternAtom(owner.display, "text/plain;charset=utf-8", False);
    if (format == XA_STRING || format == text)
        return XA_STRING;
    if (format == plainUtf8)
        return owner.utf8;
    return format;
}

void answer(Owner& owner, const XSelectionRequestEvent& request)
{
    const bool dragged = request.selection == owner.drop;
    if (!dragged && (owner.silent || (owner.stalled && request.target != owner.targets)))
        return;
    if (dragged && owner.dragStalled && request.target != owner.targets)
        return;
    if (dragged && request.target == atomOf(owner, "DELETE"))
        ++owner.deletes;
    const auto& offers = dragged ? owner.dragOffers : owner.offers;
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
    if ((owner.owning && request.selection == owner.clipboard) || (owner.dragging && dragged)) {
        if (request.target == owner.targets) {
            std::vector<Atom> offered{owner.targets};
            for (const auto& offer : offers)
                offered.push_back(offer.first);
            XChangeProperty(owner.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
            notify.property = property;
        } else {
            const auto offer = std::find_if(offers.begin(), offers.end(),
                                            [&](const auto& candidate) { return candidate.first == request.target; });
            if (offer != offers.end()) {
                const Atom type = typeOf(owner, offer->first);
                if (offer->second.size() <= kPartBytes) {
                    XChangeProperty(owner.display, request.requestor, property, type, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(offer->second.data()),
                                    static_cast<int>(offer->second.size()));
                    owner.sent += offer->second.size();
                } else {
                    // The reader deletes the property to ask for each part.
                    XSelectInput(owner.display, request.requestor, PropertyChangeMask | StructureNotifyMask);
                    const long size = static_cast<long>(offer->second.size());
                    XChangeProperty(owner.display, request.requestor, property, owner.incremental, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                    owner.transfers.push_back({request.requestor, property, type, &offer->second, 0, false});
                }
                notify.property = property;
            }
        }
    }
    XSendEvent(owner.display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&notify));
    XFlush(owner.display);
    ++owner.answered;
}

// The next part of a transfer whose reader took the last; an empty part ends it.
void sendPart(Owner& owner, const XPropertyEvent& event)
{
    for (Transfer& transfer : owner.transfers) {
        if (transfer.done || transfer.requestor != event.window || transfer.property != event.atom)
            continue;
        const std::size_t part = std::min(kPartBytes, transfer.data->size() - transfer.sent);
        if (owner.pauseMs > 0)
            ::usleep(owner.pauseMs * 1000);
        XChangeProperty(owner.display, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(transfer.data->data() + transfer.sent),
                        static_cast<int>(part));
        transfer.sent += part;
        owner.sent += part;
        transfer.done = part == 0;
        XFlush(owner.display);
    }
    owner.transfers.erase(std::remove_if(owner.transfers.begin(), owner.transfers.end(),
                                         [](const Transfer& transfer) { return transfer.done; }),
                          owner.transfers.end());
}

void handleEvents(Owner& owner)
{
    while (XPending(owner.display) > 0) {
        XEvent event;
        XNextEvent(owner.display, &event);
        if (event.type == SelectionRequest) {
            answer(owner, event.xselectionrequest);
        } else if (event.type == SelectionClear && event.xselectionclear.selection == owner.clipboard) {
            owner.owning = false;
        } else if (event.type == ClientMessage && event.xclient.message_type == atomOf(owner, "XdndStatus")) {
            owner.status = (event.xclient.data.l[1] & 1) ? 1 : 0;
        } else if (event.type == ClientMessage && event.xclient.message_type == atomOf(owner, "XdndFinished")) {
            owner.finished = (event.xclient.data.l[1] & 1) ? 1 : 0;
            owner.finishedAction = static_cast<Atom>(event.xclient.data.l[2]);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            sendPart(owner, event.xproperty);
        } else if (event.type == DestroyNotify) {
            // A reader that stopped half way.
            const Window gone = event.xdestroywindow.window;
            owner.transfers.erase(
                std::remove_if(owner.transfers.begin(), owner.transfers.end(),
                               [gone](const Transfer& transfer) { return transfer.requestor == gone; }),
                owner.transfers.end());
        }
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

void take(Owner& owner, std::vector<std::pair<Atom, std::string>> offers, bool silent, bool stalled = false)
{
    owner.transfers.clear();
    owner.offers = std::move(offers);
    owner.silent = silent;
    owner.stalled = stalled;
    XSetSelectionOwner(owner.display, owner.clipboard, owner.window, serverTime(owner));
    owner.owning = XGetSelectionOwner(owner.display, owner.clipboard) == owner.window;
    reply(owner.owning ? "owned" : "refused");
}

// Lines of words, as a long text another program holds.
std::string hugeText(std::size_t bytes)
{
    static const char line[] = "The quick brown fox jumps over the lazy dog, and again and again.\n";
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text.append(line, std::min(sizeof line - 1, bytes - text.size()));
    return text;
}

// The window at that point of the screen that takes drops (it says so in XdndAware), or none.
Window dropTarget(Owner& owner, int x, int y)
{
    const Window root = DefaultRootWindow(owner.display);
    const Atom aware = atomOf(owner, "XdndAware");
    for (Window window = root;;) {
        if (window != root) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(owner.display, window, aware, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                   &after, &value) == Success) {
                if (value)
                    XFree(value);
                if (type != None)
                    return window;
            }
        }
        int atX = 0;
        int atY = 0;
        Window child = None;
        if (!XTranslateCoordinates(owner.display, root, window, x, y, &atX, &atY, &child) || child == None)
            return None;
        window = child;
    }
}

void tellTarget(Owner& owner, Window target, const char* message, long l1, long l2, long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = owner.display;
    event.xclient.window = target;
    event.xclient.message_type = atomOf(owner, message);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(owner.window);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(owner.display, target, False, NoEventMask, &event);
    XFlush(owner.display);
}

// A drag from this program let go of at that point of the screen: the drop's selection taken with the data, the
// window there told of the drag, asked whether it takes it at that point, and given the drop.
void drag(Owner& owner, int x, int y, Atom format, std::string data, bool stalled, Atom action)
{
    owner.transfers.clear();
    owner.dragOffers = {{format, std::move(data)}};
    owner.dragStalled = stalled;
    owner.dragAction = action;
    owner.status = -1;
    owner.finished = -1;
    owner.finishedAction = None;
    const Time time = serverTime(owner);
    XSetSelectionOwner(owner.display, owner.drop, owner.window, time);
    owner.dragging = XGetSelectionOwner(owner.display, owner.drop) == owner.window;
    const Window target = owner.dragging ? dropTarget(owner, x, y) : None;
    if (target == None) {
        reply("notarget");
        return;
    }
    tellTarget(owner, target, "XdndEnter", 5L << 24, static_cast<long>(format), 0, 0);
    tellTarget(owner, target, "XdndPosition", 0, (static_cast<long>(x) << 16) | (y & 0xffff), static_cast<long>(time),
               static_cast<long>(action));
    for (int waited = 0; owner.status < 0 && waited < 5000; waited += 10) {
        handleEvents(owner);
        pollfd wait{ConnectionNumber(owner.display), POLLIN, 0};
        if (owner.status < 0)
            poll(&wait, 1, 10);
    }
    if (owner.status != 1) {
        tellTarget(owner, target, "XdndLeave", 0, 0, 0, 0);
        reply(owner.status < 0 ? "nostatus" : "declined");
        return;
    }
    tellTarget(owner, target, "XdndDrop", 0, static_cast<long>(time), 0, 0);
    reply("dropped");
}

void command(Owner& owner, const std::string& line)
{
    // The words after the command's name, apart at spaces.
    const auto words = [&line] {
        std::vector<std::string> all;
        for (std::size_t at = line.find(' '); at != std::string::npos && at + 1 < line.size();) {
            const std::size_t end = line.find(' ', at + 1);
            all.push_back(line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
            at = end;
        }
        return all;
    };
    if (line.rfind("text ", 0) == 0) {
        const std::string words = line.substr(5);
        take(owner,
             {{owner.utf8, words},
              {XInternAtom(owner.display, "text/plain;charset=utf-8", False), words},
              {XA_STRING, words},
              {XInternAtom(owner.display, "TEXT", False), words}},
             false);
    } else if (line.rfind("offer ", 0) == 0) {
        std::vector<std::pair<Atom, std::string>> offers;
        std::size_t at = 6;
        while (at < line.size()) {
            const std::size_t nameEnd = line.find('\t', at);
            if (nameEnd == std::string::npos)
                break;
            const std::size_t dataEnd = std::min(line.find('\t', nameEnd + 1), line.size());
            offers.emplace_back(XInternAtom(owner.display, line.substr(at, nameEnd - at).c_str(), False),
                                line.substr(nameEnd + 1, dataEnd - nameEnd - 1));
            at = dataEnd + 1;
        }
        take(owner, std::move(offers), false);
    } else if (line.rfind("offerfile ", 0) == 0) {
        const std::size_t space = line.find(' ', 10);
        const std::string format = line.substr(10, space - 10);
        std::string data;
        if (space != std::string::npos) {
            if (FILE* file = std::fopen(line.substr(space + 1).c_str(), "rb")) {
                char buffer[65536];
                for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                    data.append(buffer, got);
                std::fclose(file);
            }
        }
        take(owner, {{XInternAtom(owner.display, format.c_str(), False), data}}, false);
    } else if (line.rfind("huge ", 0) == 0) {
        const std::size_t space = line.find(' ', 5);
        const std::string format = line.substr(5, space - 5);
        const std::size_t bytes = space == std::string::npos ? 0 : std::stoull(line.substr(space + 1));
        take(owner, {{XInternAtom(owner.display, format.c_str(), False), hugeText(bytes)}}, false);
    } else if (line.rfind("dragfile ", 0) == 0 || line.rfind("draghuge ", 0) == 0 || line.rfind("dragstall ", 0) == 0 ||
               line.rfind("dragmove ", 0) == 0) {
        const std::vector<std::string> given = words();
        if (given.size() < 3) {
            reply("unknown");
            return;
        }
        std::string data;
        const bool move = line.rfind("dragmove ", 0) == 0;
        if ((line.rfind("dragfile ", 0) == 0 || move) && given.size() > 3) {
            if (FILE* file = std::fopen(given[3].c_str(), "rb")) {
                char buffer[65536];
                for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                    data.append(buffer, got);
                std::fclose(file);
            }
        } else if (line.rfind("draghuge ", 0) == 0 && given.size() > 3) {
            data = hugeText(std::stoull(given[3]));
        }
        drag(owner, std::stoi(given[0]), std::stoi(given[1]), atomOf(owner, given[2].c_str()), std::move(data),
             line.rfind("dragstall ", 0) == 0, atomOf(owner, move ? "XdndActionMove" : "XdndActionCopy"));
    } else if (line == "finished") {
        XSync(owner.display, False);
        handleEvents(owner);
        reply(owner.finished < 0 ? "waiting" : "finished " + std::to_string(owner.finished));
    } else if (line == "deletes") {
        XSync(owner.display, False);
        handleEvents(owner);
        char* action = owner.finishedAction != None ? XGetAtomName(owner.display, owner.finishedAction) : nullptr;
        reply("deletes " + std::to_string(owner.deletes) + " " + (action ? action : "None"));
        if (action)
            XFree(action);
    } else if (line == "silent") {
        take(owner, {{owner.utf8, "never sent"}}, true);
    } else if (line == "stall") {
        take(owner,
             {{owner.utf8, "never sent"},
              {XA_STRING, "never sent"},
              {XInternAtom(owner.display, "image/png", False), "never sent"}},
             false, true);
    } else if (line.rfind("select ", 0) == 0) {
        if (owner.owning)
            XSetSelectionOwner(owner.display, owner.clipboard, None, serverTime(owner));
        owner.owning = false;
        owner.clipboard = XInternAtom(owner.display, line.substr(7).c_str(), False);
        reply("selected");
    } else if (line == "release") {
        XSetSelectionOwner(owner.display, owner.clipboard, None, serverTime(owner));
        XSync(owner.display, False);
        owner.owning = false;
        reply("released");
    } else if (line.rfind("pace ", 0) == 0) {
        owner.pauseMs = static_cast<unsigned>(std::stoul(line.substr(5)));
        reply("paced");
    } else if (line == "requests") {
        // What the server holds for us now is counted too.
        XSync(owner.display, False);
        handleEvents(owner);
        reply("requests " + std::to_string(owner.answered));
    } else if (line == "sent") {
        XSync(owner.display, False);
        handleEvents(owner);
        reply("sent " + std::to_string(owner.sent));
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
    // A reader that goes away during a transfer leaves requests about its window that fail: nothing to end for.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    owner.window = XCreateSimpleWindow(owner.display, DefaultRootWindow(owner.display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(owner.display, owner.window, PropertyChangeMask);
    owner.clipboard = XInternAtom(owner.display, "CLIPBOARD", False);
    owner.targets = XInternAtom(owner.display, "TARGETS", False);
    owner.utf8 = XInternAtom(owner.display, "UTF8_STRING", False);
    owner.incremental = XInternAtom(owner.display, "INCR", False);
    owner.drop = XInternAtom(owner.display, "XdndSelection", False);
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
