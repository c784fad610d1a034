#pragma once
// Files named from outside the program (pictures, projects, documents, packages, music, settings) are read only
// when they are regular files. An ordinary open of a FIFO waits until something writes to it, for ever when nothing
// does, and a device may feed without end; the open here never waits and looks at what it opened before a byte is
// read.
#include <cstdio>
#include <string>

namespace peru {

// A descriptor (close-on-exec, reads that wait as usual) of the regular file at the native path; -1 with errno set
// when it does not open: EISDIR for a folder, EINVAL for anything else that is no regular file.
int openRegularFile(const std::string& nativePath);

// The same file as a stdio stream for reading bytes; null with errno set.
std::FILE* openRegularFileStream(const std::string& nativePath);

} // namespace peru
