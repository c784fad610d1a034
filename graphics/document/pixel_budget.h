#pragma once
// The pixel budget and the header checks of pictures from outside, which the program shares with the engine
// (engine/include/kestrel_pictures.h), under the program's names.
#include "engine/include/kestrel_pictures.h"

namespace graphics {

using ::kestrel::pictures::CGifLayout;
using ::kestrel::pictures::IByteReader;
using ::kestrel::pictures::IsWithinPixelBudget;
using ::kestrel::pictures::JpegBudgetDenominator;
using ::kestrel::pictures::kMaxAnimationFrames;
using ::kestrel::pictures::kMaxDecodedPixels;
using ::kestrel::pictures::ReadGifLayout;
using ::kestrel::pictures::ReadPcxHeaderSize;
using ::kestrel::pictures::ReadPictureHeaderSize;

} // namespace graphics
