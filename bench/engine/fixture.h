// The benchmark's show: ten photo-like 4000 x 3000 JPEGs, 40 s of music and the render description, plus the
// ffmpeg filter graph of the same show for the peer script.
#pragma once

#include <string>

namespace bench {

// Writes DIR/p0.jpg .. p9.jpg, DIR/music.wav, DIR/show.xml and DIR/peer.filter; returns false with a message.
bool makeFixture(const std::string& dir, std::string& error);

} // namespace bench
