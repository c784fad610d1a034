// What the view draws over its content: rulers, the hint bar and the overlay text.
#include <cmath>

#include <wx/dcmemory.h>

#include "graphics/document/effect_dc.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/units.h"
#include "graphics/editor/view.h"

namespace graphics::components {

namespace {
// The one sink that every view reports its ruler labels to. As a function-local static it is set
// up on the first call, so it can be used whatever the order of static initialisation.
RulerLabelSink& rulerLabelSink()
{
    static RulerLabelSink sink;
    return sink;
}

// Splits at "<opening>word]" tags; each tag word goes through the callback, texts between stay.
template <class OnTag> std::vector<CMarkupPiece> splitTags(const wxString& text, const wxString& opening, OnTag onTag)
{
    // For "a img[x] b" with the opening "img[" the result is the text "a ", whatever onTag adds
    // for "x", and the text " b". An empty text gives no pieces.
    std::vector<CMarkupPiece> pieces;
    wxString rest = text;
    while (!rest.empty()) {
        const size_t start = rest.find(opening);
        // The bracket is looked for from the tag onwards, so a "]" in the text before it does no
        // harm. A tag that is never closed ends the loop, and the rest stays as plain text,
        // opening included.
        const size_t end = start == wxString::npos ? wxString::npos : rest.find(']', start);
        if (end == wxString::npos)
            break;
        if (start > 0)
            pieces.push_back({CMarkupPiece::Text, rest.Left(start)});
        // With "font[BOLD]" at the start, start is 0, end is 9 and the opening is 5 long, so the
        // word is the 4 characters from position 5.
        onTag(rest.Mid(start + opening.length(), end - start - opening.length()), pieces);
        rest = rest.Mid(end + 1);
    }
    if (!rest.empty())
        pieces.push_back({CMarkupPiece::Text, rest});
    return pieces;
}
} // namespace

// Replaces the sink for all views. One that tests as false turns the reporting off.
void SetRulerLabelSink(RulerLabelSink sink)
{
    rulerLabelSink() = std::move(sink);
}

std::vector<CMarkupPiece> SplitHintText(const wxString& text)
{
    return splitTags(text, "img[", [](const wxString& name, std::vector<CMarkupPiece>& pieces) {
        // "img[]" leaves no piece, yet the tag still disappears from the text.
        if (!name.empty())
            pieces.push_back({CMarkupPiece::Picture, name});
    });
}

std::vector<CMarkupPiece> SplitMarkupText(const wxString& text)
{
    // Words compare without regard to case. An unknown word adds no piece, so its tag vanishes and
    // the weight stays as it was.
    return splitTags(text, "font[", [](const wxString& word, std::vector<CMarkupPiece>& pieces) {
        if (word.IsSameAs("BOLD", false) || word.IsSameAs("LIGHT", false))
            pieces.push_back({CMarkupPiece::Weight, wxString(), wxFONTWEIGHT_BOLD});
        else if (word.IsSameAs("NORMAL", false))
            pieces.push_back({CMarkupPiece::Weight, wxString(), wxFONTWEIGHT_NORMAL});
    });
}

// Returns the width drawn, so that the caller can go on behind it. The last weight stays set in
// the dc after the return; that is how a weight in a hint text carries on past a picture.
int CView::DrawMarkupText(wxDC& dc, const wxString& text, int x, int y)
{
    int width = 0;
    for (const CMarkupPiece& piece : SplitMarkupText(text)) {
        if (piece.kind == CMarkupPiece::Weight) {
            // The new weight has to be in the dc before the next piece, because it counts for both
            // drawing and measuring that piece.
            wxFont font = dc.GetFont();
            font.SetWeight(piece.weight);
            dc.SetFont(font);
            continue;
        }
        dc.DrawText(piece.text, x + width, y);
        width += dc.GetTextExtent(piece.text).x;
    }
    return width;
}

// Pictures are split off first, and the texts between them then go through DrawMarkupText for
// their weight tags.
void CView::DrawHintText(wxDC& dc, const wxString& text, int x, int y)
{
    const int textHeight = dc.GetCharHeight();
    for (const CMarkupPiece& piece : SplitHintText(text)) {
        if (piece.kind == CMarkupPiece::Text) {
            x += DrawMarkupText(dc, piece.text, x, y);
            continue;
        }
        // A picture the skin does not have takes no room.
        if (const wxBitmap* bitmap = CSkinManager::GetInstance()->GetBitmap(piece.text, true)) {
            // Centres the picture on the text line: with a text height of 16 and a picture 24 high
            // it starts 4 above y.
            dc.DrawBitmap(*bitmap, x, y + textHeight / 2 - bitmap->GetHeight() / 2, true);
            x += bitmap->GetWidth();
        }
    }
}

void CView::PaintHintBar(CPaintContext& context)
{
    CDoubleRect a;
    GetClientArea(a);
    // Scroll bars that are showing take their room from the area, so the hint bar ends beside the
    // vertical one and above the horizontal one.
    if (m_verticalBar && m_verticalBar->IsShown())
        a.width -= m_verticalBar->GetSize().x;
    if (m_horizontalBar && m_horizontalBar->IsShown())
        a.height -= m_horizontalBar->GetSize().y;
    wxRect r(static_cast<int>(a.x), static_cast<int>(a.y + a.height - 22 + 1), static_cast<int>(a.width + 1), 22);
    // Out of the pointer's way.
    const int top = ClientToScreen(wxPoint(0, r.y)).y;
    const int pointer = GetPointerScreenPosition().y;
    // Only the height of the pointer counts, with 10 pixels of margin. If the bar's top is at 579
    // on screen, a pointer from 570 to 610 moves the bar to the top of the area.
    if (pointer > top - 10 && pointer < top + 22 + 10)
        r.y = static_cast<int>(a.y);

    // The finished bar is kept and drawn again while its size fits. A changed text or font is not
    // noticed here, so it shows only once m_hintBitmap has been reset. Moving the bar between
    // bottom and top needs no new bitmap.
    if (!m_hintBitmap || m_hintBitmap->GetWidth() != r.width || m_hintBitmap->GetHeight() != r.height) {
        m_hintBitmap.reset();
        if (r.width < 1)
            return;
        wxBitmap bar(r.width, r.height, 24);
        {
            // The inner scope ends the dc, and with it its hold on the bitmap, before the bitmap
            // is converted to an image.
            CEffectBitmapDC dc(bar);
            dc.SetPen(*wxRED_PEN);
            dc.SetBrush(*wxRED_BRUSH);
            dc.DrawRectangle(0, 0, r.width, r.height);
            dc.SetFont(GetFont());
            dc.SetTextForeground(wxColour(255, 255, 255));
            const int textHeight = dc.GetTextExtent(m_hintText).y;
            DrawHintText(dc, m_hintText, 2, static_cast<int>(r.height * 0.5 - textHeight / 2 - 1));
        }
        wxImage image = bar.ConvertToImage();
        // The bar was made with 24 bits, and GetAlpha has no buffer to fill until InitAlpha has
        // made one.
        if (!image.HasAlpha())
            image.InitAlpha();
        // One alpha for all pixels makes the text as translucent as the red behind it, about 59
        // percent (150 of 255).
        std::fill_n(image.GetAlpha(), std::size_t(image.GetWidth()) * image.GetHeight(), 150);
        m_hintBitmap = std::make_unique<wxBitmap>(image, 32);
    }
    context.target->DrawBitmap(*m_hintBitmap, r.x, r.y, true);
}

void CView::PaintOverlayText(CPaintContext& context)
{
    wxDC& dc = *context.target;
    dc.SetFont(GetFont());
    dc.SetTextForeground(m_overlayColour);
    const wxSize extent = dc.GetTextExtent(m_overlayText);
    // Mode 0 centres the text in the device rectangle, mode 1 puts it at the top left of the
    // visible one, and other modes draw nothing. Around a centre of 400, 300 a text of 100 by 20
    // starts at 350, 290.
    if (m_overlayMode == 0) {
        const CDoublePoint centre = context.deviceRect.getCenter();
        dc.DrawText(m_overlayText, static_cast<int>(centre.x - extent.x / 2),
                    static_cast<int>(centre.y - extent.y * 0.5));
    } else if (m_overlayMode == 1) {
        dc.DrawText(m_overlayText, static_cast<int>(context.visibleRect.x), static_cast<int>(context.visibleRect.y));
    }
}

// Paints the two strips with the unit and their inner edges first, then the ticks and labels on
// top. Values run in document units and context.matrix takes them to pixels.
void CView::PaintRulers(CPaintContext& context)
{
    wxDC& dc = *context.target;
    const wxSize size = GetClientSize();
    wxRect c(0, 0, size.x, size.y);
    if (GetBorder() != wxBORDER_NONE)
        c.Deflate(1);
    const int t = GetRulerSize();
    const wxColour background = m_rulerParam ? m_rulerParam->GetBackground() : *wxWHITE;
    const wxColour foreground = m_rulerParam ? m_rulerParam->GetForeground() : *wxBLACK;
    const bool labels = m_rulerParam ? m_rulerParam->GetShowLabels() : true;
    const bool ticks = m_rulerParam ? m_rulerParam->GetShowTicks() : true;
    dc.SetFont(GetFont());
    dc.SetTextForeground(foreground);
    // Without a ruler parameter the view's own unit is shown, in black on white, with labels and
    // ticks on.
    const wxString unit = m_rulerParam ? m_rulerParam->GetUnitText() : GetUnitName(false);
    const int unitWidth = dc.GetTextExtent(unit).x;

    const wxRect l(c.x, c.y, t, c.height);
    const wxRect h(c.x, c.y, c.width, t);
    dc.SetPen(wxPen(background));
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(l);
    if (labels)
        dc.DrawRotatedText(unit, l.x, l.y + l.height - 4, 90);
    // The top strip comes after the left one and covers the corner they share.
    dc.DrawRectangle(h);
    if (labels)
        dc.DrawText(unit, h.x + h.width - unitWidth - 4, h.y);
    // The edges of the strips that face the content. Ticks start here and reach back into the
    // strip.
    const int inner = l.x + l.width, below = h.y + h.height;
    dc.SetPen(wxPen(foreground, 1));
    dc.DrawLine(inner, below, h.x + h.width, below);
    dc.DrawLine(inner, below, inner, l.y + l.height);

    if (!m_document || !ticks)
        return;
    CDoubleRect a;
    GetDocumentArea(a, true);
    const CDoubleRect n = m_document->GetContentBox();
    const CMatrix& m = context.matrix;
    const auto label = [&](double v) {
        // The factor applies only with a ruler parameter, which also supplies the unit text;
        // otherwise the view's length formatting converts the value.
        const double value = m_rulerParam ? v * m_rulerParam->GetLabelFactor() : v;
        return m_rulerParam ? FormatNumber(value, 1, 0) : FormatLengthWithUnit(value, false, 1, 0);
    };
    const auto emit = [&](const wxString& text, int x, int y, bool vertical) {
        if (vertical)
            dc.DrawRotatedText(text, x, y, 90);
        else
            dc.DrawText(text, x, y);
        // The sink gets the same text and position that were just drawn, and only for labels that
        // were drawn.
        if (rulerLabelSink())
            rulerLabelSink()({text, x, y, vertical});
    };

    // Along the top.
    {
        const CDoublePoint left = CMatrix::TransformPoint(m, CDoublePoint(n.x, n.y));
        const CDoublePoint right = CMatrix::TransformPoint(m, CDoublePoint(n.x + n.width, n.y));
        // Long marks at both ends of the content box. The loop below stops short of the right end,
        // so that end gets its mark here.
        dc.DrawLine(static_cast<int>(left.x), below, static_cast<int>(left.x), below - 6);
        dc.DrawLine(static_cast<int>(right.x), below, static_cast<int>(right.x), below - 6);
        bool first = true;
        // Starts at a multiple of ten and goes on in fives: a box from 23 gives 20, 25, 30, and
        // one from -23 starts at -20, as trunc rounds towards zero.
        for (double v = std::trunc(n.x / 10) * 10; v < n.x + n.width; v = std::floor(v) + 5, first = false) {
            const CDoublePoint p = CMatrix::TransformPoint(m, CDoublePoint(v, 0));
            // The middle height of the area is passed so that only the horizontal position
            // decides. Ticks under the left ruler are left out.
            if (!a.contains(p.x, a.y + a.height / 2) || p.x <= inner)
                continue;
            const int x = static_cast<int>(p.x);
            const long whole = static_cast<long>(std::trunc(v));
            // Tens get 6 pixels, the fives between them 3. Labels follow at every fifty.
            dc.DrawLine(x, below, x, below - (first || whole % 10 == 0 ? 6 : 3));
            if (whole % 50 != 0 || !labels)
                continue;
            const wxString text = label(v);
            const int width = dc.GetTextExtent(text).x;
            // Keeps 4 pixels between a label and the unit. With a right edge at 800 and a unit 20
            // wide the unit starts at 776, and a label may reach 772.
            if (p.x + width / 2 <= h.x + h.width - unitWidth - 8)
                emit(text, static_cast<int>(p.x - width / 2), h.y, false);
        }
    }
    // Down the left.
    {
        const CDoublePoint top = CMatrix::TransformPoint(m, CDoublePoint(n.x, n.y));
        const CDoublePoint bottom = CMatrix::TransformPoint(m, CDoublePoint(n.x, n.y + n.height));
        if (top.y > below)
            dc.DrawLine(inner, static_cast<int>(top.y), inner - 6, static_cast<int>(top.y));
        if (top.x > inner)
            dc.DrawLine(inner, static_cast<int>(bottom.y), inner - 6, static_cast<int>(bottom.y));
        bool first = true;
        for (double v = std::trunc(n.y / 10) * 10; v < n.y + n.height; v = std::floor(v) + 5, first = false) {
            const CDoublePoint p = CMatrix::TransformPoint(m, CDoublePoint(0, v));
            // As along the top, but the middle width is passed so that only the height decides,
            // and ticks under the top ruler are left out.
            if (!a.contains(a.x + a.width / 2, p.y) || p.y <= below)
                continue;
            const int y = static_cast<int>(p.y);
            const long whole = static_cast<long>(std::trunc(v));
            dc.DrawLine(inner, y, inner - (first || whole % 10 == 0 ? 6 : 3), y);
            if (whole % 50 != 0 || !labels)
                continue;
            const wxString text = label(v);
            // Measured unrotated, so extent.x is the length the label takes along the ruler.
            // Rotated text runs upwards from its start, which therefore lies half that length
            // below the tick: 30 long at 200 starts at 215.
            const wxSize extent = dc.GetTextExtent(text);
            if (l.y + l.height - unitWidth - 8 >= p.y + extent.y / 2)
                emit(text, l.x, static_cast<int>(p.y + extent.x / 2), true);
        }
    }
}

} // namespace graphics::components
