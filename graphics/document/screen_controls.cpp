/*
 * Draws on-screen controls through a cached picture: PaintControl draws the look at the bitmap's
 * origin, MakeImage turns the drawing into an image with alpha, and Paint blits the result until
 * something drops it. Setters that change the look or place drop the cache, and the next GetCache
 * rebuilds it. A change of highlight or enabled state takes a snapshot of the old look first, then
 * hands old and new pictures to a transition, which Paint steps and draws until it finishes. The
 * button supplies the drawing and measuring, with one measurement shared by its best size and its
 * layout so that both agree. The container finds the control under a point.
 */
#include "graphics/document/screen_controls.h"

#include <algorithm>

#include <wx/dc.h>

#include "framework/core/error/error.h"
#include "graphics/document/drawing_helpers.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/paint_context.h"

namespace graphics::components {

// ---- container ----

void CGraphicScreenControls::Create(peru::P<CGraphicScreenControls>& out)
{
    out = peru::adoptPtr(new CGraphicScreenControls());
}

peru::P<CGraphicScreenControl> CGraphicScreenControls::GetControl(int index) const
{
    const peru::P<CGraphicElement> element = GetElement(index);
    return peru::P<CGraphicScreenControl>(peru::checkedInterfaceCast<CGraphicScreenControl>(element.get()));
}

// Walks from the last index down, so where controls overlap the one with the higher index wins.
// The cheap visibility and flag tests come before HitTest. A mask of 0 matches nothing, and no
// match gives a null pointer.
peru::P<CGraphicScreenControl> CGraphicScreenControls::ControlAt(double x, double y, CPaintContext& context,
                                                                 std::uint32_t mask) const
{
    for (int i = GetCount() - 1; i >= 0; --i) {
        const peru::P<CGraphicScreenControl> control = GetControl(i);
        if (control->IsVisible() && (control->GetFlags() & mask) != 0 && control->HitTest(x, y, context))
            return control;
    }
    return {};
}

// ---- cached control ----

CGraphicCachedScreenControl::~CGraphicCachedScreenControl() = default;

// The opacity is baked into the cached alpha by MakeImage, so a new value shows only once the
// picture is rebuilt. No fade is started for it.
void CGraphicCachedScreenControl::SetOpacity(std::int32_t opacity)
{
    m_opacity = opacity;
    DropCache();
}

// Moving drops the picture too, because BuildCache derives the context's rectangles from the
// control's top left.
void CGraphicCachedScreenControl::SetCenter(const CDoublePoint& centre)
{
    CGraphicScreenControl::SetCenter(centre);
    DropCache();
}

void CGraphicCachedScreenControl::SetSize(double width, double height)
{
    CGraphicScreenControl::SetSize(width, height);
    DropCache();
}

void CGraphicCachedScreenControl::SetAlignment(std::int32_t alignment)
{
    CGraphicScreenControl::SetAlignment(alignment);
    DropCache();
}

// The order matters: BeginTransition must take its snapshot while the old flags still hold, and
// StartTransition must build the new look after they are replaced. The exclusive or yields the
// changed bits, so a fade starts for a change of highlight or enabled state but not for other
// flags.
void CGraphicCachedScreenControl::SetFlags(std::uint32_t flags)
{
    const bool fade = IsAnimated() && ((GetFlags() ^ flags) & (kControlHighlighted | kControlEnabled)) != 0;
    if (fade)
        BeginTransition(nullptr);
    CGraphicScreenControl::SetFlags(flags);
    DropCache();
    if (fade)
        StartTransition();
}

// GetCache builds the old look here if it was not cached yet, so a snapshot exists even for a
// control that was never painted. During a running transition the snapshot is the full cached
// look, not the blended frame on screen.
void CGraphicCachedScreenControl::BeginTransition(const peru::P<CTransitionController>& controller)
{
    m_snapshot.reset();
    if (const wxBitmap* cache = GetCache())
        m_snapshot = std::make_unique<wxBitmap>(*cache);
    DropCache();
    m_transition = controller ? controller : peru::P<CTransitionController>(CFadeTransitionController::Create());
}

// Must follow BeginTransition, which sets the controller and the snapshot; without a controller it
// does nothing. A look that could not be built is passed as an empty bitmap rather than as null.
void CGraphicCachedScreenControl::StartTransition()
{
    if (!m_transition)
        return;
    const wxBitmap* cache = GetCache();
    // The toolkit's bitmaps share their pixels: each picture the transition owns is a deep copy.
    auto copy = [](const wxBitmap* bitmap) {
        return bitmap && bitmap->IsOk() ? new wxBitmap(bitmap->ConvertToImage(), 32) : new wxBitmap();
    };
    m_transition->Start(copy(m_snapshot.get()), copy(cache));
    m_snapshot.reset();
}

const wxBitmap* CGraphicCachedScreenControl::GetCache()
{
    if (!m_cache)
        BuildCache();
    return m_cache.get();
}

// Leaves the cache null when no bitmap can be made for the size, so callers of GetCache must test
// the result, and the next call tries again.
void CGraphicCachedScreenControl::BuildCache()
{
    const CDoubleSize size = GetSize();
    wxBitmap drawn = CreateWorkBitmap(static_cast<int>(size.width), static_cast<int>(size.height));
    if (!drawn.IsOk())
        return;
    {
        // The inner scope ends the graphics context and then the DC before the bitmap is read
        // below; while a DC still holds the bitmap, its drawing may not have reached the pixels.
        CEffectBitmapGCDC dc(drawn);
        dc.SetFontCaching(true);
        const peru::P<TEffectGraphicsContext> graphicsContext = GetEffectGraphicsContext(&dc);
        const CDoublePoint topLeft = GetTopLeft();
        CPaintContext context(&dc, this);
        // Shifts the view so that the control's top left falls on the bitmap's origin: a control
        // at (30, 20) gets a rectangle starting at (-30, -20).
        context.deviceRect = CDoubleRect(-topLeft.x, -topLeft.y, size.width, size.height);
        context.visibleRect = context.deviceRect;
        context.paintMode = 0;
        context.unitMode = 1;
        context.graphicsContext = graphicsContext.get();
        PaintControl(context);
    }
    m_cache = std::make_unique<wxBitmap>(MakeImage(drawn), 32);
}

// Sets the final alpha of the drawn look. Enabled controls use the opacity, disabled ones a fixed
// 150, whatever their opacity is. With its own alpha a pixel keeps the lower of the two values: at
// opacity 200, 255 becomes 200 and 50 stays 50. Otherwise every pixel gets the same value.
wxImage CGraphicCachedScreenControl::MakeImage(const wxBitmap& drawn)
{
    wxImage image = drawn.ConvertToImage();
    const bool ownAlpha = HasOwnAlpha();
    // GetAlpha returns null for an image without an alpha channel, and the loop below writes
    // through that pointer.
    if (!image.HasAlpha())
        image.InitAlpha();
    const unsigned char a =
        static_cast<unsigned char>(std::clamp<std::int32_t>((GetFlags() & kControlEnabled) ? m_opacity : 150, 0, 255));
    unsigned char* alpha = image.GetAlpha();
    const size_t count = static_cast<size_t>(image.GetWidth()) * image.GetHeight();
    for (size_t i = 0; i < count; ++i)
        alpha[i] = ownAlpha ? std::min(alpha[i], a) : a;
    return image;
}

// Blits the cache when nothing is fading; otherwise advances the transition by one step and draws
// it. The fade therefore moves on only when painted, and each frame has to request the next.
void CGraphicCachedScreenControl::Paint(CPaintContext& context)
{
    wxDC& dc = *context.target;
    const CDoubleRect rect = GetScreenRect(context);
    const int left = static_cast<int>(rect.x);
    const int top = static_cast<int>(rect.y);
    if (!m_transition || !m_transition->IsRunning()) {
        if (const wxBitmap* cache = GetCache())
            dc.DrawBitmap(*cache, left, top, false);
        return;
    }
    m_transition->Step();
    const wxPoint origin = dc.GetDeviceOrigin();
    // The transition draws from its own origin, so the device origin is moved to the control for
    // that call and then put back for whatever is painted next on the same DC.
    dc.SetDeviceOrigin(origin.x + left, origin.y + top);
    m_transition->Paint(dc);
    dc.SetDeviceOrigin(origin.x, origin.y);
    if (m_transition->IsFinished()) {
        m_transition = nullptr;
        // The controller is gone by now, so this last repaint draws the plain cached look in place
        // of the final transition frame.
        context.RequestRepaint(10);
    } else {
        context.RequestRepaint(m_transition->GetRepaintDelay());
    }
}

// ---- button ----

namespace {

struct KindLook
{
    wxColour first;
    wxColour second;
    std::int32_t fill;
    double hover;
};

// Kind 0 and any unknown kind share the default grey look. Kind 3 has two equal colours, which
// makes its face flat, and a stronger hover factor.
KindLook lookOfKind(int kind)
{
    switch (kind) {
    case 1:
        return {wxColour(41, 112, 181), wxColour(12, 93, 173), 2, 1.5};
    case 2:
        return {wxColour(239, 27, 16), wxColour(206, 24, 14), 2, 1.5};
    case 3:
        return {wxColour(38, 38, 38), wxColour(38, 38, 38), 0, 1.9};
    default:
        return {wxColour(110, 114, 116), wxColour(65, 68, 71), 2, 1.5};
    }
}

// An odd value grows by one: 91 becomes 92, and 90 stays 90.
int roundUpToEven(int value)
{
    return value % 2 == 0 ? value : value + 1;
}

wxBitmap greyed(const wxBitmap& icon)
{
    return wxBitmap(icon.ConvertToImage().ConvertToGreyscale(0.299, 0.587, 0.114), 32);
}

} // namespace

// What measure finds for one DC and font. A missing icon keeps the size (0, 0), so it has no
// effect when maxima are taken.
struct CGraphicScreenButton::Content
{
    int textWidth = 0;
    int textHeight = 0;
    wxSize left;
    wxSize right;
    // The run of icons, gaps and caption along the layout's direction.
    int length = 0;
};

CGraphicScreenButton::CGraphicScreenButton(wxEvtHandler* handler, int commandId, int kind)
    : CGraphicCachedScreenControl(commandId), m_handler(handler), m_font(*wxNORMAL_FONT), m_kind(kind)
{
    const KindLook look = lookOfKind(kind);
    m_face = CColourPair(look.first, look.second, look.fill);
    m_hoverFactor = look.hover;
    SetSize(-1, -1);
    // Stored directly: a change of the enabled bit through SetFlags would start a fade.
    m_flags |= 0x01 | kControlEnabled | 0x40;
}

peru::P<CGraphicScreenButton> CGraphicScreenButton::Create(wxEvtHandler* handler, int commandId, int kind)
{
    return peru::adoptPtr(new CGraphicScreenButton(handler, commandId, kind));
}

// The handler is not owned and must outlive the button. ProcessEvent runs it synchronously, so its
// work is done before this returns; with a null handler the click is dropped.
void CGraphicScreenButton::OnClick(wxObject* source)
{
    if (!m_handler)
        return;
    wxCommandEvent event(wxEVT_BUTTON, GetCommandId());
    event.SetEventObject(source);
    event.SetExtraLong(wxEVT_LEFT_UP);
    m_handler->ProcessEvent(event);
}

void CGraphicScreenButton::SetLayoutMode(std::int32_t mode)
{
    m_layoutMode = mode;
    DropCache();
}

void CGraphicScreenButton::SetCaption(const wxString& caption)
{
    m_caption = caption;
    DropCache();
}

void CGraphicScreenButton::SetLeftIcon(const wxBitmap* icon)
{
    // Going through an image gives the button pixels of its own, as copying a wxBitmap would share
    // them with the caller. An invalid bitmap removes the icon just as null does.
    m_leftIcon = icon && icon->IsOk() ? std::make_unique<wxBitmap>(icon->ConvertToImage(), 32) : nullptr;
    DropCache();
}

void CGraphicScreenButton::SetRightIcon(const wxBitmap* icon)
{
    m_rightIcon = icon && icon->IsOk() ? std::make_unique<wxBitmap>(icon->ConvertToImage(), 32) : nullptr;
    DropCache();
}

// The DC must already have the button's font selected, as the caption is measured with it. Gaps of
// 4 stand only between parts that exist: a caption 50 wide with two icons 16 wide gives 50 + 20 +
// 20 = 90, and the icons alone give 16 + 20 = 36.
CGraphicScreenButton::Content CGraphicScreenButton::measure(wxDC& dc) const
{
    Content c;
    wxCoord tw = 0, th = 0;
    if (!m_caption.empty())
        dc.GetMultiLineTextExtent(m_caption, &tw, &th);
    c.textWidth = tw;
    c.textHeight = th;
    if (m_leftIcon)
        c.left = m_leftIcon->GetSize();
    if (m_rightIcon)
        c.right = m_rightIcon->GetSize();
    const bool captioned = !m_caption.empty();
    const bool vertical = m_layoutMode == 1;
    c.length = vertical ? th : tw;
    if (m_leftIcon)
        c.length += (vertical ? c.left.y : c.left.x) + (captioned ? 4 : 0);
    if (m_rightIcon)
        c.length += (vertical ? c.right.y : c.right.x) + (captioned || m_leftIcon ? 4 : 0);
    return c;
}

CDoublePoint CGraphicScreenButton::GetBestSize(wxDC& dc)
{
    dc.SetFont(m_font);
    dc.SetTextForeground(m_textColour);
    const Content c = measure(dc);
    int w = 0, h = 0;
    if (m_layoutMode == 1) {
        h = c.length;
        w = std::max({c.textWidth, c.left.x, c.right.x});
    } else {
        w = c.length;
        h = std::max({c.textHeight, c.left.y, c.right.y});
    }
    // A run 90 wide and 16 high gives 98 by 20. The height never falls below 20.
    return {static_cast<double>(roundUpToEven(w) + 8), static_cast<double>(std::max(20, roundUpToEven(h) + 4))};
}

wxImage CGraphicScreenButton::MakeImage(const wxBitmap& drawn)
{
    wxImage image = CGraphicCachedScreenControl::MakeImage(drawn);
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    // The corner list reaches back to w - 2 and h - 2, which would be negative for a smaller
    // image.
    if (w < 2 || h < 2)
        return image;
    const int corners[][2] = {{0, 0},     {1, 0},     {0, 1},     {w - 1, 0},     {w - 2, 0},     {w - 1, 1},
                              {0, h - 1}, {1, h - 1}, {0, h - 2}, {w - 1, h - 1}, {w - 2, h - 1}, {w - 1, h - 2}};
    // Clears three pixels at each corner, so the rectangular face looks rounded like its frame.
    for (const auto& p : corners)
        image.SetAlpha(p[0], p[1], 0);
    return image;
}

void CGraphicScreenButton::PaintControl(CPaintContext& context)
{
    wxDC& dc = *context.target;
    const CDoubleSize size = GetSize();
    const CDoubleRect r(0.0, 0.0, size.width, size.height);
    const bool enabled = (GetFlags() & kControlEnabled) != 0;

    // The disabled look takes precedence over the highlight.
    if (!enabled)
        FillColourPair(CColourPair(wxColour(100, 100, 100), wxColour(190, 190, 190), 0), dc, r);
    else if (GetFlags() & kControlHighlighted)
        FillColourPair(CColourPair(ScaleColour(m_face.first, m_hoverFactor), ScaleColour(m_face.second, m_hoverFactor),
                                   m_face.mode),
                       dc, r);
    else
        FillColourPair(m_face, dc, r);

    // The transparent brush keeps the frame from painting over the face just filled.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(m_framePen);
    if (m_kind != 3)
        dc.DrawRoundedRectangle(r.toWxRect(), 3);

    dc.SetFont(m_font);
    dc.SetTextForeground(enabled ? m_textColour : wxColour(200, 200, 200));
    const Content c = measure(dc);
    const double width = size.width;
    const double height = size.height;

    if (m_layoutMode == 0) {
        // Centres the whole run and then places the parts from left to right. At width 98 with a
        // run of 90, x starts at 49 - 45 = 4; an icon 16 wide moves it to 24, a caption 50 wide to
        // 78, and the right icon ends at 94, leaving 4 on either side.
        double x = width / 2 - c.length / 2;
        if (m_leftIcon) {
            dc.DrawBitmap(enabled ? *m_leftIcon : greyed(*m_leftIcon), static_cast<int>(x),
                          static_cast<int>(height / 2 - c.left.y / 2), false);
            x = static_cast<int>(x) + c.left.x + 4;
        }
        if (!m_caption.empty()) {
            DrawMultilineText(dc, m_caption, static_cast<int>(x), static_cast<int>(height / 2 - c.textHeight / 2));
            x += c.textWidth + 4;
        }
        if (m_rightIcon)
            dc.DrawBitmap(enabled ? *m_rightIcon : greyed(*m_rightIcon), static_cast<int>(x),
                          static_cast<int>(height / 2 - c.right.y / 2), false);
    } else if (m_layoutMode == 1) {
        double y = height / 2 - c.length / 2;
        if (m_leftIcon) {
            dc.DrawBitmap(*m_leftIcon, static_cast<int>(width / 2 - c.left.x / 2), static_cast<int>(y), false);
            y = static_cast<int>(y) + c.left.y + 4;
        }
        if (!m_caption.empty()) {
            // The added 0.5 rounds to the nearest pixel, since the cast truncates: width 41 and
            // caption 20 give 20.5 - 10 + 0.5 = 11.
            DrawMultilineText(dc, m_caption, static_cast<int>(width / 2 - c.textWidth / 2 + 0.5), static_cast<int>(y));
            y += c.textHeight + 4;
        }
        if (m_rightIcon)
            dc.DrawBitmap(*m_rightIcon, static_cast<int>(width / 2 - c.right.x / 2), static_cast<int>(y), false);
    }
}

} // namespace graphics::components

namespace med {

peru::P<graphics::components::CGraphicScreenButton> createScreenButton(wxEvtHandler* target, int commandId, int kind)
{
    return graphics::components::CGraphicScreenButton::Create(target, commandId, kind);
}

} // namespace med
