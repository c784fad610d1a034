#pragma once
// The project's file side that needs no window: writing a project or autosave text so that a failed
// write never costs the old file, reading it back, the rules of the opening step, and the project
// file and modified flags of the New, Load, Save and autosave commands.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/string.h>

namespace med {

// Writes text (UTF-8) as target's new content through peru::CFileReplacement: a symbolic link in target's place
// is followed and the file it leads to replaced. A replaced file keeps its permissions; a new one gets newFileMode
// less the umask. On failure target is untouched, nothing is left behind and the reason is in errorText.
bool writeProjectTextAtomically(const wxString& target, const wxString& text, mode_t newFileMode,
                                wxString* errorText = nullptr);
// The same for the project's bytes as they are.
bool writeProjectBytesAtomically(const wxString& target, std::string_view bytes, mode_t newFileMode,
                                 wxString* errorText = nullptr);
// Removes what writes of target that were cut short left beside it (peru::removeStaleReplacements).
void removeStaleTemporaries(const wxString& target);
// The mkstemp pattern of the temporary file that process pid writes target (native path, no link) through.
std::string projectTemporaryPattern(const std::string& target, pid_t pid);
// Mode of the autosave file: only its owner may read it.
inline constexpr mode_t kAutosaveFileMode = 0600;
// A project may be shared for reading; only its owner writes it.
inline constexpr mode_t kProjectFileMode = 0644;

// The largest project file the program reads. A project holds the pictures placed on its titles inline, each
// re-encoded (a photo as a JPEG of a few megabytes) and in Base64, and the program's own file of 100,000 pictures
// passes 100 MB: this leaves room for them. The file is read as its bytes on the load thread and parsed from
// them, in memory of about twice its size beside what the toolkit's tree keeps of it (four bytes a character).
inline constexpr std::uint64_t kMaxProjectFileBytes = std::uint64_t(128) << 20;
// Why a project file of this size is refused before any of it is read (larger than kMaxProjectFileBytes); empty when
// it may be read.
wxString projectFileSizeRefusal(std::uint64_t size);
// How far a read has come, in bytes; answering false stops it.
using ProjectReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
enum class ProjectReadResult { read, failed, stopped, tooLarge, unanswered };
// The file's bytes as they stand, undecoded, read in pieces that progress hears of; failed when it cannot be read,
// tooLarge when it is larger than kMaxProjectFileBytes. It takes memory of the file's size, once. With openWithin, the
// file is opened on a thread of its own and waited for no longer than that (a share that hangs holds the open's
// look-up for good): unanswered then, and stopped when progress(0, 0), asked meanwhile, answers false.
ProjectReadResult readProjectBytes(const wxString& path, std::string& bytes, const ProjectReadProgress& progress = {},
                                   std::chrono::milliseconds openWithin = {});
// Why a project file whose open did not answer within that time is not read.
wxString projectFileUnansweredRefusal(std::chrono::milliseconds within);
// For tests: hold runs with the file's native path before readProjectBytes reads an opened file, as a read from a hung
// network share holds; empty takes it away.
void setProjectReadHold(std::function<void(const std::string& path)> hold);
// The whole file decoded by the encoding it carries (peru::xmlTextConversion); false when it cannot be read or
// decoded, or is larger than kMaxProjectFileBytes.
bool readProjectText(const wxString& path, wxString& text);

// An autosave is offered while it is younger than six whole hours.
bool isAutosaveYoungEnough(const wxDateTime& modified, const wxDateTime& now);
// The autosave file when it exists and is young enough to be offered; an invalid name otherwise.
wxFileName findOfferableAutosave(const wxFileName& autosaveFile, const wxDateTime& now);

// Why path, a symbolic link, leads to no file: it loops, cannot be followed, or the file it leads to is not there.
// Empty when path is no link, or a link to a file that exists.
wxString projectLinkProblem(const wxString& path);

// A path given at start-up is opened directly only when it names an existing file with the
// project extension written exactly so.
bool opensDirectly(const wxString& path, const wxString& extension);
// The same, with whether the file exists asked of exists.
bool opensDirectly(const wxString& path, const wxString& extension, const std::function<bool(const wxString&)>& exists);

// The project file and the two modified flags.
class CProjectFileState
{
public:
    const wxFileName& getProjectFile() const { return m_projectFile; }
    bool isModified() const { return m_modified; }
    bool isModifiedSinceAutosave() const { return m_modifiedSinceAutosave; }

    void markModified();
    // The project's place moved (an edit, an undo, a redo): unchanged when it stands where the file was written or
    // read, else changed on both counts. True when the modified flag changed, for the title to follow.
    bool placeMoved(bool atFilePlace);
    // Saved without choosing a file (a save with progress): the project counts as unchanged.
    void clearModified() { m_modified = false; }
    void setProjectFile(const wxFileName& file) { m_projectFile = file; }
    // New project: no file, nothing modified.
    void reset();
    // A load of file ended. Only a successful load of a real project sets the file. A restored autosave
    // has no project file and counts as modified, so it is saved where the user chooses and closing asks.
    // A failed load keeps what was read (hasItems) without a file, so Save asks where to save it.
    void loaded(const wxFileName& file, bool succeeded, bool fromAutosave, bool hasItems);
    // Save or Save as wrote file.
    void saved(const wxFileName& file);
    // Save asks where to save unless the project file still exists.
    bool saveNeedsFileChoice() const;
    // The same, with whether the project file exists asked of exists.
    bool saveNeedsFileChoice(const std::function<bool(const wxFileName&)>& exists) const;
    // The autosave timer's turn: true when it should write now (and the change is then taken as
    // autosaved). Skipped while a load or save runs; the modified flag is left alone.
    bool takeAutosaveTurn(bool loadOrSaveRunning);
    // The autosave could not be written: its next turn tries again.
    void autosaveFailed() { m_modifiedSinceAutosave = true; }

private:
    wxFileName m_projectFile;
    bool m_modified = false;
    bool m_modifiedSinceAutosave = false;
};

} // namespace med
