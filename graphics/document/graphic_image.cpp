/*
 * Holds a bitmap and paints it scaled, rotated, mirrored and, if wanted, in grey, or paints a
 * frame and a placeholder when there is none. Paint either draws the bitmap itself or a variant
 * rendered for the device size, which RenderVariant keeps in m_cache by owner and quality.
 * SetBitmap and the setters for rotation, flags, colouring and margins empty that cache. The bytes
 * a picture was read from travel beside it through Assign, Save and Load, and they count only
 * while the shown bitmap still shares its data with the one recorded for them.
 */
#include "graphics/document/graphic_image.h"

#include <algorithm>
#include <cmath>

#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/image_painter.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

CGraphicImage::CGraphicImage() : m_cache(peru::adoptPtr(new TResourceBuffer<wxBitmap, bool>()))
{
    m_scaleMargins.Clear();
    AddFlags(kFlagPlaceholder | kFlagClickToEdit);
}

CGraphicImage::CGraphicImage(const wxBitmap& bitmap, const CDoubleRect& rect) : CGraphicImage()
{
    m_bitmap = new wxBitmap(bitmap);
    CGraphicBase::SetSize(rect.width, rect.height);
    CGraphicBase::SetCenter(rect.getCenter());
}

CGraphicImage::~CGraphicImage()
{
    // The cache pointer is still valid here, because members are destroyed after the destructor's
    // body.
    delete m_bitmap;
    dropCaches();
}

peru::P<CGraphicElement> CGraphicImage::Create()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicImage()));
}

// For changes that touch both the rendered variants and the hit data; SetScaleMargins empties the
// variants alone.
void CGraphicImage::dropCaches()
{
    m_cache->Clear();
    DropHitCache();
}

// Copies of a wxBitmap share their data by reference counting, and IsSameAs compares that sharing,
// not the pixels. A copy of the picture last read therefore keeps its bytes, while an equal
// picture decoded separately loses them.
void CGraphicImage::SetBitmap(const wxBitmap& bitmap)
{
    wxBitmap* copy = new wxBitmap(bitmap);
    delete m_bitmap;
    m_bitmap = copy;
    // Another picture: the bytes read describe it no more (nor is the picture read kept alive for them).
    if (!bitmap.IsSameAs(m_readBitmap)) {
        m_readBytes = CPictureBytes();
        m_readBitmap = wxBitmap();
    }
    dropCaches();
}

void CGraphicImage::SetBitmapAsRead(const wxBitmap& bitmap, const CPictureBytes& read)
{
    // Has to come first: SetBitmap forgets the recorded bytes when it gets a different picture, so
    // the new ones are stored after it.
    SetBitmap(bitmap);
    if (read.empty() || !m_bitmap)
        return;
    m_readBytes = read;
    // Taken from the element's own copy, so that the two share their data and IsSameAs holds until
    // one of them is changed.
    m_readBitmap = *m_bitmap;
}

CPictureBytes CGraphicImage::GetBytesAsRead() const
{
    return m_bitmap && m_bitmap->IsSameAs(m_readBitmap) ? m_readBytes : CPictureBytes();
}

void CGraphicImage::SetScaleMargins(const CMargins& margins)
{
    m_scaleMargins = margins;
    m_cache->Clear();
}

// Shrinks the box to the bitmap's proportions, inside the old box and about the same centre. A 400
// by 200 bitmap in a 100 by 100 element gives the factors 0.25 and 0.5; the smaller one wins and
// the size becomes 100 by 50. Without a bitmap of positive size nothing changes.
void CGraphicImage::FitSizeToBitmap()
{
    if (!m_bitmap || m_bitmap->GetWidth() <= 0 || m_bitmap->GetHeight() <= 0)
        return;
    const CDoubleSize size = GetSize();
    const double bw = m_bitmap->GetWidth();
    const double bh = m_bitmap->GetHeight();
    const double factor = std::min(size.width / bw, size.height / bh);
    // Read before the resize and set again after it, so the element stays in place whatever
    // SetSize does to its position.
    const CDoublePoint centre = GetCenter();
    SetSize(bw * factor, bh * factor);
    SetCenter(centre);
}

void CGraphicImage::SetRotation(double degrees)
{
    CGraphicElement::SetRotation(degrees);
    dropCaches();
}

void CGraphicImage::SetFlagByte(int index, bool value)
{
    CGraphicElement::SetFlagByte(index, value);
    dropCaches();
}

void CGraphicImage::SetColoured(bool coloured)
{
    CGraphicElement::SetColoured(coloured);
    dropCaches();
}

wxString CGraphicImage::GetHint() const
{
    const wxString& own = GetOwnHint();
    // An own hint wins. The prompt to load an image appears only when there is no own hint,
    // GetFlagBit5 is set and no bitmap is held.
    if (!own.empty() || !GetFlagBit5())
        return own;
    if (!m_bitmap)
        return peru::toWxString(
            peru::localize("graphics.CGraphicImage.DoubleClickToLoadImage", "Double click to load an image"));
    return wxString();
}

void CGraphicImage::ClearContent()
{
    delete m_bitmap;
    m_bitmap = nullptr;
    m_fileName.Clear();
    // The recorded bitmap shares the picture's data and would keep it in memory. The margins and
    // the no-scale setting stay as they are.
    m_readBytes = CPictureBytes();
    m_readBitmap = wxBitmap();
}

void CGraphicImage::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    const auto* image = other ? peru::interfaceCast<CGraphicImage>(static_cast<const peru::IBase*>(other)) : nullptr;
    if (!image)
        return;
    if (image->m_bitmap) {
        // SetBitmap may clear the recorded bytes, so these are copied after it. The bitmap data is
        // shared with the other image, which keeps the recorded bytes valid for this one too.
        SetBitmap(*image->m_bitmap);
        m_readBytes = image->m_readBytes;
        m_readBitmap = image->m_readBitmap;
    }
    m_fileName = image->m_fileName;
    m_scaleMargins = image->m_scaleMargins;
    m_noScale = image->m_noScale;
}

peru::P<CGraphicElement> CGraphicImage::Clone() const
{
    peru::P<CGraphicElement> copy = Create();
    copy->Assign(this);
    return copy;
}

void CGraphicImage::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    SetXmlMargins(node, "scale-margins", m_scaleMargins);
    if (m_noScale)
        SetXmlProperty(node, "noscale", "true");
    if (m_fileName.IsOk()) {
        // A file's name may hold what no document can (a control character, U+FFFE): such a name goes as the file's
        // URI, escaped, so that the document saves and still names the file. Documents that name it as it stands
        // read as before.
        const wxString path = m_fileName.GetFullPath();
        // Line breaks and tabs too: an attribute's reader takes them for spaces.
        const bool plain = IsXmlText(path) && std::none_of(path.begin(), path.end(),
                                                           [](const wxUniChar c) { return c.GetValue() < 0x20; });
        SetXmlProperty(node, "filename", plain ? path : peru::pathToURIWxString(path));
    }
    // Without a picture the margins, the no-scale setting and the file name are still written,
    // just no attachment.
    if (!m_bitmap)
        return;
    // A picture edited in place (a drawing DC unshares it first) no longer matches its bytes.
    if (!m_readBytes.empty() && m_bitmap->IsSameAs(m_readBitmap))
        store->AddBitmapAsRead(node, "attachment-bitmap", m_bitmap, &m_fileName, m_readBytes);
    else
        store->AddBitmap(node, "attachment-bitmap", m_bitmap, &m_fileName);
}

void CGraphicImage::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicElement::Load(node, store);
    GetXmlMargins(node, "scale-margins", m_scaleMargins);
    wxString text;
    if (node->GetAttribute("noscale", &text))
        m_noScale = text.IsSameAs("true", false);
    // A name that starts with "file:" is the escaped form that Save writes for awkward paths, and
    // it is turned back into a path. A missing or empty attribute leaves the name as it was.
    if (node->GetAttribute("filename", &text) && !text.empty())
        m_fileName = wxFileName(text.StartsWith("file:") ? peru::uriTextToPathWx(text) : text);
    delete m_bitmap;
    m_readBytes = CPictureBytes();
    m_readBitmap = wxBitmap();
    // A picture read from the document's own bytes keeps them and the file it was made from, so that the next save
    // writes what this one read.
    wxFileName file = m_fileName;
    CPictureBytes read;
    // The element owns the returned bitmap and deletes it later. The store gets a copy of the file
    // name: if it delivers bytes, the name read above stands, otherwise the name it left in the
    // copy is taken over.
    m_bitmap = store->GetBitmapAsRead(node, "attachment-bitmap", &file, read);
    if (m_bitmap && !read.empty()) {
        m_readBytes = std::move(read);
        m_readBitmap = *m_bitmap;
    } else {
        m_fileName = file;
    }
}

// Renders the picture at exactly width by height pixels and stores it under the key, deleting the
// variant stored there before. The cache owns the result, so callers must not delete it, and the
// pointer lasts only until the key is stored again or the cache is emptied. Null comes back
// without a bitmap or for a size that is not positive, and the cache then stays untouched.
wxBitmap* CGraphicImage::RenderVariant(const TResourceBuffer<wxBitmap, bool>::Key& key, int width, int height)
{
    if (!m_bitmap || width <= 0 || height <= 0)
        return nullptr;
    wxImage picture;
    if (m_scaleMargins.IsZero()) {
        picture = m_bitmap->ConvertToImage();
    } else {
        wxBitmap canvas(width, height, 32);
        canvas.UseAlpha();
        {
            // The inner block ends the painter, the graphics context and the memory DC before the
            // canvas is read, since a bitmap should not be converted while it is still selected
            // into a DC.
            wxMemoryDC memory(canvas);
            memory.SetBackground(*wxTRANSPARENT_BRUSH);
            memory.Clear();
            peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&memory);
            CImagePainterContext painter(gc.get());
            painter.DrawScaled(CDoubleRect(0.0, 0.0, static_cast<double>(width), static_cast<double>(height)),
                               *m_bitmap, m_scaleMargins, 0.0);
        }
        picture = canvas.ConvertToImage();
    }
    // Needed for pictures without margins, which arrive in their own size; the canvas used for
    // margins already has the wanted one.
    if (picture.GetWidth() != width || picture.GetHeight() != height)
        picture = picture.Scale(width, height, wxIMAGE_QUALITY_NORMAL);
    // The grey is baked into the cached variant, which is why SetColoured has to empty the cache.
    // With these weights pure green of 255 becomes a grey of about 150.
    if (!IsColoured())
        picture = picture.ConvertToGreyscale(0.299, 0.587, 0.114);
    wxBitmap* variant = new wxBitmap(picture);
    m_cache->Put(key, variant);
    return variant;
}

// Draws the bitmap into target, mirrored and rotated about the centre of pivot. The context's own
// graphics context is used if there is one, otherwise one is made for this call.
void CGraphicImage::DrawTransformed(const wxBitmap& bitmap, const CDoubleRect& pivot, const CDoubleRect& target,
                                    CPaintContext& context)
{
    peru::P<TEffectGraphicsContext> own;
    TEffectGraphicsContext* gc = context.graphicsContext;
    if (!gc) {
        own = GetEffectGraphicsContext(context.target);
        gc = own.get();
    }
    if (!gc)
        return;
    // The graphics context may be shared with other painting, so its transform is saved here and
    // restored by PopState.
    gc->PushState();
    wxGraphicsMatrix m = gc->GetTransform();
    const CDoublePoint c = pivot.getCenter();
    // The call made last acts on a point first: it is moved to the origin, mirrored, rotated and
    // moved back. Flag byte 1 mirrors left to right and flag byte 0 top to bottom. With the centre
    // (50, 20), flag byte 1 and no rotation, the point (60, 20) goes over (10, 0) and (-10, 0) to
    // (40, 20).
    m.Translate(c.x, c.y);
    if (std::fabs(GetRotation()) > 0.001)
        m.Rotate(GetRotation() * M_PI / 180.0);
    m.Scale(GetFlagByte(1) ? -1.0 : 1.0, GetFlagByte(0) ? -1.0 : 1.0);
    m.Translate(-c.x, -c.y);
    gc->SetTransform(m);
    gc->DrawBitmap(bitmap, target.x, target.y, target.width, target.height);
    gc->PopState();
}

void CGraphicImage::Paint(CPaintContext& context)
{
    wxDC& dc = *context.target;
    const CNinePointBox box = CMatrix::TransformBox(context.matrix, GetRotatedBox());
    const CDoubleRect outer = box.GetBounds();
    const CBoxOutline outline = box.GetOutline();
    // The box before rotation, in device coordinates; outer above encloses the rotated box. The
    // picture is drawn into this one and turned by the transform.
    const CDoubleRect device = CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetSize()));
    const int w = static_cast<int>(device.width);
    const int h = static_cast<int>(device.height);
    const bool margins = !m_scaleMargins.IsZero();

    if (m_bitmap) {
        if (m_noScale && !margins && context.unitMode == 1) {
            // Drawn at the bitmap's own pixel size from the corner of the enclosing box, with no
            // variant involved.
            dc.DrawBitmap(*m_bitmap, static_cast<int>(outer.x), static_cast<int>(outer.y), true);
        } else if (!margins && m_bitmap->GetWidth() < device.width && m_bitmap->GetHeight() < device.height) {
            // A bitmap smaller than the target in both directions is enlarged by the graphics
            // context while drawing, so no large variant has to be kept.
            DrawTransformed(*m_bitmap, outer, device, context);
        } else {
            // The key holds no size, so a variant found must also match the wanted pixels. If 100
            // by 50 is cached and 120 by 60 is needed, a new one is rendered and takes its place.
            const TResourceBuffer<wxBitmap, bool>::Key key(context.owner, context.quality);
            wxBitmap* variant = m_cache->Find(key);
            if (!variant || variant->GetWidth() != w || variant->GetHeight() != h)
                variant = RenderVariant(key, w, h);
            if (variant) {
                if (margins && GetRotation() == 0)
                    dc.DrawBitmap(*variant, static_cast<int>(device.x), static_cast<int>(device.y), true);
                else if (margins)
                    DrawTransformed(*variant, device, device, context);
                else
                    DrawTransformed(*variant, outer, device, context);
            }
        }
    }

    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The frames, the margin lines and the placeholder below belong to paint modes 1 and 2; in
    // other modes the picture alone is drawn.
    if (context.paintMode != 1 && context.paintMode != 2)
        return;
    CSkinManager* skin = CSkinManager::GetInstance().get();
    // Without a skin manager the frames are black.
    auto frame = [skin](int index) { return skin ? skin->GetFrameColour(index) : *wxBLACK; };
    if (!GetFlagBit2()) {
        dc.SetPen(wxPen(frame(0), 1, wxPENSTYLE_SOLID));
        if (!m_bitmap)
            dc.DrawPolygon(outline.GetCount(), outline.wxPoints);
    } else if (GetFlagBit4() && IsEmpty()) {
        dc.SetPen(wxPen(frame(1), 1, wxPENSTYLE_SOLID));
        dc.DrawPolygon(outline.GetCount(), outline.wxPoints);
    }
    if (m_bitmap) {
        // Dotted lines in paint mode 2 show the area that the scale margins leave in the middle.
        if (context.paintMode == 2 && margins) {
            dc.SetPen(wxPen(frame(0), 1, wxPENSTYLE_DOT));
            dc.DrawRectangle(static_cast<int>(outer.x + m_scaleMargins.left),
                             static_cast<int>(outer.y + m_scaleMargins.top),
                             static_cast<int>(outer.width - m_scaleMargins.left - m_scaleMargins.right),
                             static_cast<int>(outer.height - m_scaleMargins.top - m_scaleMargins.bottom));
        }
        return;
    }
    const wxString caption = peru::toWxString(peru::localize("graphics.Image.ClickMe", "Click me!"));
    const wxBitmap* icon = skin ? skin->GetBitmap("22x22_ClickImage.png", true) : nullptr;
    // Reached only without a bitmap; the icon is null when there is no skin manager.
    DrawPlaceholder(dc, caption, outer, GetFlagBit2(), icon);
}

CGraphicImage* AsGraphicImage(peru::IBase* object)
{
    return object ? peru::interfaceCast<CGraphicImage>(object) : nullptr;
}

} // namespace graphics
