#include "framework/platform/file_presence.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "framework/core/thread/reading_threads.h"
#include "framework/platform/thread.h"

namespace peru {

namespace {

// Questions a hung share may hold at once; past them the window hears the last answers.
constexpr std::size_t kMostUnanswered = 4;
// Answers kept; a window asks about a few files in a session.
constexpr std::size_t kMostAnswers = 64;

struct Question
{
    bool answered = false;
    bool exists = false;
    bool askerGone = false;
};

} // namespace

struct CFilePresence::Shared
{
    std::mutex lock;
    std::condition_variable answered;
    std::function<void()> late;
    std::map<std::string, std::shared_ptr<Question>> unanswered;
    std::map<std::string, bool> answers;
};

CFilePresence::CFilePresence(std::function<void()> late) : m_shared(std::make_shared<Shared>())
{
    m_shared->late = std::move(late);
}

CFilePresence::~CFilePresence()
{
    const std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->late = nullptr;
}

bool CFilePresence::exists(const std::string& native, std::chrono::milliseconds within, bool whenUnknown)
{
    std::unique_lock<std::mutex> lock(m_shared->lock);
    const auto fallback = [&] {
        const auto known = m_shared->answers.find(native);
        return known == m_shared->answers.end() ? whenUnknown : known->second;
    };
    if (m_shared->unanswered.count(native) || m_shared->unanswered.size() >= kMostUnanswered)
        return fallback();
    const auto question = std::make_shared<Question>();
    m_shared->unanswered[native] = question;
    try {
        startQuestion(m_shared, question, native);
    } catch (...) {
        // No thread could start: the window goes on with what it knew.
        m_shared->unanswered.erase(native);
        return fallback();
    }
    if (m_shared->answered.wait_for(lock, within, [&question] { return question->answered; }))
        return question->exists;
    question->askerGone = true;
    return fallback();
}

void CFilePresence::startQuestion(const std::shared_ptr<Shared>& shared, const std::shared_ptr<void>& asked,
                                  const std::string& native)
{
    const auto question = std::static_pointer_cast<Question>(asked);
    std::thread([shared, question, native] {
        peru::win32::prepareStartedThread();
        // A stat on a hung network share never returns: the program's end does not wait for it.
        const peru::CReadingThreadMark held;
        struct stat info
        {
        };
        const bool exists = ::stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        const std::lock_guard<std::mutex> lock(shared->lock);
        question->answered = true;
        question->exists = exists;
        shared->unanswered.erase(native);
        if (shared->answers.size() >= kMostAnswers)
            shared->answers.clear();
        shared->answers[native] = exists;
        shared->answered.notify_all();
        if (question->askerGone && shared->late)
            shared->late();
    }).detach();
}

} // namespace peru
