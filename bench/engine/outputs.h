// What the compare run checks of both outputs: streams probed with libavformat, and the SSIM of chosen frames.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Probed
{
    bool ok = false;
    std::string error;
    std::string container, videoCodec, audioCodec;
    int width = 0, height = 0;
    long frames = 0;       // video packets
    double seconds = 0.0;  // frames at the stream's rate
};

Probed probeOutput(const std::string& path);

// The luma planes of the given frames (decode order of presentation), each width x height bytes; an empty plane
// for a frame the file does not have.
std::vector<std::vector<unsigned char>> lumaFrames(const std::string& path, const std::vector<int>& frames,
                                                   int& width, int& height);

// Mean SSIM of two luma planes (8 x 8 windows every 4 pixels).
double ssim(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width, int height);

} // namespace bench
