/*
 * Keeps a rich text in an element and paints it scaled, mirrored and rotated into the element's
 * box. The element owns its buffer through a raw pointer, and a null buffer means there is no
 * text. Setters store a copy and invalidate it; painting lays the text out again only when the
 * buffer is dirty or its pixel size changed, and at that moment also records whether the text is
 * too tall. In the editor modes that result becomes a red line under the box. The size that would
 * hold the text is worked out on a separate copy, so measuring leaves the painted layout alone.
 */
#include "graphics/document/graphic_text.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcmemory.h>
#include <wx/richtext/richtextbuffer.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/rich_text.h"
#include "graphics/document/skin_manager.h"

namespace graphics {

CGraphicText::CGraphicText()
{
    AddFlags(kFlagPlaceholder | kFlagClickToEdit);
}

CGraphicText::~CGraphicText()
{
    delete m_richText;
}

peru::P<CGraphicElement> CGraphicText::Create()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicText()));
}

// Takes ownership of the buffer and deletes the old one. Passing the buffer already held does
// nothing, since deleting it would leave the element with a dangling pointer.
void CGraphicText::replaceBuffer(wxRichTextBuffer* buffer)
{
    if (buffer == m_richText)
        return;
    delete m_richText;
    m_richText = buffer;
    if (m_richText)
        m_richText->Invalidate(wxRICHTEXT_ALL);
}

void CGraphicText::SetRichTextBuffer(const wxRichTextBuffer* buffer)
{
    // The copy is made before the old buffer is deleted, so passing the element's own buffer works
    // too.
    replaceBuffer(CopyRichTextBuffer(buffer));
}

void CGraphicText::SetText(const wxString& text, bool bold)
{
    wxRichTextBuffer* buffer = CopyRichTextBuffer(nullptr);
    // Bold becomes the buffer's default style and applies to text inserted afterwards, so it has
    // to come before the insertion.
    if (bold)
        buffer->BeginBold();
    buffer->InsertTextWithUndo(0, text, nullptr);
    replaceBuffer(buffer);
}

wxString CGraphicText::GetPlainText() const
{
    if (!m_richText)
        return wxString();
    wxString text = m_richText->GetTextForRange(m_richText->GetOwnRange());
    // Paragraphs are joined on one line: a text of two paragraphs "a" and "b" gives "a b".
    text.Replace("\n", " ");
    return text;
}

void CGraphicText::SetSize(double width, double height)
{
    CGraphicElement::SetSize(width, height);
    // Needed although paintText compares pixel sizes: at 96 ppi, heights of 50.1 and 50.2 mm both
    // truncate to 189 pixels, yet the overflow test uses the exact height and runs only together
    // with a layout.
    if (m_richText)
        m_richText->Invalidate(wxRICHTEXT_ALL);
}

wxString CGraphicText::GetHint() const
{
    const wxString& own = GetOwnHint();
    // A hint set on the element wins. The default one appears only when there is none and flag bit
    // 5 is set.
    if (!own.empty() || !GetFlagBit5())
        return own;
    return peru::toWxString(peru::localize("graphics.CGraphicText.ClickToEditText", "Double click to edit text"));
}

void CGraphicText::ClearContent()
{
    // Without a text nothing happens at all, so the name is then kept; it is cleared only along
    // with a text.
    if (!m_richText)
        return;
    delete m_richText;
    m_richText = nullptr;
    SetName(wxString());
}

void CGraphicText::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    const auto* text = other ? peru::interfaceCast<CGraphicText>(static_cast<const peru::IBase*>(other)) : nullptr;
    // The text is copied only from another text element that has one. From other kinds of element
    // only the base class's part is taken over, and assigning an element to itself leaves the
    // buffer alone.
    if (text && text != this && text->m_richText)
        SetRichTextBuffer(text->m_richText);
}

peru::P<CGraphicElement> CGraphicText::Clone() const
{
    peru::P<CGraphicElement> copy = Create();
    // Assign makes a deep copy of the text, so the clone and the original never share a buffer.
    copy->Assign(this);
    return copy;
}

void CGraphicText::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    if (m_richText)
        store->AddRichText(node, "attachment-richtextbuffer", m_richText);
}

void CGraphicText::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicElement::Load(node, store);
    delete m_richText;
    // The element becomes the owner of the loaded buffer and deletes it later.
    m_richText = store->GetRichText(node, "attachment-richtextbuffer");
}

namespace {

// Other characters, a non-breaking space among them, count as part of a word.
bool textBlank(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The widest run of characters without a blank in the paragraph, as laid out, with the paragraph's indents.
int widestWord(wxRichTextParagraph& paragraph, wxDC& dc, wxRichTextDrawingContext& drawing)
{
    const wxRichTextRange range = paragraph.GetRange();
    const wxString text = paragraph.GetTextForRange(range);
    const wxRichTextAttr& style = paragraph.GetAttributes();
    // Indents narrow the room for a line, so they are added to each word's width. They are stored
    // in tenths of a millimetre and must become pixels first.
    const int indents = paragraph.ConvertTenthsMMToPixels(dc, style.GetLeftIndent() + style.GetRightIndent());
    int widest = 0;
    for (std::size_t at = 0; at < text.length();) {
        if (textBlank(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.length() && !textBlank(text[end]))
            ++end;
        wxSize extent;
        int descent = 0;
        // Text indices start at 0 in each paragraph, while rich text ranges count through the
        // whole buffer and include their last position. A three-letter word at index 4 of a
        // paragraph starting at 100 covers 104 to 106, hence the minus 1 below. A word that cannot
        // be measured is left out.
        const long first = range.GetStart() + static_cast<long>(at);
        if (paragraph.GetRangeSize(wxRichTextRange(first, first + static_cast<long>(end - at) - 1), extent, descent, dc,
                                   drawing, wxRICHTEXT_UNFORMATTED))
            widest = std::max(widest, extent.x + indents);
        at = end;
    }
    return widest;
}

// Whether a line of the laid-out paragraph ends inside a word.
bool breaksInsideAWord(wxRichTextParagraph& paragraph)
{
    const wxRichTextRange range = paragraph.GetRange();
    const wxString text = paragraph.GetTextForRange(range);
    // Positions outside the paragraph's text read as a blank, so a line that ends with the text
    // never counts as broken inside a word.
    const auto charAt = [&](long position) {
        const long index = position - range.GetStart();
        return index >= 0 && index < static_cast<long>(text.length()) ? text[static_cast<std::size_t>(index)]
                                                                      : wxUniChar(' ');
    };
    const wxRichTextLineVector& lines = paragraph.GetLines();
    // The last line is skipped because it ends with the paragraph. If "hello" is split after
    // "hel", the characters on both sides of the break are letters and the result is true; a break
    // at a space gives false.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const long last = lines[i]->GetAbsoluteRange().GetEnd();
        if (!textBlank(charAt(last)) && !textBlank(charAt(last + 1)))
            return true;
    }
    return false;
}

} // namespace

// Returns a size in millimetres that is never smaller than the current one. Growth stops at the
// limit, so a long text may still not fit; a limit below the current size simply has no effect.
// The width is settled first, because the height follows from the line breaks.
CDoubleSize CGraphicText::GetSizeHoldingText(const CDoubleSize& limit) const
{
    const CDoubleSize size = GetSize();
    if (!m_richText)
        return size;
    wxBitmap bitmap(8, 8, 32);
    // A tiny bitmap is enough, since the DC only provides a resolution and font measures and
    // nothing is drawn.
    wxMemoryDC memory(bitmap);
    const wxSize ppi = memory.GetPPI();
    const double fx = ppi.x / 25.4, fy = ppi.y / 25.4;
    if (fx <= 0 || fy <= 0)
        return size;
    CEffectNestedDC dc(memory);
    dc.SetFontCaching(true);
    // A copy: the element keeps its own layout for painting.
    const std::unique_ptr<wxRichTextBuffer> buffer(CopyRichTextBuffer(m_richText));
    // paintText uses no margins either; with them the lines would break at other places here.
    buffer->SetMargins(0);
    wxRichTextDrawingContext drawing(buffer.get());
    const auto layOut = [&](int width) {
        const wxRect rect(0, 0, width, std::max(1, static_cast<int>(size.height * fy)));
        // Without this a second call with another width could reuse the earlier layout.
        buffer->Invalidate(wxRICHTEXT_ALL);
        buffer->Layout(dc, drawing, rect, rect, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
    };
    const auto paragraphs = [&](auto visit) {
        for (wxRichTextObjectList::compatibility_iterator node = buffer->GetChildren().GetFirst(); node;
             node = node->GetNext())
            if (auto* paragraph = wxDynamicCast(node->GetData(), wxRichTextParagraph))
                visit(*paragraph);
    };
    // Painting elsewhere measures glyphs at another resolution: a little room keeps its lines where these are.
    constexpr double kRoom = 1.04;
    const int most = static_cast<int>(limit.width * fx);
    int width = static_cast<int>(size.width * fx);
    layOut(width);
    int widest = 0;
    paragraphs([&](wxRichTextParagraph& paragraph) { widest = std::max(widest, widestWord(paragraph, dc, drawing)); });
    if (widest * kRoom + 1 > width && width < most) {
        // With a width of 100 pixels, a widest word of 120 and a maximum of 200, the test gives
        // 125.8 > 100 and the new width is 125.
        width = std::min(most, static_cast<int>(widest * kRoom) + 1);
        layOut(width);
    }
    // Kerning and indents the word measure misses: a few more steps while a line still breaks inside a word.
    for (int step = 0; step < 8 && width < most; ++step) {
        bool inside = false;
        paragraphs([&](wxRichTextParagraph& paragraph) { inside = inside || breaksInsideAWord(paragraph); });
        if (!inside)
            break;
        // Grows by a twentieth, but by at least 2 pixels so that narrow boxes advance too.
        // Starting from 100, eight steps reach at most 144, unless the limit stops them earlier.
        width = std::min(most, width + std::max(2, width / 20));
        layOut(width);
    }
    // Pixels back to millimetres with the same 4 percent of room: 189 pixels at 96 ppi become
    // about 52 mm.
    const double height = buffer->GetCachedSize().y * kRoom / fy;
    return CDoubleSize(std::max(size.width, std::min(limit.width, width / fx)),
                       std::max(size.height, std::min(limit.height, height)));
}

// Needs a text: m_richText is used unchecked, and Paint calls this only when there is one. The
// text is laid out in unit pixels and fitted to the device by the transform alone, so the matrix
// scale has no part in where lines break.
void CGraphicText::paintText(CPaintContext& context, const CDoubleRect& outer)
{
    double fx = 1, fy = 1;
    if (context.unitMode == 0) {
        const wxSize ppi = context.target->GetPPI();
        fx = ppi.x / 25.4;
        fy = ppi.y / 25.4;
    } else if (context.unitMode == 1) {
        fx = fy = context.zoom;
    }
    const CDoubleSize size = GetSize();
    // Truncated to whole pixels: 100 x 50 mm at 96 ppi gives 377 x 188. A box that shrinks to
    // nothing is not painted, and the same test keeps the divisions by fx and fy below from
    // meeting zero.
    const wxRect layout(0, 0, static_cast<int>(size.width * fx), static_cast<int>(size.height * fy));
    if (layout.width <= 0 || layout.height <= 0 || fx <= 0 || fy <= 0)
        return;

    CEffectNestedDC dc(*context.target);
    dc.SetFontCaching(true);
    if (!IsColoured())
        dc.SetGreyMode(true);
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    if (!gc)
        return;
    // Points pass these steps from the last to the first: the layout's centre moves to the origin,
    // then the text is rotated, scaled and mirrored, and finally placed on the centre of the
    // element.
    wxGraphicsMatrix m = gc->GetTransform();
    const CDoublePoint centre = outer.getCenter();
    m.Translate(centre.x, centre.y);
    m.Scale(context.matrix.GetScaleX() / fx * (GetFlagByte(1) ? -1 : 1),
            context.matrix.GetScaleY() / fy * (GetFlagByte(0) ? -1 : 1));
    if (std::fabs(GetRotation()) > 0.001)
        m.Rotate(GetRotation() * M_PI / 180.0);
    m.Translate(-layout.width / 2.0, -layout.height / 2.0);
    gc->SetTransform(m);
    // Set after the transform, in the text's own coordinates, so the clip turns with the box and
    // cuts off text that runs below it.
    dc.SetClippingRegion(layout);

    wxRichTextDrawingContext drawing(m_richText);
    if (m_richText->IsDirty() || layout != m_lastLayoutRect) {
        m_lastLayoutRect = layout;
        m_richText->Invalidate(wxRICHTEXT_ALL);
        m_richText->SetMargins(0);
        m_richText->Layout(dc, drawing, layout, layout, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
        // The text height is cut to whole millimetres before comparing. In a box 50 mm high, a
        // text needing 50.9 mm is not reported, while one needing 51 mm is.
        m_overflow = static_cast<int>(m_richText->GetCachedSize().y / fy) > size.height;
    }
    m_richText->Draw(dc, drawing, m_richText->GetOwnRange(), wxRichTextSelection(), wxRect(), 0,
                     wxRICHTEXT_DRAW_IGNORE_CACHE);
    dc.SetUserScale(1, 1);
}

void CGraphicText::Paint(CPaintContext& context)
{
    const CDoubleRect outer =
        CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetRotatedExtent()))
            .getEnclosingRect();
    if (m_richText)
        paintText(context, outer);

    wxDC& dc = *context.target;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The text is painted in every mode; frame, overflow line and placeholder belong to paint
    // modes 1 and 2 only.
    if (context.paintMode != 1 && context.paintMode != 2)
        return;
    CSkinManager* skin = CSkinManager::GetInstance().get();
    auto frame = [skin](int index) { return skin ? skin->GetFrameColour(index) : *wxBLACK; };
    const CBoxOutline outline = CMatrix::TransformBox(context.matrix, GetRotatedBox()).GetOutline();
    // Without flag bit 2 only an empty element gets a frame, in frame colour 0, so that it can be
    // found on the page. With the flag the frame is drawn whether or not there is a text.
    if (!GetFlagBit2()) {
        dc.SetPen(wxPen(frame(0), 1, wxPENSTYLE_SOLID));
        if (IsEmpty())
            dc.DrawPolygon(outline.GetCount(), outline.wxPoints);
    } else {
        dc.SetPen(wxPen(frame(1), 1, wxPENSTYLE_SOLID));
        dc.DrawPolygon(outline.GetCount(), outline.wxPoints);
    }
    // Comes after paintText, which may have just updated the flag. The line follows the bottom of
    // the box without its rotation, since it is built from GetSize and not from the rotated
    // extent.
    if (m_overflow) {
        const CDoubleRect device =
            CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetSize())).getEnclosingRect();
        const int bottom = static_cast<int>(std::floor(device.y + device.height));
        dc.SetPen(wxPen(*wxRED, 2, wxPENSTYLE_SOLID));
        dc.DrawLine(static_cast<int>(std::floor(device.x)), bottom,
                    static_cast<int>(std::floor(device.x + device.width)), bottom);
    }
    if (!IsEmpty())
        return;
    const wxString caption = peru::toWxString(peru::localize("graphics.Text.ClickToEdit", "Double click to edit!"));
    const wxBitmap* icon = skin ? skin->GetBitmap("22x22_ClickText.png", true) : nullptr;
    DrawPlaceholder(dc, caption, outer, GetFlagBit2(), icon);
}

CGraphicText* castToGraphicText(peru::IBase* object)
{
    return peru::checkedInterfaceCast<CGraphicText>(object);
}

} // namespace graphics
