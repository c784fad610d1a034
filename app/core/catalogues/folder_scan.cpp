/*
 * Walks a folder tree with wxDir and gathers the matching file paths into one array. The collector
 * knows a folder by its device and inode numbers; stat follows links, so a link and its target
 * give the same pair. The start folder enters that set before the traversal, so a link back to it
 * is ignored.
 */
#include "app/core/catalogues/folder_scan.h"

#include <set>
#include <utility>

#include <sys/stat.h>

#include <wx/dir.h>

namespace med {

namespace {

class CFileCollector : public wxDirTraverser
{
public:
    explicit CFileCollector(wxArrayString& files) : m_files(files) {}

    // True the first time the real folder behind `path` is met.
    bool firstVisit(const wxString& path)
    {
        struct stat info
        {
        };
        if (::stat(path.fn_str(), &info) != 0)
            return false;
        return m_seen.insert({info.st_dev, info.st_ino}).second;
    }

    wxDirTraverseResult OnFile(const wxString& name) override
    {
        m_files.Add(name);
        return wxDIR_CONTINUE;
    }
    // A folder that stat cannot reach is skipped too, since firstVisit returns false for it.
    wxDirTraverseResult OnDir(const wxString& name) override { return firstVisit(name) ? wxDIR_CONTINUE : wxDIR_IGNORE; }

private:
    wxArrayString& m_files;
    std::set<std::pair<dev_t, ino_t>> m_seen;
};

} // namespace

wxArrayString listFilesBelow(const wxString& folder, const wxString& pattern)
{
    wxArrayString files;
    if (!wxDir::Exists(folder))
        return files;
    wxDir dir(folder);
    CFileCollector collector(files);
    if (dir.IsOpened() && collector.firstVisit(folder))
        dir.Traverse(collector, pattern, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    return files;
}

} // namespace med
