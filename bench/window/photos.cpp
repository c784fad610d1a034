/*
 * Draws synthetic photos and saves them as JPEGs, several at once. makePhotos() fixes all the
 * paths first, then its workers draw numbers from a shared counter and call writePhoto() for files
 * that do not exist yet. Each picture depends only on its number and size, so neither the thread
 * nor the order of work changes it.
 */
#include "bench/window/photos.h"

#include <FreeImage.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace windowbench {

namespace {

// A xorshift step, which also moves the caller's seed on. Zero would stay zero for ever, so the
// seed must start as something else.
std::uint32_t nextRandom(std::uint32_t& seed)
{
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}

bool writePhoto(const std::string& path, int index, int width, int height)
{
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    if (!bitmap)
        return false;
    std::uint32_t seed = 0x9E3779B9u * static_cast<std::uint32_t>(index + 3);
    // Value noise on a lattice of 4 pixels for texture, bands with hard edges, and grain in every channel.
    constexpr int kCell = 4;
    // Two more than the whole cells, because the blend below reads the next point too: at width 10
    // the last x is 9, its cell is 2, and points 0 to 3 are needed.
    const int latticeWidth = width / kCell + 2;
    std::vector<std::int16_t> lattice(static_cast<std::size_t>(latticeWidth) * (height / kCell + 2));
    for (std::int16_t& value : lattice)
        value = static_cast<std::int16_t>(static_cast<int>(nextRandom(seed) % 101) - 50);
    const double hue = index * 0.9;
    for (int y = 0; y < height; ++y) {
        // FreeImage keeps the bottom row first, so y = 0 at the top is its last scan line.
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        const double v = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            const int cx = x / kCell, cy = y / kCell, fx = x % kCell, fy = y % kCell;
            const auto at = [&](int i, int j) {
                return static_cast<int>(lattice[static_cast<std::size_t>(j) * latticeWidth + i]);
            };
            // Bilinear blend whose weights add up to 16, so it stays within -50 to 50. With 40 at
            // the left point, 0 at the right, fx = 1 and fy = 0 it gives 40 * 3 * 4 / 16 = 30.
            const int texture = ((at(cx, cy) * (kCell - fx) + at(cx + 1, cy) * fx) * (kCell - fy) +
                                 (at(cx, cy + 1) * (kCell - fx) + at(cx + 1, cy + 1) * fx) * fy) /
                                (kCell * kCell);
            const double light = std::sin(hue + 30 * u + 8 * std::sin(6 * v + hue)) > 0.5 ? 0.6 : 1.0;
            const std::uint32_t grain = nextRandom(seed);
            // Needed because the sums leave the byte range: red can reach 200 + 50 + 7 = 257.
            const auto clip = [](double c) { return static_cast<BYTE>(std::clamp(static_cast<int>(c), 0, 255)); };
            row[x * 3 + FI_RGBA_RED] =
                clip(light * (130 + 70 * std::sin(hue + 3 * u + v)) + texture + static_cast<int>(grain & 15) - 8);
            row[x * 3 + FI_RGBA_GREEN] = clip(light * (125 + 70 * std::sin(hue + 2 + 2 * v - u)) + texture +
                                              static_cast<int>(grain >> 8 & 15) - 8);
            row[x * 3 + FI_RGBA_BLUE] = clip(light * (115 + 70 * std::sin(hue + 4 + 5 * u * v)) + texture / 2 +
                                             static_cast<int>(grain >> 16 & 15) - 8);
        }
    }
    // Saved under another name and renamed when complete, since makePhotos() takes any file with
    // the final name as done.
    const std::string partial = path + ".part";
    const bool ok = FreeImage_Save(FIF_JPEG, bitmap, partial.c_str(), 92) != 0;
    FreeImage_Unload(bitmap);
    std::error_code failed;
    if (ok)
        std::filesystem::rename(partial, path, failed);
    return ok && !failed;
}

} // namespace

std::vector<std::string> makePhotos(const std::string& dir, int count, int width, int height, std::string& error)
{
    std::error_code failed;
    std::filesystem::create_directories(dir, failed);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo%02d.jpg", i);
        paths.push_back(dir + name);
    }
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    // hardware_concurrency() may return 0, which becomes one thread; the inner max keeps the upper
    // bound at 1 when count is 0.
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::max(count, 1));
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int k; ok && (k = next++) < count;) {
                const std::string& path = paths[static_cast<std::size_t>(k)];
                // Only the name is checked, so pictures of another size need another folder. After
                // a failure the workers finish their current picture and take no more.
                if (!std::filesystem::exists(path) && !writePhoto(path, k, width, height))
                    ok = false;
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    if (!ok) {
        error = "cannot write the photos in " + dir;
        paths.clear();
    }
    return paths;
}

} // namespace windowbench
