// A file shown to a demuxer other than it lies on the disk: pieces of it one after another, with bytes written anew
// between them. A WAV whose samples lie past chunks the demuxer would walk for minutes is shown its header and its
// samples only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
}

namespace kestrel::media {

struct FilePiece
{
    // These bytes, when there are any; else `length` bytes of the file from `from`.
    std::string bytes;
    int64_t from = 0;
    uint64_t length = 0;
};

// The pieces as one seekable input read from the regular file at `path`; nullptr when it does not open. An input
// format context given it (its `pb`) does not close it: AvInputDeleter does, or closeFileView where the open failed.
AVIOContext* openFileView(const std::string& path, std::vector<FilePiece> pieces);
// Closes a view openFileView made and sets `io` to nullptr; any other context is left alone.
void closeFileView(AVIOContext*& io) noexcept;

} // namespace kestrel::media
