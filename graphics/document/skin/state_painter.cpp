/*
 * Paints the layers of a skin state into a document rectangle. In unit mode 1 the layers go
 * straight to the target. Otherwise the layers selected by one mask are drawn into a 300 dpi
 * bitmap, which is stretched onto the target, and the text layers follow directly on top. In unit
 * mode 0, layers that need device resolution are laid out at 100 per cent size and scaled by the
 * matrix.
 */
#include <algorithm>
#include <cmath>

#include <wx/graphics.h>

#include "graphics/document/effect_dc.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/skin/skin.h"

namespace graphics::skin {

namespace {

// Millimetres to inches, to ten places, at 300 dots per inch.
constexpr double kInchPerMillimetre = 0.0393700787;
constexpr double kCacheDotsPerInch = 300;

// Keeps the shorter of two repaint delays, where 0 means that none was asked for: 0 and 40 give
// 40, 100 and 40 give 40, 40 and 0 stay 40.
void mergeRepaint(CPaintContext& context, const CPaintContext& clone)
{
    if (clone.repaintAfter != 0 && (context.repaintAfter == 0 || clone.repaintAfter < context.repaintAfter))
        context.repaintAfter = clone.repaintAfter;
}

} // namespace

peru::P<CStatePainter> CStatePainter::Create()
{
    return peru::adoptPtr(new CStatePainter());
}

CStatePainter::~CStatePainter() = default;

// The casts cut off fractions: 50 by 20 mm gives 590.55 by 236.22 and so 590 by 236 pixels. Paint
// computes the same size but raises it to the state's minimum size.
wxSize CStatePainter::CacheSizeFor(const CDoubleRect& rect)
{
    return wxSize(static_cast<int>(kCacheDotsPerInch * (rect.width * kInchPerMillimetre)),
                  static_cast<int>(kCacheDotsPerInch * (rect.height * kInchPerMillimetre)));
}

void CStatePainter::Paint(CState* state, CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect,
                          ITextSource* text, IAnimationSource* animation, ICustomLayerPainter* custom)
{
    if (!state || !gc)
        return;
    const CDoubleRect mapped = CMatrix::TransformRect(context.matrix, rect);
    if (context.unitMode == 1) {
        PaintLayers(state, context, gc, mapped, rect, text, animation, custom, 0xff);
        return;
    }
    // The position is rounded to whole pixels and each side gets one more: a mapped width of 99.6
    // becomes 101.
    const CDoubleRect device(std::round(mapped.x), std::round(mapped.y), std::round(mapped.width) + 1,
                             std::round(mapped.height) + 1);
    const CDoubleSize minimum = state->GetMinSize(gc, text, animation);
    const double width = std::max(kCacheDotsPerInch * (rect.width * kInchPerMillimetre), minimum.width);
    const double height = std::max(kCacheDotsPerInch * (rect.height * kInchPerMillimetre), minimum.height);

    // Sizes come from skin data and documents: the work-bitmap helper refuses the absurd ones.
    m_cache = CreateWorkBitmap(static_cast<int>(width), static_cast<int>(height));
    if (m_cache.IsOk()) {
        {
            // The block ends the drawing context before m_cache is used as a source below. Unit
            // mode 1 in the clone keeps PaintLayers from taking the device resolution path inside
            // the bitmap.
            CEffectBitmapGCDC dc(m_cache);
            const peru::P<TEffectGraphicsContext> cacheGc = GetEffectGraphicsContext(&dc);
            CPaintContext clone = context.CloneFor(&dc, context.owner);
            clone.unitMode = 1;
            clone.graphicsContext = cacheGc.get();
            if (cacheGc)
                PaintLayers(state, clone, cacheGc.get(), CDoubleRect(0, 0, m_cache.GetWidth(), m_cache.GetHeight()),
                            rect, text, animation, custom, 0xfd);
            // Layers put their repaint requests into the clone, which is about to go; without this
            // step they would be lost.
            mergeRepaint(context, clone);
        }
        gc->DrawBitmap(m_cache, device.x, device.y, device.width, device.height);
    }
    // This runs even when no bitmap could be made, so the text still appears.
    PaintLayers(state, context, gc, device, rect, text, animation, custom, kLayerText);
}

void CStatePainter::PaintLayers(CState* state, CPaintContext& context, TEffectGraphicsContext* gc,
                                const CDoubleRect& rect, const CDoubleRect& documentRect, ITextSource* text,
                                IAnimationSource* animation, ICustomLayerPainter* custom, int kindMask)
{
    // Layers are painted in index order, so later ones cover earlier ones.
    for (int i = 0; i < state->GetLayerCount(); ++i) {
        const peru::P<CLayer> layer = state->GetLayer(i);
        if ((layer->GetKind() & kindMask) == 0)
            continue;
        if (layer->NeedsDeviceResolution() && context.unitMode == 0)
            paintTextLayer(layer.get(), context, gc, rect, documentRect, text, animation, custom);
        else
            layer->Paint(context, gc, rect, text, animation, custom);
    }
}

void CStatePainter::paintTextLayer(CLayer* layer, CPaintContext& context, TEffectGraphicsContext* gc,
                                   const CDoubleRect& rect, const CDoubleRect& documentRect, ITextSource* text,
                                   IAnimationSource* animation, ICustomLayerPainter* custom)
{
    gc->PushState();
    // Without a target, or with a resolution that is not positive, 96 dpi is assumed, which also
    // keeps the divisions below from dividing by zero.
    const wxSize ppi = context.target ? context.target->GetPPI() : wxSize(96, 96);
    const double perMmX = (ppi.x > 0 ? ppi.x : 96) / 25.4;
    const double perMmY = (ppi.y > 0 ? ppi.y : 96) / 25.4;
    // The zoom against 100 per cent: at 96 dpi a millimetre has about 3.78 pixels, so a matrix
    // scale of 7.56 gives 2. A rectangle of 50 by 20 mm is laid out as 188 by 75 pixels whatever
    // the zoom.
    const double scaleX = context.matrix.GetScaleX() / perMmX;
    const double scaleY = context.matrix.GetScaleY() / perMmY;
    // The rectangle as it is on the screen at 100 per cent; the matrix then scales the text with the zoom.
    const CDoubleRect layout(0.0, 0.0, static_cast<double>(static_cast<int>(documentRect.width * perMmX)),
                             static_cast<double>(static_cast<int>(documentRect.height * perMmY)));
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    wxGraphicsMatrix m = gc->GetTransform();
    const CDoublePoint centre = rect.getCenter();
    // The last call acts on the points first: the layout is centred on the origin, then scaled,
    // then moved to the centre of the target rectangle. Another order would shift the text as the
    // zoom changes.
    m.Translate(centre.x, centre.y);
    m.Scale(scaleX, scaleY);
    m.Translate(-layout.width / 2, -layout.height / 2);
    gc->SetTransform(m);
    layer->Paint(context, gc, layout, text, animation, custom);
    gc->PopState();
}

} // namespace graphics::skin
