#pragma once
// The toolkit's stream over a file named from outside the program, opened only when it is a regular file
// (framework/core/io/regular_file.h): a FIFO or a device under a picture's or a package's name never blocks the
// window.
#include <memory>

#include <wx/stream.h>
#include <wx/string.h>

namespace peru {

// A seekable stream over the file; null when it does not open or is no regular file (errno tells which).
std::unique_ptr<wxInputStream> openRegularFileInput(const wxString& path);

} // namespace peru
