// The benchmark's show: ten photo-like 4000 x 3000 JPEGs, 40 s of music and the render description, plus the
// ffmpeg filter graph of the same show for the peer script, with the subtitle painted by the stand-in painter.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct FixtureOptions
{
    int width = 1280, height = 720;                // the peer's output size and the subtitle's page
    int pictureWidth = 4000, pictureHeight = 3000; // smaller only for quick checks of the harness
    // Photos with fine detail and film grain (JPEGs of 5-15 MB), 5 s each with 1-s crossfades and no subtitle,
    // instead of the smooth ones of 4 s with four kinds of transition and the subtitle.
    bool highEntropy = false;
    int pictures = 0; // 0: 10 smooth or 20 high-detail ones; past 20 the show names hard links to the first 20
};

// Writes DIR/p0.jpg .. p<N-1>.jpg, DIR/music.wav, DIR/show.xml (the smooth show with the subtitle document and
// its alpha fades, and DIR/subtitle.png, the subtitle as the stand-in painter paints it at the output size),
// DIR/peer.filter and DIR/probe.frames (the SSIM probe's frames); returns false with a message.
bool makeFixture(const std::string& dir, const FixtureOptions& options, std::string& error);

// Writes DIR/long.xml: a show of `minutes` of 12-MP PNG pictures (24 distinct ones, written once) with pan and zoom
// and transitions, music, and `credits` screens of scrolling credits over its last minute; for the memory figure.
bool makeLongFixture(const std::string& dir, double minutes, int credits, std::string& error);

// The subtitle's time on screen and the length of each of its alpha fades (seconds).
constexpr double kSubtitleStart = 1.0, kSubtitleEnd = 8.0, kSubtitleFade = 0.44;

// Frame indexes of the first frame of each picture that shows no transition (the SSIM probe's frames), as the
// fixture in dir wrote them (the smooth show's when it wrote none).
std::vector<int> pictureProbeFrames(const std::string& dir);

} // namespace bench
