// Writing beside the target and renaming keeps the old project whole whatever happens to the write.
#include "app/project/files/project_file_store.h"
#include "framework/core/io/file_replacement.h"
#include "framework/core/io/regular_file.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/xml_load.h"
#include "framework/platform/file_look_up.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>

namespace med {

// Carries project text between memory and disk, and keeps the state that decides when a save or an
// autosave is due. Writes go from text to UTF-8 bytes to a file replacement. Reads go through
// readProjectBytes, which checks and fills a buffer in pieces, and then through the XML decoder.
// CProjectFileState holds two flags that are cleared separately, so a save and an autosave turn do
// not stand in for each other.
std::string projectTemporaryPattern(const std::string& target, pid_t pid)
{
    return peru::replacementPattern(target, pid);
}

void removeStaleTemporaries(const wxString& target)
{
    peru::removeStaleReplacements(peru::toNativePathWx(wxFileName(target).GetFullPath()));
}

bool writeProjectBytesAtomically(const wxString& target, std::string_view bytes, mode_t newFileMode,
                                 wxString* errorText)
{
    std::string reason;
    if (peru::replaceFileContent(peru::toNativePathWx(wxFileName(target).GetFullPath()), bytes, newFileMode, &reason))
        return true;
    // errorText is touched only on failure; after a success it still holds whatever the caller had
    // in it.
    if (errorText)
        *errorText = wxString::FromUTF8(reason);
    return false;
}

bool writeProjectTextAtomically(const wxString& target, const wxString& text, mode_t newFileMode, wxString* errorText)
{
    // The buffer must outlive the call below, since the string_view only points into it.
    const wxScopedCharBuffer bytes = text.utf8_str();
    return writeProjectBytesAtomically(target, std::string_view(bytes.data(), bytes.length()), newFileMode, errorText);
}

wxString projectLinkProblem(const wxString& path)
{
    const std::string native = peru::toNativePathWx(wxFileName(path).GetFullPath());
    struct stat info
    {
    };
    // The order matters: lstat describes the link itself and its mode is tested before stat, which
    // follows the link, overwrites info. A plain file, a missing path and a working link all end
    // here.
    if (::lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || ::stat(native.c_str(), &info) == 0)
        return wxString();
    std::string replaced;
    std::string reason;
    if (!peru::followToReplacedFile(native, replaced, reason))
        return wxString::FromUTF8(reason);
    return wxString::FromUTF8("\"" + native + "\" is a symbolic link to \"" + replaced + "\", which does not exist");
}

wxString projectFileSizeRefusal(std::uint64_t size)
{
    // The limit itself is allowed: 134217728 bytes pass, one more is refused, and the shift turns
    // the limit into 128 for the message.
    if (size <= kMaxProjectFileBytes)
        return wxString();
    return wxString::Format("the file is larger than %d MB", int(kMaxProjectFileBytes >> 20));
}

namespace {

std::mutex& projectReadHoldLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const std::function<void(const std::string&)>>& projectReadHold()
{
    static std::shared_ptr<const std::function<void(const std::string&)>> hold;
    return hold;
}

} // namespace

void setProjectReadHold(std::function<void(const std::string& path)> hold)
{
    const std::lock_guard<std::mutex> lock(projectReadHoldLock());
    // Shared ownership lets a reader finish calling the old function while another thread replaces
    // it. An empty function is stored as null, which the reader skips.
    projectReadHold() =
        hold ? std::make_shared<const std::function<void(const std::string&)>>(std::move(hold)) : nullptr;
}

wxString projectFileUnansweredRefusal(std::chrono::milliseconds within)
{
    // %g drops trailing zeros: 30000 ms reads as 30 seconds, 1500 ms as 1.5.
    return wxString::Format("the file did not answer within %g seconds", double(within.count()) / 1000.0);
}

// bytes is emptied first and filled only by the swap at the end, so every result but read leaves
// it empty.
ProjectReadResult readProjectBytes(const wxString& path, std::string& bytes, const ProjectReadProgress& progress,
                                   std::chrono::milliseconds openWithin)
{
    bytes.clear();
    // A FIFO or a device under a project's name is no project: it is never waited on.
    int fd = -1;
    if (openWithin.count() > 0) {
        bool unanswered = false;
        fd = peru::openRegularFileWithin(std::string(path.fn_str()), openWithin, unanswered,
                                         [&progress] { return progress && !progress(0, 0); });
        // progress is asked once more to tell a stop from a time-out, so one that has answered
        // false must go on doing so.
        if (unanswered)
            return progress && !progress(0, 0) ? ProjectReadResult::stopped : ProjectReadResult::unanswered;
    } else {
        fd = peru::openRegularFile(std::string(path.fn_str()));
    }
    if (fd < 0)
        return ProjectReadResult::failed;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Checked again on the open file: it may have grown since it was chosen.
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || info.st_size < 0)
        return ProjectReadResult::failed;
    if (std::uint64_t(info.st_size) > kMaxProjectFileBytes)
        return ProjectReadResult::tooLarge;
    const std::uint64_t total = std::uint64_t(info.st_size);
    std::shared_ptr<const std::function<void(const std::string&)>> hold;
    {
        // The lock covers only the copying of the pointer. Held during the call, it would block
        // setProjectReadHold for as long as the hold lasts.
        const std::lock_guard<std::mutex> lock(projectReadHoldLock());
        hold = projectReadHold();
    }
    if (hold)
        (*hold)(std::string(path.fn_str()));
    // One allocation of the file's size and a byte that tells whether it grew meanwhile; one that grows is read on to
    // its limit.
    std::string read(std::size_t(total) + 1, '\0');
    std::size_t done = 0;
    // At most 4 MB is read at a time, so that progress is asked between pieces and can stop a long
    // read.
    constexpr std::size_t kPiece = std::size_t(4) << 20;
    for (;;) {
        if (progress && !progress(done, total))
            return ProjectReadResult::stopped;
        // A full buffer means the file outgrew its measured size. It has to grow here, or the read
        // below would ask for 0 bytes and its answer would pass for the end of the file. Growth
        // stops at one byte over the limit; filling that byte proves the file too long.
        if (done == read.size()) {
            if (read.size() > kMaxProjectFileBytes)
                return ProjectReadResult::failed;
            read.resize(std::min<std::size_t>(read.size() + kPiece, std::size_t(kMaxProjectFileBytes) + 1));
        }
        const ssize_t got = ::read(fd, read.data() + done, std::min(kPiece, read.size() - done));
        // A signal interrupted the read before it delivered anything; done is unchanged, so the
        // same piece is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ProjectReadResult::failed;
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    // Cuts off the unused rest: a file of 10 bytes gets a buffer of 11, reads 10, then 0, and is
    // trimmed to 10.
    read.resize(done);
    bytes.swap(read);
    return ProjectReadResult::read;
}

bool readProjectText(const wxString& path, wxString& text)
{
    std::string bytes;
    if (readProjectBytes(path, bytes) != ProjectReadResult::read)
        return false;
    return peru::decodeXmlText(bytes, text);
}

bool isAutosaveYoungEnough(const wxDateTime& modified, const wxDateTime& now)
{
    if (!modified.IsValid() || !now.IsValid())
        return false;
    // GetHours drops the fraction: 5 h 59 min counts as 5 and passes, 6 h exactly does not. A
    // modification time in the future gives no positive hours and passes too.
    return (now - modified).GetHours() < 6;
}

wxFileName findOfferableAutosave(const wxFileName& autosaveFile, const wxDateTime& now)
{
    // Silences wxWidgets' log messages until the return, for instance when the file vanishes
    // between the two calls on it.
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
    return opensDirectly(path, extension, [](const wxString& file) { return wxFileName::FileExists(file); });
}

bool opensDirectly(const wxString& path, const wxString& extension, const std::function<bool(const wxString&)>& exists)
{
    // The extension is compared with case, and the file system is asked last, only about a path
    // that already fits.
    return !path.empty() && path.EndsWith(extension) && exists(path);
}

void CProjectFileState::markModified()
{
    m_modified = true;
    m_modifiedSinceAutosave = true;
}

bool CProjectFileState::placeMoved(bool atFilePlace)
{
    const bool wasModified = m_modified;
    if (atFilePlace) {
        // Only this flag falls; a change not yet autosaved still gets its autosave turn.
        m_modified = false;
        return wasModified;
    }
    // Even while "*" stands: the next autosave must write this show, or a crash loses it.
    markModified();
    return !wasModified;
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
        // A failed load that read no items ends like a new project, with nothing to save.
        m_modified = hasItems;
        m_modifiedSinceAutosave = hasItems;
    }
}

void CProjectFileState::saved(const wxFileName& file)
{
    m_projectFile = file;
    // m_modifiedSinceAutosave is left as it was, so an autosave may still follow a save.
    m_modified = false;
}

bool CProjectFileState::saveNeedsFileChoice() const
{
    return saveNeedsFileChoice([](const wxFileName& file) { return file.FileExists(); });
}

bool CProjectFileState::saveNeedsFileChoice(const std::function<bool(const wxFileName&)>& exists) const
{
    // The name is tested first, so exists is never handed an invalid one.
    return !m_projectFile.IsOk() || !exists(m_projectFile);
}

bool CProjectFileState::takeAutosaveTurn(bool loadOrSaveRunning)
{
    if (loadOrSaveRunning || !m_modifiedSinceAutosave)
        return false;
    // Cleared before the caller writes, so a change marked during the write earns another turn. A
    // caller whose write fails must call autosaveFailed to get the turn back.
    m_modifiedSinceAutosave = false;
    return true;
}

} // namespace med
