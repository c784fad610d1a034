/*
 * Wraps the graphics context of a wxDC and draws either normally or in mask mode, where the
 * strength of the alpha is painted instead of the colour. Create takes the context from the dc,
 * and the mode is fixed for the wrapper's life. Brushes, pens, fonts and gradients are converted
 * to grey as they are set or made, so paths and rectangles drawn afterwards need no handling of
 * their own. Bitmaps are turned into white shapes and then share paintBitmap with the normal mode.
 * Transforms, clips and states pass straight through, and drawing done through the native context
 * gets no conversion.
 */
#include <cairo.h>

#include <wx/image.h>

#include "graphics/document/effect_dc.h"

namespace graphics {

namespace {

// Turns opacity into brightness: alpha 128 becomes opaque (128, 128, 128). An invalid colour
// counts as fully opaque and gives white.
wxColour alphaGrey(const wxColour& c)
{
    const unsigned char a = c.IsOk() ? c.Alpha() : 255;
    return wxColour(a, a, a, 255);
}

cairo_filter_t cairoFilterOf(wxInterpolationQuality quality)
{
    switch (quality) {
    case wxINTERPOLATION_NONE:
        return CAIRO_FILTER_NEAREST;
    case wxINTERPOLATION_FAST:
        return CAIRO_FILTER_FAST;
    case wxINTERPOLATION_BEST:
        return CAIRO_FILTER_BEST;
    default:
        return CAIRO_FILTER_GOOD;
    }
}

} // namespace

TEffectGraphicsContext::TEffectGraphicsContext(wxGraphicsContext* context, wxDC* dc, bool maskMode)
    : m_context(context), m_dc(dc), m_maskMode(maskMode)
{}

// Gives an empty pointer when there is no dc or it has no graphics context, so callers must test
// the result. The context still belongs to the dc, which has to outlive the wrapper.
peru::P<TEffectGraphicsContext> TEffectGraphicsContext::Create(wxDC* dc, bool maskMode)
{
    if (!dc || !dc->GetGraphicsContext())
        return {};
    return peru::adoptPtr(new TEffectGraphicsContext(dc->GetGraphicsContext(), dc, maskMode));
}

peru::P<TEffectGraphicsContext> GetEffectGraphicsContext(wxDC* dc)
{
    // A dc that does not implement IEffectDC is drawn on in normal mode. A null dc passes the cast
    // as null and is turned away by Create.
    const auto* effect = dynamic_cast<const IEffectDC*>(dc);
    return TEffectGraphicsContext::Create(dc, effect && effect->IsMaskMode());
}

void TEffectGraphicsContext::paintBitmap(const wxBitmap& bitmap, double x, double y, double w, double h)
{
    // The cairo backend ignores the context's interpolation setting: paint the surface with the
    // filter asked for ourselves.
    const wxGraphicsBitmap graphicsBitmap = m_context->CreateBitmap(bitmap);
    auto* surface = static_cast<cairo_surface_t*>(graphicsBitmap.GetNativeBitmap());
    auto* cr = static_cast<cairo_t*>(m_context->GetNativeContext());
    // Without a cairo surface the context's own drawing has to do; a bitmap with no width or
    // height must not reach the divisions below.
    if (!surface || !cr || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) {
        m_context->DrawBitmap(bitmap, x, y, w, h);
        return;
    }
    // The save and restore keep the clip, matrix and source from leaking into later drawing. The
    // clip is set while x, y, w and h still mean the caller's coordinates. The matrix must be in
    // place before the source is set, because cairo fixes the source to the matrix of that moment:
    // a 200x100 bitmap drawn at 50x50 is scaled by 0.25 and 0.5.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / bitmap.GetWidth(), h / bitmap.GetHeight());
    cairo_set_source_surface(cr, surface, 0, 0);
    // The pattern is borrowed from cr and must not be destroyed here. Setting the source makes a
    // new one, so filter and extend have to follow it.
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, cairoFilterOf(m_quality));
    // Padding repeats the edge pixels, so filtering does not blend the border with transparency.
    // It also makes the source endless, and only the clip limits the paint to the target.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void TEffectGraphicsContext::DrawBitmap(const wxBitmap& bitmap, double x, double y, double w, double h)
{
    if (!m_maskMode) {
        paintBitmap(bitmap, x, y, w, h);
        return;
    }
    const wxImage image = bitmap.ConvertToImage();
    const int iw = image.GetWidth(), ih = image.GetHeight();
    if (image.HasAlpha()) {
        // The new image is not cleared, so both the colour and the alpha plane must be filled
        // completely. White with the copied alpha leaves grey of that strength on black.
        wxImage shape(iw, ih, false);
        shape.SetAlpha();
        std::fill(shape.GetData(), shape.GetData() + static_cast<size_t>(iw) * ih * 3, 255);
        std::copy(image.GetAlpha(), image.GetAlpha() + static_cast<size_t>(iw) * ih, shape.GetAlpha());
        paintBitmap(wxBitmap(shape, 32), x, y, w, h);
    } else if (!image.HasMask()) {
        m_context->SetBrush(wxBrush(*wxWHITE, wxBRUSHSTYLE_SOLID));
        m_context->SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
        m_context->DrawRectangle(x - 1, y - 1, w, h);
    } else {
        wxImage shape(iw, ih, false);
        shape.SetAlpha();
        for (int py = 0; py < ih; ++py)
            for (int px = 0; px < iw; ++px) {
                // A mask knows only shown or hidden; 128 is the threshold at which alpha would
                // count as transparent.
                const unsigned char v = image.IsTransparent(px, py, 128) ? 0 : 255;
                shape.SetRGB(px, py, v, v, v);
                shape.SetAlpha(px, py, v);
            }
        paintBitmap(wxBitmap(shape, 32), x, y, w, h);
    }
}

wxGraphicsMatrix TEffectGraphicsContext::CreateMatrix(double a, double b, double c, double d, double tx, double ty)
{
    return m_context->CreateMatrix(a, b, c, d, tx, ty);
}

wxGraphicsMatrix TEffectGraphicsContext::GetTransform() const
{
    return m_context->GetTransform();
}

void TEffectGraphicsContext::PushState()
{
    m_context->PushState();
}

void TEffectGraphicsContext::PopState()
{
    m_context->PopState();
}

void TEffectGraphicsContext::SetTransform(const wxGraphicsMatrix& matrix)
{
    m_context->SetTransform(matrix);
}

void* TEffectGraphicsContext::GetNativeContext()
{
    return m_context->GetNativeContext();
}

void TEffectGraphicsContext::Clip(double x, double y, double w, double h)
{
    m_context->Clip(x, y, w, h);
}

void TEffectGraphicsContext::ResetClip()
{
    m_context->ResetClip();
}

void TEffectGraphicsContext::SetBrush(const wxBrush& brush)
{
    // Only colour and style are carried into the grey brush. An invalid brush has no colour to
    // read and is passed on as it is.
    if (m_maskMode && brush.IsOk())
        m_context->SetBrush(wxBrush(alphaGrey(brush.GetColour()), brush.GetStyle()));
    else
        m_context->SetBrush(brush);
}

void TEffectGraphicsContext::SetPen(const wxPen& pen)
{
    if (m_maskMode && pen.IsOk())
        m_context->SetPen(wxPen(alphaGrey(pen.GetColour()), pen.GetWidth(), pen.GetStyle()));
    else
        m_context->SetPen(pen);
}

void TEffectGraphicsContext::SetFont(const wxFont& font, const wxColour& colour)
{
    // Outside mask mode the colour's alpha is dropped and text is drawn fully opaque; in mask mode
    // that alpha sets the grey.
    if (m_maskMode)
        m_context->SetFont(font, alphaGrey(colour));
    else
        m_context->SetFont(font, wxColour(colour.Red(), colour.Green(), colour.Blue(), 255));
}

wxGraphicsBrush TEffectGraphicsContext::CreateLinearGradientBrush(double x1, double y1, double x2, double y2,
                                                                  const wxColour& first, const wxColour& second)
{
    if (!m_maskMode)
        return m_context->CreateLinearGradientBrush(x1, y1, x2, y2, first, second);
    return m_context->CreateLinearGradientBrush(x1, y1, x2, y2, alphaGrey(first), alphaGrey(second));
}

wxGraphicsPath TEffectGraphicsContext::CreatePath()
{
    return m_context->CreatePath();
}

void TEffectGraphicsContext::DrawRoundedRectangle(double x, double y, double w, double h, double radius)
{
    m_context->DrawRoundedRectangle(x, y, w, h, radius);
}

} // namespace graphics
