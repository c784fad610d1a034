#pragma once
// Writes that fail part way, as on a full disk, whoever runs the test: folder permissions do not bind the
// superuser, a file-size limit does. A write that starts at the limit fails with EFBIG, one that crosses it is cut
// short there; SIGXFSZ, which would end the process, is ignored meanwhile.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <functional>
#include <string>

namespace testsupport {

// Holds every file this process writes to `limit` bytes while it lives: keep it around the one write to fail.
class CFileSizeLimit
{
public:
    explicit CFileSizeLimit(rlim_t limit)
    {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_signal);
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit held = m_before;
        held.rlim_cur = limit;
        m_held = ::setrlimit(RLIMIT_FSIZE, &held) == 0;
    }
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        ::sigaction(SIGXFSZ, &m_signal, nullptr);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

    // False when the limit could not be set (a hard limit below it).
    bool isHeld() const { return m_held; }

private:
    rlimit m_before{};
    struct sigaction m_signal
    {
    };
    bool m_held = false;
};

// Runs `work` in a forked child whose files are held to `limit` bytes, and gives back the text it returns; nothing
// else of the child reaches this process. A child that throws, cannot hold the limit or ends otherwise gives a text
// saying so.
inline std::string underFileSizeLimit(rlim_t limit, const std::function<std::string()>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        {
            CFileSizeLimit held(limit);
            if (!held.isHeld()) {
                result = "the limit could not be set";
            } else {
                try {
                    result = work();
                } catch (const std::exception& e) {
                    result = std::string("threw: ") + e.what();
                } catch (...) {
                    result = "threw";
                }
            }
        }
        for (std::size_t at = 0; at < result.size();) {
            const ssize_t n = ::write(channel[1], result.data() + at, result.size() - at);
            if (n <= 0 && errno != EINTR)
                break;
            at += n > 0 ? std::size_t(n) : 0;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        return "no child";
    }
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            result.append(buffer, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with status " + std::to_string(status);
    return result;
}

} // namespace testsupport
