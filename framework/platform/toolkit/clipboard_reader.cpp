#include "framework/platform/toolkit/clipboard_reader.h"

#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include "framework/core/text/utf8_kernels.h"

// The toolkit's display, asked without GDK's development headers (the toolkit's own GDK is in the process).
extern "C" {
void* gdk_display_get_default();
const char* gdk_display_get_name(void* display);
}

namespace peru::win32 {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at its stop flag.
constexpr int kStopLookMs = 20;
// The most formats of an owner's list looked at; a program offers a few dozen.
constexpr std::uint32_t kMostListedFormats = 1024;

struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

} // namespace

class CSelectionRead
{
public:
    CSelectionRead(const std::string& display, Clock::time_point deadline, const std::atomic<bool>& stop,
                   const ClipboardSelection& selection)
        : m_selection(selection), m_deadline(deadline), m_stop(stop)
    {
        m_connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    }
    ~CSelectionRead()
    {
        // The window goes with the connection: an owner still sending to it is told so by the server.
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    ClipboardContent read(const std::vector<ClipboardFormat>& formats)
    {
        ClipboardContent content;
        content.outcome = open();
        if (content.outcome == ClipboardContent::Outcome::read)
            content.outcome = readFirstOffered(formats, content);
        if (content.outcome != ClipboardContent::Outcome::read &&
            content.outcome != ClipboardContent::Outcome::tooLarge) {
            content.format.clear();
            content.bytes.clear();
        }
        remember(content.outcome);
        return content;
    }

    ClipboardContent::Outcome offered(std::vector<std::string>& names, std::size_t most)
    {
        names.clear();
        ClipboardContent::Outcome outcome = open();
        if (outcome != ClipboardContent::Outcome::read)
            return outcome;
        if (!m_listed)
            return ClipboardContent::Outcome::none;
        // Asked all at once: a round trip for each name would let a long list take long.
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (std::size_t i = 0; i < std::min(most, m_offered.size()); ++i)
            cookies.push_back(xcb_get_atom_name(m_connection, m_offered[i]));
        Wait wait = Wait::done;
        for (const xcb_get_atom_name_cookie_t cookie : cookies) {
            const Reply<xcb_get_atom_name_reply_t> reply = await<xcb_get_atom_name_reply_t>(cookie.sequence, wait);
            if (!reply) {
                // The replies still on their way are let go with the connection.
                names.clear();
                outcome = failure(wait);
                remember(outcome);
                return outcome;
            }
            names.emplace_back(xcb_get_atom_name_name(reply.get()),
                               static_cast<std::size_t>(std::max(xcb_get_atom_name_name_length(reply.get()), 0)));
        }
        return names.empty() ? ClipboardContent::Outcome::none : ClipboardContent::Outcome::read;
    }

private:
    enum class Wait { done, stopped, timedOut, broken };

    // The conversation's start, once: the owner, the server's time and the formats the owner lists. Outcome::read
    // when there is an owner to ask.
    ClipboardContent::Outcome open()
    {
        if (!m_opened) {
            m_opened = true;
            m_ended = begin();
        }
        return m_ended;
    }

    // An outcome that ends the conversation: no later read gets further.
    void remember(ClipboardContent::Outcome outcome)
    {
        if (outcome == ClipboardContent::Outcome::noAnswer || outcome == ClipboardContent::Outcome::stopped ||
            outcome == ClipboardContent::Outcome::failed)
            m_ended = outcome;
    }

    ClipboardContent::Outcome begin()
    {
        if (!m_connection || xcb_connection_has_error(m_connection) || !makeWindow())
            return ClipboardContent::Outcome::failed;
        Wait wait = Wait::done;
        m_clipboard = atom(m_selection.name, wait);
        if (wait == Wait::done)
            m_property = atom("LUMETTA_CLIPBOARD_READ", wait);
        if (wait == Wait::done)
            m_incremental = atom("INCR", wait);
        if (wait != Wait::done)
            return failure(wait);

        const xcb_get_selection_owner_cookie_t ownerCookie = xcb_get_selection_owner(m_connection, m_clipboard);
        const Reply<xcb_get_selection_owner_reply_t> owner =
            await<xcb_get_selection_owner_reply_t>(ownerCookie.sequence, wait);
        if (!owner)
            return failure(wait);
        if (owner->owner == XCB_WINDOW_NONE)
            return ClipboardContent::Outcome::none;
        m_time = m_selection.time;
        wait = m_time == 0 ? serverTime() : Wait::done;
        if (wait != Wait::done)
            return failure(wait);
        wait = offeredFormats(m_offered, m_listed);
        if (wait != Wait::done)
            return failure(wait);
        return ClipboardContent::Outcome::read;
    }

    bool makeWindow()
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        if (!screens.rem)
            return false;
        const xcb_screen_t* screen = screens.data;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        return true;
    }

    ClipboardContent::Outcome failure(Wait wait) const
    {
        switch (wait) {
        case Wait::stopped:
            return ClipboardContent::Outcome::stopped;
        case Wait::timedOut:
            return ClipboardContent::Outcome::noAnswer;
        default:
            return ClipboardContent::Outcome::failed;
        }
    }

    // Until the connection has something to read, the deadline passes or the stop flag is set.
    Wait waitForInput()
    {
        if (m_stop.load())
            return Wait::stopped;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
        if (left <= 0)
            return Wait::timedOut;
        if (xcb_flush(m_connection) <= 0)
            return Wait::broken;
        pollfd input{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&input, 1, static_cast<int>(std::min<long long>(left, kStopLookMs)));
        return xcb_connection_has_error(m_connection) ? Wait::broken : Wait::done;
    }

    // The reply to the request of that sequence number; null with `wait` telling why there is none.
    template <class T> Reply<T> await(unsigned int sequence, Wait& wait)
    {
        for (;;) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_flush(m_connection) <= 0) {
                wait = Wait::broken;
                return nullptr;
            }
            if (xcb_poll_for_reply(m_connection, sequence, &reply, &error)) {
                std::free(error);
                wait = reply ? Wait::done : Wait::broken;
                return Reply<T>(static_cast<T*>(reply));
            }
            wait = waitForInput();
            if (wait != Wait::done)
                return nullptr;
        }
    }

    // The next event that `wanted` takes; the others are let go.
    template <class Wanted> Wait awaitEvent(Wanted wanted)
    {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool taken = wanted(event);
                std::free(event);
                if (taken)
                    return Wait::done;
            }
            const Wait wait = waitForInput();
            if (wait != Wait::done)
                return wait;
        }
    }

    xcb_atom_t atom(const std::string& name, Wait& wait)
    {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
        const Reply<xcb_intern_atom_reply_t> reply = await<xcb_intern_atom_reply_t>(cookie.sequence, wait);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The server's time, which asking an owner wants (an owner may refuse a request of no time): a property change
    // on our own window tells it.
    Wait serverTime()
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_property, XCB_ATOM_STRING, 8, 0, nullptr);
        return awaitEvent([this](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window != m_window)
                return false;
            m_time = notify->time;
            return true;
        });
    }

    // Asks the owner to put the clipboard in that format on our property; whether it did.
    Wait convert(xcb_atom_t target, bool& given)
    {
        given = false;
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_property, m_time);
        return awaitEvent([&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            if (notify->requestor != m_window || notify->selection != m_clipboard || notify->target != target)
                return false;
            given = notify->property != XCB_ATOM_NONE;
            return true;
        });
    }

    // The formats the owner lists; `listed` is false when it lists none (an old program may not answer TARGETS).
    Wait offeredFormats(std::vector<xcb_atom_t>& offered, bool& listed)
    {
        listed = false;
        Wait wait = Wait::done;
        const xcb_atom_t targets = atom("TARGETS", wait);
        if (wait != Wait::done)
            return wait;
        bool given = false;
        wait = convert(targets, given);
        if (wait != Wait::done || !given)
            return wait;
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMostListedFormats);
        const Reply<xcb_get_property_reply_t> reply = await<xcb_get_property_reply_t>(cookie.sequence, wait);
        if (!reply || reply->format != 32)
            return wait;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        offered.assign(atoms, atoms + std::max(count, 0));
        listed = true;
        return wait;
    }

    ClipboardContent::Outcome readFirstOffered(const std::vector<ClipboardFormat>& formats, ClipboardContent& content)
    {
        Wait wait = Wait::done;
        std::vector<xcb_atom_t> wanted;
        for (const ClipboardFormat& format : formats)
            if (wait == Wait::done)
                wanted.push_back(atom(format.name, wait));
        if (wait != Wait::done)
            return failure(wait);
        for (std::size_t i = 0; i < formats.size(); ++i) {
            if (m_listed && std::find(m_offered.begin(), m_offered.end(), wanted[i]) == m_offered.end())
                continue;
            bool given = false;
            wait = convert(wanted[i], given);
            if (wait != Wait::done)
                return failure(wait);
            if (!given)
                continue;
            content.format = formats[i].name;
            return take(formats[i].mostBytes, formats[i].wholeOnly, content.bytes);
        }
        return ClipboardContent::Outcome::none;
    }

    // The converted clipboard from our property, whole or in the owner's increments, no more than mostBytes of it.
    ClipboardContent::Outcome take(std::size_t mostBytes, bool wholeOnly, std::vector<unsigned char>& bytes)
    {
        Wait wait = Wait::done;
        // In units of four bytes: one more than the bound tells a longer value.
        const auto units = static_cast<std::uint32_t>(std::min<std::size_t>(mostBytes / 4 + 1, UINT32_MAX / 4));
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, units);
        Reply<xcb_get_property_reply_t> reply = await<xcb_get_property_reply_t>(cookie.sequence, wait);
        if (!reply)
            return failure(wait);
        xcb_delete_property(m_connection, m_window, m_property);
        if (reply->type != m_incremental)
            return append(*reply, mostBytes, bytes) ? ClipboardContent::Outcome::read
                                                    : ClipboardContent::Outcome::tooLarge;
        // The owner names how many bytes at least it will send.
        if (wholeOnly && xcb_get_property_value_length(reply.get()) >= 4) {
            std::uint32_t announced = 0;
            std::memcpy(&announced, xcb_get_property_value(reply.get()), sizeof announced);
            if (announced > mostBytes)
                return ClipboardContent::Outcome::tooLarge;
        }
        // The owner sends a large value in parts, each once we have taken the last, and ends with an empty one.
        for (;;) {
            wait = awaitEvent([this](xcb_generic_event_t* event) {
                if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                return notify->window == m_window && notify->atom == m_property &&
                       notify->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (wait != Wait::done)
                return failure(wait);
            const auto partUnits =
                static_cast<std::uint32_t>(std::min<std::size_t>((mostBytes - bytes.size()) / 4 + 1, UINT32_MAX / 4));
            const xcb_get_property_cookie_t part =
                xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, partUnits);
            reply = await<xcb_get_property_reply_t>(part.sequence, wait);
            if (!reply)
                return failure(wait);
            if (xcb_get_property_value_length(reply.get()) == 0 && reply->bytes_after == 0)
                return ClipboardContent::Outcome::read;
            if (!append(*reply, mostBytes, bytes))
                return ClipboardContent::Outcome::tooLarge;
        }
    }

    // Appends the reply's value, no further than mostBytes in all; false when the value went further.
    static bool append(const xcb_get_property_reply_t& reply, std::size_t mostBytes, std::vector<unsigned char>& bytes)
    {
        auto* value = static_cast<const unsigned char*>(xcb_get_property_value(&reply));
        const auto length = static_cast<std::size_t>(std::max(xcb_get_property_value_length(&reply), 0));
        const std::size_t room = mostBytes - std::min(mostBytes, bytes.size());
        bytes.insert(bytes.end(), value, value + std::min(length, room));
        return length <= room && reply.bytes_after == 0;
    }

    const ClipboardSelection m_selection;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incremental = XCB_ATOM_NONE;
    xcb_timestamp_t m_time = XCB_CURRENT_TIME;
    Clock::time_point m_deadline;
    const std::atomic<bool>& m_stop;
    bool m_opened = false;
    ClipboardContent::Outcome m_ended = ClipboardContent::Outcome::read;
    // What the owner lists, when it answered the question (an old program may not).
    std::vector<xcb_atom_t> m_offered;
    bool m_listed = false;
};

CClipboardReader::CClipboardReader(const std::string& display, std::chrono::milliseconds limit,
                                   const std::atomic<bool>& stop, const ClipboardSelection& selection)
    : m_read(std::make_unique<CSelectionRead>(display, Clock::now() + limit, stop, selection))
{}

CClipboardReader::~CClipboardReader() = default;

ClipboardContent CClipboardReader::read(const std::vector<ClipboardFormat>& formats)
{
    return m_read->read(formats);
}

ClipboardContent::Outcome CClipboardReader::offered(std::vector<std::string>& names, std::size_t most)
{
    return m_read->offered(names, most);
}

ClipboardContent readClipboard(const std::string& display, const std::vector<ClipboardFormat>& formats,
                               std::chrono::milliseconds limit, const std::atomic<bool>& stop)
{
    CClipboardReader reader(display, limit, stop);
    return reader.read(formats);
}

std::u32string clipboardLetters(const std::vector<unsigned char>& bytes, bool latin1, std::size_t most, bool& cut)
{
    cut = false;
    std::u32string letters;
    const auto size = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    bool afterReturn = false;
    for (std::int32_t at = 0; at < size;) {
        std::uint32_t letter = 0;
        if (latin1) {
            letter = bytes[at++];
        } else {
            const std::int32_t next = peru::utf8DecodeSkipping(letter, bytes.data(), size, at);
            if (next < 0)
                break;
            at = next;
            // A lone surrogate is no character of a text.
            if (letter >= 0xD800 && letter <= 0xDFFF)
                continue;
        }
        if (letter == 0)
            break;
        // Invisible in a title or a field, they would keep its project from being saved.
        if ((letter < 0x20 && letter != '\t' && letter != '\n' && letter != '\r') || letter == 0xFFFE ||
            letter == 0xFFFF)
            continue;
        // "\r\n", "\r" and "\n" are each one line break.
        const bool newLine = letter == '\n' && afterReturn;
        afterReturn = letter == '\r';
        if (newLine)
            continue;
        if (letters.size() == most) {
            cut = true;
            break;
        }
        letters.push_back(letter == '\r' ? U'\n' : static_cast<char32_t>(letter));
    }
    return letters;
}

std::string toolkitDisplayName()
{
    void* display = gdk_display_get_default();
    const char* name = display ? gdk_display_get_name(display) : nullptr;
    return name ? std::string(name) : std::string();
}

} // namespace peru::win32
