/*
 * Changes colours, pictures and text on their way to a cairo-backed wxGCDCImpl. The overridden
 * setters and drawing calls look at the mode and lock flags, adjust their arguments and pass them
 * to the base class, so painters keep using plain wxDC calls. Text has the longest path:
 * DoDrawText picks circle, outlined or plain drawing, and circle text stores where it stopped so
 * that the next call goes on from there. A graphics context must be released before the DC it
 * draws to, which the constructors and the destructor arrange between them.
 */
#include "graphics/document/effect_dc.h"

#include <atomic>
#include <cmath>

#include <cairo.h>

#include <wx/arrstr.h>
#include <wx/image.h>
#include <wx/log.h>

namespace graphics {

namespace {

// One sink serves all effect DCs. It starts out empty, so DrawCircleText tests it before calling,
// and setting an empty function stops the recording.
CircleGlyphSink& glyphSink()
{
    static CircleGlyphSink sink;
    return sink;
}

constexpr double kTwoPi = 2 * M_PI;
// A ring is left just before a full turn, so the last letters never overlap the first.
constexpr double kRingLimit = 6.126105674500097;

wxColour opaque(const wxColour& c)
{
    return wxColour(c.Red(), c.Green(), c.Blue(), 255);
}

// An image of the picture's opaque shape: white where the mask keeps it, black elsewhere.
wxImage maskShapeImage(const wxImage& source)
{
    // The image is created without clearing because the loops write each pixel.
    wxImage shape(source.GetWidth(), source.GetHeight(), false);
    for (int y = 0; y < source.GetHeight(); ++y)
        for (int x = 0; x < source.GetWidth(); ++x) {
            const unsigned char v = source.IsTransparent(x, y, 128) ? 0 : 255;
            shape.SetRGB(x, y, v, v, v);
        }
    return shape;
}

// Red, green, blue and alpha all the source's alpha.
wxImage alphaShapeImage(const wxImage& source)
{
    // The source must have an alpha channel, since its buffer is read without a test; DoDrawBitmap
    // checks for one before coming here.
    const int w = source.GetWidth(), h = source.GetHeight();
    wxImage shape(w, h, false);
    // Called without data, this allocates the alpha buffer but leaves its contents undefined until
    // the loop fills it.
    shape.SetAlpha();
    const unsigned char* alpha = source.GetAlpha();
    for (int i = 0; i < w * h; ++i) {
        const unsigned char a = alpha[i];
        const unsigned char v = a;
        shape.GetData()[i * 3] = v;
        shape.GetData()[i * 3 + 1] = v;
        shape.GetData()[i * 3 + 2] = v;
        shape.GetAlpha()[i] = a;
    }
    return shape;
}

} // namespace

void SetCircleGlyphSink(CircleGlyphSink sink)
{
    glyphSink() = std::move(sink);
}

wxColour LumaGrey(const wxColour& colour)
{
    // The weights add up to 1 and 0.5 rounds: pure red gives 76.7, cut to 76, and white stays 255.
    const int y = static_cast<int>(0.299 * colour.Red() + 0.587 * colour.Green() + 0.114 * colour.Blue() + 0.5);
    return wxColour(y, y, y, 255);
}

CEffectDCImpl::CEffectDCImpl(wxDC* owner, wxBitmap& bitmap) : wxGCDCImpl(owner), m_onBitmap(true)
{
    // A cairo context must not outlive the memory DC that holds its surface: both live with us.
    m_ownMemoryDC = std::make_unique<wxMemoryDC>(bitmap);
    SetGraphicsContext(wxGraphicsContext::Create(*m_ownMemoryDC));
}

// A memory DC draws to a bitmap, so it is marked as one and GetPPI answers 96; the window
// constructor below leaves the mark off and gets the display's value.
CEffectDCImpl::CEffectDCImpl(wxDC* owner, const wxMemoryDC& dc) : wxGCDCImpl(owner, dc), m_onBitmap(true) {}

CEffectDCImpl::CEffectDCImpl(wxDC* owner, const wxWindowDC& dc) : wxGCDCImpl(owner, dc) {}

CEffectDCImpl::CEffectDCImpl(wxDC* owner, wxWindow* window) : wxGCDCImpl(owner)
{
    m_ownPaintDC = std::make_unique<wxPaintDC>(window);
    SetGraphicsContext(wxGraphicsContext::Create(*m_ownPaintDC));
    m_window = window;
}

// Effect DCs are recognised by their implementation object, because their wxDC class derives from
// neither wxMemoryDC nor wxWindowDC. Modes and locks are not taken over here; TEffectDC copies
// mask mode and the locks once construction is done.
CEffectDCImpl::CEffectDCImpl(wxDC* owner, wxDC& source) : wxGCDCImpl(owner)
{
    wxGraphicsContext* context = nullptr;
    if (auto* effect = dynamic_cast<CEffectDCImpl*>(source.GetImpl())) {
        // The same cairo_t: the new context saves its state and restores it when it goes.
        m_onBitmap = effect->m_onBitmap;
        // A nested DC inherits the bitmap mark and the window, so its resolution matches that of
        // the DC it draws through.
        m_window = effect->m_window;
        context = wxGraphicsContext::CreateFromNative(effect->GetGraphicsContext()->GetNativeContext());
    } else if (auto* memory = dynamic_cast<wxMemoryDC*>(&source)) {
        m_onBitmap = true;
        context = wxGraphicsContext::Create(*memory);
    } else if (auto* window = dynamic_cast<wxWindowDC*>(&source)) {
        context = wxGraphicsContext::Create(*window);
    } else {
        context = wxGraphicsContext::CreateFromUnknownDC(source);
    }
    SetGraphicsContext(context);
}

// Members of this class are destroyed before the base class gets to delete its context. Without
// this call the context would outlive the memory or paint DC held here.
CEffectDCImpl::~CEffectDCImpl()
{
    // The context goes before the DC that owns its target.
    SetGraphicsContext(nullptr);
}

void CEffectDCImpl::SetFont(const wxFont& font)
{
    if (fontCaching) {
        // Fonts are compared by their native description, so an equal font in another object also
        // skips the base call. An invalid font counts as the empty description.
        const wxString description = font.IsOk() ? font.GetNativeFontInfoDesc() : wxString();
        if (description == rememberedFont)
            return;
        rememberedFont = description;
    }
    wxGCDCImpl::SetFont(font);
}

void CEffectDCImpl::SetFontCaching(bool on)
{
    // Fonts set while caching was off were not remembered. Taking the current one now keeps a
    // stale description from suppressing a change that is needed.
    fontCaching = on;
    if (on)
        rememberedFont = m_font.IsOk() ? m_font.GetNativeFontInfoDesc() : wxString();
}

// The lock is tested first, then mask mode, which wins over grey mode. Width and style are kept,
// so a transparent pen stays transparent; an invalid pen goes through unchanged.
void CEffectDCImpl::SetPen(const wxPen& pen)
{
    if (penLocked)
        return;
    if (maskMode && pen.IsOk())
        wxGCDCImpl::SetPen(wxPen(*wxWHITE, pen.GetWidth(), pen.GetStyle()));
    else if (greyMode && pen.IsOk())
        wxGCDCImpl::SetPen(wxPen(LumaGrey(pen.GetColour()), pen.GetWidth(), pen.GetStyle()));
    else
        wxGCDCImpl::SetPen(pen);
}

// Same order as SetPen: lock, mask, grey. Keeping the style means a shape without a fill gets none
// in the mask either.
void CEffectDCImpl::SetBrush(const wxBrush& brush)
{
    if (brushLocked)
        return;
    if (maskMode && brush.IsOk())
        wxGCDCImpl::SetBrush(wxBrush(*wxWHITE, brush.GetStyle()));
    else if (greyMode && brush.IsOk())
        wxGCDCImpl::SetBrush(wxBrush(LumaGrey(brush.GetColour()), brush.GetStyle()));
    else
        wxGCDCImpl::SetBrush(brush);
}

// Text has no lock, and its alpha becomes 255 in all three branches.
void CEffectDCImpl::SetTextForeground(const wxColour& colour)
{
    if (maskMode)
        wxGCDCImpl::SetTextForeground(wxColour(255, 255, 255, 255));
    else if (greyMode)
        wxGCDCImpl::SetTextForeground(LumaGrey(colour));
    else
        wxGCDCImpl::SetTextForeground(opaque(colour));
}

void CEffectDCImpl::LockBrush(const wxBrush* brush)
{
    // The brush goes straight to the base class, since our own SetBrush would refuse it under the
    // lock just set, or recolour it in mask or grey mode.
    brushLocked = brush != nullptr;
    if (brush)
        wxGCDCImpl::SetBrush(*brush);
}

void CEffectDCImpl::LockPen(const wxPen* pen)
{
    penLocked = pen != nullptr;
    if (pen)
        wxGCDCImpl::SetPen(*pen);
}

void CEffectDCImpl::SetMaskMode(bool on)
{
    maskMode = on;
    if (!on)
        return;
    // These calls use the overrides, so a locked pen or brush survives the switch. Leaving mask
    // mode restores no earlier colours; the painter has to set its own again.
    SetTextForeground(*wxWHITE);
    SetBrush(wxBrush(*wxWHITE, wxBRUSHSTYLE_SOLID));
    SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
}

// Starts a fresh run: text refused as full is accepted again. Radius, angle and centre are left
// alone, as they have setters of their own.
void CEffectDCImpl::SetCircleText(bool on, std::int32_t type)
{
    circleText = on;
    circleType = type;
    circleFull = false;
    circleLineOffset = 0;
}

wxSize CEffectDCImpl::GetPPI() const
{
    // Bitmaps always had the screen's 96 of the original platform; documents are laid out for it.
    if (m_onBitmap)
        return wxSize(96, 96);
    return wxGetDisplayPPI();
}

void CEffectDCImpl::DoDrawBitmap(const wxBitmap& bitmap, wxCoord x, wxCoord y, bool useMask)
{
    if (!maskMode || !bitmap.IsOk()) {
        wxGCDCImpl::DoDrawBitmap(bitmap, x, y, useMask);
        return;
    }
    // In mask mode a picture counts only by its shape: a mask gives black and white, an alpha
    // channel gives its own values, and a picture with neither is a white rectangle.
    const wxImage image = bitmap.ConvertToImage();
    if (image.HasMask()) {
        // The shape image already has the mask worked into its pixels, so it is drawn without one.
        wxGCDCImpl::DoDrawBitmap(wxBitmap(maskShapeImage(image)), x, y, false);
    } else if (!image.HasAlpha()) {
        // The white brush and pen remain selected in the DC after this, unless locks keep the old
        // ones.
        SetBrush(wxBrush(*wxWHITE, wxBRUSHSTYLE_SOLID));
        SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_SOLID));
        DoDrawRectangle(x, y, bitmap.GetWidth(), bitmap.GetHeight());
    } else {
        wxGCDCImpl::DoDrawBitmap(wxBitmap(alphaShapeImage(image), 32), x, y, false);
    }
}

void CEffectDCImpl::drawTextPlain(const wxString& text, wxCoord x, wxCoord y)
{
    cairo_t* cr = nullptr;
    cairo_font_options_t* saved = nullptr;
    if (textAntialiasOff && m_graphicContext) {
        cr = static_cast<cairo_t*>(m_graphicContext->GetNativeContext());
        // The options belong to the cairo context, which nested DCs share. They are saved,
        // replaced by a copy without anti-aliasing for this one text, and put back, so later text
        // is not affected. A non-null saved also tells the end of the function that there is
        // something to restore.
        saved = cairo_font_options_create();
        cairo_get_font_options(cr, saved);
        cairo_font_options_t* hard = cairo_font_options_copy(saved);
        cairo_font_options_set_antialias(hard, CAIRO_ANTIALIAS_NONE);
        cairo_set_font_options(cr, hard);
        cairo_font_options_destroy(hard);
    }
    wxGCDCImpl::DoDrawText(text, x, y);
    if (saved) {
        cairo_set_font_options(cr, saved);
        cairo_font_options_destroy(saved);
    }
}

void CEffectDCImpl::DoDrawText(const wxString& text, wxCoord x, wxCoord y)
{
    if (circleText) {
        // Once the rings have closed in on the centre, further text is dropped until SetCircleText
        // starts over.
        if (circleFull)
            return;
        const CCircleTextState state =
            DrawCircleText(text, static_cast<int>(circleCentre.x), static_cast<int>(circleCentre.y), circleRadius,
                           circleAngle, circleTravelled, circleLineOffset);
        // The end of this run is stored as the start of the next, so successive DrawText calls
        // join up along the circle. The x and y passed in play no part.
        circleRadius = state.radius;
        circleLineOffset = state.lineOffset;
        circleAngle = state.angle;
        circleTravelled = state.travelled;
        circleFull = state.full;
        return;
    }
    if (contrastOutline) {
        const wxColour f = m_textForegroundColour;
        // Text counts as vanishing when it has the reference colour and the brush has it too, or
        // when nothing is painted behind the text.
        const bool vanishes = f == referenceColour &&
                              (m_brush.GetColour() == referenceColour ||
                               m_brush.GetStyle() == wxBRUSHSTYLE_TRANSPARENT || m_backgroundMode == wxTRANSPARENT);
        if (vanishes) {
            // The outline always differs from the text: white gives 255 - 127 = 128, a mid grey,
            // and black gives 255, white.
            const wxColour outline(255 - f.Red() / 2, 255 - f.Green() / 2, 255 - f.Blue() / 2, 255);
            // The base setter is used so that mask or grey mode cannot alter the outline colour,
            // and likewise when the text colour is put back.
            wxGCDCImpl::SetTextForeground(outline);
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                    drawTextPlain(text, x + i, y + j);
            wxGCDCImpl::SetTextForeground(f);
        }
        drawTextPlain(text, x, y);
        return;
    }
    drawTextPlain(text, x, y);
}

// Places the text one character at a time on a ring around (cx, cy) and returns where it stopped.
// Angle 0 points right and, with y growing downwards, increasing angles go clockwise. Type 1 goes
// the other way with the letters turned by half a circle, so they stand upright at the bottom
// instead of the top. A radius under 15 draws nothing and reports full.
CCircleTextState CEffectDCImpl::DrawCircleText(const wxString& text, int cx, int cy, double radius, double angle,
                                               double travelled, double lineOffset)
{
    CCircleTextState state{radius, lineOffset, angle, travelled, false};
    if (radius < 15) {
        state.full = true;
        return state;
    }
    const bool reversed = circleType == 1;
    if (reversed) {
        // Reversed letters extend outwards from their anchor, so the anchor moves inwards by a
        // line height to keep them inside the radius. This replaces the offset passed in.
        wxCoord w = 0, h = 0;
        DoGetTextExtent("Q", &w, &h);
        state.lineOffset = h;
    }
    double r = state.radius - state.lineOffset;
    double x = cx + r * std::cos(state.angle);
    double y = cy + r * std::sin(state.angle);
    const double circumference = kTwoPi * r;
    for (const wxUniChar ch : text) {
        const wxString c(ch);
        wxCoord w = 0, hc = 0;
        DoGetTextExtent(c, &w, &hc);
        // The turn is 0 at the top of the circle (angle 270 degrees), where normal text is
        // upright. Reversed text is upright at the bottom: 270 - 90 + 180 = 360.
        double degrees = 270 - state.angle * 180 / M_PI;
        if (reversed)
            degrees += 180;
        const int px = static_cast<int>(std::floor(x));
        const int py = static_cast<int>(std::floor(y));
        if (glyphSink())
            glyphSink()({c, px, py, degrees});
        // The toolkit draws an unturned text through DoDrawText, which would bring it back here.
        if (degrees == 0)
            drawTextPlain(c, px, py);
        else
            DoDrawRotatedText(c, px, py, degrees);
        // The step is the character's width as an angle plus a tenth for spacing: 10 pixels on a
        // ring of radius 100 give 1.1 * 10 / 100 = 0.11 radians, about 6.3 degrees.
        double delta = 1.1 * w * kTwoPi / circumference;
        if (reversed)
            delta = -delta;
        state.travelled += delta;
        state.angle += delta;
        // The angle is kept within one turn, while travelled separately measures how much of the
        // current ring is used up.
        if (state.angle > kTwoPi)
            state.angle -= kTwoPi;
        if (state.angle < 0)
            state.angle += kTwoPi;
        // The limit is 351 degrees in either direction. Passing it takes a full turn off
        // travelled, for example 6.2 becomes about -0.08, and the next ring lies one character
        // height further in. If no radius would be left, the text ends here as full.
        if (state.travelled > kRingLimit || state.travelled < -kRingLimit) {
            state.travelled += state.travelled > 0 ? -kTwoPi : kTwoPi;
            if (state.radius - hc <= 0) {
                state.full = true;
                break;
            }
            state.radius -= hc;
        }
        r = state.radius - state.lineOffset;
        x = cx + r * std::cos(state.angle);
        y = cy + r * std::sin(state.angle);
    }
    return state;
}

// The halo is the text drawn nine times, shifted by up to one pixel each way, with the real text
// on top. Drawing goes through the owner DC, so the other text effects still apply, and the text
// colour stays selected.
void CEffectDCImpl::DrawHaloText(const wxString& text, int x, int y, const wxColour& textColour,
                                 const wxColour& haloColour)
{
    wxDC* dc = GetOwner();
    SetTextForeground(haloColour);
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            DrawMultilineText(*dc, text, x + i, y + j);
    SetTextForeground(textColour);
    DrawMultilineText(*dc, text, x, y);
}

void DrawMultilineText(wxDC& dc, const wxString& text, int x, int y)
{
    // A null escape character turns off wxSplit's backslash handling, so a backslash in front of a
    // break stays ordinary text.
    wxArrayString lines = wxSplit(text, '\n', '\0');
    if (!lines.empty() && text.EndsWith("\n"))
        lines.pop_back();
    for (const wxString& line : lines) {
        dc.DrawText(line, x, y);
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(line, &w, &h);
        // An empty line is as high as any other.
        y += line.empty() ? dc.GetCharHeight() : h;
    }
}

// Callers must be ready for a null bitmap, returned for an empty or oversized request. A side of
// exactly kMaxWorkBitmapSide is still accepted.
wxBitmap CreateWorkBitmap(int width, int height, bool maskPass)
{
    if (width <= 0 || height <= 0)
        return wxNullBitmap;
    if (width > kMaxWorkBitmapSide || height > kMaxWorkBitmapSide) {
        // Said once: a skin or element this large asks again at every paint, and each warning is a message box.
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            wxLogWarning("A %d x %d drawing surface is too large and is not made.", width, height);
        return wxNullBitmap;
    }
    // The colour is cleared to black here, but SetAlpha only allocates its buffer, so the fill
    // below has to set each alpha value.
    wxImage image(width, height, true);
    image.SetAlpha();
    std::fill(image.GetAlpha(), image.GetAlpha() + static_cast<size_t>(width) * height, maskPass ? 255 : 0);
    return wxBitmap(image, 32);
}

} // namespace graphics
