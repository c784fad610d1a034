/*
 * Forms a subfolder's path as a new name; nothing is created on disk.
 */
#include "framework/core/toolkit/sub_folder.h"

namespace med {

wxFileName subFolder(const wxFileName& folder, const wxString& name)
{
    wxFileName sub = wxFileName::DirName(folder.GetPath());
    sub.AppendDir(name);
    return sub;
}

} // namespace med
