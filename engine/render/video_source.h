// Video clips as sources: one decoder per clip item, run as a sequential task on the render pool in
// presentation order. Each frame is converted once into the fitted picture (cropped, mirrored, turned, scaled
// to "contain" in the track rectangle) and kept in a small cache that render threads share, so consecutive
// frames rendered on different threads are decoded once.
#pragma once

#include "engine/render/description.h"
#include "engine/render/effects.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kestrel::render {

// A `video` item with a `src` prepared for a track of width x height at the output rate `fps`. Renders the
// source frame shown at media time `item.startTime + tau` with transparent bars; black when the file cannot be
// decoded (logged once). Past the end of the source its last frame stays.
std::shared_ptr<IEffectInstance> prepareVideoClip(const Item& item, int width, int height, double fps);

// A theme movie file: the whole file from media time 0.
std::shared_ptr<IEffectInstance> prepareMovieClip(const std::string& src, int width, int height, double fps);

// The length in seconds of a file's video (from its container's figures, no decoding); 0 when it cannot be
// read (logged).
double videoFileLength(const std::string& src);

// Frames converted by every clip decoder of the process so far (what the frame cache is meant to save).
uint64_t decodedVideoFrames();

} // namespace kestrel::render
