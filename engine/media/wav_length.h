// The play length of a PCM WAV file from its header and its size, without reading its samples.
//
// Long recordings are written as they are made: their RIFF and data sizes are 0xFFFFFFFF (or 0) until the recorder
// closes the file, and a cut-short file keeps the sizes of the whole. The demuxer then measures nothing and the
// length would have to be read through the file; here such a size stands for the rest of the file.
#pragma once

#include <optional>
#include <string>

namespace kestrel::media {

struct WavLength
{
    double seconds = 0;
    int sampleRate = 0;
    int channels = 0;
};

// RIFF, RF64 or BW64 with integer PCM, float PCM, A-law or mu-law samples (plain or in an extensible format chunk);
// nothing for any other file, or one whose header does not hold together.
std::optional<WavLength> readWavLength(const std::string& path);

} // namespace kestrel::media
