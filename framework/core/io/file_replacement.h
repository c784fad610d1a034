#pragma once
// Every file the program replaces whole (a project, the autosave, the settings, the user's templates, a produced
// video) is written under a name of its own beside the file it replaces and moved over it only once complete, so
// that a write cut short, by an error or by the end of the program, never costs the old file nor leaves a broken
// one under its name. A symbolic link in the file's place stays: the file it leads to is the one replaced.
#include <string>
#include <string_view>

#include <sys/types.h>

namespace peru {

// The file a write of path replaces: path itself, or the file its chain of symbolic links leads to (which need not
// exist yet). False, with the reason, when the chain cannot be followed (a loop, a link that cannot be read).
bool followToReplacedFile(const std::string& path, std::string& replaced, std::string& reason);

// The mkstemp pattern of the temporary file that process pid writes replaced (a followed path) through, in its
// folder: hidden, with the program's mark and the pid, so that nothing else beside the file is ever taken for one.
std::string replacementPattern(const std::string& replaced, pid_t pid);

// Removes what writes of path (followed) that were cut short left beside it: files named as replacementPattern
// makes them, of this user, whose writing process has ended and that no write holds. Any other file beside it is
// left alone, whatever its name.
void removeStaleReplacements(const std::string& path);

// One replacement of a file: begin makes the new file, locked for as long as this object holds it; it is written
// through its descriptor or by name (by another library) and then committed, or discarded. Discarded when destroyed
// uncommitted.
class CFileReplacement
{
public:
    CFileReplacement() = default;
    ~CFileReplacement();
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;

    // Follows path's links, removes the stale replacements beside the file and makes the new one. The replaced
    // file keeps its permissions; a new file gets newFileMode less the umask. A file that is its user's alone
    // (settings) gets ownMode whatever it had. False with failure() set.
    bool begin(const std::string& path, mode_t newFileMode);
    bool beginOwn(const std::string& path, mode_t ownMode);
    // Writes all of bytes at the descriptor's position.
    bool write(std::string_view bytes);
    // Flushes the new file to the disk, moves it over the replaced file and flushes the folder. False with
    // failure() set, the new file then removed and the replaced file untouched.
    bool commit();
    // Removes the new file at once (a failed or cancelled write must not hold the disk).
    void discard();

    int descriptor() const { return m_fd; }
    // The new file's path, while begun.
    const std::string& temporaryPath() const { return m_temporary; }
    // The file it replaces (path with its links followed).
    const std::string& replacedPath() const { return m_replaced; }
    // Why the last step failed, for the user ("rename: No space left on device"); it names the file the links lead
    // to when path was a link.
    const std::string& failure() const { return m_failure; }
    // The system's error number of that failure.
    int failureError() const { return m_error; }

private:
    bool fail(const char* step);
    bool start(const std::string& path, mode_t mode, bool keepMode);

    std::string m_path;
    std::string m_replaced;
    std::string m_temporary;
    std::string m_failure;
    int m_error = 0;
    mode_t m_mode = 0;
    int m_fd = -1;
};

// The whole of bytes as path's new content, through a CFileReplacement. False with the reason in reason.
bool replaceFileContent(const std::string& path, std::string_view bytes, mode_t newFileMode,
                        std::string* reason = nullptr);

} // namespace peru
