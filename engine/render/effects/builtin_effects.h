// The effects the registry starts with.
#pragma once

#include "engine/render/effects.h"

#include <memory>
#include <vector>

namespace kestrel::render {

std::vector<std::shared_ptr<const IEffect>> builtinEffects();
std::vector<std::shared_ptr<const IEffect>> pictureEffects();   // still, kenburns
std::vector<std::shared_ptr<const IEffect>> firstTransitions(); // cut, crossfade, fadeblack, wipe, push
std::vector<std::shared_ptr<const IEffect>> shapedTransitions(); // dissolve, slide, iris, zoom, clock, blinds, checker, turn
std::vector<std::shared_ptr<const IEffect>> documentEffects();  // overlay, authoring, credits

} // namespace kestrel::render
