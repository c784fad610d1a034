#pragma once
// A document whose elements form a mask: other documents paint through it, shown only where the
// mask's elements painted something other than black.
#include <memory>

#include <wx/bitmap.h>

#include "graphics/document/graphic_container.h"

namespace graphics {

class CGraphicDocumentMask : public CGraphicContainer
{
public:
    static peru::P<CGraphicDocumentMask> Create();

    void OnElementChanged(CGraphicBase* element) override;
    // The mask for the context's device: a bitmap of the device's size whose wxMask hides what
    // the mask document left black. Kept while the device size and the mask's place (within
    // 0.1 px) stay.
    const wxBitmap* GetMaskBitmap(const CPaintContext& context);
    // The mask's own painting on black, for the alpha of masked painting.
    const wxBitmap& GetMaskPicture() const { return m_picture; }

protected:
    CGraphicDocumentMask() = default;

private:
    std::unique_ptr<wxBitmap> m_bitmap;
    wxBitmap m_picture;
    CDoubleRect m_deviceRect;
};

} // namespace graphics
