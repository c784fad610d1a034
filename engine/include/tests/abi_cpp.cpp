// The contract headers as a C++ compiler sees them.
#include "engine/include/kestrel_abi.h"
#include "engine/include/nvx.h"
#include "engine/include/tests/abi_layout.h"

#include <type_traits>

static_assert(sizeof(KestrelMediaInfoRequest) == 64, "the media-info request is 64 bytes on LP64");
// Handles are distinct types: passing a table where a graph is expected must not compile.
static_assert(!std::is_convertible_v<NVXTable, NVXGraph>);
static_assert(!std::is_convertible_v<NVXList, NVXTable>);
// No exception crosses the boundary: entry points, interface methods and callbacks are noexcept.
static_assert(noexcept(nvx_graphWork(nullptr)));
static_assert(noexcept(Kestrel_getLastError()));
static_assert(noexcept(std::declval<kestrel::IAnimation&>().nextFrame()));
static_assert(noexcept(std::declval<kestrel::IDecoderProgress&>().decoderProgress(nullptr, nullptr)));
static_assert(noexcept(std::declval<kestrel::IDecoderProgress&>().readProgress(0, 0)));
static_assert(std::is_same_v<KestrelIContext, kestrel::IContext>);

#define ENGINE_ABI_VALUE(v) static_cast<size_t>(v),

size_t engineAbiLayoutCpp(size_t* out, size_t max)
{
    const size_t values[] = {ENGINE_ABI_LAYOUT(ENGINE_ABI_VALUE)};
    size_t n = sizeof values / sizeof values[0];
    for (size_t i = 0; i < n && i < max; ++i)
        out[i] = values[i];
    return n;
}
