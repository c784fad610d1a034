// The libFuzzer program of the WAV header target, which loads no engine.
#include "engine/tests/fuzz/wav_header_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return enginefuzz::wavHeader(data, size);
}
