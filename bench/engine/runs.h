// The bench's options, its process figures, the compare run beside the ffmpeg peer and the grabber figure.
#pragma once

#include <string>

namespace bench {

struct Options
{
    std::string infile; // empty: the test source module
    std::string showText;
    std::string sink; // null or yuv: no encoder
    std::string format = "wmv";
    bool twoPass = false;
    bool highEntropy = false;
    double seconds = 9.0;
    int width = 0, height = 0;
    std::string out;
    bool compare = false;
    int runs = 5;
    std::string peer; // peer.sh
    bool grabber = false;
    bool machine = false; // also print a RESULT line for --compare
    bool probe = true;    // probe the output file after the run
};

double cpuSeconds();       // the process's user + system time
double threadCpuSeconds(); // the calling thread's
long peakRssKiB();
long usableCores();
std::string cpuModel();
// The widest vectors the engine's kernels may use: what --vector-bits (ZVK_VECTOR_BITS) allows.
std::string vectorWidth();
// The machine's load: runnable threads averaged over the last minute (/proc/loadavg), -1 where unknown.
double loadAverage();
// The show's length: the video list's duration (the benchmark's shows set it).
double showSeconds(const std::string& text);

// Ours and the peer, interleaved, on all usable cores and on the first two of them (one run where those are all);
// then the outputs compared. argv0: this program.
int compare(const Options& o, const char* argv0);

// The frame grabber's graph on a two-second window of a 1080p H.264 clip, and the cost of the bit-exact scaler
// flags of BGRA decodes.
int runGrabber();

} // namespace bench
