#pragma once
// One write of a project file or of the autosave, on a thread of its own: the window takes what it writes (a
// snapshot of its show) at once and goes on answering while it is printed. The file is written beside the target and
// moved over it only once complete, so that a stop, a failure or a project too large for the program to open again
// leaves the old file as it was, and nothing beside it.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include <sys/types.h>

#include <wx/string.h>

#include "app/show/show_project.h"
#include "framework/core/object/object.h"
#include "framework/core/thread/thread.h"
#include "render/writers/xml_writer.h"

namespace med {

// What a write puts into the file, taken on the window's thread.
struct IProjectWriteSource : virtual peru::IBase
{
    // On the write's thread, once: prints the project into out. progress hears how far it is (0 to 1) and answers
    // false to stop (the write then throws). Answers whether the project went in whole: its render description is
    // left out where the file would pass maxBytes with it. CProjectTooLarge where it passes maxBytes even without.
    virtual bool write(IXmlBytesOut& out, std::uint64_t maxBytes, const std::function<bool(double)>& progress) = 0;
};

// A snapshot of a show, and a project's bytes as they stand.
// The words a failure of a project file's work gives its box and the log (an error's own message, else what the
// exception says).
wxString projectFileFailure(const std::exception_ptr& failure);

peru::P<IProjectWriteSource> projectWriteSourceOf(const peru::P<CShowProjectSnapshot>& snapshot);
peru::P<IProjectWriteSource> projectWriteSourceOf(std::string bytes);

class CProjectFileWrite : public peru::CObject
{
public:
    enum class State { running, written, failed, stopped };

    // Starts at once. done, when given, runs on the write's thread after the state is final (it may post to a window,
    // never touch one). The file is refused when it would pass maxBytes: the largest project the program reads.
    static peru::P<CProjectFileWrite> start(const peru::P<IProjectWriteSource>& source, const wxString& target,
                                            mode_t newFileMode, std::uint64_t maxBytes,
                                            std::function<void()> done = {});

    // Abort, from any thread: the target stays as it was and what was written beside it goes, unless the new file
    // was already being moved over it (answers false: the write then ends as written or failed, at once). Once it
    // answered true the target is never replaced, so a wait may end here without the thread's end: a write held in
    // the kernel (a hung network share) ends on its own, and lets go of what it wrote beside the target then.
    bool stop();
    State getState() const;
    bool isFinished() const { return getState() != State::running; }
    // Set once the state is final and nothing of the write is left beside the target.
    peru::ISignal& getFinished() const { return *m_finished; }
    // Why it failed, for the user.
    wxString getReason() const;
    // The project went in without its render description (see IProjectWriteSource::write).
    bool isDescriptionLeftOut() const { return m_descriptionLeftOut.load(); }
    // How far it is, 0 to 1.
    double getProgress() const { return m_progress.load(); }

private:
    CProjectFileWrite();
    void run(const peru::P<IProjectWriteSource>& source, const std::string& target, mode_t mode,
             std::uint64_t maxBytes);
    void finish(State state, const wxString& reason = wxString());

    mutable std::mutex m_lock;
    State m_state = State::running;
    bool m_stopAsked = false;
    bool m_moving = false;
    wxString m_reason;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_descriptionLeftOut{false};
    std::atomic<double> m_progress{0};
    peru::P<peru::ISignal> m_finished;
    std::function<void()> m_done;
};

// The room of a snapshot of a show (CShowSnapshotRoom) made on a thread of its own while the window goes on.
class CSnapshotRoomMaking : public peru::CObject
{
public:
    // done, when given, runs on that thread once the room is made (it may post to a window, never touch one).
    static peru::P<CSnapshotRoomMaking> start(std::size_t mainItems, std::size_t titles,
                                              std::function<void()> done = {});

    peru::ISignal& getFinished() const { return *m_finished; }
    bool isFinished() const { return m_finished->wait(0); }
    // Once finished: the room, handed over once (empty after that, or when it could not be made).
    CShowSnapshotRoom take();

private:
    CSnapshotRoomMaking();

    CShowSnapshotRoom m_room;
    peru::P<peru::ISignal> m_finished;
};

} // namespace med
