#include "engine/tests/fuzz/wav_header_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/media/wav_length.h"

namespace enginefuzz {

namespace {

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
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/engine-fuzz-wav-" + std::to_string(getpid());
    }();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t w = ::write(fd, data + written, size - written);
        if (w <= 0)
            break;
        written += static_cast<std::size_t>(w);
    }
    ::close(fd);
    namespace media = kestrel::media;
    const auto fileSize = static_cast<std::uint64_t>(written);
    if (const auto layout = media::readWavLayout(path)) {
        wavExpect(layout->channels > 0 && layout->sampleRate > 0 && layout->blockAlign > 0 && layout->sampleBytes > 0,
                  "a layout of samples");
        wavExpect(layout->dataOffset >= 12 && static_cast<std::uint64_t>(layout->dataOffset) <= fileSize &&
                      layout->dataBytes <= fileSize - static_cast<std::uint64_t>(layout->dataOffset),
                  "the samples lie within the file");
        const auto length = media::readWavLength(path);
        wavExpect(length && std::isfinite(length->seconds) && length->seconds >= 0 &&
                      length->sampleRate == layout->sampleRate && length->channels == layout->channels,
                  "the length of the layout's samples");
    } else {
        wavExpect(!media::readWavLength(path), "no length without a layout");
    }
    if (const auto end = media::readWavChunksEnd(path))
        wavExpect(*end >= 12 && static_cast<std::uint64_t>(*end) <= fileSize, "the chunks end within the file");
    ::unlink(path.c_str());
    return 0;
}

} // namespace enginefuzz
