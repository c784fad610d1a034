// Files named from outside (pictures, media, effect sources; the program's projects, documents, packages, music and
// settings) are read only when they are regular files, in the engine and in the program alike. An ordinary open of
// a FIFO waits for a writer, for ever when none comes, and a device may feed without end; the open here never waits
// and looks at what it opened before a byte is read.
#pragma once

#include <cstdio>
#include <string>

namespace kestrel::common {

// A descriptor (close-on-exec, reads that wait as usual) of the regular file at the path; -1 with errno set when
// it does not open: EISDIR for a folder, EINVAL for anything else that is no regular file.
int openRegularFile(const std::string& path);

// The same file as a stdio stream for reading bytes; null with errno set.
std::FILE* openRegularFileStream(const std::string& path);

} // namespace kestrel::common
