#pragma once
// The engine's pictures as toolkit images.
#include <cstdint>

#include <wx/image.h>

#include "engine/include/kestrel_abi.h"

namespace med {

// A picture of width x height from the engine's B, G, R, X pixels (the fourth byte is dropped);
// black where the engine's picture gives nothing, all black without one.
class CWXKestrelImage : public wxImage
{
public:
    CWXKestrelImage(const KestrelImage* picture, std::int32_t width, std::int32_t height);
};

} // namespace med
