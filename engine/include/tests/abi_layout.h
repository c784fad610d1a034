/* Record layouts as the C and the C++ compiler see them; the tests compare both lists. */
#ifndef ENGINE_ABI_LAYOUT_H
#define ENGINE_ABI_LAYOUT_H

#include <stddef.h>

#include "engine/include/kestrel_abi.h"
#include "engine/include/nvx.h"

/* X is applied to one sizeof or offsetof expression at a time and has to supply its own trailing
   comma, as both ENGINE_ABI_VALUE macros do, so that the list expands to an array initialiser.
   Position is the only label a value has: entry i must mean the same thing in both arrays, which
   holds because both expand this one list. The offsets catch a member that moves inside a record,
   the sizes catch a change in tail or padding. The first entry is 64 in both lists, as each source
   file also asserts. Apart from the last entry, every line needs its backslash. */
#define ENGINE_ABI_LAYOUT(X)                                                                                           \
    X(sizeof(KestrelMediaInfoRequest))                                                                                 \
    X(offsetof(KestrelMediaInfoRequest, pathUtf8))                                                                     \
    X(offsetof(KestrelMediaInfoRequest, flags))                                                                        \
    X(offsetof(KestrelMediaInfoRequest, position))                                                                     \
    X(offsetof(KestrelMediaInfoRequest, progress))                                                                     \
    X(offsetof(KestrelMediaInfoRequest, timeLimitMs))                                                                  \
    X(offsetof(KestrelMediaInfoRequest, reserved))                                                                     \
    X(sizeof(KestrelAnimationRequest))                                                                                 \
    X(offsetof(KestrelAnimationRequest, infileText))                                                                   \
    X(offsetof(KestrelAnimationRequest, frameRateNum))                                                                 \
    X(offsetof(KestrelAnimationRequest, themeBaseUri))                                                                 \
    X(offsetof(KestrelAnimationRequest, reserved10))                                                                   \
    X(sizeof(KestrelAudioRequest))                                                                                     \
    X(offsetof(KestrelAudioRequest, infileText))                                                                       \
    X(offsetof(KestrelAudioRequest, themeBaseUri))                                                                     \
    X(sizeof(KestrelNodeRequest))                                                                                      \
    X(offsetof(KestrelNodeRequest, graph))                                                                             \
    X(offsetof(KestrelNodeRequest, context))                                                                           \
    X(sizeof(KestrelVideoNodeSettings))                                                                                \
    X(offsetof(KestrelVideoNodeSettings, renderDescription))                                                           \
    X(offsetof(KestrelVideoNodeSettings, frameRateNum))                                                                \
    X(offsetof(KestrelVideoNodeSettings, pixelAspectDen))                                                              \
    X(sizeof(KestrelAudioNodeSettings))                                                                                \
    X(offsetof(KestrelAudioNodeSettings, renderDescription))                                                           \
    X(offsetof(KestrelAudioNodeSettings, reserved))                                                                    \
    X(sizeof(KestrelImage))                                                                                            \
    X(offsetof(KestrelImage, bgra))                                                                                    \
    X(sizeof(KestrelRasterRequest))                                                                                    \
    X(offsetof(KestrelRasterRequest, targetWidth))                                                                     \
    X(offsetof(KestrelRasterRequest, noAlpha))                                                                         \
    X(sizeof(KestrelRasterResult))                                                                                     \
    X(offsetof(KestrelRasterResult, bgraPremultiplied))                                                                \
    X(offsetof(KestrelRasterResult, contentHeight))                                                                    \
    X(offsetof(KestrelRasterResult, freeResult))                                                                       \
    X(sizeof(KestrelHostServices))                                                                                     \
    X(offsetof(KestrelHostServices, rasterize))                                                                        \
    X(offsetof(KestrelHostServices, workFolderUtf8))                                                                   \
    X(sizeof(NVXId))                                                                                                   \
    X(sizeof(NVXContext))

#ifdef __cplusplus
extern "C" {
#endif
/* Fill out with the layout list; return the number of entries (at most max are written). */
size_t engineAbiLayoutC(size_t* out, size_t max);
/* The C++ twin of engineAbiLayoutC, with the same contract. The declaration sits inside extern "C"
   and the defining source includes this header, so the definition gets C linkage and one test
   program can link and call both. The return value is the full length of the list, whatever max
   is: with 39 entries and max 10, ten values are written and 39 comes back. A test should
   therefore compare the two counts, and check them against its buffer size, before it compares
   values. With max 0 nothing is written and out is not touched. */
size_t engineAbiLayoutCpp(size_t* out, size_t max);
#ifdef __cplusplus
}
#endif

#endif
