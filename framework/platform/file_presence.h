#pragma once
// Whether a file is there, asked on a thread of its own: the file may lie on a network share whose stat never returns,
// and the window's thread waits for the answer no longer than a moment. A question still unanswered is
// not asked again until its answer comes, so no thread piles up behind one a hung share holds.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace peru {

class CFilePresence
{
public:
    // late runs on the thread that asked the file system, under this object's lock, when an answer comes after its
    // asker stopped waiting: it only hands the news over (posts to a window).
    explicit CFilePresence(std::function<void()> late);
    // No late answer is handed over once this is gone.
    ~CFilePresence();
    CFilePresence(const CFilePresence&) = delete;
    CFilePresence& operator=(const CFilePresence&) = delete;

    // Whether the file at nativePath is a regular file (through links, as the toolkit's FileExists sees it), waited for
    // no longer than within; the last answer for the path when none came in time or a question about it is still
    // unanswered, and otherwise whenUnknown.
    bool exists(const std::string& nativePath, std::chrono::milliseconds within, bool whenUnknown);

    // How long the window waits: long enough for any share that answers, short enough not to be felt.
    static constexpr std::chrono::milliseconds kMoment{250};

private:
    struct Shared;
    static void startQuestion(const std::shared_ptr<Shared>& shared, const std::shared_ptr<void>& question,
                              const std::string& native);
    std::shared_ptr<Shared> m_shared;
};

} // namespace peru
