// Render descriptions read back as the engine reads them, for the tests of the writers outside the engine.
#pragma once

#include <memory>
#include <string_view>

#include "engine/render/description.h"

namespace kestrel::render::testing {

// The description the engine reads from `text`; a text it refuses fails the calling test with the engine's reason
// and gives null.
std::shared_ptr<Description> engineReads(std::string_view text);

} // namespace kestrel::render::testing
