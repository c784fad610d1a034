#pragma once
// The bytes of one picture and its plan within the pixel budget, which the program shares with the engine
// (engine/include/kestrel_pictures.h), and the toolkit's streams of them.
#include <memory>

#include "graphics/document/pixel_budget.h"

class wxInputStream;

namespace graphics {

using ::kestrel::pictures::CPicturePlan;
using ::kestrel::pictures::CPictureSource;
using ::kestrel::pictures::PlanPicture;

// The toolkit's stream of the source from the start; the source must outlive it.
std::unique_ptr<wxInputStream> ToolkitStream(CPictureSource& source);

// The toolkit's stream of a GIF's first frame alone (its first `stillBytes`, then a trailer where the plan says so):
// the toolkit's reader decodes every frame of the GIF it is given, whichever it is asked for. The source must outlive
// it.
std::unique_ptr<wxInputStream> StillGifStream(CPictureSource& source, const CPicturePlan& plan);

} // namespace graphics
