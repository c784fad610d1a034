// Entry points of the engine's fuzz targets. Each takes one input, drives the engine through its C interface as
// the program does, and returns 0; a fault shows as a sanitizer report or a crash. The engine is loaded once,
// beside the running program, with a stand-in rasteriser and `programFolder` for effects, animations and themes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace enginefuzz {

// Loads the engine and sets its host services; false with a message on stderr when it cannot.
bool setUp(const std::string& programFolder);

// A render description: parsed, effects resolved, prepared, and its first and last frame rendered at 64 x 36.
int description(const std::uint8_t* data, std::size_t size);

// Any bytes as a media file: probed for media information with a 32 x 32 picture.
int mediaInfo(const std::uint8_t* data, std::size_t size);

// The text of a serialised engine context, rebuilt into a context as the encoding worker does.
int context(const std::uint8_t* data, std::size_t size);

// Any bytes as a picture file of a slideshow: its first frame rendered at 64 x 36 as a still picture and as a
// pan-and-zoom picture.
int slideshowPicture(const std::uint8_t* data, std::size_t size);

} // namespace enginefuzz
