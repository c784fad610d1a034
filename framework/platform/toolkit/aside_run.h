#pragma once
// Work that must not hold the window (a project parsed or printed, a long show laid out, files added one by one) runs
// beside it: on a thread of its own while the window's thread goes on dispatching its events, the progress with its
// Abort and Quit among them. A thread held in the kernel (a read from a hung network share) then holds neither.
#include <chrono>
#include <functional>
#include <memory>

namespace peru::win32 {

struct CAsideState;

// The longest the waiting side sleeps between two dispatches of the window's events: short enough that they are not
// held up noticeably, long enough not to spin a core. Work handed over wakes it at once.
inline constexpr std::chrono::milliseconds kAsideWaitRound{10};

// Tests lengthen the round, so that work handed over without waking the wait shows as a round's delay; a zero
// round is the one above again.
void setAsideWaitRoundForTests(std::chrono::milliseconds round);

// What a body run aside may ask of the window's thread.
class CAsideRun
{
public:
    explicit CAsideRun(std::shared_ptr<CAsideState> state) : m_state(std::move(state)) {}

    // Runs the work on the window's thread at its wait's next round and waits until it has run; the work's exception
    // is thrown here. False, with the work not run, once the wait has stopped: the windows it would touch may be gone.
    bool callOnWindow(const std::function<void()>& work);

private:
    std::shared_ptr<CAsideState> m_state;
};

// The body runs on a thread of its own and shares nothing the window's thread writes: what it reads and writes it
// holds itself (by value, or in a holder the caller keeps as well), and the caller reads what it wrote only once this
// answered true. Meanwhile the window's thread dispatches its events (before the main loop runs too), runs the work
// the body hands over, and asks waiting between rounds (none: only the body's end ends the wait).
// True once the body has ended; its exception is thrown here. False as soon as waiting answers false, and waiting's
// exception is thrown as soon as it throws: the thread is left to end on its own, the work it hands over from then on
// is refused, its exception is dropped, and what the body holds is let go on the window's thread by a later wait
// (never, when the process ends first). Whatever way the wait ends, the body is let go on the window's thread.
bool runAside(std::function<void(CAsideRun&)> body, const std::function<bool()>& waiting = {});

// The window's pending events, the toolkit's own queued ones too; before the main loop runs, in a loop made active
// for them.
void dispatchPendingEvents();

} // namespace peru::win32
