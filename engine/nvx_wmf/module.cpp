// Entry point of the zvk_wmf module. Its nodes are not built yet: loading it reports that instead of
// registering plug-ins that cannot work.
#include "engine/include/nvx.h"

extern "C" int32_t nvx_moduleInit(NVXContext ctx) noexcept
{
    nvx_setLastError(ctx, "zvk_wmf: not implemented");
    return 0;
}
