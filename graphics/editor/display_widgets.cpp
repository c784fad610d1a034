/*
 * Paints three kinds of window: a picture scaled to fit, a gradient gauge and a header strip with
 * texts and an icon. The setters store their input and call Refresh; the drawing follows in the
 * paint event. The picture window keeps the original bitmap beside a scaled copy that is rebuilt
 * on a new bitmap or a resize, so painting just copies it. The gauge works out its fill and
 * colours anew at every paint, while the header keeps its stretched fill picture between paints.
 */
#include "graphics/editor/display_widgets.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

namespace graphics::components {

// clang-format off
wxBEGIN_EVENT_TABLE(CImageDisplay, wxWindow)
    EVT_PAINT(CImageDisplay::OnPaint)
    EVT_SIZE(CImageDisplay::OnSize)
wxEND_EVENT_TABLE()
// clang-format on

CImageDisplay::CImageDisplay(wxWindow* parent)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style. The base is default-constructed, so
    // the style is in place before Create makes the native window.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    m_background = GetBackgroundColour();
}

CImageDisplay::~CImageDisplay() = default;

void CImageDisplay::SetBitmap(const wxBitmap& bitmap)
{
    // Both copies go first, so after an invalid bitmap m_display is null and PaintTo draws just
    // the background and the frame.
    m_source.reset();
    m_display.reset();
    if (bitmap.IsOk()) {
        m_source = std::make_unique<wxBitmap>(bitmap);
        UpdateDisplayBitmap();
    }
    Refresh(true);
}

void CImageDisplay::SetColour(const wxColour& colour)
{
    m_background = colour;
    Refresh(true);
}

void CImageDisplay::UpdateDisplayBitmap()
{
    if (!m_source)
        return;
    m_display.reset();
    // The fit size counts when both sides are at least 1; the default falls through to the client
    // area.
    const wxSize target = m_fitSize.x >= 1 && m_fitSize.y >= 1 ? m_fitSize : GetClientSize();
    // Without an area there is nothing to fit to, so the picture stays unscaled until a size event
    // calls this again.
    if (target.x < 1 || target.y < 1) {
        m_display = std::make_unique<wxBitmap>(*m_source);
        return;
    }
    // Scaling starts from m_source, not from the previous m_display, so losses do not add up over
    // repeated resizes.
    wxImage image = m_source->ConvertToImage();
    const double ratio = static_cast<double>(image.GetWidth()) / image.GetHeight();
    int width, height;
    // The tighter side decides. A 400x200 picture has ratio 2: in 300x100 the height limits (100 <
    // 150) and gives 200x100, in 100x100 the width limits and gives 100x50.
    if (target.y < target.x / ratio) {
        width = static_cast<int>(ratio * target.y + 0.5);
        height = static_cast<int>(target.y + 0.5);
    } else {
        width = static_cast<int>(target.x + 0.5);
        height = static_cast<int>(target.x / ratio + 0.5);
    }
    // A very flat picture can round to nothing: 1000x2 in 100x100 gives a height of 0, and Rescale
    // needs at least 1.
    image.Rescale(std::max(width, 1), std::max(height, 1), wxIMAGE_QUALITY_NORMAL);
    m_display = std::make_unique<wxBitmap>(image);
}

void CImageDisplay::PaintTo(wxDC& dc)
{
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(m_background, 0));
    dc.SetBrush(wxBrush(m_background));
    dc.DrawRectangle(0, 0, size.x, size.y);
    if (m_display) {
        const int x = m_centreHorizontally ? (size.x - m_display->GetWidth()) / 2 : 0;
        const int y = m_centreVertically ? (size.y - m_display->GetHeight()) / 2 : 0;
        dc.DrawBitmap(*m_display, x, y, false);
    }
    // Comes after the picture, which can reach the window edges and would cover the frame.
    if (m_drawFrame) {
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, 0, size.x, size.y);
    }
}

void CImageDisplay::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    PaintTo(dc);
}

void CImageDisplay::OnSize(wxSizeEvent& event)
{
    UpdateDisplayBitmap();
    Refresh(true);
    event.Skip();
}

// clang-format off
wxBEGIN_EVENT_TABLE(CQualityControlGauge, wxWindow)
    EVT_PAINT(CQualityControlGauge::OnPaint)
    EVT_SIZE(CQualityControlGauge::OnSize)
wxEND_EVENT_TABLE()
// clang-format on

CQualityControlGauge::CQualityControlGauge(wxWindow* parent, const wxColour& low, const wxColour& high)
    : m_low(low), m_high(high)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, 0, wxDefaultPosition, wxDefaultSize, 0);
    SetMinSize(wxSize(-1, 30));
    SetSize(wxSize(50, 30));
}

void CQualityControlGauge::GetColourPositions(double x, double& k1, double& k2) const
{
    k1 = 0.4 + 0.4 * x;
    k2 = x;
}

void CQualityControlGauge::SetValue(int value)
{
    m_value = std::min(value, m_maximum);
    Refresh(true);
}

// Interpolates each channel linearly. The difference is taken in int, so a falling channel works
// too: 200 to 100 at 0.25 gives 175. The position must lie within 0 to 1 for the result to fit a
// byte.
wxColour CQualityControlGauge::ColourAt(double position) const
{
    auto channel = [position](unsigned char low, unsigned char high) {
        return static_cast<unsigned char>(low + (high - low) * position);
    };
    return wxColour(channel(m_low.Red(), m_high.Red()), channel(m_low.Green(), m_high.Green()),
                    channel(m_low.Blue(), m_high.Blue()), 255);
}

void CQualityControlGauge::PaintTo(wxDC& dc)
{
    const wxSize size = GetClientSize();
    const int w = size.x, h = size.y;
    const wxColour parentColour = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1));
    dc.SetBrush(wxBrush(parentColour));
    dc.DrawRectangle(0, 0, w, h);

    const double x = m_maximum > 0 ? static_cast<double>(m_value) / m_maximum : 0.0;
    double k1 = 0, k2 = 0;
    GetColourPositions(x, k1, k2);
    const wxColour c1 = ColourAt(k1), c2 = ColourAt(k2);
    // With the default positions this puts the lower one on the left: at x = 0.5 the fill runs
    // from 0.5 to 0.6, at x = 0.9 from 0.76 to 0.9.
    const wxColour& start = k1 > x ? c2 : c1;
    const wxColour& end = k1 > x ? c1 : c2;
    const int filled = static_cast<int>(w * x);
    // The fill is inset by one pixel to spare the outline; a fill too narrow for that is left out.
    if (filled - 2 > 0 && h - 2 > 0)
        dc.GradientFillLinear(wxRect(1, 1, filled - 2, h - 2), start, end, wxRIGHT);

    // The gloss fades out downwards; outside its rounded outline it is fully transparent.
    if (filled - 2 > 5) {
        const int glossHeight = (h + 6) / 3;
        wxBitmap shape(filled - 6, glossHeight, 24);
        {
            // The inner scope ends the memory DC and so releases the bitmap before it is
            // converted.
            wxMemoryDC shapeDc(shape);
            shapeDc.SetBackground(*wxBLACK_BRUSH);
            shapeDc.Clear();
            shapeDc.SetPen(*wxWHITE_PEN);
            shapeDc.SetBrush(*wxWHITE_BRUSH);
            shapeDc.DrawRoundedRectangle(0, 0, filled - 6, glossHeight, 4.0);
        }
        wxImage gloss = shape.ConvertToImage();
        // InitAlpha must not be called on an image that already has an alpha channel.
        if (gloss.HasAlpha())
            gloss.ClearAlpha();
        gloss.InitAlpha();
        for (int row = 0; row < gloss.GetHeight(); ++row) {
            // For a gloss 12 rows high, alpha falls from 190 in row 0 to 17 in row 11.
            const unsigned char alpha = static_cast<unsigned char>(190 - row * 189 / gloss.GetHeight());
            for (int column = 0; column < gloss.GetWidth(); ++column)
                gloss.SetAlpha(column, row, gloss.GetRed(column, row) == 0 ? 0 : alpha);
        }
        dc.DrawBitmap(wxBitmap(gloss), 2, 2, true);
    }

    // Five pixels in each corner of the fill take the parent's colour, which makes it look
    // rounded.
    dc.SetPen(wxPen(parentColour, 1));
    const wxPoint corners[] = {{1, 3},
                               {1, 2},
                               {1, 1},
                               {2, 1},
                               {3, 1},
                               {filled - 2, 3},
                               {filled - 2, 2},
                               {filled - 2, 1},
                               {filled - 3, 1},
                               {filled - 4, 1},
                               {1, h - 4},
                               {1, h - 3},
                               {1, h - 2},
                               {2, h - 2},
                               {3, h - 2},
                               {filled - 2, h - 4},
                               {filled - 2, h - 3},
                               {filled - 2, h - 2},
                               {filled - 3, h - 2},
                               {filled - 4, h - 2}};
    for (const wxPoint& corner : corners)
        dc.DrawPoint(corner);
}

void CQualityControlGauge::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    PaintTo(dc);
}

void CQualityControlGauge::OnSize(wxSizeEvent& event)
{
    Refresh(true);
    event.Skip();
}

CHeaderWindow::CHeaderWindow(wxWindow* parent, wxWindowID id, const wxBitmap& left, const wxBitmap& fill,
                             const wxPoint& position, const wxString& name)
    : CCustomWindow(parent, id, position, wxDefaultSize, 0, name), m_fill(fill), m_left(left)
{
    SetMinSize(wxSize(-1, m_fill.GetHeight()));
    SetMaxSize(wxSize(-1, m_fill.GetHeight()));
}

CHeaderWindow::~CHeaderWindow() = default;

void CHeaderWindow::SetTexts(const wxString& title, const wxString& subtitle)
{
    m_title = title;
    m_subtitle = subtitle;
    Refresh(false);
}

void CHeaderWindow::SetIcon(const wxBitmap& icon)
{
    m_icon.reset(icon.IsOk() ? new wxBitmap(icon) : nullptr);
    Refresh(false);
}

void CHeaderWindow::Paint(wxDC& dc)
{
    const wxSize size = GetClientSize();
    const int needed = size.x - m_left.GetWidth();
    // The stretched copy is reused while its width still matches. A fill picture wider than needed
    // is not shrunk; the window cuts off its right end.
    if (!m_stretchedFill || m_stretchedFill->GetWidth() != needed) {
        wxImage image = m_fill.ConvertToImage();
        if (image.GetWidth() < needed)
            image.Rescale(needed, image.GetHeight(), wxIMAGE_QUALITY_NORMAL);
        m_stretchedFill = std::make_unique<wxBitmap>(image);
    }
    dc.DrawBitmap(m_left, 0, 0, false);
    dc.DrawBitmap(*m_stretchedFill, m_left.GetWidth(), 0, false);
    if (m_icon)
        dc.DrawBitmap(*m_icon, size.x - m_icon->GetWidth() - 4, size.y / 2 - m_icon->GetHeight() / 2, true);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Without the face, fontconfig picks the closest one installed.
    if (!m_subtitle.empty()) {
        dc.SetFont(wxFont(wxNORMAL_FONT->GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD,
                          false, "Arial"));
        dc.SetTextForeground(wxColour(255, 255, 255));
        dc.DrawText(m_subtitle, 10, 44);
    }
    if (!m_title.empty()) {
        // The grey copy, one pixel further right and down, goes first so that the white text lies
        // over its own shadow.
        dc.SetFont(wxFont(24, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
        dc.SetTextForeground(wxColour(128, 128, 128));
        dc.DrawText(m_title, m_left.GetWidth() + 11, 5);
        dc.SetTextForeground(wxColour(255, 255, 255));
        dc.DrawText(m_title, m_left.GetWidth() + 10, 4);
    }
}

} // namespace graphics::components
