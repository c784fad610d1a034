/*
 * Turns a mask document into a bitmap and paints other containers through it. GetMaskBitmap paints
 * the mask's elements on black and keeps the result until an element, the device size or the
 * mask's place changes. PaintMasked then paints the container twice, once for colour and once for
 * coverage, and joins both with the mask picture into one image with alpha.
 */
#include "graphics/document/graphic_document_mask.h"

#include <algorithm>

#include <wx/image.h>

#include "graphics/document/effect_dc.h"
#include "graphics/document/paint_context.h"

namespace graphics {

peru::P<CGraphicDocumentMask> CGraphicDocumentMask::Create()
{
    return peru::adoptPtr(new CGraphicDocumentMask());
}

void CGraphicDocumentMask::OnElementChanged(CGraphicBase* element)
{
    CGraphicContainer::OnElementChanged(element);
    // Dropping the bitmap alone forces a rebuild, because the cache test in GetMaskBitmap starts
    // with it; m_picture stays until then.
    m_bitmap.reset();
}

const wxBitmap* CGraphicDocumentMask::GetMaskBitmap(const CPaintContext& context)
{
    const CDoubleRect box = GetBoundingBox();
    CNinePointBox corners;
    corners.SetFromRect(box.x, box.y, box.width, box.height, 5);
    const CDoubleRect deviceRect = CMatrix::TransformBox(context.matrix, corners).GetBounds().getEnclosingRect();
    const int w = static_cast<int>(context.deviceRect.width);
    const int h = static_cast<int>(context.deviceRect.height);
    if (m_bitmap && m_bitmap->GetWidth() == w && m_bitmap->GetHeight() == h && m_deviceRect.isNear(deviceRect, 0.1))
        return m_bitmap.get();

    m_bitmap.reset();
    m_deviceRect = deviceRect;
    // No depth-1 DC here: the mask is painted on opaque black, and black stays the hidden colour.
    m_picture = CreateWorkBitmap(w, h, true);
    if (!m_picture.IsOk())
        return nullptr;
    {
        CEffectBitmapDC dc(m_picture);
        CPaintContext maskContext = context.CloneFor(&dc, this);
        maskContext.graphicsContext = nullptr;
        Paint(maskContext);
    }
    wxImage image = m_picture.ConvertToImage();
    image.ClearAlpha();
    m_picture = wxBitmap(image, 24);
    m_bitmap = std::make_unique<wxBitmap>(w, h, 24);
    // Black pixels of the picture become the masked-out ones, and the bitmap takes ownership of
    // the wxMask.
    m_bitmap->SetMask(new wxMask(m_picture, *wxBLACK));
    return m_bitmap.get();
}

void CGraphicContainer::PaintMasked(CPaintContext& context, CGraphicDocumentMask* mask)
{
    if (!mask || mask->IsEmpty()) {
        Paint(context);
        return;
    }
    // This call also refreshes the picture read below, so it has to come first. If it fails,
    // nothing is painted.
    if (!mask->GetMaskBitmap(context))
        return;
    const wxBitmap& picture = mask->GetMaskPicture();
    const int w = picture.GetWidth();
    const int h = picture.GetHeight();
    // Window DCs cannot be read back: the document goes into a layer whose alpha the mask cuts.
    wxBitmap layer = CreateWorkBitmap(w, h);
    wxBitmap silhouette = CreateWorkBitmap(w, h, true);
    {
        CEffectBitmapDC dc(layer);
        CPaintContext clone = context.CloneFor(&dc, this);
        clone.graphicsContext = nullptr;
        Paint(clone);
        CEffectBitmapDC maskDC(silhouette);
        maskDC.SetMaskMode(true);
        CPaintContext maskClone = context.CloneFor(&maskDC, this);
        maskClone.graphicsContext = nullptr;
        Paint(maskClone);
        context.repaintAfter = clone.repaintAfter;
    }
    wxImage image = layer.ConvertToImage();
    const wxImage shape = silhouette.ConvertToImage();
    const wxImage cut = picture.ConvertToImage();
    if (!image.HasAlpha())
        image.InitAlpha();
    unsigned char* alpha = image.GetAlpha();
    const unsigned char* shapeData = shape.GetData();
    const unsigned char* cutData = cut.GetData();
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* m = cutData + 3 * i;
        const bool hidden = m[0] == 0 && m[1] == 0 && m[2] == 0;
        // The mask decides only between hidden and shown, whatever its brightness. With a
        // silhouette value of 128, a mask pixel of (10, 0, 0) gives alpha 128 and one of (0, 0, 0)
        // gives 0.
        alpha[i] = hidden ? 0 : shapeData[3 * i];
    }
    context.target->DrawBitmap(wxBitmap(image, 32), 0, 0, true);
}

} // namespace graphics
