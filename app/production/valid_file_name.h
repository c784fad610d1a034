#pragma once
// Turning a typed target path into one the file system accepts.
#include <wx/filename.h>
#include <wx/string.h>

namespace med {

// "/" separates folders; in the file name each of "<", ">", "?", the double quote, "|" and ":" becomes
// "_"; runs of "/" collapse to one; a relative name is placed in lastFolder. The result goes into out.
// True only when the text needed no change.
bool makeValidFileName(const wxString& text, const wxFileName& lastFolder, wxFileName& out);
// As above, with the application's last save folder for encoded files (the home folder without one).
bool makeValidFileName(const wxString& text, wxFileName& out);

// The toolkit's own check of a corrected name: a non-empty name without "*", "?" or "\".
bool isValidTargetFileName(const wxFileName& file);

} // namespace med
