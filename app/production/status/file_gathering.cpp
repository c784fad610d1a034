#include "app/production/status/file_gathering.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "app/production/status/kestrel_status_frame.h"
#include "app/shell/movie_editor_app.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/key_stand_in.h"
#include "framework/platform/thread.h"
#include "framework/platform/toolkit/aside_run.h"

namespace med {

namespace {

// The gathering's progress comes up only once it is felt.
constexpr std::chrono::milliseconds kGatheringProgressAfter{250};

// Threads a share holds, in one gathering, past which the names left are given up on without asking: no thread
// piles up behind one held for good.
constexpr int kMostHeldWalks = 4;

// A copy that shares no buffer with the string it is made from: the walks outlive the caller's strings.
wxString ownCopy(const wxString& text)
{
    return wxString(text.wc_str());
}

bool hasExtension(const wxString& path, const wxArrayString& extensions)
{
    for (const wxString& extension : extensions)
        if (path.length() >= extension.length() && path.Right(extension.length()).IsSameAs(extension, false))
            return true;
    return false;
}

} // namespace

struct CFileGathering::Shared
{
    std::mutex lock;
    std::condition_variable changed;
    bool stopped = false;
    std::vector<wxString> paths;
    wxArrayString extensions;
    // Per path: whether it answered, whether it is a folder, and the files found in it.
    std::vector<bool> answered;
    std::vector<bool> folder;
    std::vector<wxArrayString> found;
    std::size_t steps = 0;
    wxString current;
};

// One thread's way through the paths; once given up on it records nothing more.
struct CFileGathering::Walk
{
    std::size_t at = 0;
    bool givenUp = false;
    bool ended = false;
};

namespace {

// Counts every entry of the folder as an answer, so that a long walk that goes on is not taken for one that hangs.
class CGatheringTraverser : public wxDirTraverser
{
public:
    using Step = std::function<bool(const wxString& folder)>;
    CGatheringTraverser(const wxArrayString& extensions, Step step) : m_extensions(extensions), m_step(std::move(step))
    {}

    wxDirTraverseResult OnFile(const wxString& path) override
    {
        if (!m_step({}))
            return wxDIR_STOP;
        if (hasExtension(path, m_extensions))
            m_found.Add(path);
        return wxDIR_CONTINUE;
    }
    wxDirTraverseResult OnDir(const wxString& path) override { return m_step(path) ? wxDIR_CONTINUE : wxDIR_STOP; }

    wxArrayString m_found;

private:
    const wxArrayString& m_extensions;
    Step m_step;
};

} // namespace

CFileGathering::CFileGathering(const wxArrayString& paths, const wxArrayString& extensions,
                               std::chrono::milliseconds limit)
    : m_shared(std::make_shared<Shared>()), m_limit(limit)
{
    m_shared->paths.reserve(paths.size());
    for (const wxString& path : paths)
        m_shared->paths.push_back(ownCopy(path));
    for (const wxString& extension : extensions)
        m_shared->extensions.Add(ownCopy(extension));
    m_shared->answered.resize(paths.size(), false);
    m_shared->folder.resize(paths.size(), false);
    m_shared->found.resize(paths.size());
}

CFileGathering::~CFileGathering()
{
    stop();
}

std::shared_ptr<CFileGathering::Walk> CFileGathering::startWalk(const std::shared_ptr<Shared>& shared,
                                                                std::size_t first)
{
    auto walk = std::make_shared<Walk>();
    walk->at = first;
    std::thread([shared, walk] {
        peru::win32::prepareStartedThread();
        // The program's end does not wait for a look-up the share holds.
        const peru::CReadingThreadMark held;
        std::unique_lock<std::mutex> lock(shared->lock);
        const wxArrayString extensions = shared->extensions;
        for (; walk->at < shared->paths.size() && !walk->givenUp && !shared->stopped; ++walk->at) {
            const wxString path = shared->paths[walk->at];
            lock.unlock();
            const bool folder = wxFileName::DirExists(path);
            wxArrayString found;
            if (folder) {
                CGatheringTraverser traverser(extensions, [&](const wxString& entered) {
                    const std::lock_guard<std::mutex> step(shared->lock);
                    ++shared->steps;
                    if (!entered.empty())
                        shared->current = ownCopy(entered);
                    shared->changed.notify_all();
                    return !walk->givenUp && !shared->stopped;
                });
                {
                    const std::lock_guard<std::mutex> step(shared->lock);
                    shared->current = ownCopy(path);
                }
                // Links to folders are not entered: a link back to an ancestor would make the walk endless.
                wxDir dir(path);
                if (dir.IsOpened())
                    dir.Traverse(traverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
                found = traverser.m_found;
            }
            lock.lock();
            if (walk->givenUp)
                break;
            shared->answered[walk->at] = true;
            shared->folder[walk->at] = folder;
            shared->found[walk->at] = found;
            ++shared->steps;
            shared->changed.notify_all();
        }
        walk->ended = true;
        shared->changed.notify_all();
    }).detach();
    return walk;
}

void CFileGathering::run()
{
    const std::shared_ptr<Shared>& shared = m_shared;
    const std::size_t count = shared->paths.size();
    std::vector<bool> late(count, false);
    std::size_t next = 0;
    int held = 0;
    while (next < count) {
        if (held >= kMostHeldWalks) {
            for (; next < count; ++next)
                late[next] = true;
            break;
        }
        std::shared_ptr<Walk> walk;
        try {
            walk = startWalk(shared, next);
        } catch (...) {
            for (; next < count; ++next)
                late[next] = true;
            break;
        }
        std::unique_lock<std::mutex> lock(shared->lock);
        for (;;) {
            const std::size_t seen = shared->steps;
            const bool moved = shared->changed.wait_for(
                lock, m_limit, [&] { return walk->ended || shared->stopped || shared->steps != seen; });
            if (shared->stopped) {
                walk->givenUp = true;
                next = count;
                break;
            }
            if (walk->ended) {
                next = count;
                break;
            }
            if (moved)
                continue;
            // No answer within the limit: this path is left out, and the next is asked on a thread of its own.
            walk->givenUp = true;
            late[walk->at] = true;
            next = walk->at + 1;
            ++held;
            break;
        }
    }

    // Every walk has ended or been given up on, and one given up on writes nothing more of these: they are taken out
    // under the lock and put together out of it, while the window asks for the progress.
    std::vector<wxString> paths;
    std::vector<bool> answered;
    std::vector<bool> folder;
    std::vector<wxArrayString> found;
    {
        const std::lock_guard<std::mutex> lock(shared->lock);
        if (shared->stopped)
            return;
        paths.swap(shared->paths);
        answered.swap(shared->answered);
        folder.swap(shared->folder);
        found.swap(shared->found);
    }
    const auto given = [&](std::size_t index) { return !late[index] && answered[index]; };
    std::size_t files = 0;
    for (std::size_t index = 0; index < count; ++index) {
        if (!given(index))
            m_notInTime.Add(paths[index]);
        else
            files += folder[index] ? found[index].size() : 1;
    }
    m_files.Alloc(files);
    for (std::size_t index = 0; index < count; ++index)
        if (given(index) && folder[index])
            for (const wxString& file : found[index])
                m_files.Add(file);
    for (std::size_t index = 0; index < count; ++index)
        if (given(index) && !folder[index])
            m_files.Add(paths[index]);
    if (m_order)
        m_order(m_files);
}

void CFileGathering::stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->stopped = true;
    }
    m_shared->changed.notify_all();
}

std::size_t CFileGathering::answered() const
{
    const std::lock_guard<std::mutex> lock(m_shared->lock);
    return m_shared->steps;
}

wxString CFileGathering::current() const
{
    const std::lock_guard<std::mutex> lock(m_shared->lock);
    return ownCopy(m_shared->current);
}

bool gatherFilesBeside(wxWindow& window, const wxArrayString& paths, const wxArrayString& extensions,
                       std::chrono::milliseconds limit, const CGatheringBeside& beside, wxArrayString& files,
                       wxArrayString& notInTime)
{
    files.clear();
    notInTime.clear();
    const auto gathering = std::make_shared<CFileGathering>(paths, extensions, limit);
    gathering->setOrder(beside.order);
    bool whole = false;
    {
        window.Disable();
        CKestrelStatusFrame* status = nullptr;
        std::optional<peru::CKeyStandIn> keys;
        const auto started = std::chrono::steady_clock::now();
        const wxString title = peru::localizeWx("med.CFileCollectorDialog.Title", "Searching for files");
        const auto waiting = [&] {
            if (beside.goOn && !beside.goOn())
                return false;
            if (!status && std::chrono::steady_clock::now() - started >= kGatheringProgressAfter) {
                status = new CKestrelStatusFrame(&window);
                if (beside.progress)
                    beside.progress(status);
                status->setTitleAndPump(title);
                status->Show();
                // The disabled window drops its keys: its progress takes them, for its Abort and the window's Quit.
                keys.emplace(window, *status);
            }
            if (status) {
                status->setStatusText2(gathering->current());
                if (status->isAbortRequested())
                    return false;
            }
            return true;
        };
        try {
            whole = peru::win32::runAside([gathering](peru::win32::CAsideRun&) { gathering->run(); }, waiting);
        } catch (...) {
            whole = false;
            if (const auto application = getMovieEditorApp())
                application->logError(wxS("gathering the files to add stopped: the run could not go on"));
        }
        if (!whole)
            gathering->stop();
        keys.reset();
        if (status) {
            if (beside.progress)
                beside.progress(nullptr);
            status->Destroy();
        }
        window.Enable();
    }
    if (!whole)
        return false;
    gathering->takeFiles(files);
    notInTime = gathering->notInTime();
    return true;
}

void tellFilesNotInTime(wxWindow& window, const wxArrayString& notInTime)
{
    if (notInTime.empty())
        return;
    wxString text = peru::localizeWx("med.openfiles.notintime.message",
                                     "These files or folders did not answer in time: they may lie on a network share "
                                     "that does not answer. They were not added.") +
                    "\n\n";
    for (const wxString& name : notInTime)
        text += name + "\n";
    wxMessageBox(text, peru::localizeWx("med.openfiles.notintime.title", "Not added"), wxOK | wxICON_INFORMATION,
                 &window);
}

} // namespace med
