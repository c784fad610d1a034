// Writing beside the target and renaming keeps the old project whole whatever happens to the write.
#include "app/project/files/project_file_store.h"
#include "framework/core/io/file_replacement.h"
#include "framework/core/io/regular_file.h"
#include "framework/core/text/wx_string.h"

#include <string>
#include <string_view>

#include <sys/stat.h>

#include <wx/ffile.h>
#include <wx/log.h>

namespace med {

std::string projectTemporaryPattern(const std::string& target, pid_t pid)
{
    return peru::replacementPattern(target, pid);
}

void removeStaleTemporaries(const wxString& target)
{
    peru::removeStaleReplacements(peru::toNativePathWx(wxFileName(target).GetFullPath()));
}

bool writeProjectTextAtomically(const wxString& target, const wxString& text, mode_t newFileMode, wxString* errorText)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    std::string reason;
    if (peru::replaceFileContent(peru::toNativePathWx(wxFileName(target).GetFullPath()),
                                 std::string_view(bytes.data(), bytes.length()), newFileMode, &reason))
        return true;
    if (errorText)
        *errorText = wxString::FromUTF8(reason);
    return false;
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
