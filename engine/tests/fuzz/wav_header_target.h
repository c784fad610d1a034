// The fuzz target of the engine's own reader of WAV headers (engine/media/wav_length.h), apart from the other
// targets: it needs no engine loaded, and it reads the headers straight, where the media information target reaches
// them only for files the demuxer takes first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace enginefuzz {

// Any bytes as a WAV file: its layout, length, the view of its samples, its texts and the end of its chunks read. What
// each promises is checked (samples within the file, a length that is a number, a view of the file's own bytes, texts
// no longer than the file, chunks that end inside the file): a broken promise aborts.
int wavHeader(const std::uint8_t* data, std::size_t size);

} // namespace enginefuzz
