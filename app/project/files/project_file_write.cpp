// The file is written on its own thread, under a name beside the target, and moved over the target once whole.
#include "app/project/files/project_file_write.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <thread>
#include <utility>

#include <unistd.h>

#include "app/show/show_project.h"
#include "framework/core/error/error.h"
#include "framework/core/io/file_replacement.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/platform/thread.h"

namespace med {

namespace {

// The share of the bar the items take; the rest is the file's last bytes and its way to the disk.
constexpr double kItemsShare = 0.9;
// The most written in one call: a stop is heard between pieces.
constexpr std::size_t kWritePiece = std::size_t(4) << 20;

class CSnapshotWriteSource : public peru::CObject, public virtual IProjectWriteSource
{
public:
    explicit CSnapshotWriteSource(const peru::P<CShowProjectSnapshot>& snapshot) : m_snapshot(snapshot) {}

    bool write(IXmlBytesOut& out, std::uint64_t maxBytes, const std::function<bool(double)>& progress) override
    {
        // The snapshot's memory goes as soon as it is written.
        const peru::P<CShowProjectSnapshot> snapshot = std::move(m_snapshot);
        if (!snapshot)
            throw CError(16, wxS("The project was written already"));
        return snapshot->write(out, maxBytes, [&progress](std::size_t done, std::size_t total) {
            return !progress || progress(total ? kItemsShare * double(done) / double(total) : kItemsShare);
        });
    }

private:
    peru::P<CShowProjectSnapshot> m_snapshot;
};

class CBytesWriteSource : public peru::CObject, public virtual IProjectWriteSource
{
public:
    explicit CBytesWriteSource(std::string bytes) : m_bytes(std::move(bytes)) {}

    bool write(IXmlBytesOut& out, std::uint64_t maxBytes, const std::function<bool(double)>&) override
    {
        if (m_bytes.size() > maxBytes)
            throw CProjectTooLarge(maxBytes);
        out.write(m_bytes);
        return true;
    }

private:
    std::string m_bytes;
};

// The new file, written in pieces between which a stop is heard.
class CReplacementOut : public IXmlBytesOut
{
public:
    CReplacementOut(peru::CFileReplacement& file, const std::atomic<bool>& stopped) : m_file(file), m_stopped(stopped)
    {}

    void write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            if (m_stopped.load())
                throw CShowProjectWriteStopped();
            const std::string_view piece = bytes.substr(0, kWritePiece);
            if (!m_file.write(piece))
                throw CError(16, wxString::FromUTF8(m_file.failure()));
            m_written += piece.size();
            bytes.remove_prefix(piece.size());
        }
    }
    std::uint64_t written() const override { return m_written; }

private:
    peru::CFileReplacement& m_file;
    const std::atomic<bool>& m_stopped;
    std::uint64_t m_written = 0;
};

} // namespace

wxString projectFileFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CError& error) {
        return wxString::FromUTF8(error.getMessage());
    } catch (const peru::CException& error) {
        return wxString::FromUTF8(error.getText().str());
    } catch (const std::exception& error) {
        return wxString::FromUTF8(error.what());
    } catch (...) {
        return wxS("an exception of unknown type");
    }
}

peru::P<IProjectWriteSource> projectWriteSourceOf(const peru::P<CShowProjectSnapshot>& snapshot)
{
    return peru::adoptPtr(new CSnapshotWriteSource(snapshot));
}

peru::P<IProjectWriteSource> projectWriteSourceOf(std::string bytes)
{
    return peru::adoptPtr(new CBytesWriteSource(std::move(bytes)));
}

CProjectFileWrite::CProjectFileWrite()
{
    peru::createSignal(m_finished);
}

peru::P<CProjectFileWrite> CProjectFileWrite::start(const peru::P<IProjectWriteSource>& source, const wxString& target,
                                                    mode_t newFileMode, std::uint64_t maxBytes,
                                                    std::function<void()> done)
{
    const peru::P<CProjectFileWrite> write = peru::adoptPtr(new CProjectFileWrite);
    write->m_done = std::move(done);
    const std::string native = peru::toNativePathWx(wxFileName(target).GetFullPath());
    // The thread holds the write and the source: the window may let go of both.
    std::thread([write, source, native, newFileMode, maxBytes]() mutable {
        peru::win32::prepareStartedThread();
        // A write to a hung network share never returns: the program's end does not wait for it.
        const peru::CReadingThreadMark held;
        write->run(source, native, newFileMode, maxBytes);
    }).detach();
    return write;
}

void CProjectFileWrite::run(const peru::P<IProjectWriteSource>& given, const std::string& target, mode_t mode,
                            std::uint64_t maxBytes)
{
    peru::P<IProjectWriteSource> source = given;
    State state = State::failed;
    wxString reason;
    {
        peru::CFileReplacement file;
        try {
            if (!file.begin(target, mode))
                throw CError(16, wxString::FromUTF8(file.failure()));
            CReplacementOut out(file, m_stopped);
            const bool whole = source->write(out, maxBytes, [this](double done) {
                m_progress.store(done);
                return !m_stopped.load();
            });
            source = nullptr;
            m_descriptionLeftOut.store(!whole);
            // On the disk before the decision, so that a stop during the flush still keeps the old file.
            if (::fdatasync(file.descriptor()) != 0)
                throw CError(16, wxString::FromUTF8(std::string("fsync: ") + std::strerror(errno)));
            {
                const std::lock_guard<std::mutex> hold(m_lock);
                if (m_stopAsked)
                    throw CShowProjectWriteStopped();
                m_moving = true;
            }
            if (!file.commit())
                throw CError(16, wxString::FromUTF8(file.failure()));
            m_progress.store(1.0);
            state = State::written;
        } catch (const CShowProjectWriteStopped&) {
            state = State::stopped;
        } catch (...) {
            reason = projectFileFailure(std::current_exception());
        }
        source = nullptr;
        // What was written beside the target goes here, before the write tells it has ended.
        file.discard();
    }
    finish(state, reason);
}

void CProjectFileWrite::finish(State state, const wxString& reason)
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_state = state;
        m_reason = reason;
    }
    // Taken out first: whatever it holds goes on this thread, not in the last holder's.
    const std::function<void()> done = std::move(m_done);
    m_finished->set();
    if (done)
        done();
}

bool CProjectFileWrite::stop()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_state != State::running)
        return m_state == State::stopped;
    if (m_moving)
        return false;
    m_stopAsked = true;
    m_stopped.store(true);
    return true;
}

CProjectFileWrite::State CProjectFileWrite::getState() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_state;
}

wxString CProjectFileWrite::getReason() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_reason;
}

CSnapshotRoomMaking::CSnapshotRoomMaking()
{
    peru::createSignal(m_finished);
}

peru::P<CSnapshotRoomMaking> CSnapshotRoomMaking::start(std::size_t mainItems, std::size_t titles,
                                                        std::function<void()> done)
{
    const peru::P<CSnapshotRoomMaking> making = peru::adoptPtr(new CSnapshotRoomMaking);
    std::thread([making, mainItems, titles, done = std::move(done)] {
        peru::win32::prepareStartedThread();
        try {
            making->m_room = CShowSnapshotRoom::make(mainItems, titles);
        } catch (...) {
            // Without memory made beforehand the snapshot makes its own.
        }
        making->m_finished->set();
        if (done)
            done();
    }).detach();
    return making;
}

CShowSnapshotRoom CSnapshotRoomMaking::take()
{
    if (!isFinished())
        return {};
    return std::move(m_room);
}

} // namespace med
