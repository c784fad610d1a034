// Small effects for the renderer's tests, registered under "test.*" ids, and a folder of source files naming
// them and the catalogue's effects.
#pragma once

#include "engine/render/description.h"
#include "engine/render/effects.h"
#include "engine/render/renderer.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kestrel::render::test {

// Registers test.solid (opaque source of `color` #RRGGBB), test.overlay (`color` at `alpha` 0..255, a source that
// is not opaque), test.crossfade (A (1 - p) + B p) and test.ramp (a source whose colour follows tau: red =
// round(tau * 10) mod 256, so each frame shows its own time).
void registerTestEffects();

// A folder with the source files the golden descriptions and the tests name, as the filter base.
const std::filesystem::path& sourceFolder();
EffectBases testBases();

// Parses, resolves with testBases() and prepares.
std::shared_ptr<Description> parseResolved(const std::string& text);
std::unique_ptr<CRenderer> makeRenderer(const std::string& text, int width = 64, int height = 36, int fps = 25,
                                        const RenderOptions& options = {});

// A description of one video list with the given tracks (each a complete <track> element).
std::string show(const std::string& tracks, double duration = 0);
// A track holding a filter item with the given source file and parameter elements.
std::string filterTrack(double start, double duration, int index, const std::string& src,
                        const std::string& params = {}, const std::string& geometry = {});
std::string solidTrack(double start, double duration, int index, const char* colour, const std::string& geometry = {});

// The pixel (x, y) of a frame as 0xAARRGGBB.
uint32_t pixelAt(const media::CBgraFrame& frame, int x, int y);

} // namespace kestrel::render::test
