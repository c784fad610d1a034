/*
 * Generates repeatable test material on disk: synthetic pictures, a stereo WAV, an XML show that
 * refers to them by absolute path and, for the shorter show, an ffmpeg filter graph meant to
 * render the same thing. makeFixture first settles counts and durations, writes the pictures and
 * the music, then builds the XML and the filter graph from one list of camera moves, so a timing
 * or motion change has to reach both outputs. It also stores the frame numbers that
 * pictureProbeFrames reads back later. makeLongFixture reuses the picture, sound and base64
 * helpers for a show whose length is given in minutes and which ends in scrolling credits. Random
 * choices come from fixed seeds, so the same options give the same pixels and moves.
 */
#include "bench/engine/fixture.h"
#include "bench/engine/standin_painter.h"

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace bench {
namespace {

// Neighbouring pictures overlap by the transition, so ten pictures last 10 * (4 - 1) + 1 = 31 s.
// pictureProbeFrames falls back on these same values.
constexpr int kPictures = 10;
constexpr double kPictureSeconds = 4.0, kTransitionSeconds = 1.0;
// Serves both as the default picture count of a high-entropy show and as the cap on photos really
// generated for it; 20 pictures of 5 s give 20 * 4 + 1 = 81 s.
constexpr int kDistinctGrainPhotos = 20;
constexpr double kGrainPictureSeconds = 5.0;
constexpr int kFps = 25;

const char* const kSubtitleDocument =
    "<graphicdocument><text>The harbour at first light, before the boats go out</text>"
    "</graphicdocument>";

// A camera move from (x0, y0, z0) to (x1, y1, z1), interpolated linearly over one picture.
struct Motion
{
    // With a view width of 1 - 2z/1.1 of the canvas, the margin on each side is z/1.1, so a view
    // stays inside while |x|/2 <= z/1.1 and |y| <= z/1.1. For x = 0.2, z = 0.15 that is 0.1
    // against 0.136. As x, y and z all move linearly, a preset that keeps this at both ends keeps
    // it in between.
    double x0, y0, z0, x1, y1, z1;
};

// Presets whose views stay on the canvas, so that ffmpeg's zoompan (which clamps) shows the same.
const Motion kPresets[] = {
    {0, 0, 0, 0, 0, 0.2},          {0, 0, 0.2, 0, 0, 0},
    {-0.2, 0, 0.15, 0.2, 0, 0.15}, {0.15, -0.05, 0.12, -0.1, 0.05, 0.2},
    {0, 0.1, 0.25, 0, -0.1, 0.25}, {0.1, 0.05, 0.1, 0, 0, 0.3},
};

// Xorshift generator that advances the caller's seed in place and returns it. The seed must not be
// zero, since zero maps to itself for ever; a nonzero seed never becomes zero.
uint32_t nextRandom(uint32_t& seed)
{
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}

// Gradients, soft shapes with hard edges, and grain: something like a photo for the decoder and the encoder.
bool writePhoto(const std::string& path, int index, int kPictureWidth, int kPictureHeight,
                FREE_IMAGE_FORMAT format = FIF_JPEG)
{
    // 24-bit rows hold three bytes per pixel, hence the x * 3 offsets below.
    FIBITMAP* bitmap = FreeImage_Allocate(kPictureWidth, kPictureHeight, 24);
    if (!bitmap)
        return false;
    // The multiplier is odd, so the product is zero only if index + 1 is zero. Seeding from the
    // index alone makes a picture's pixels independent of which thread draws it and when.
    uint32_t seed = 0x2545F491u * static_cast<uint32_t>(index + 1);
    struct Disc
    {
        double x, y, r;
        int cr, cg, cb;
    };
    std::vector<Disc> discs;
    // Braced initialisers are evaluated left to right, so the six draws per disc come in a fixed
    // order; a constructor call in parentheses would not promise that. Radii run from 100 to 799
    // pixels whatever the picture size.
    for (int i = 0; i < 12; ++i)
        discs.push_back({static_cast<double>(nextRandom(seed) % kPictureWidth),
                         static_cast<double>(nextRandom(seed) % kPictureHeight), 100.0 + nextRandom(seed) % 700,
                         static_cast<int>(nextRandom(seed) % 256), static_cast<int>(nextRandom(seed) % 256),
                         static_cast<int>(nextRandom(seed) % 256)});
    const double hue = index * 0.6;
    for (int y = 0; y < kPictureHeight; ++y) {
        // FreeImage stores rows bottom-up, so y = 0, the top of the picture, is the last scan
        // line.
        BYTE* row = FreeImage_GetScanLine(bitmap, kPictureHeight - 1 - y);
        for (int x = 0; x < kPictureWidth; ++x) {
            const double u = static_cast<double>(x) / kPictureWidth, v = static_cast<double>(y) / kPictureHeight;
            double r = 128 + 100 * std::sin(hue + 3 * u + v), g = 128 + 100 * std::sin(hue + 2 + 2 * v - u),
                   b = 128 + 100 * std::sin(hue + 4 + u * v * 5);
            // Each disc covering the pixel pulls the colour halfway towards its own, so later
            // discs weigh more: 128 under a disc of 200 becomes 164, and a further disc of 0 makes
            // it 82.
            for (const Disc& d : discs)
                if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) < d.r * d.r) {
                    r = (r + d.cr) / 2;
                    g = (g + d.cg) / 2;
                    b = (b + d.cb) / 2;
                }
            // One value from -8 to 7 is shared by the three channels, so this grain changes
            // brightness rather than hue. The cast comes before the subtraction to keep it signed.
            const int grain = static_cast<int>(nextRandom(seed) & 15) - 8;
            auto clip = [&](double c) { return static_cast<BYTE>(std::clamp(static_cast<int>(c) + grain, 0, 255)); };
            row[x * 3 + FI_RGBA_RED] = clip(r);
            row[x * 3 + FI_RGBA_GREEN] = clip(g);
            row[x * 3 + FI_RGBA_BLUE] = clip(b);
        }
    }
    // The flag's meaning depends on the format: a quality of 90 for JPEG, the fastest zlib level
    // for PNG, which matters for the large PNGs of makeLongFixture.
    const bool ok = FreeImage_Save(format, bitmap, path.c_str(), format == FIF_JPEG ? 90 : PNG_Z_BEST_SPEED) != 0;
    FreeImage_Unload(bitmap);
    return ok;
}

// A photo with real detail: leaves and stone at a few pixels' scale, edges, and film grain in every channel, so
// that (as camera JPEGs of 5-15 MB) it costs the decoder, the filters and the encoder what real photos cost.
bool writeGrainPhoto(const std::string& path, int index, int width, int height)
{
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    if (!bitmap)
        return false;
    // All randomness of the picture flows through this one seed: the fine lattice, then the coarse
    // one, then one draw per pixel. Changing that order changes the picture.
    uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(index + 7);
    // Value noise on a lattice of 3 and of 11 pixels, bilinearly interpolated: fine texture with some structure.
    const auto lattice = [&](int cell) {
        // Interpolation reads the node to the right of and below each cell, hence the two extra
        // columns and rows. At width 4000 and cell 3 there are 1335 columns; the last pixel lies
        // in cell 1333 and reads node 1334, the last one.
        std::vector<int16_t> v(static_cast<size_t>(width / cell + 2) * (height / cell + 2));
        // Node values run from -60 to 60.
        for (int16_t& x : v)
            x = static_cast<int16_t>(static_cast<int>(nextRandom(seed) % 121) - 60);
        return v;
    };
    const int fine = 3, coarse = 11;
    const std::vector<int16_t> a = lattice(fine), b = lattice(coarse);
    // These row strides must match the column count that lattice uses, width / cell + 2, or the
    // noise would be read from the wrong rows.
    const int aw = width / fine + 2, bw = width / coarse + 2;
    // Bilinear interpolation in integers: the four weights add up to cell * cell, which the final
    // division removes, so the result stays within -60 to 60. For cell 3 and x = 4, the column is
    // 1 and the offset 1, so node 1 weighs 2 and node 2 weighs 1.
    const auto noise = [](const std::vector<int16_t>& v, int stride, int cell, int x, int y) {
        const int cx = x / cell, cy = y / cell, fx = x % cell, fy = y % cell;
        const auto at = [&](int i, int j) { return static_cast<int>(v[static_cast<size_t>(j) * stride + i]); };
        const int top = at(cx, cy) * (cell - fx) + at(cx + 1, cy) * fx;
        const int bottom = at(cx, cy + 1) * (cell - fx) + at(cx + 1, cy + 1) * fx;
        return (top * (cell - fy) + bottom * fy) / (cell * cell);
    };
    const double hue = index * 0.7;
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        const double v = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const int texture = noise(a, aw, fine, x, y) + noise(b, bw, coarse, x, y);
            // Bands of light and shade with hard edges, as branches against the sky.
            const bool shade = std::sin(hue + 40 * u + 9 * std::sin(7 * v + hue)) > 0.6;
            const double light = shade ? 0.55 : 1.0;
            const int r = static_cast<int>(light * (120 + 70 * std::sin(hue + 3 * u + v))) + texture;
            const int g = static_cast<int>(light * (125 + 70 * std::sin(hue + 2 + 2 * v - u))) + texture;
            const int bl = static_cast<int>(light * (115 + 70 * std::sin(hue + 4 + 5 * u * v))) + texture / 2;
            // One draw serves all three channels, each taking its own five bits for a value from
            // -16 to 15, so the grain is coloured, unlike that of writePhoto.
            const uint32_t grain = nextRandom(seed);
            auto clip = [](int c) { return static_cast<BYTE>(std::clamp(c, 0, 255)); };
            row[x * 3 + FI_RGBA_RED] = clip(r + static_cast<int>(grain & 31) - 16);
            row[x * 3 + FI_RGBA_GREEN] = clip(g + static_cast<int>(grain >> 8 & 31) - 16);
            row[x * 3 + FI_RGBA_BLUE] = clip(bl + static_cast<int>(grain >> 16 & 31) - 16);
        }
    }
    const bool ok = FreeImage_Save(FIF_JPEG, bitmap, path.c_str(), 92) != 0;
    FreeImage_Unload(bitmap);
    return ok;
}

// p0.jpg .. p<count-1>.jpg, on as many threads as there are cores.
bool writePhotos(const std::string& abs, int count, const FixtureOptions& options, std::string& error)
{
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0, which the clamp raises to 1. The count must be at least
    // 1, because std::clamp needs its upper bound not to be below the lower one.
    const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, count);
    for (int t = 0; t < workers; ++t)
        threads.emplace_back([&] {
            // The atomic increment hands each index to one worker only, so no two threads write
            // the same file.
            for (int k; ok && (k = next++) < count;) {
                const std::string path = abs + "/p" + std::to_string(k) + ".jpg";
                const bool written = options.highEntropy
                                         ? writeGrainPhoto(path, k, options.pictureWidth, options.pictureHeight)
                                         : writePhoto(path, k, options.pictureWidth, options.pictureHeight);
                ok = ok && written;
            }
        });
    // The threads hold references to this function's locals, so they must all be joined before it
    // returns.
    for (std::thread& t : threads)
        t.join();
    if (!ok)
        error = "cannot write the pictures in " + abs;
    return ok;
}

// Writes 16-bit stereo PCM at 44100 Hz, with the whole sound built in memory first. The sizes go
// into the header before the samples, so they are computed from the frame count: 60 s gives
// 2,646,000 frames and 10,584,000 bytes.
bool writeWav(const std::string& path, double seconds)
{
    const int rate = 44100, channels = 2;
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    const uint32_t bytes = frames * channels * 2;
    std::ofstream out(path, std::ios::binary);
    // These copy the value's bytes in host order, which is the little-endian order RIFF asks for
    // on a little-endian host.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte tag and size field: 44 header bytes - 8 = 36, plus
    // the samples.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    std::vector<int16_t> block;
    block.reserve(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // A chord that moves, so the audio encoder has work like music gives it.
        const double s = 0.25 * std::sin(2 * M_PI * 220 * t) +
                         0.15 * std::sin(2 * M_PI * 330 * t * (1 + 0.01 * std::sin(t))) +
                         0.1 * std::sin(2 * M_PI * 440 * t + std::sin(3 * t));
        // The three amplitudes sum to 0.5, so a sample cannot exceed half of full scale and the
        // conversion cannot overflow. The right channel is the left one at 0.9, so the two differ.
        block.push_back(static_cast<int16_t>(std::lround(s * 32767)));
        block.push_back(static_cast<int16_t>(std::lround(s * 0.9 * 32767)));
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 2));
    return static_cast<bool>(out);
}

// Encodes an XML document so that it can sit as plain text inside another XML element.
std::string base64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : bytes) {
        // Old bits fall off the top of the accumulator harmlessly, as only the lowest `count` bits
        // are still to be written and fewer than 6 remain after each byte.
        bits = bits << 8 | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += alphabet[bits >> count & 63];
        }
    }
    // Leftover bits are padded with zeros on the right to a full group of six, then '=' fills up
    // to a multiple of four. The single byte 'M' (77) gives 'T', then the bits 01 become 010000,
    // 'Q', and the result is "TQ==".
    if (count > 0)
        out += alphabet[bits << (6 - count) & 63];
    while (out.size() % 4)
        out += '=';
    return out;
}

// The stand-in painter's page as a straight-alpha RGBA PNG for ffmpeg's overlay.
bool writeSubtitlePng(const std::string& path, int width, int height)
{
    const std::vector<uint8_t> page = paintSubtitle(kSubtitleDocument, width, height);
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 32);
    if (!bitmap)
        return false;
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        const uint8_t* src = &page[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            const int a = src[x * 4 + 3];
            // The page's colours are multiplied by alpha, so this divides it out again with
            // rounding: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. Fully transparent pixels
            // become 0, which also avoids dividing by zero.
            auto straight = [&](int c) { return static_cast<BYTE>(a ? std::min(255, (c * 255 + a / 2) / a) : 0); };
            // The page is laid out as blue, green, red, alpha; the FI_RGBA constants place each
            // channel where FreeImage keeps it on this platform.
            row[x * 4 + FI_RGBA_BLUE] = straight(src[x * 4]);
            row[x * 4 + FI_RGBA_GREEN] = straight(src[x * 4 + 1]);
            row[x * 4 + FI_RGBA_RED] = straight(src[x * 4 + 2]);
            row[x * 4 + FI_RGBA_ALPHA] = static_cast<BYTE>(a);
        }
    }
    const bool ok = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), PNG_DEFAULT) != 0;
    FreeImage_Unload(bitmap);
    return ok;
}

// Six significant digits hide binary rounding: 0.2 - 0.12 prints as 0.08. Trailing zeros are
// dropped, so 31.0 prints as 31.
std::string num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

} // namespace

// Returns one frame number per picture, taken from the file that makeFixture left in the
// directory. If that is missing or does not begin with a number, the default show's timing is used
// instead.
std::vector<int> pictureProbeFrames(const std::string& dir)
{
    std::vector<int> frames;
    std::ifstream in(dir + "/probe.frames");
    for (int frame; in >> frame;)
        frames.push_back(frame);
    if (!frames.empty())
        return frames;
    // Picture k starts at 3k s; from the second on, its first 1 s is the transition from the one before.
    const double step = kPictureSeconds - kTransitionSeconds;
    // Gives the first frame of each picture after its transition has ended: 0 for the first, (3 +
    // 1) * 25 = 100 for the second, 175 for the third and 700 for the tenth. makeFixture has the
    // same formula, so change both together.
    for (int k = 0; k < kPictures; ++k)
        frames.push_back(static_cast<int>(std::lround((k * step + (k ? kTransitionSeconds : 0.0)) * kFps)));
    return frames;
}

bool makeFixture(const std::string& dir, const FixtureOptions& options, std::string& error)
{
    const int kOutWidth = options.width, kOutHeight = options.height;
    const bool grain = options.highEntropy;
    // A count of zero or less selects the default for the kind of show, so there is at least one
    // picture from here on.
    const int pictures = options.pictures > 0 ? options.pictures : grain ? kDistinctGrainPhotos : kPictures;
    const int distinct = grain ? std::min(pictures, kDistinctGrainPhotos) : pictures;
    const double pictureSeconds = grain ? kGrainPictureSeconds : kPictureSeconds;
    const bool subtitle = !grain;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string abs = std::filesystem::absolute(dir).lexically_normal().string();
    FreeImage_Initialise(FALSE);
    const auto photo = [&](int k) { return abs + "/p" + std::to_string(k) + ".jpg"; };
    if (!writePhotos(abs, distinct, options, error))
        return false;
    // Past the distinct photos, hard links: other files to the engine (its caches key by path), no more disk.
    for (int k = distinct; k < pictures; ++k) {
        // create_hard_link fails if the name exists, so an earlier file is removed first. With 20
        // distinct photos, p20 links to p0 and p21 to p1.
        std::filesystem::remove(photo(k), ec);
        std::filesystem::create_hard_link(photo(k % distinct), photo(k), ec);
        if (ec) {
            error = "cannot link " + photo(k) + ": " + ec.message();
            return false;
        }
    }
    for (int k = pictures;; ++k) // a fixture made before with more pictures
        if (!std::filesystem::remove(photo(k), ec))
            break;

    // Our show: picture k on [kS, kS + P), transition k on [kS + S, kS + P) (S = P - 1), music over it all
    // with 1 s fades.
    const double step = pictureSeconds - kTransitionSeconds;
    const double length = pictures * step + kTransitionSeconds;
    // The music outlasts the show by at least a second: the 31 s show gets 40 s, the 81 s one 82
    // s.
    if (!writeWav(abs + "/music.wav", std::max(40.0, length + 1.0))) {
        error = "cannot write the music";
        return false;
    }
    // Entry by entry, this list must correspond to peerTransitions below, as both are indexed by
    // the number of the transition.
    const char* transitions[] = {"crossfade\\crossfade.kseq", "wipe\\wipe.kseq", "push\\push.kseq", "iris\\iris.kseq"};
    const char* peerTransitions[] = {"fade", "wipeleft", "slideleft", "circleopen"};
    const int kinds = grain ? 1 : 4;
    uint32_t seed = 20130601u;
    // The moves chosen while writing the XML are kept so that the filter graph further down
    // repeats them picture by picture.
    std::vector<Motion> motions;
    std::ostringstream xml;
    xml << "<infile><videotracklist duration=\"" << num(length) << "\">";
    // Track indexes rise from -100000 for pictures, to 0 for transitions, to 10000000 and up for
    // the subtitle, so pictures stay below the transitions for up to 100000 of them.
    for (int k = 0; k < pictures; ++k) {
        const Motion m = kPresets[nextRandom(seed) % (sizeof kPresets / sizeof kPresets[0])];
        motions.push_back(m);
        xml << "<track start=\"" << num(k * step) << "\" duration=\"" << num(pictureSeconds) << "\" index=\""
            << -100000 + k << "\"><filter duration=\"" << num(pictureSeconds)
            << "\" src=\"kenburns\\kenburns.kseq\"><boolean name=\"enableshadow\" value=\"0\"/>"
               "<float name=\"rotation\" value=\"0\"/><string name=\"color\" value=\"#000000\"/><uri name=\"first\" "
               "value=\"file://"
            << photo(k) << "\"/><float name=\"startx\" value=\"" << num(m.x0) << "\"/><float name=\"starty\" value=\""
            << num(m.y0) << "\"/><float name=\"startz\" value=\"" << num(m.z0) << "\"/><float name=\"endx\" value=\""
            << num(m.x1) << "\"/><float name=\"endy\" value=\"" << num(m.y1) << "\"/><float name=\"endz\" value=\""
            << num(m.z1) << "\"/></filter></track>";
    }
    // Transition k starts where picture k + 1 does and ends with picture k: the first one covers 3
    // to 4 s in the default show. One picture gives none.
    for (int k = 0; k + 1 < pictures; ++k)
        xml << "<track start=\"" << num(k * step + step) << "\" duration=\"" << num(kTransitionSeconds)
            << "\" index=\"0\"><filter duration=\"" << num(kTransitionSeconds) << "\" src=\"" << transitions[k % kinds]
            << "\"/></track>";
    auto track = [&](double start, double duration, int index, const std::string& src, const std::string& params) {
        xml << "<track start=\"" << num(start) << "\" duration=\"" << num(duration) << "\" index=\"" << index
            << "\" enabled=\"1\"><filter duration=\"" << num(duration) << "\" src=\"" << src << "\">" << params
            << "</filter></track>";
    };
    if (subtitle) {
        // The subtitle as the program's writer puts it: the overlay, its two alpha fades and the merge.
        const double shown = kSubtitleEnd - kSubtitleStart;
        track(kSubtitleStart, shown, 10000000, "subtitlefilter\\filter_subtitle.filter",
              "<passthrough name=\"plugindata\">" + base64(kSubtitleDocument) + "</passthrough>");
        track(kSubtitleStart, kSubtitleFade, 10000001, "fade\\fade.kfilter",
              "<string name=\"fadein\" value=\"true\"/><string name=\"alphafade\" value=\"true\"/>");
        track(kSubtitleEnd - kSubtitleFade, kSubtitleFade, 10000001, "fade\\fade.kfilter",
              "<string name=\"fadein\" value=\"false\"/><string name=\"alphafade\" value=\"true\"/>");
        track(kSubtitleStart, shown, 10000002, "mergefilter\\filter_merge.filter", "");
    }
    xml << "</videotracklist><audiotracklist duration=\"" << num(length) << "\"><track start=\"0\" duration=\""
        << num(length) << "\" index=\"0\"><audio duration=\"" << num(length)
        << "\" starttime=\"0\" fade-in=\"1\" fade-out=\"1\" src=\"file://" << abs
        << "/music.wav\"/></track></audiotracklist></infile>\n";
    std::ofstream(abs + "/show.xml") << xml.str();
    // Removed whether or not a new one follows, so that a show without a subtitle does not keep
    // the picture of an earlier run.
    std::filesystem::remove(abs + "/subtitle.png", ec);
    if (subtitle && !writeSubtitlePng(abs + "/subtitle.png", kOutWidth, kOutHeight)) {
        error = "cannot write the subtitle picture";
        return false;
    }
    {
        std::ofstream probe(abs + "/probe.frames");
        for (int k = 0; k < pictures; ++k)
            probe << std::lround((k * step + (k ? kTransitionSeconds : 0.0)) * kFps) << "\n";
    }

    // The peer's filter graph: each picture decoded and scaled once onto a canvas of twice the output size
    // (the picture fitted and centred, as ours), looped, and moved by zoompan with our view formulas:
    // view width w = W (1 - 2z/1.1), centre (W/2 - x W/2, H/2 + y H), all linear in u = frame / frames.
    const int frames = static_cast<int>(pictureSeconds * kFps);
    const int canvasW = 2 * kOutWidth, canvasH = 2 * kOutHeight;
    std::ostringstream f;
    for (int k = 0; k < pictures; ++k) {
        const Motion& m = motions[static_cast<size_t>(k)];
        // Builds an expression in ffmpeg's output frame counter. The inner brackets keep a
        // negative difference valid: a zoom from 0.2 to 0 gives (0.2+(-0.2)*on/100). The outer
        // ones let it follow a minus sign.
        auto lin = [&](double a, double b) {
            return "(" + num(a) + "+(" + num(b - a) + ")*on/" + std::to_string(frames) + ")";
        };
        // zoompan wants a magnification, the inverse of the view width: z = 0.2 gives 1 / 0.636,
        // about 1.57.
        const std::string zoom = "1/(1-2*" + lin(m.z0, m.z1) + "/1.1)";
        // Only the height is fitted, and -2 derives an even width from it. The picture must
        // therefore not be wider in proportion than the output, as pad cannot shrink: a 4:3 photo
        // for 1920x1080 scales to 2880x2160 and gets 480 pixels on each side of a 3840 canvas.
        f << "[" << k << ":v]scale=-2:" << canvasH << ",pad=" << canvasW << ":" << canvasH
          << ":(ow-iw)/2:(oh-ih)/2,loop=loop=" << frames - 1 << ":size=1,setpts=N/" << kFps << "/TB,zoompan=z='" << zoom
          << "':x='iw/2-" << lin(m.x0, m.x1) << "*iw/2-iw/zoom/2':y='ih/2+" << lin(m.y0, m.y1)
          << "*ih-ih/zoom/2':d=1:s=" << kOutWidth << "x" << kOutHeight << ":fps=" << kFps << ",format=yuv420p[v" << k
          << "];\n";
    }
    // Folds the pictures from left to right, `last` naming the result so far. Before picture k
    // joins, that result lasts k * step + 1 s, so an offset of k * step puts the fade on its final
    // second. The last join is labelled "shown", which the output stage expects.
    std::string last = "v0";
    for (int k = 1; k < pictures; ++k) {
        const std::string next = k + 1 == pictures ? "shown" : "x" + std::to_string(k);
        f << "[" << last << "][v" << k << "]xfade=transition=" << peerTransitions[(k - 1) % kinds]
          << ":duration=" << num(kTransitionSeconds) << ":offset=" << num(k * step) << "[" << next << "];\n";
        last = next;
    }
    // Without any join nothing would carry the label "shown", so a pass-through filter supplies
    // it.
    if (pictures == 1)
        f << "[v0]null[shown];\n";
    if (subtitle) {
        // The subtitle picture is the input after the music, looped by the script.
        f << "[" << pictures + 1 << ":v]trim=end=" << num(length) << ",format=rgba,fade=t=in:st=" << num(kSubtitleStart)
          << ":d=" << num(kSubtitleFade) << ":alpha=1,fade=t=out:st=" << num(kSubtitleEnd - kSubtitleFade)
          << ":d=" << num(kSubtitleFade) << ":alpha=1[sub];\n";
        f << "[shown][sub]overlay=0:0:enable='between(t," << num(kSubtitleStart) << "," << num(kSubtitleEnd)
          << ")',format=yuv420p[vout];\n";
    } else {
        f << "[shown]format=yuv420p[vout];\n";
    }
    // Inputs are numbered by position: pictures from 0, then the music, then the subtitle, so
    // ffmpeg must be given them in that order. The sound is cut to the show's length, and its
    // fade-out starts one second before that cut.
    f << "[" << pictures << ":a]atrim=0:" << num(length) << ",afade=t=in:st=0:d=1,afade=t=out:st=" << num(length - 1)
      << ":d=1[aout]\n";
    std::ofstream(abs + "/peer.filter") << f.str();
    return true;
}

// Its file names differ from those of makeFixture, so both can use one directory. The length
// should be at least one minute, or the credits would start before zero.
bool makeLongFixture(const std::string& dir, double minutes, int credits, std::string& error)
{
    constexpr int kDistinct = 24;
    constexpr double kSlot = 5.0, kFade = 1.0, kMusic = 60.0, kCredits = 60.0;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string abs = std::filesystem::absolute(dir).lexically_normal().string();
    FreeImage_Initialise(FALSE);
    // Pictures already present are kept, which saves encoding 24 images of 12 megapixels again;
    // delete them after changing writePhoto, or the old ones stay in use.
    for (int k = 0; k < kDistinct; ++k) {
        const std::string path = abs + "/long" + std::to_string(k) + ".png";
        if (!std::filesystem::exists(path) && !writePhoto(path, k, 4000, 3000, FIF_PNG)) {
            error = "cannot write the pictures in " + abs;
            return false;
        }
    }
    if (!writeWav(abs + "/music60.wav", kMusic)) {
        error = "cannot write the music";
        return false;
    }
    // Pictures of 5 s meeting in 1-s transitions until the credits, which scroll over the last minute.
    const double length = minutes * 60.0;
    const double step = kSlot - kFade;
    // Picture tracks end no later than the credits begin when there is room for one: ten minutes
    // give (600 - 61) / 4 = 134 pictures, the last ending at 133 * 4 + 5 = 537 s, and the credits
    // start at 540 s. A shorter show still gets one picture.
    const int pictures = std::max(1, static_cast<int>((length - kCredits - kFade) / step));
    const char* transitions[] = {"crossfade\\crossfade.kseq", "wipe\\wipe.kseq", "push\\push.kseq", "iris\\iris.kseq"};
    uint32_t seed = 20131101u;
    std::ostringstream xml;
    xml << "<infile><videotracklist duration=\"" << num(length) << "\">";
    for (int k = 0; k < pictures; ++k) {
        const Motion m = kPresets[nextRandom(seed) % (sizeof kPresets / sizeof kPresets[0])];
        // The 24 files are reused in turn, so picture 24 shows long0.png again, though usually
        // with another move.
        xml << "<track start=\"" << num(k * step) << "\" duration=\"" << num(kSlot) << "\" index=\"" << -100000 + k
            << "\"><filter duration=\"" << num(kSlot)
            << "\" src=\"kenburns\\kenburns.kseq\"><boolean name=\"enableshadow\" value=\"0\"/>"
               "<float name=\"rotation\" value=\"0\"/><string name=\"color\" value=\"#000000\"/><uri name=\"first\" "
               "value=\"file://"
            << abs << "/long" << k % kDistinct << ".png\"/><float name=\"startx\" value=\"" << num(m.x0)
            << "\"/><float name=\"starty\" value=\"" << num(m.y0) << "\"/><float name=\"startz\" value=\"" << num(m.z0)
            << "\"/><float name=\"endx\" value=\"" << num(m.x1) << "\"/><float name=\"endy\" value=\"" << num(m.y1)
            << "\"/><float name=\"endz\" value=\"" << num(m.z1) << "\"/></filter></track>";
        if (k + 1 < pictures)
            xml << "<track start=\"" << num(k * step + step) << "\" duration=\"" << num(kFade)
                << "\" index=\"0\"><filter duration=\"" << num(kFade) << "\" src=\"" << transitions[k % 4]
                << "\"/></track>";
    }
    // One page as tall as `credits` screens (a screen is 100 x 56.25 document units), a line of names on each.
    std::ostringstream page;
    page << "<graphicdocument version=\"1\"><content x=\"0\" y=\"0\" width=\"100\" height=\"" << num(56.25 * credits)
         << "\"/>";
    for (int screen = 0; screen < credits; ++screen)
        page << "<text>Scene " << screen + 1 << ": the harbour, the boats, the light and everyone who was there</text>";
    page << "</graphicdocument>";
    const double creditsStart = length - kCredits;
    xml << "<track start=\"" << num(creditsStart) << "\" duration=\"" << num(kCredits)
        << "\" index=\"9999999\" enabled=\"1\"><filter duration=\"" << num(kCredits)
        << "\" src=\"creditsfilter\\filter_credits.filter\"><string name=\"backgroundtype\" value=\"bt_singlecolor\"/>"
           "<string name=\"type\" value=\"ct_scrolling\"/><string name=\"color\" value=\"#102030\"/>"
           "<passthrough name=\"plugindata_0\">"
        << base64(page.str()) << "</passthrough></filter></track>";
    xml << "</videotracklist><audiotracklist duration=\"" << num(length) << "\">";
    // The one-minute sound is laid end to end and the last piece is cut to fit: 150 s gives tracks
    // of 60, 60 and 30 s.
    for (int k = 0; k * kMusic < length; ++k) {
        const double duration = std::min(kMusic, length - k * kMusic);
        xml << "<track start=\"" << num(k * kMusic) << "\" duration=\"" << num(duration) << "\" index=\"" << k
            << "\"><audio duration=\"" << num(duration) << "\" starttime=\"0\" src=\"file://" << abs
            << "/music60.wav\"/></track>";
    }
    xml << "</audiotracklist></infile>\n";
    std::ofstream(abs + "/long.xml") << xml.str();
    return true;
}

} // namespace bench
