/* The contract headers as a C compiler sees them. */
#include "engine/include/kestrel_abi.h"
#include "engine/include/nvx.h"
#include "engine/include/tests/abi_layout.h"

_Static_assert(sizeof(KestrelMediaInfoRequest) == 64, "the media-info request is 64 bytes on LP64");

#define ENGINE_ABI_VALUE(v) (size_t)(v),

size_t engineAbiLayoutC(size_t* out, size_t max)
{
    const size_t values[] = {ENGINE_ABI_LAYOUT(ENGINE_ABI_VALUE)};
    /* The array takes its length from the list, so a new entry needs no change here; a result
       above max tells the caller that out holds just the first max values. */
    size_t n = sizeof values / sizeof values[0];
    size_t i;
    for (i = 0; i < n && i < max; ++i)
        out[i] = values[i];
    return n;
}
