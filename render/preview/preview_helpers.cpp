/*
 * Formats times, scales and fades pictures and supplies the millisecond tick. The functions share
 * no state; the bitmap form of scaleToCover converts to an image and back around the image form.
 */
#include "render/preview/preview_helpers.h"

#include <algorithm>
#include <chrono>

namespace kestrel::wx::preview {

wxString formatHms(double seconds)
{
    const int s = static_cast<int>(seconds);
    // Fractions are cut off first. 3725 seconds gives 1 hour, 62 - 60 = 2 minutes and 5 seconds:
    // "01:02:05".
    return wxString::Format("%0.2d:%0.2d:%0.2d", s / 3600, s / 60 - (s / 3600) * 60, s % 60);
}

wxString formatMs(double seconds)
{
    const int s = static_cast<int>(seconds);
    return wxString::Format("%0.2d:%0.2d", s / 60, s % 60);
}

void limitAlpha(unsigned char* alpha, std::int32_t count, unsigned char limit)
{
    for (std::int32_t i = 0; i < count; ++i)
        alpha[i] = std::min(alpha[i], limit);
}

wxImage scaleToCover(const wxImage& image, const wxSize& size)
{
    wxImage out(std::max(size.x, 1), std::max(size.y, 1));
    out.InitAlpha();
    // An unusable picture returns early, so the division below never meets a zero width or height.
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return out;
    const double factor = std::max(double(size.x) / image.GetWidth(), double(size.y) / image.GetHeight());
    const int scaledWidth = std::max(static_cast<int>(image.GetWidth() * factor), 1);
    const int scaledHeight = std::max(static_cast<int>(image.GetHeight() * factor), 1);
    const wxImage scaled = image.Scale(scaledWidth, scaledHeight, wxIMAGE_QUALITY_NORMAL);
    // Negative when the scaled picture overhangs. A 200x100 picture covering 100x100 keeps factor
    // 1, so left is -50; the loop starts at x 0 and reads source column 50.
    const int left = (size.x - scaledWidth) / 2;
    const int top = (size.y - scaledHeight) / 2;

    const unsigned char* rgb = scaled.GetData();
    const unsigned char* alpha = scaled.HasAlpha() ? scaled.GetAlpha() : nullptr;
    unsigned char* outRgb = out.GetData();
    unsigned char* outAlpha = out.GetAlpha();
    std::fill_n(outRgb, std::size_t(out.GetWidth()) * out.GetHeight() * 3, 0);
    std::fill_n(outAlpha, std::size_t(out.GetWidth()) * out.GetHeight(), 0);
    for (int y = std::max(top, 0); y < std::min(top + scaledHeight, out.GetHeight()); ++y)
        for (int x = std::max(left, 0); x < std::min(left + scaledWidth, out.GetWidth()); ++x) {
            const std::size_t from = std::size_t(y - top) * scaledWidth + (x - left);
            const std::size_t to = std::size_t(y) * out.GetWidth() + x;
            std::copy_n(rgb + from * 3, 3, outRgb + to * 3);
            outAlpha[to] = alpha ? alpha[from] : 255;
        }
    return out;
}

wxBitmap scaleToCover(const wxBitmap& bitmap, const wxSize& size)
{
    return wxBitmap(scaleToCover(bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage(), size), 32);
}

std::uint32_t tickCount()
{
    using namespace std::chrono;
    // The steady clock ignores changes of the system time. The cut to 32 bits wraps after about
    // 49.7 days.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace kestrel::wx::preview
