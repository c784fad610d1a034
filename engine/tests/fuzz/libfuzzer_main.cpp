// One libFuzzer program per target; FUZZ_TARGET names the target's function.
#include "engine/tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return enginefuzz::setUp(LUMETTA_DATA) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return enginefuzz::FUZZ_TARGET(data, size);
}
