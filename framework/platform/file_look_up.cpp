#include "framework/platform/file_look_up.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/io/regular_file.h"
#include "framework/core/thread/reading_threads.h"
#include "framework/platform/thread.h"

namespace peru {

namespace {

using LookUpClock = std::chrono::steady_clock;

// How often the asker hears whether to stop while it waits.
constexpr std::chrono::milliseconds kLookUpWaitStep{10};

// One question of several files, shared with the threads that ask: they may outlive the asker.
struct LookUpRun
{
    using Ask = std::function<int(const std::string&)>;
    using Late = std::function<void(int)>;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> paths;
    std::vector<std::optional<int>> answers;
    std::vector<bool> decided;
    std::size_t decidedCount = 0;
    std::size_t next = 0;
    bool askerGone = false;
    Ask ask;
    // What an answer nobody takes any more leaves behind, let go.
    Late late;
    struct Asking
    {
        std::size_t index = 0;
        LookUpClock::time_point since;
    };
    std::vector<std::optional<Asking>> asking;

    void decide(std::size_t index, std::optional<int> answer)
    {
        if (decided[index])
            return;
        decided[index] = true;
        answers[index] = answer;
        ++decidedCount;
    }
};

void askOnThread(const std::shared_ptr<LookUpRun>& run, std::size_t thread)
{
    peru::win32::prepareStartedThread();
    // A look-up on a hung share never returns: the program's end does not wait for it.
    const peru::CReadingThreadMark held;
    std::unique_lock<std::mutex> lock(run->lock);
    while (!run->askerGone && run->next < run->paths.size()) {
        const std::size_t index = run->next++;
        run->asking[thread] = LookUpRun::Asking{index, LookUpClock::now()};
        const std::string path = run->paths[index];
        lock.unlock();
        const int answer = run->ask(path);
        lock.lock();
        run->asking[thread].reset();
        if (run->decided[index]) {
            if (run->late)
                run->late(answer);
        } else {
            run->decide(index, answer);
        }
        // The asker looks at the held questions between its waits; only the last answer needs to wake it.
        if (run->decidedCount == run->paths.size())
            run->changed.notify_all();
    }
}

// Every path asked through ask on at most `threads` threads; empty where no answer came in time.
std::vector<std::optional<int>> askOnThreads(std::vector<std::string> paths, std::chrono::milliseconds within,
                                             const std::function<bool()>& stopped, std::size_t threads,
                                             LookUpRun::Ask ask, LookUpRun::Late late)
{
    const auto run = std::make_shared<LookUpRun>();
    const std::size_t count = paths.size();
    run->paths = std::move(paths);
    run->answers.resize(count);
    run->decided.resize(count, false);
    run->ask = std::move(ask);
    run->late = std::move(late);
    run->asking.resize(std::min(threads, count));
    std::size_t started = 0;
    for (; started < run->asking.size(); ++started) {
        try {
            std::thread([run, started] { askOnThread(run, started); }).detach();
        } catch (const std::system_error&) {
            break;
        }
    }
    std::unique_lock<std::mutex> lock(run->lock);
    if (started == 0) {
        // No thread to be had: the files are not asked, as though every thread were held.
        for (std::size_t i = 0; i < count; ++i)
            run->decide(i, std::nullopt);
    }
    while (run->decidedCount < count) {
        run->changed.wait_for(lock, kLookUpWaitStep);
        if (run->decidedCount == count)
            break;
        if (stopped) {
            lock.unlock();
            const bool stop = stopped();
            lock.lock();
            if (stop) {
                for (std::size_t i = 0; i < count; ++i)
                    run->decide(i, std::nullopt);
                break;
            }
        }
        const LookUpClock::time_point now = LookUpClock::now();
        std::size_t held = 0;
        for (std::size_t t = 0; t < started; ++t) {
            const std::optional<LookUpRun::Asking>& asking = run->asking[t];
            if (asking && now - asking->since >= within) {
                run->decide(asking->index, std::nullopt);
                ++held;
            }
        }
        if (held == started) {
            for (std::size_t i = run->next; i < count; ++i)
                run->decide(i, std::nullopt);
            run->next = count;
        }
    }
    run->askerGone = true;
    return run->answers;
}

int regularFileAnswer(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? 1 : 0;
}

} // namespace

std::vector<FileLookUp> lookUpFiles(const std::vector<std::string>& nativePaths, std::chrono::milliseconds within,
                                    const std::function<bool()>& stopped)
{
    const std::vector<std::optional<int>> answers =
        askOnThreads(nativePaths, within, stopped, kMostLookUpThreads, regularFileAnswer, {});
    std::vector<FileLookUp> found;
    found.reserve(answers.size());
    for (const std::optional<int>& answer : answers)
        found.push_back(!answer ? FileLookUp::unanswered : *answer ? FileLookUp::regular : FileLookUp::notRegular);
    return found;
}

int openRegularFileWithin(const std::string& nativePath, std::chrono::milliseconds within, bool& unanswered,
                          const std::function<bool()>& stopped)
{
    const std::vector<std::optional<int>> answers = askOnThreads(
        {nativePath}, within, stopped, 1, [](const std::string& path) { return peru::openRegularFile(path); },
        [](int fd) {
            if (fd >= 0)
                ::close(fd);
        });
    unanswered = !answers.front();
    return answers.front().value_or(-1);
}

} // namespace peru
