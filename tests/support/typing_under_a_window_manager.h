#pragma once
// What the typing tests under a real window manager share: the manager started on the test's display, a frame shown
// and made active by it, a typist who presses one key at a time on the display's keyboard at a steady pace, and the
// manager standing still a while, as on a busy machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <X11/Xlib.h>

#include <wx/frame.h>

#include "tests/support/window_checks.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_keyboard.h"

namespace testsupport {

// The window manager started on the test's display and a connection to the display; null, with the failure
// recorded, when either fails.
inline Display* startWindowManager(testsupport::CWindowManager& manager)
{
    const std::string why = manager.start();
    EXPECT_EQ(why, "");
    Display* display = why.empty() ? XOpenDisplay(nullptr) : nullptr;
    EXPECT_TRUE(!why.empty() || display) << "the display opens";
    return display;
}

// The frame shown, and whether the window manager made it the active window.
inline bool showActive(wxFrame* frame)
{
    frame->Show();
    return testsupport::yieldAndPumpUntil([&] { return frame->IsActive(); }, 500);
}

// Types the text a key at a time, one every interval, from a thread of its own with its own connection to the
// display: the keys keep coming whatever the program is busy with, as a user's do.
class CPacedTypist
{
public:
    CPacedTypist(std::string text, int intervalMs) : m_text(std::move(text)), m_interval(intervalMs) {}
    ~CPacedTypist() { wait(); }

    void start()
    {
        if (m_thread.joinable())
            return;
        m_thread = std::thread([this] {
            Display* display = XOpenDisplay(nullptr);
            for (std::size_t i = 0; display && i < m_text.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_interval));
                testsupport::typeOnKeyboard(display, m_text.substr(i, 1));
                XSync(display, False);
                m_typed = i + 1;
            }
            if (display)
                XCloseDisplay(display);
            m_doneAt = std::chrono::steady_clock::now().time_since_epoch().count();
            m_done = true;
        });
    }
    bool started() const { return m_thread.joinable(); }
    bool done() const { return m_done; }
    // Whether every key was typed at least this long ago.
    bool doneFor(std::chrono::steady_clock::duration span) const
    {
        return m_done && std::chrono::steady_clock::now().time_since_epoch().count() - m_doneAt >=
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(span).count();
    }
    std::size_t typed() const { return m_typed; }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::string m_text;
    int m_interval;
    std::atomic<std::size_t> m_typed{0};
    std::atomic<bool> m_done{false};
    std::atomic<std::chrono::steady_clock::rep> m_doneAt{0};
    std::thread m_thread;
};

// The window manager standing still for a time from start() on: it frames no new window and hands none the keyboard,
// as on a busy machine. A tick() once the time is up, or the object's end, lets it go on.
class CManagerStandstill
{
public:
    using Clock = std::chrono::steady_clock;
    CManagerStandstill(CWindowManager& manager, int ms) : m_manager(manager), m_span(std::chrono::milliseconds(ms)) {}
    ~CManagerStandstill() { end(); }

    // False, with a note, where it cannot be had: only a manager the test started can be stopped.
    bool possible(const char* name) const
    {
        if (m_span.count() == 0 || m_manager.started())
            return true;
        std::printf("[   NOTE   ] left out under the display's own window manager: %s\n", name);
        return false;
    }
    void start()
    {
        if (m_span.count() == 0 || !m_manager.started())
            return;
        m_manager.pause(true);
        m_since = Clock::now();
    }
    void tick()
    {
        if (m_since && Clock::now() >= *m_since + m_span)
            end();
    }
    void end()
    {
        if (!m_since)
            return;
        m_manager.pause(false);
        m_since.reset();
        m_endedAt = Clock::now();
    }
    // Whether the manager has gone on, if it stood still at all, at least this long ago.
    bool goingOnFor(Clock::duration span) const
    {
        return !m_since && (!m_endedAt || Clock::now() >= *m_endedAt + span);
    }

private:
    CWindowManager& m_manager;
    Clock::duration m_span;
    std::optional<Clock::time_point> m_since, m_endedAt;
};

} // namespace testsupport
