// Written beside the file and renamed over it: the rename is atomic within a folder, so the old file stays whole
// until the new one is complete on the disk.
#include "framework/core/io/file_replacement.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace peru {

namespace {

// How many temporary files of this process are being made and locked now. The search for stale ones leaves this
// process's own alone meanwhile rather than wait: a make held in the kernel (a hung network share) must hold no
// other write, the settings' at the program's end among them. Never held across a call into the kernel.
std::mutex g_replacementsGuard;
int g_replacementsMade = 0;

bool replacementsBeingMade()
{
    const std::lock_guard<std::mutex> guard(g_replacementsGuard);
    return g_replacementsMade > 0;
}

// A temporary file is hidden and carries the program's mark and the writing process: ".<name>.lumetta-save.<pid>."
// and six letters or digits. Nothing else beside a file is ever taken for one: a user's "show.sedprj.backup" or
// "show.sedprj.2023v1" is theirs.
constexpr const char* kTemporaryMark = ".lumetta-save.";
constexpr std::size_t kTemporaryNameMax = 255;
// As the kernel's own limit on links followed in one path.
constexpr int kMaxLinksFollowed = 40;

void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// What comes before the pid; a long name is cut so that the whole temporary name still fits.
std::string temporaryStem(const std::string& name)
{
    const std::size_t room = kTemporaryNameMax - 1 - std::strlen(kTemporaryMark) - 10 - 7;
    return "." + name.substr(0, room) + kTemporaryMark;
}

bool isAsciiAlnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The writing process of a temporary file of name; 0 when entry is no such file.
pid_t temporaryWriterOf(const std::string& entry, const std::string& name)
{
    const std::string stem = temporaryStem(name);
    if (entry.size() <= stem.size() + 7 || entry.compare(0, stem.size(), stem) != 0)
        return 0;
    const std::size_t dot = entry.size() - 7;
    if (entry[dot] != '.' || !std::all_of(entry.begin() + dot + 1, entry.end(), isAsciiAlnum))
        return 0;
    const std::string digits = entry.substr(stem.size(), dot - stem.size());
    if (digits.empty() || digits.size() > 10 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const long long pid = std::stoll(digits);
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid_t(pid) : 0;
}

// The writer is gone, or is this process (whose own writes hold their lock).
bool writerHasEnded(pid_t pid)
{
    return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
}

void removeStaleReplacementsOfFollowed(const std::string& replaced)
{
    std::string folder;
    std::string name;
    splitPath(replaced, folder, name);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = temporaryWriterOf(entry->d_name, name);
        if (writer == 0 || !writerHasEnded(writer))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info
        {
        };
        // Ours and unlocked: a write that holds its lock is still going on. One of this process's may be made but
        // not locked yet (its maker then waits for this lock): it is counted as being made until it is locked.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && (writer != ::getpid() || !replacementsBeingMade()))
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The process's umask, read without changing it: another thread may be making a file meanwhile.
mode_t currentUmask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mode_t(mask & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::string systemReason(int error)
{
    return std::strerror(error);
}

} // namespace

bool followToReplacedFile(const std::string& path, std::string& replaced, std::string& reason)
{
    std::string current = path;
    for (int followed = 0;; ++followed) {
        struct stat info
        {
        };
        const bool exists = ::lstat(current.c_str(), &info) == 0;
        if (!exists || !S_ISLNK(info.st_mode)) {
            // A link to a file that is not there yet leads to a new file, in a folder that must be there.
            if (followed > 0 && !exists && errno == ENOENT) {
                std::string folder;
                std::string name;
                splitPath(current, folder, name);
                struct stat folderInfo
                {
                };
                const bool folderFound = ::stat(folder.c_str(), &folderInfo) == 0;
                if (!folderFound || !S_ISDIR(folderInfo.st_mode)) {
                    const int error = folderFound ? ENOTDIR : errno;
                    reason = "\"" + path + "\" is a symbolic link to \"" + current +
                             "\", which cannot be reached: " + systemReason(error);
                    errno = error;
                    return false;
                }
            }
            replaced = current;
            return true;
        }
        if (followed == kMaxLinksFollowed) {
            reason = "\"" + path + "\" is a symbolic link that cannot be followed: " + systemReason(ELOOP);
            errno = ELOOP;
            return false;
        }
        std::string target(std::size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || std::size_t(length) >= target.size()) {
            const int error = length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG;
            reason = "\"" + path + "\" is a symbolic link that cannot be followed: " + systemReason(error);
            errno = error;
            return false;
        }
        target.resize(std::size_t(length));
        if (target[0] != '/') {
            std::string folder;
            std::string name;
            splitPath(current, folder, name);
            target = (folder == "/" ? "/" : folder + "/") + target;
        }
        current = target;
    }
}

std::string replacementPattern(const std::string& replaced, pid_t pid)
{
    std::string folder;
    std::string name;
    splitPath(replaced, folder, name);
    return folder + "/" + temporaryStem(name) + std::to_string(pid) + ".XXXXXX";
}

void removeStaleReplacements(const std::string& path)
{
    std::string replaced;
    std::string reason;
    if (followToReplacedFile(path, replaced, reason))
        removeStaleReplacementsOfFollowed(replaced);
}

CFileReplacement::~CFileReplacement()
{
    discard();
}

bool CFileReplacement::fail(const char* step)
{
    const int error = errno;
    m_error = error;
    m_failure = step;
    // The user opened the link: say where the write went.
    if (m_replaced != m_path)
        m_failure += " \"" + m_replaced + "\"";
    m_failure += ": " + systemReason(error);
    return false;
}

bool CFileReplacement::begin(const std::string& path, mode_t newFileMode)
{
    return start(path, newFileMode, true);
}

bool CFileReplacement::beginOwn(const std::string& path, mode_t ownMode)
{
    return start(path, ownMode, false);
}

bool CFileReplacement::start(const std::string& path, mode_t mode, bool keepMode)
{
    discard();
    m_path = path;
    m_failure.clear();
    m_error = 0;
    if (!followToReplacedFile(path, m_replaced, m_failure)) {
        m_error = errno;
        m_replaced.clear();
        return false;
    }
    // Left-overs of a write that was cut short go first.
    removeStaleReplacementsOfFollowed(m_replaced);
    std::string temporary = replacementPattern(m_replaced, ::getpid());
    {
        // Locked for as long as it is open, so that no search for stale files takes it.
        {
            const std::lock_guard<std::mutex> guard(g_replacementsGuard);
            ++g_replacementsMade;
        }
        m_fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        const int made = errno;
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
        {
            const std::lock_guard<std::mutex> guard(g_replacementsGuard);
            --g_replacementsMade;
        }
        errno = made;
    }
    if (m_fd < 0)
        return fail("create");
    m_temporary = temporary;
    struct stat old
    {
    };
    if (!keepMode)
        m_mode = mode;
    else if (::stat(m_replaced.c_str(), &old) == 0)
        m_mode = mode_t(old.st_mode & 07777);
    else
        m_mode = mode_t(mode & ~currentUmask());
    return true;
}

bool CFileReplacement::write(std::string_view bytes)
{
    if (m_fd < 0) {
        errno = EBADF;
        return fail("write");
    }
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail("write");
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

bool CFileReplacement::commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return fail("write");
    }
    bool ok = ::fchmod(m_fd, m_mode) == 0 || fail("chmod");
    ok = ok && (::fsync(m_fd) == 0 || fail("fsync"));
    // Moved while still open and locked; the data is on the disk already.
    ok = ok && (::rename(m_temporary.c_str(), m_replaced.c_str()) == 0 || fail("rename"));
    if (!ok) {
        discard();
        return false;
    }
    ::close(m_fd);
    m_fd = -1;
    m_temporary.clear();
    std::string folder;
    std::string name;
    splitPath(m_replaced, folder, name);
    // The rename itself lasts only once the folder is on the disk.
    if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

void CFileReplacement::discard()
{
    if (m_fd < 0)
        return;
    ::unlink(m_temporary.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_temporary.clear();
}

bool replaceFileContent(const std::string& path, std::string_view bytes, mode_t newFileMode, std::string* reason)
{
    CFileReplacement replacement;
    const bool ok = replacement.begin(path, newFileMode) && replacement.write(bytes) && replacement.commit();
    if (!ok && reason)
        *reason = replacement.failure();
    return ok;
}

} // namespace peru
