/*
 * Draws, measures and stores the layers a skin state is stacked from. Picture and text layers
 * shrink the given rectangle by the content margins, then place their picture or text in what is
 * left by the alignment factors. A custom layer with a shape renders that skin into a mask, lets
 * the element paint into a bitmap of the same size, and draws the result with the lower of both
 * alphas. Converted pictures and the shape mask are kept between paints, so changing a picture or
 * shape has to respect these caches. Write and Read are pairs that must agree on their XML names.
 */
#include <algorithm>
#include <cmath>

#include <wx/graphics.h>
#include <wx/log.h>

#include "graphics/document/effect_dc.h"
#include "graphics/document/image_painter.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/skin/skin.h"
#include "graphics/document/text_helpers.h"
#include "graphics/document/xml_helpers.h"

namespace graphics::skin {

namespace {

// The function-local static is made on first use, so the sink exists whatever the order of static
// initialisation; all text layers share it.
TextDrawSink& textSink()
{
    static TextDrawSink sink;
    return sink;
}

// An unset colour draws black, as the toolkit's text colour does.
wxColour usable(const wxColour& colour)
{
    return colour.IsOk() ? colour : *wxBLACK;
}

wxString scalingText(int mode)
{
    // Any mode but tiling is written as "resize", matching Read, which takes any other non-empty
    // text than "tile" as resizing.
    return mode == kScaleTile ? "tile" : "resize";
}

// The whole bitmap of a store answer, taken over.
wxBitmap takeBitmap(wxBitmap* bitmap)
{
    std::unique_ptr<wxBitmap> owned(bitmap);
    return owned ? *owned : wxBitmap();
}

} // namespace

void SetTextDrawSink(TextDrawSink sink)
{
    // An empty function switches reporting off, since drawing tests the sink before calling it.
    textSink() = std::move(sink);
}

// The layer base

CDoubleRect CLayer::ApplyContentMargins(const CDoubleRect& rect) const
{
    const CMargins& m = m_contentMargins;
    // The factors share out what the fixed parts leave. With width 100, fixed margins 10 and 10,
    // and a left factor of 0.25, 80 is free, so left becomes 10 + 20 = 30, right stays 10 and the
    // content is 60 wide.
    const double freeWidth = rect.width - m.left - m.right;
    const double freeHeight = rect.height - m.top - m.bottom;
    const double left = m.left + freeWidth * m.leftFactor;
    const double right = m.right + freeWidth * m.rightFactor;
    const double top = m.top + freeHeight * m.topFactor;
    const double bottom = m.bottom + freeHeight * m.bottomFactor;
    return {rect.x + left, rect.y + top, rect.width - left - right, rect.height - top - bottom};
}

CDoubleSize CLayer::GetMinSize(TEffectGraphicsContext*, ITextSource*, IAnimationSource*)
{
    return {m_contentMargins.left + m_contentMargins.right, m_contentMargins.top + m_contentMargins.bottom};
}

CDoubleSize CLayer::GetSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation, int width)
{
    // The call is virtual, so a picture layer contributes the height of its own minimum size here
    // without overriding this method.
    return {static_cast<double>(width), GetMinSize(gc, text, animation).height};
}

void CLayer::Write(wxXmlNode* node, IResourceOutputStore*)
{
    SetXmlMargins(node, "content-margins", m_contentMargins);
    SetXmlDouble(node, "horzalign", m_horzAlign);
    SetXmlDouble(node, "vertalign", m_vertAlign);
}

void CLayer::Read(wxXmlNode* node, IResourceInputStore*)
{
    GetXmlMargins(node, "content-margins", m_contentMargins);
    // From the left or top edge (0) to the right or bottom one (1).
    if (GetXmlExtent(node, "horzalign", m_horzAlign))
        m_horzAlign = std::clamp(m_horzAlign, 0.0, 1.0);
    if (GetXmlExtent(node, "vertalign", m_vertAlign))
        m_vertAlign = std::clamp(m_vertAlign, 0.0, 1.0);
}

peru::P<CLayer> CreateLayer(const wxString& typeName)
{
    if (typeName == "animation")
        return peru::P<CLayer>(CAnimationLayer::Create());
    if (typeName == "text")
        return peru::P<CLayer>(CTextLayer::Create());
    if (typeName == "custom")
        return peru::P<CLayer>(CCustomLayer::Create());
    return {};
}

// Pictures

peru::P<CAnimationLayer> CAnimationLayer::Create()
{
    return peru::adoptPtr(new CAnimationLayer());
}

wxBitmap CAnimationLayer::ChoosePicture(IAnimationSource* animation) const
{
    if (m_bitmap.IsOk())
        return m_bitmap;
    // The element is asked even when the property name is empty, while the named pictures below
    // need a name to be searched.
    if (animation)
        if (const wxBitmap* source = animation->GetSourceBitmap(m_property); source && source->IsOk())
            return *source;
    if (!m_property.empty()) {
        const auto named = m_namedBitmaps.find(m_property);
        if (named != m_namedBitmaps.end() && named->second.IsOk())
            return named->second;
    }
    return wxBitmap();
}

wxBitmap CAnimationLayer::GetAlphaBitmap(const wxBitmap& picture)
{
    // Pictures without a mask pass through as they are, including those that already have alpha.
    if (!picture.IsOk() || !picture.GetMask())
        return picture;
    // Copies of a wxBitmap share this data, so the copy returned by ChoosePicture at each paint
    // finds the same cache entry.
    const void* key = picture.GetRefData();
    const auto cached = m_alphaCache.find(key);
    if (cached != m_alphaCache.end())
        return cached->second.second;
    const wxImage masked = picture.ConvertToImage();
    // The pixels need no clearing, because the loop sets each one.
    wxImage image(masked.GetWidth(), masked.GetHeight(), false);
    // Allocates the alpha channel, which must exist before single alpha values can be set.
    image.SetAlpha();
    for (int y = 0; y < masked.GetHeight(); ++y)
        for (int x = 0; x < masked.GetWidth(); ++x) {
            image.SetRGB(x, y, masked.GetRed(x, y), masked.GetGreen(x, y), masked.GetBlue(x, y));
            // The result is a hard edge: each pixel becomes either 0 or 255, nothing between.
            image.SetAlpha(x, y, masked.IsTransparent(x, y, 128) ? 0 : 255);
        }
    const wxBitmap copy(image, 32);
    // The entry holds the original as well as the copy; without it the data could be freed and its
    // address taken by a different picture, which would then get the wrong copy.
    m_alphaCache[key] = {picture, copy};
    return copy;
}

CDoubleSize CAnimationLayer::GetMinSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation)
{
    CDoubleSize size = CLayer::GetMinSize(gc, text, animation);
    // A freely scaled picture can shrink down to its scale margins, so the picture's size does not
    // count. Content margins of 4 + 4 and scale margins of 6 + 6 need a width of 20; a 64 pixel
    // wide picture that is unscaled or proportional needs 8 + 64 = 72.
    if (m_scaling && !m_proportional) {
        size.offset(m_scaleMargins.left + m_scaleMargins.right, m_scaleMargins.top + m_scaleMargins.bottom);
        return size;
    }
    const wxBitmap picture = ChoosePicture(animation);
    if (picture.IsOk())
        size.offset(picture.GetWidth(), picture.GetHeight());
    return size;
}

void CAnimationLayer::Paint(CPaintContext&, TEffectGraphicsContext* gc, const CDoubleRect& rect, ITextSource*,
                            IAnimationSource* animation, ICustomLayerPainter*)
{
    wxBitmap picture = ChoosePicture(animation);
    if (!picture.IsOk() || !gc)
        return;
    const CDoubleRect r = ApplyContentMargins(rect);
    picture = GetAlphaBitmap(picture);
    const double pw = picture.GetWidth(), ph = picture.GetHeight();
    if (!m_scaling) {
        // The alignment factor divides the room left over. At r.x 10 and r.width 100, a centred
        // picture 40 wide starts at 60 * 0.5 + 10 = 40. One 140 wide starts at -10 and sticks out
        // equally on both sides, as nothing here clips it.
        const int x = static_cast<int>((r.width - pw) * GetHorizontalAlignment() + r.x);
        const int y = static_cast<int>((r.height - ph) * GetVerticalAlignment() + r.y);
        gc->DrawBitmap(picture, x, y, pw, ph);
        return;
    }
    CDoubleRect target = r;
    if (m_proportional) {
        const CDoubleSize fitted = CDoubleSize(pw, ph).scaledToFit(r.getSize());
        // Only the position is cut to whole units; the fitted size keeps its fraction.
        target = CDoubleRect(
            static_cast<double>(static_cast<int>((r.width - fitted.width) * GetHorizontalAlignment() + r.x)),
            static_cast<double>(static_cast<int>((r.height - fitted.height) * GetVerticalAlignment() + r.y)),
            fitted.width, fitted.height);
    }
    CImagePainterContext painter(gc);
    // Scale margins have no effect on tiling. A proportional layer tiles only its fitted
    // rectangle, not the whole content area.
    if (m_scalingMode == kScaleTile)
        painter.DrawTiled(target, picture);
    else
        painter.DrawScaled(target, picture, m_scaleMargins, 1.0);
}

void CAnimationLayer::Write(wxXmlNode* node, IResourceOutputStore* store)
{
    CLayer::Write(node, store);
    SetXmlBool(node, "scaling-enabled", m_scaling);
    SetXmlBool(node, "scaling-proportional", m_proportional);
    SetXmlProperty(node, "scaling", scalingText(m_scalingMode));
    SetXmlMargins(node, "scale-margins", m_scaleMargins);
    SetXmlProperty(node, "uriprop", m_property);
    const wxFileName none;
    if (m_bitmap.IsOk())
        store->AddBitmap(node, "attachment-bitmap", &m_bitmap, &none);
    if (m_namedBitmaps.empty())
        return;
    wxXmlNode* props = NewXmlChild(node, "props");
    for (const auto& [key, bitmap] : m_namedBitmaps) {
        // The key serves both as element name and, with its prefix, as the bitmap's name, so both
        // must be valid. A bad key skips only its own picture.
        if (!IsValidXmlName(key) || !IsValidXmlName("prop-" + key)) {
            wxLogWarning("The skin picture \"%s\" is not stored: its name cannot be an XML name.", key);
            continue;
        }
        store->AddBitmap(NewXmlChild(props, key), "prop-" + key, &bitmap, &none);
    }
}

void CAnimationLayer::Read(wxXmlNode* node, IResourceInputStore* store)
{
    CLayer::Read(node, store);
    wxString text;
    // A missing property keeps the present value; a present one is false unless it reads "true" in
    // any case.
    if (GetXmlProperty(node, "scaling-enabled", text))
        m_scaling = text.CmpNoCase("true") == 0;
    if (GetXmlProperty(node, "scaling-proportional", text))
        m_proportional = text.CmpNoCase("true") == 0;
    // Here the case matters: "Tile" means resizing, and an empty value keeps the mode.
    if (GetXmlProperty(node, "scaling", text) && !text.empty())
        m_scalingMode = text == "tile" ? kScaleTile : kScaleResize;
    GetXmlMargins(node, "scale-margins", m_scaleMargins);
    GetXmlProperty(node, "uriprop", m_property);
    // The layer's own picture is replaced even when none is stored, whereas named pictures are
    // added to those already held.
    m_bitmap = takeBitmap(store->GetBitmap(node, "attachment-bitmap", nullptr));
    // Drops the converted copies together with the originals they keep alive; GetAlphaBitmap makes
    // them again when needed.
    m_alphaCache.clear();
    if (wxXmlNode* props = FindXmlChild(node, "props"))
        for (wxXmlNode* child = props->GetChildren(); child; child = child->GetNext()) {
            // Text and comment nodes between the elements carry no picture.
            if (child->GetType() != wxXML_ELEMENT_NODE)
                continue;
            const wxBitmap bitmap = takeBitmap(store->GetBitmap(child, "prop-" + child->GetName(), nullptr));
            if (bitmap.IsOk())
                m_namedBitmaps[child->GetName()] = bitmap;
        }
}

// Texts

peru::P<CTextLayer> CTextLayer::Create()
{
    return peru::adoptPtr(new CTextLayer());
}

wxFont CTextLayer::GetFont() const
{
    return m_font.IsOk() ? m_font : *wxNORMAL_FONT;
}

wxSize CTextLayer::measure(TEffectGraphicsContext* gc, const wxString& text, int wrapWidth) const
{
    // A width of 0 or more wraps the text and measures it with the wrapper's own context and font.
    // A negative one measures the text unwrapped with the font currently set on gc, so callers
    // must call SetFont first.
    if (wrapWidth >= 0) {
        CTextWrapper wrapper(GetFont());
        return MeasureMultilineText(wrapper.GetDC(), wrapper.Wrap(text, wrapWidth));
    }
    double w = 0, h = 0;
    gc->GetContext()->GetTextExtent(text, &w, &h);
    // Rounded up so the text fits its extent: 40.2 becomes 41.
    return wxSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

CDoubleSize CTextLayer::GetMinSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation)
{
    CDoubleSize size = CLayer::GetMinSize(gc, text, animation);
    if (!text || !gc)
        return size;
    gc->SetFont(GetFont(), usable(m_colour));
    const wxSize extent = measure(gc, text->GetText(wxString()), -1);
    // Rounds to the nearest whole number, halves up: margins of 2.5 and a text of 41 give 44.
    return {std::floor(size.width + extent.x + 0.5), std::floor(size.height + extent.y + 0.5)};
}

CDoubleSize CTextLayer::GetSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation, int width)
{
    CDoubleSize size = CLayer::GetMinSize(gc, text, animation);
    if (!text || !gc)
        return size;
    gc->SetFont(GetFont(), usable(m_colour));
    const wxSize extent = measure(gc, text->GetText(m_property), m_multiline ? width : -1);
    // Unlike the base class, this returns the width the text takes plus the margins, not the width
    // passed in, which serves only as the wrapping limit.
    return {std::floor(size.width + extent.x + 0.5), std::floor(size.height + extent.y + 0.5)};
}

void CTextLayer::Paint(CPaintContext&, TEffectGraphicsContext* gc, const CDoubleRect& rect, ITextSource* text,
                       IAnimationSource*, ICustomLayerPainter*)
{
    if (!text || !gc)
        return;
    const wxFont font = GetFont();
    const wxColour colour = usable(m_colour);
    gc->SetFont(font, colour);
    const CDoubleRect r = ApplyContentMargins(rect);
    wxString content = text->GetText(m_property);
    wxSize extent;
    if (m_multiline) {
        CTextWrapper wrapper(font);
        content = wrapper.Wrap(content, static_cast<int>(r.width));
        // Measured on the wrapped text, so the alignment below works with the lines as they will
        // be drawn.
        extent = MeasureMultilineText(wrapper.GetDC(), content);
    } else {
        extent = measure(gc, content, -1);
    }
    const int x = static_cast<int>((r.width - extent.x) * GetHorizontalAlignment() + r.x);
    const int y = static_cast<int>((r.height - extent.y) * GetVerticalAlignment() + r.y);
    wxGraphicsContext* context = gc->GetContext();
    // The colour argument only informs the sink. The drawn colour is the one last given to
    // SetFont, so each call needs a matching SetFont before it.
    auto draw = [&](int px, int py, const wxColour& c) {
        if (textSink())
            textSink()({content, px, py, c, extent});
        context->DrawText(content, px, py);
    };
    // The clip ends with the state it was pushed with, so clips of the caller stay.
    gc->PushState();
    gc->Clip(r.x, r.y, r.width, r.height);
    // Eight copies shifted by one unit surround the text: for x 20 and y 10 they lie at 19 to 21
    // by 9 to 11, without (20, 10) itself. They come first so that shadow and text cover them.
    if (m_halo) {
        const wxColour halo = usable(m_haloColour);
        gc->SetFont(font, halo);
        for (int i = 0; i <= 2; ++i)
            for (int j = 0; j <= 2; ++j)
                if (i != 1 || j != 1)
                    draw(x + i - 1, y + j - 1, halo);
        gc->SetFont(font, colour);
    }
    // One positive component is enough: (2, -1) draws a shadow to the upper right, while (-2, 0)
    // draws none.
    if (m_shadowOffset.x > 0 || m_shadowOffset.y > 0) {
        const wxColour shadow = usable(m_shadowColour);
        gc->SetFont(font, shadow);
        draw(static_cast<int>(x + m_shadowOffset.x), static_cast<int>(y + m_shadowOffset.y), shadow);
        gc->SetFont(font, colour);
    }
    draw(x, y, colour);
    gc->SetFont(font, *wxBLACK);
    gc->PopState();
}

void CTextLayer::Write(wxXmlNode* node, IResourceOutputStore* store)
{
    CLayer::Write(node, store);
    // An unset font is stored as the toolkit's normal font. Unset colours are passed on unset,
    // since black replaces them only for drawing and measuring.
    SetXmlFont(node, "font", GetFont());
    SetXmlColour(node, "color", m_colour);
    SetXmlColour(node, "shadow-color", m_shadowColour);
    SetXmlDoublePoint(node, "shadow-rel-position", m_shadowOffset);
    SetXmlBool(node, "halo-enabled", m_halo);
    SetXmlBool(node, "multiline-enabled", m_multiline);
    SetXmlColour(node, "halo-color", m_haloColour);
    SetXmlProperty(node, "prop", m_property);
}

void CTextLayer::Read(wxXmlNode* node, IResourceInputStore* store)
{
    CLayer::Read(node, store);
    GetXmlFont(node, "font", m_font);
    GetXmlColour(node, "color", m_colour);
    GetXmlColour(node, "shadow-color", m_shadowColour);
    GetXmlDoublePoint(node, "shadow-rel-position", m_shadowOffset);
    wxString text;
    if (GetXmlProperty(node, "halo-enabled", text))
        m_halo = text.CmpNoCase("true") == 0;
    if (GetXmlProperty(node, "multiline-enabled", text))
        m_multiline = text.CmpNoCase("true") == 0;
    GetXmlColour(node, "halo-color", m_haloColour);
    GetXmlProperty(node, "prop", m_property);
}

// Custom content

peru::P<CCustomLayer> CCustomLayer::Create()
{
    return peru::adoptPtr(new CCustomLayer());
}

// Defined here because CSkin is only declared, not yet complete, where the header defines this
// class, and releasing the shape needs the full type.
CCustomLayer::~CCustomLayer() = default;

peru::P<CSkin> CCustomLayer::GetShape() const
{
    return m_shape;
}

void CCustomLayer::SetShape(const peru::P<CSkin>& shape)
{
    m_shape = shape;
    // The old mask shows the previous shape; at an unchanged size Paint would go on using it.
    m_shapeMask = wxImage();
}

void CCustomLayer::Write(wxXmlNode* node, IResourceOutputStore* store)
{
    CLayer::Write(node, store);
    SetXmlProperty(node, "id", m_id);
    if (m_shape)
        store->AddReusable(NewXmlChild(node, "shape"), m_shape->GetKindName(), m_shape.get());
}

void CCustomLayer::Read(wxXmlNode* node, IResourceInputStore* store)
{
    CLayer::Read(node, store);
    GetXmlProperty(node, "id", m_id);
    wxXmlNode* shape = FindXmlChild(node, "shape");
    if (!shape)
        return;
    const wxString type = store->GetTypeName(shape);
    const peru::P<CSkin> prototype = CreateSkin(type);
    if (!prototype)
        return;
    const peru::P<IReusableResource> read = store->GetReusable(shape, type, peru::P<IReusableResource>(prototype));
    // Either kind of skin may be the shape. A missing "shape" child or an unknown type returns
    // earlier and keeps the present one.
    SetShape(peru::P<CSkin>(AsSkin(read.get())));
}

void CCustomLayer::paintPlaceholder(CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect,
                                    ITextSource* text, IAnimationSource* animation, ICustomLayerPainter* custom)
{
    // In paint mode 2 a red box with the layer's id marks the content area. The element's painter
    // still runs afterwards, on top of it, and gets the whole rectangle without the margins taken
    // off.
    if (context.paintMode == 2) {
        const CDoubleRect r = ApplyContentMargins(rect);
        gc->SetPen(*wxBLACK_PEN);
        gc->SetBrush(*wxRED_BRUSH);
        gc->GetContext()->DrawRectangle(r.x, r.y, r.width, r.height);
        gc->SetFont(*wxNORMAL_FONT, *wxBLACK);
        gc->GetContext()->DrawText(m_id, r.x + 2, r.y + 2);
    }
    if (custom)
        custom->PaintCustomLayer(this, context, gc, rect, text, animation);
}

void CCustomLayer::renderShapeMask(CPaintContext& context, int width, int height)
{
    // Cleared first, so that when no bitmap can be made the mask stays invalid and Paint draws
    // nothing.
    m_shapeMask = wxImage();
    wxBitmap bitmap = CreateWorkBitmap(width, height);
    if (!bitmap.IsOk())
        return;
    {
        CEffectBitmapGCDC dc(bitmap);
        const peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&dc);
        CPaintContext clone = context.CloneFor(&dc, context.owner);
        // The bitmap has its own coordinates starting at (0, 0), so the document's transformation
        // must not apply.
        clone.matrix = CMatrix::Identity();
        clone.graphicsContext = gc.get();
        const peru::P<CState> normal = m_shape->GetState("normal");
        const peru::P<CStatePainter> painter = CStatePainter::Create();
        // Without sources the shape cannot depend on the element: its text layers draw nothing,
        // and its picture layers use only their own or named pictures.
        if (gc && normal)
            painter->Paint(normal.get(), clone, gc.get(), CDoubleRect(0, 0, width, height), nullptr, nullptr, nullptr);
    }
    // Converted only after the block above has ended the context that draws into the bitmap.
    m_shapeMask = bitmap.ConvertToImage();
}

void CCustomLayer::Paint(CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect, ITextSource* text,
                         IAnimationSource* animation, ICustomLayerPainter* custom)
{
    if (!gc)
        return;
    // Without a shape the content goes straight to the target, unclipped.
    if (!m_shape) {
        paintPlaceholder(context, gc, rect, text, animation, custom);
        return;
    }
    if (m_rendering)
        return;
    const int width = static_cast<int>(rect.width);
    const int height = static_cast<int>(rect.height);
    // Set before the mask is rendered, because that is where the shape's layers can lead back
    // here. Later code must not return before the flag is cleared, or the layer would never paint
    // again.
    m_rendering = true;
    // The mask is reused while the whole-number size stays the same: 200.6 by 40 and 200.2 by 40
    // both use 200 by 40. Changes made inside the shape skin show only after SetShape or a change
    // of size.
    if (!m_shapeMask.IsOk() || m_shapeMask.GetWidth() != width || m_shapeMask.GetHeight() != height)
        renderShapeMask(context, width, height);
    wxBitmap content = CreateWorkBitmap(width, height);
    if (content.IsOk() && m_shapeMask.IsOk()) {
        {
            CEffectBitmapGCDC dc(content);
            const peru::P<TEffectGraphicsContext> contentGc = GetEffectGraphicsContext(&dc);
            CPaintContext clone = context.CloneFor(&dc, context.owner);
            clone.matrix = CMatrix::Identity();
            clone.graphicsContext = contentGc.get();
            if (contentGc)
                paintPlaceholder(clone, contentGc.get(), CDoubleRect(0, 0, width, height), text, animation, custom);
            // The element's painter sees only the clone, so its repaint request is carried back
            // here. 0 means no request and the shorter time wins: 500 outside and 200 in the clone
            // give 200.
            if (clone.repaintAfter != 0 && (context.repaintAfter == 0 || clone.repaintAfter < context.repaintAfter))
                context.repaintAfter = clone.repaintAfter;
        }
        wxImage image = content.ConvertToImage();
        // The loop below writes through the alpha array, which exists only once the image has an
        // alpha channel.
        if (!image.HasAlpha())
            image.InitAlpha();
        const bool maskAlpha = m_shapeMask.HasAlpha();
        unsigned char* alpha = image.GetAlpha();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // A mask without alpha counts as opaque, so it clips nothing.
                const unsigned char shape = maskAlpha ? m_shapeMask.GetAlpha(x, y) : 255;
                unsigned char& a = alpha[static_cast<std::size_t>(y) * width + x];
                // The lower value wins: content 255 under shape 128 gives 128, and content that is
                // 0 stays 0, so the shape can only take away.
                a = std::min(a, shape);
            }
        gc->DrawBitmap(wxBitmap(image, 32), rect.x, rect.y, width, height);
    }
    m_rendering = false;
}

} // namespace graphics::skin
