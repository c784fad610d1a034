/*
 * Writes the input to a temporary file, runs the engine's WAV readers over it and checks their
 * answers against the file's size and against each other. A reader may refuse an input; what
 * counts is that a result it does return keeps within the file and agrees with the others. A
 * broken promise aborts, so it shows as a crash with the promise on stderr.
 */
#include "engine/tests/fuzz/wav_header_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/media/wav_length.h"
#include "engine/tests/fuzz/fuzz_file.h"

namespace enginefuzz {

namespace {

// Unlike assert, this check also holds in builds with NDEBUG.
void wavExpect(bool holds, const char* promise)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

} // namespace

int wavHeader(const std::uint8_t* data, std::size_t size)
{
    // The bounds below are held against the bytes that reached the file, which are fewer than size
    // when a write falls short.
    std::uint64_t fileSize = 0;
    const std::string path = fuzzFile("wav", data, size, &fileSize);
    if (path.empty())
        return 0;
    namespace media = kestrel::media;
    if (const auto layout = media::readWavLayout(path)) {
        wavExpect(layout->channels > 0 && layout->sampleRate > 0 && layout->blockAlign > 0 && layout->sampleBytes > 0,
                  "a layout of samples");
        // The offset is compared first, so the unsigned subtraction cannot wrap, and no sum of
        // offset and length is formed that could overflow. In a file of 100 bytes with samples at
        // 44, at most 56 may be claimed.
        wavExpect(layout->dataOffset >= 12 && static_cast<std::uint64_t>(layout->dataOffset) <= fileSize &&
                      layout->dataBytes <= fileSize - static_cast<std::uint64_t>(layout->dataOffset),
                  "the samples lie within the file");
        const auto length = media::readWavLength(path);
        wavExpect(length && std::isfinite(length->seconds) && length->seconds >= 0 &&
                      length->sampleRate == layout->sampleRate && length->channels == layout->channels,
                  "the length of the layout's samples");
    } else {
        // The two readers have to agree on refusing a file as well.
        wavExpect(!media::readWavLength(path), "no length without a layout");
    }
    // A piece either carries its bytes itself, as the new header does, or names a range of the
    // file by from and length; only the second kind has bounds to check.
    if (const auto view = media::readWavSoundView(path)) {
        // The header written anew, then pieces of the file: the samples last.
        wavExpect(view->pieces.size() >= 3 && view->pieces.front().bytes.size() == 12 &&
                      view->pieces.back().bytes.empty(),
                  "a view of a header and samples");
        for (const media::FilePiece& piece : view->pieces)
            wavExpect(!piece.bytes.empty() || (piece.from >= 12 && static_cast<std::uint64_t>(piece.from) <= fileSize &&
                                               piece.length <= fileSize - static_cast<std::uint64_t>(piece.from)),
                      "the view's pieces lie within the file");
        for (const auto& [name, text] : media::readWavInfoTags(path, view->texts))
            wavExpect(!name.empty() && name.size() <= 10 && text.size() < fileSize, "texts the file holds");
    }
    // The end may equal the file's size, when the last chunk reaches the last byte.
    if (const auto end = media::readWavChunksEnd(path))
        wavExpect(*end >= 12 && static_cast<std::uint64_t>(*end) <= fileSize, "the chunks end within the file");
    ::unlink(path.c_str());
    return 0;
}

} // namespace enginefuzz
