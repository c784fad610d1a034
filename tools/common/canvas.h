// A small RGBA canvas for the build-time art generators: plain shapes drawn pixel by pixel, written
// out through FreeImage.
#pragma once

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace art {

// Holds a grid of RGBA pixels in memory, draws simple shapes into it and writes it out as an
// image. Hard-edged shapes pass through put, which drops whatever falls outside the grid and
// replaces what lies beneath, so the order of drawing decides what shows. The soft-edged disc goes
// through blend instead, which mixes with the pixels already there. For output, toDib copies the
// grid into a FreeImage bitmap, which save writes to a path and png turns into bytes; saveInto
// wraps save for a folder and a tool name.
struct Colour
{
    std::uint8_t r, g, b, a;
};

constexpr Colour kClear{0, 0, 0, 0};

inline Colour mix(Colour a, Colour b, double t)
{
    const auto lerp = [t](std::uint8_t x, std::uint8_t y) {
        // The bytes are promoted to int, so y - x may be negative: from 200 to 100 at t = 0.25
        // gives 175. The clamp keeps the result between the two ends.
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * std::clamp(t, 0.0, 1.0)));
    };
    return Colour{lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

class Canvas
{
public:
    Canvas(int w, int h, Colour c = kClear) : m_w(w), m_h(h), m_pixels(static_cast<std::size_t>(w * h), c) {}

    int w() const { return m_w; }
    int h() const { return m_h; }
    const std::vector<Colour>& pixels() const { return m_pixels; }
    // No bounds check here, unlike put: x and y must lie inside the canvas.
    Colour at(int x, int y) const { return m_pixels[static_cast<std::size_t>(y * m_w + x)]; }
    void put(int x, int y, Colour c)
    {
        // Clipping here lets shapes hang over the edges. The alpha is replaced too, so drawing
        // with kClear erases.
        if (x >= 0 && y >= 0 && x < m_w && y < m_h)
            m_pixels[static_cast<std::size_t>(y * m_w + x)] = c;
    }
    void fill(int x, int y, int w, int h, Colour c)
    {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                put(i, j, c);
    }
    void frame(int x, int y, int w, int h, Colour c)
    {
        fill(x, y, w, 1, c);
        fill(x, y + h - 1, w, 1, c);
        fill(x, y, 1, h, c);
        fill(x + w - 1, y, 1, h, c);
    }
    void verticalGradient(int x, int y, int w, int h, Colour top, Colour bottom)
    {
        // Dividing by h - 1 gives the last row exactly the bottom colour: three rows use 0, 0.5
        // and 1. A single row takes the top colour and avoids dividing by zero.
        for (int j = 0; j < h; ++j)
            fill(x, y + j, w, 1, mix(top, bottom, h > 1 ? double(j) / (h - 1) : 0));
    }
    void disc(double cx, double cy, double radius, Colour c)
    {
        // Distances are measured from pixel centres, hence the 0.5: a disc at (8, 8) with radius 1
        // covers the four pixels around that corner.
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius)
                    put(x, y, c);
    }
    // Whole canvas, top to bottom.
    void verticalGradient(Colour top, Colour bottom) { verticalGradient(0, 0, m_w, m_h, top, bottom); }
    void line(double x0, double y0, double x1, double y1, Colour c)
    {
        // One step more than the longer axis leaves no gaps, and keeps the divisor above zero when
        // both ends coincide.
        const int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            put(static_cast<int>(std::lround(x0 + (x1 - x0) * t)), static_cast<int>(std::lround(y0 + (y1 - y0) * t)),
                c);
        }
    }
    // The heart curve (x² + y² − 1)³ = x² y³, filled, size being its half width.
    void heart(double cx, double cy, double size, Colour c)
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                // Rows grow downward while the curve's y grows upward, so v is negated; otherwise
                // the heart would stand on its head. size must not be zero.
                const double u = (x + 0.5 - cx) / size, v = -(y + 0.5 - cy) / size;
                const double f = std::pow(u * u + v * v - 1, 3) - u * u * v * v * v;
                if (f <= 0)
                    put(x, y, c);
            }
    }
    // Anti-aliased by the coverage of each pixel centre's distance to the edge, blended over what is there.
    void smoothDisc(double cx, double cy, double radius, Colour c)
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                // With radius 7, a centre 6.5 away is fully covered, one at 7 half covered and one
                // at 7.5 not at all.
                const double cover = std::clamp(radius - d + 0.5, 0.0, 1.0);
                if (cover > 0)
                    blend(x, y, c, cover);
            }
    }
    void ring(double cx, double cy, double outer, double inner, Colour c)
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (d <= outer && d >= inner)
                    put(x, y, c);
            }
    }
    // Rounded rectangle, filled.
    void rounded(int x, int y, int w, int h, int radius, Colour c)
    {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // How far the pixel reaches into a corner zone, zero between the zones. For w = 22
                // and radius 4, i = 0 gives 4, 4 to 17 give 0, and 21 gives 4.
                const int dx = std::max({radius - i, i - (w - 1 - radius), 0});
                const int dy = std::max({radius - j, j - (h - 1 - radius), 0});
                if (dx * dx + dy * dy <= radius * radius)
                    put(x + i, y + j, c);
            }
    }
    void triangle(double ax, double ay, double bx, double by, double cx, double cy, Colour c)
    {
        const auto side = [](double px, double py, double qx, double qy, double x, double y) {
            return (qx - px) * (y - py) - (qy - py) * (x - px);
        };
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double d1 = side(ax, ay, bx, by, px, py), d2 = side(bx, by, cx, cy, px, py),
                             d3 = side(cx, cy, ax, ay, px, py);
                // A pixel is outside only when the signs are mixed, so the corners may be given in
                // either direction, and centres exactly on an edge count as inside.
                if (!((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0)))
                    put(x, y, c);
            }
    }

    // The caller owns the returned bitmap and must unload it; null when allocation fails.
    FIBITMAP* toDib() const
    {
        FIBITMAP* dib = FreeImage_Allocate(m_w, m_h, 32);
        if (!dib)
            return nullptr;
        for (int y = 0; y < m_h; ++y) {
            // FreeImage rows run bottom-up.
            BYTE* row = FreeImage_GetScanLine(dib, m_h - 1 - y);
            for (int x = 0; x < m_w; ++x) {
                const Colour& c = m_pixels[static_cast<std::size_t>(y * m_w + x)];
                row[x * 4 + FI_RGBA_RED] = c.r;
                row[x * 4 + FI_RGBA_GREEN] = c.g;
                row[x * 4 + FI_RGBA_BLUE] = c.b;
                row[x * 4 + FI_RGBA_ALPHA] = c.a;
            }
        }
        return dib;
    }
    bool save(const std::string& path, FREE_IMAGE_FORMAT format = FIF_PNG) const
    {
        FIBITMAP* dib = toDib();
        const bool ok = dib && FreeImage_Save(format, dib, path.c_str(), 0) != 0;
        FreeImage_Unload(dib);
        if (!ok)
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return ok;
    }
    // Returns an empty vector on failure.
    std::vector<std::uint8_t> png() const
    {
        std::vector<std::uint8_t> bytes;
        FIBITMAP* dib = toDib();
        FIMEMORY* memory = FreeImage_OpenMemory();
        if (dib && memory && FreeImage_SaveToMemory(FIF_PNG, dib, memory, 0)) {
            BYTE* data = nullptr;
            DWORD size = 0;
            // The acquired buffer belongs to the memory stream, so its bytes are copied before the
            // stream is closed.
            if (FreeImage_AcquireMemory(memory, &data, &size))
                bytes.assign(data, data + size);
        }
        FreeImage_CloseMemory(memory);
        FreeImage_Unload(dib);
        return bytes;
    }

private:
    // Indexes directly without clipping, so callers must pass coordinates inside the canvas, as
    // smoothDisc's loops do.
    void blend(int x, int y, Colour c, double cover)
    {
        Colour& p = m_pixels[static_cast<std::size_t>(y * m_w + x)];
        const double a = c.a / 255.0 * cover, below = p.a / 255.0;
        const double out = a + below * (1 - a);
        if (out <= 0)
            return;
        // Colours are stored without alpha multiplied in, so the weighted sum is divided by the
        // resulting alpha. Opaque colour at half cover over a clear pixel keeps its full colour
        // and gets alpha 128, with no dark fringe.
        const auto channel = [&](std::uint8_t top, std::uint8_t under) {
            return static_cast<std::uint8_t>(std::lround((top * a + under * below * (1 - a)) / out));
        };
        p = Colour{channel(c.r, p.r), channel(c.g, p.g), channel(c.b, p.b), std::uint8_t(std::lround(out * 255))};
    }

    int m_w, m_h;
    // Row by row from the top, pixel (x, y) at y * m_w + x.
    std::vector<Colour> m_pixels;
};

// Writes a picture into the output folder of a generator; a failure is told on stderr under the tool's name.
inline bool saveInto(const Canvas& canvas, const std::string& folder, const std::string& name, const char* tool)
{
    const std::string path = folder + "/" + name;
    if (canvas.save(path))
        return true;
    // save has already reported the path; this second line adds which tool failed.
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return false;
}

} // namespace art
