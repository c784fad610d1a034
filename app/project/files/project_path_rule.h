#pragma once
// Which file entries of a project file may be opened: a "file" URI of this machine or an absolute
// path that names a regular file. Anything else (other schemes, other hosts, relative references,
// devices, FIFOs, folders, files that are gone) counts as missing, so a project can neither reach
// the network nor make a load hang on reading a device.
#include <wx/string.h>

namespace med {

// The native path of the file the entry names when it is a regular local file; empty otherwise.
wxString projectEntryToLocalFile(const wxString& entryText);
// The same without asking the file system: the native path the entry names when it may name a local file, else empty.
wxString projectEntryToLocalPath(const wxString& entryText);

} // namespace med
