// Writing beside the target and renaming keeps the old project whole whatever happens to the write.
#include "app/project/files/project_file_store.h"
#include "framework/core/io/regular_file.h"
#include "framework/core/text/wx_string.h"

#include <cerrno>
#include <cstring>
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

// "<name>.XXXXXX" as mkstemp fills it in.
bool isTemporaryNameOf(const std::string& entry, const std::string& name)
{
    if (entry.size() != name.size() + 7 || entry.compare(0, name.size(), name) != 0 || entry[name.size()] != '.')
        return false;
    for (std::size_t at = name.size() + 1; at < entry.size(); ++at) {
        const char c = entry[at];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

void removeStaleTemporaries(const wxString& target)
{
    const std::string path = peru::toNativePathWx(wxFileName(target).GetFullPath());
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::lock_guard<std::mutex> guard(g_temporariesGuard);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryNameOf(entry->d_name, name))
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
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // Left-overs of a write that was cut short go first.
    removeStaleTemporaries(target);
    std::string temporary = path + ".XXXXXX";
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

bool readProjectText(const wxString& path, wxString& text)
{
    wxLogNull quiet;
    // A FIFO or a device under a project's name is no project: it is never waited on.
    wxFFile file(peru::openRegularFileStream(std::string(path.fn_str())));
    if (!file.IsOpened())
        return false;
    return file.ReadAll(&text, wxConvUTF8);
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
