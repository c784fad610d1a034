// File references as the render descriptions and requests carry them: `file:` URIs (escaped or not, with or
// without `//localhost`), bare absolute paths, and paths relative to a base, with `/` or `\`. A byte of a file
// name that is not UTF-8 comes escaped ("%E9") or as the code point U+100000 + byte; both give the byte.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace kestrel::media {

// Decodes %XX escapes to bytes (the result is UTF-8 when the escapes were). Broken escapes stay as written.
std::string percentDecode(std::string_view text);

// True for a base that names no folder: empty, or the `file:///C:/` placeholder (any case, either slash).
bool isNoBase(std::string_view base);

// The local path a reference names, or an empty string when it names none: an empty reference, another
// scheme or host, a Windows drive path (`C:\x`, `file:///C:/x`: no such file exists here, and joining it
// to a base would name a wrong one), or a relative path without a usable base. `base` is a folder, as a
// `file:` URI or a path; the caller retries with its fallback folder when the answer is empty.
std::string resolveFileReference(std::string_view reference, std::string_view base = {});

// The file a write target names: a `file:` URI as resolveFileReference reads it (empty when it names no local
// file), anything else a path as written.
std::string targetPath(std::string_view target);

// Modes of the files the engine writes: its work files (pass data, statistics) are its user's alone; a produced
// video may be played by others.
inline constexpr mode_t kWorkFileMode = 0600;
inline constexpr mode_t kProducedFileMode = 0644;

// Opens path for writing from its start, emptied: a missing file is made with mode (less the umask), an existing
// one keeps its own. -1 with errno set when it cannot be.
int openWrittenFile(const std::string& path, mode_t mode);
// The same for a file a library opens by its name and writes itself: made (with mode) now, when missing, so that
// the library's open finds it and keeps its mode. False with errno set when it cannot be.
bool prepareWrittenFile(const std::string& path, mode_t mode);

} // namespace kestrel::media
