// Writing beside the target and renaming keeps the old project whole whatever happens to the write.
#include "app/project/files/project_file_store.h"
#include "framework/core/io/regular_file.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/xml_load.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/ffile.h>
#include <wx/log.h>

namespace med {

namespace {

wxString projectStoreErrno(const char* step)
{
    return wxString::Format("%s: %s", step, wxString::FromUTF8(std::strerror(errno)));
}

bool projectStoreWriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// Held while a temporary file is made and locked, and while stale ones are looked for, so that the search
// never meets a file of this process that is not locked yet.
std::mutex g_temporariesGuard;

// A temporary file is hidden and carries the program's mark and the writing process: ".<name>.lumetta-save.<pid>."
// and six letters or digits. Nothing else beside a project is ever taken for one: a user's "show.sedprj.backup" or
// "show.sedprj.2023v1" is theirs.
constexpr const char* kTemporaryMark = ".lumetta-save.";
constexpr std::size_t kTemporaryNameMax = 255;

void splitTarget(const std::string& path, std::string& folder, std::string& name)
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

} // namespace

std::string projectTemporaryPattern(const std::string& target, pid_t pid)
{
    std::string folder;
    std::string name;
    splitTarget(target, folder, name);
    return folder + "/" + temporaryStem(name) + std::to_string(pid) + ".XXXXXX";
}

void removeStaleTemporaries(const wxString& target)
{
    std::string folder;
    std::string name;
    splitTarget(peru::toNativePathWx(wxFileName(target).GetFullPath()), folder, name);
    std::lock_guard<std::mutex> guard(g_temporariesGuard);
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
        // Ours and unlocked: a write that holds its lock is still going on.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

bool writeProjectTextAtomically(const wxString& target, const wxString& text, mode_t newFileMode, wxString* errorText)
{
    auto fail = [&](const wxString& reason) {
        if (errorText)
            *errorText = reason;
        return false;
    };
    const std::string path = peru::toNativePathWx(wxFileName(target).GetFullPath());
    std::string folder;
    std::string name;
    splitTarget(path, folder, name);
    // Left-overs of a write that was cut short go first.
    removeStaleTemporaries(target);
    std::string temporary = projectTemporaryPattern(path, ::getpid());
    int fd = -1;
    {
        // Locked for as long as it is open, so that no search for stale files takes it.
        std::lock_guard<std::mutex> guard(g_temporariesGuard);
        fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
    }
    if (fd < 0)
        return fail(projectStoreErrno("create"));
    mode_t mode;
    struct stat old
    {
    };
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = newFileMode & ~mask;
    }
    const wxScopedCharBuffer bytes = text.utf8_str();
    bool ok = projectStoreWriteAll(fd, bytes.data(), bytes.length());
    wxString reason = ok ? wxString() : projectStoreErrno("write");
    if (ok && ::fchmod(fd, mode) != 0) {
        ok = false;
        reason = projectStoreErrno("chmod");
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        reason = projectStoreErrno("fsync");
    }
    // Moved while still open and locked; the data is on the disk already.
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = projectStoreErrno("rename");
    }
    if (!ok)
        ::unlink(temporary.c_str());
    ::close(fd);
    if (!ok)
        return fail(reason);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

wxString projectFileRefusal(const wxString& path)
{
    struct stat info
    {
    };
    if (::stat(peru::toNativePathWx(path).c_str(), &info) != 0 || std::uint64_t(info.st_size) <= kMaxProjectFileBytes)
        return wxString();
    return wxString::Format("the file is larger than %d MB", int(kMaxProjectFileBytes >> 20));
}

bool readProjectText(const wxString& path, wxString& text)
{
    wxLogNull quiet;
    // A FIFO or a device under a project's name is no project: it is never waited on.
    wxFFile file(peru::openRegularFileStream(std::string(path.fn_str())));
    if (!file.IsOpened())
        return false;
    // Checked again on the open file: it may have grown since it was chosen.
    const wxFileOffset length = file.Length();
    if (length < 0 || std::uint64_t(length) > kMaxProjectFileBytes)
        return false;
    return file.ReadAll(&text, peru::xmlTextConversion()) && (!text.empty() || length == 0);
}

bool isAutosaveYoungEnough(const wxDateTime& modified, const wxDateTime& now)
{
    if (!modified.IsValid() || !now.IsValid())
        return false;
    return (now - modified).GetHours() < 6;
}

wxFileName findOfferableAutosave(const wxFileName& autosaveFile, const wxDateTime& now)
{
    wxLogNull quiet;
    if (!autosaveFile.FileExists())
        return {};
    wxDateTime modified;
    if (!autosaveFile.GetTimes(nullptr, &modified, nullptr) || !isAutosaveYoungEnough(modified, now))
        return {};
    return autosaveFile;
}

bool opensDirectly(const wxString& path, const wxString& extension)
{
    return !path.empty() && path.EndsWith(extension) && wxFileName::FileExists(path);
}

void CProjectFileState::markModified()
{
    m_modified = true;
    m_modifiedSinceAutosave = true;
}

void CProjectFileState::reset()
{
    m_projectFile.Clear();
    m_modified = false;
    m_modifiedSinceAutosave = false;
}

void CProjectFileState::loaded(const wxFileName& file, bool succeeded, bool fromAutosave, bool hasItems)
{
    m_projectFile.Clear();
    if (succeeded && !fromAutosave) {
        m_projectFile = file;
        m_modified = false;
        m_modifiedSinceAutosave = false;
    } else if (succeeded) {
        // Restored work counts as changed on both counts until the user saves it somewhere.
        m_modified = true;
        m_modifiedSinceAutosave = true;
    } else {
        m_modified = hasItems;
        m_modifiedSinceAutosave = hasItems;
    }
}

void CProjectFileState::saved(const wxFileName& file)
{
    m_projectFile = file;
    m_modified = false;
}

bool CProjectFileState::saveNeedsFileChoice() const
{
    return !m_projectFile.IsOk() || !m_projectFile.FileExists();
}

bool CProjectFileState::takeAutosaveTurn(bool loadOrSaveRunning)
{
    if (loadOrSaveRunning || !m_modifiedSinceAutosave)
        return false;
    m_modifiedSinceAutosave = false;
    return true;
}

} // namespace med
