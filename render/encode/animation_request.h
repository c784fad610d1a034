#pragma once
// The request block with which the program asks the engine for the frames of a render description.
#include "engine/include/kestrel_abi.h"

namespace kestrel {

// The engine's record itself: 64-bit pointers, fields in the engine's order.
using CAnimationRequest = ::KestrelAnimationRequest;

} // namespace kestrel
