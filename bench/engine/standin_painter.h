// A small headless stand-in for the program's document rasteriser: it paints the benchmark's subtitle documents
// (a translucent plate with a block per letter), so the engine composites a real overlay and the peer gets the
// same bitmap as a PNG.
#pragma once

#include "engine/include/kestrel_abi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Paints `<graphicdocument><text>LINE</text></graphicdocument>` on a transparent width x height page:
// premultiplied BGRA, width * 4 bytes a row.
std::vector<uint8_t> paintSubtitle(const std::string& documentXml, int width, int height);

// The rasteriser callback for Kestrel_setHostServices.
int32_t rasterize(void* user, const KestrelRasterRequest* request, KestrelRasterResult* out) noexcept;

// How many documents the callback painted and how long it took (seconds).
struct PainterFigures
{
    int documents = 0;
    double seconds = 0.0;
};
PainterFigures painterFigures();

} // namespace bench
