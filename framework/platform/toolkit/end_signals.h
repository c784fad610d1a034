#pragma once
// TERM, INT and HUP ask the program to end as Quit does, without its question: the ask is heard on the window's
// thread, between the toolkit's events, instead of the process being killed with its windows left standing while a
// thread of it is held in the kernel (a read on a hung share holds the display connection open, and the windows
// with it).
#include <chrono>
#include <functional>

namespace peru::win32 {

class CEndSignals
{
public:
    // ended runs on the window's thread at the first of the signals; the later ones only count. Once one came, the
    // process ends after forcedAfter at the latest, with its display connection closed first, whatever the window's
    // thread does then. The signals' own handling stands while this lives; afterwards they end the process again.
    explicit CEndSignals(std::function<void()> ended, std::chrono::seconds forcedAfter = std::chrono::seconds(15));
    ~CEndSignals();
    CEndSignals(const CEndSignals&) = delete;
    CEndSignals& operator=(const CEndSignals&) = delete;

    // Whether a signal came.
    bool asked() const { return m_asked; }

private:
    static int heard(void* self);

    std::function<void()> m_ended;
    std::chrono::seconds m_forcedAfter;
    unsigned m_sources[3] = {0, 0, 0};
    bool m_asked = false;
};

// What the program asked of the X server is sent, then its connection is closed: the server takes every window of
// the program down at once, even while a thread held in the kernel keeps the process from ending. Only just before
// the process ends; nothing may draw afterwards.
void closeDisplayConnection();

} // namespace peru::win32
