// Files the engine reads by name (pictures, media, effect sources) are opened only when they are regular files: an
// ordinary open of a FIFO waits for a writer, for ever when none comes, and a device may feed without end. The open
// here never waits and looks at what it opened before a byte is read.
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
