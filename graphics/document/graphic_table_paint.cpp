// Layout and painting of the table element.
#include <cmath>

#include <wx/richtext/richtextbuffer.h>
#include <wx/settings.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/graphic_table.h"
#include "graphics/document/image_painter.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/skin_manager.h"

namespace graphics {

namespace {

// Lays the text out to a fixed width; the height it needs, in unit pixels.
int layOutText(wxDC& dc, wxRichTextBuffer* text, int width, int height)
{
    // Everything is invalidated first because a buffer laid out earlier at another width could
    // otherwise keep its old line breaks. The height passed in does not cap the text: the width is
    // fixed and the height is free, so the result can be larger than height.
    text->Invalidate(wxRICHTEXT_ALL);
    text->SetMargins(0);
    wxRichTextDrawingContext drawing(text);
    const wxRect rect(0, 0, width, height);
    text->Layout(dc, drawing, rect, rect, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
    return text->GetCachedSize().y;
}

} // namespace

// Works in three passes that depend on each other: column edges, then row heights, which need the
// column widths, then cell rectangles, which need both. cx and cy must be above 0, since text
// heights are divided by cy; Paint checks this before calling.
void CGraphicTable::layout(wxDC& dc, double cx, double cy)
{
    double x = 0;
    for (const auto& col : m_cols) {
        // Hidden columns take no space and keep whatever layout values they had, so their position
        // and width must not be read without checking visibility.
        if (!col->m_visible)
            continue;
        col->m_layoutWidth = col->m_width;
        x += col->m_width;
        // The position is set after adding the width, so it is the column's right edge. Visible
        // columns of 20 and 30 mm with a hidden one between them get positions 20 and 50, and the
        // table is 50 mm wide.
        col->m_position = {x, 0};
    }
    m_layoutSize.x = x;

    double y = 0;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        CRow& row = *m_rows[r];
        // Starts from the height the user set and only grows, so the row ends up fitting the
        // tallest of its cells while m_height itself stays untouched.
        double h = row.m_height;
        for (std::size_t c = 0; c < m_cols.size(); ++c) {
            const CCell& cell = *m_cells[r][c];
            if (!m_cols[c]->m_visible || !cell.m_text)
                continue;
            const double width = m_cols[c]->m_layoutWidth - 2 * cell.m_margin;
            const double height = h - 2 * cell.m_margin;
            // The text is measured in unit pixels and brought back to millimetres. In a 10 mm row
            // with a 1 mm margin, a text needing 15 mm raises the row to 17 mm.
            const double needed =
                layOutText(dc, cell.m_text, static_cast<int>(width * cx), static_cast<int>(height * cy)) / cy;
            if (needed > h)
                h = needed + 2 * cell.m_margin;
        }
        // A row is laid out at least 4 mm high, even when its own height is smaller and its cells
        // are empty.
        row.m_layoutHeight = h < 4 ? 4 : h;
        y += row.m_layoutHeight;
        // As with columns, this is the far edge: y already includes the row, so the position marks
        // its bottom right corner.
        row.m_position = {m_layoutSize.x, y};
    }
    m_layoutSize.y = y;

    // Cell rectangles wait for this pass because a later cell can still raise the height of a row,
    // which would leave the earlier cells of that row with rectangles that are too low.
    double y0 = 0;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        double x0 = 0;
        for (std::size_t c = 0; c < m_cols.size(); ++c) {
            const CCol& col = *m_cols[c];
            if (!col.m_visible)
                continue;
            CCell& cell = *m_cells[r][c];
            cell.m_position = {x0 + cell.m_margin, y0 + cell.m_margin};
            cell.m_size = {col.m_layoutWidth - 2 * cell.m_margin, m_rows[r]->m_layoutHeight - 2 * cell.m_margin};
            // The cell's position and size are in millimetres, but the text rectangle and text
            // size are in unit pixels with the origin at the cell's own corner. Paint bridges the
            // two with its transform.
            const int width = static_cast<int>(cell.m_size.x * cx);
            const int height = static_cast<int>(cell.m_size.y * cy);
            // Empty cells get their rectangle too, so that a selected empty cell shows its highlight.
            cell.m_textRect = CDoubleRect(0, 0, width, height);
            cell.m_textSize = {0.0, 0.0};
            if (cell.m_text) {
                // Laid out again because the measuring pass used the row height known at that
                // moment; the size stored below belongs to the final rectangle and drives the
                // vertical alignment.
                layOutText(dc, cell.m_text, width, height);
                const wxSize size = cell.m_text->GetCachedSize();
                cell.m_textSize = {static_cast<double>(size.x), static_cast<double>(size.y)};
            }
            // The right edge of this column is the left edge of the next visible one, so hidden
            // columns leave no gap.
            x0 = col.m_position.x;
        }
        y0 = m_rows[r]->m_position.y;
    }
}

// Lays out if needed, then draws each visible cell through its own transform, and finally adds the
// grid or the frame. An empty table draws nothing except in paint modes 1 and 2, where it shows a
// frame and a placeholder.
void CGraphicTable::Paint(CPaintContext& context)
{
    wxDC& target = *context.target;
    const CBoxOutline outline = CMatrix::TransformBox(context.matrix, GetRotatedBox()).GetOutline();
    double cx = 1, cy = 1;
    if (context.unitMode == 0) {
        const wxSize ppi = target.GetPPI();
        // Unit pixels per millimetre: 96 ppi gives about 3.78. Modes other than 0 and 1 keep one
        // unit per millimetre.
        cx = ppi.x / 25.4;
        cy = ppi.y / 25.4;
    } else if (context.unitMode == 1) {
        cx = cy = context.zoom;
    }
    if (cx <= 0 || cy <= 0)
        return;
    // Texts are laid out in unit pixels, so the matrix scale is divided by the unit scale. With
    // 7.56 device pixels per millimetre and cx at 3.78, texts are drawn at twice their laid-out
    // size. A negative scale mirrors them.
    double sx = context.matrix.GetScaleX() / cx;
    double sy = context.matrix.GetScaleY() / cy;
    if (GetFlagByte(0))
        sy = -sy;
    if (GetFlagByte(1))
        sx = -sx;
    const CDoubleSize size = GetSize();
    const CDoubleRect local(0.0, 0.0, size.width, size.height);
    const CDoubleRect box = CDoubleRect::fromCentre(GetCenter(), size);
    const CDoubleRect bounds =
        CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetRotatedExtent()))
            .getEnclosingRect();
    CSkinManager* skin = CSkinManager::GetInstance().get();
    const wxColour frame1 = skin ? skin->GetFrameColour(1) : *wxBLACK;
    const bool editor = context.paintMode == 1 || context.paintMode == 2;

    if (m_rows.empty()) {
        if (!editor)
            return;
        target.SetPen(wxPen(frame1, 1, wxPENSTYLE_SOLID));
        target.SetBrush(*wxTRANSPARENT_BRUSH);
        const wxRect rect = bounds.toWxRect();
        target.DrawRectangle(rect);
        const wxString caption =
            peru::toWxString(peru::localize("graphics.GraphicTable.ClickToEdit", "Double click to edit!"));
        const wxBitmap* icon = skin ? skin->GetBitmap("22x22_ClickTable.png", true) : nullptr;
        DrawPlaceholder(target, caption, bounds, GetFlagBit2(), icon);
        return;
    }

    {
        // The block ends the nested DC before the frame below is drawn straight on the target.
        CEffectNestedDC dc(target);
        dc.SetFontCaching(true);
        if (!IsColoured())
            dc.SetGreyMode(true);
        wxGraphicsContext* gc = dc.GetGraphicsContext();
        if (!gc)
            return;
        if (context.quality == 0)
            gc->SetAntialiasMode(wxANTIALIAS_NONE);
        // Kept as the base for every cell transform and put back after the layout and after the
        // cells, so that no step inherits the scale or transform of the one before.
        const wxGraphicsMatrix t0 = gc->GetTransform();
        if (m_needsLayout) {
            layout(dc, cx, cy);
            m_needsLayout = false;
            dc.SetUserScale(1, 1);
            gc->SetTransform(t0);
        }
        CPaintToDC painter(&dc, context.matrix, *this, box, local);
        gc->ResetClip();
        if (context.paintMode != 5)
            gc->Clip(bounds.x, bounds.y, bounds.width + 1, bounds.height + 1);
        dc.SetFont(wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));

        const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        const double radians = GetRotation() * M_PI / 180.0;
        for (std::size_t r = 0; r < m_rows.size(); ++r)
            for (std::size_t c = 0; c < m_cols.size(); ++c) {
                if (!m_cols[c]->m_visible)
                    continue;
                CCell& cell = *m_cells[r][c];
                // Only the top left corner is tested. A cell that starts inside the element but
                // reaches past it is still drawn and left to the clip; paint mode 5 has neither
                // test nor clip.
                if (context.paintMode != 5 && !local.contains(cell.m_position.x, cell.m_position.y))
                    continue;
                // The centre of the enclosing rectangle is also the centre of the rotated cell, so
                // it can serve as the anchor for the text.
                const CDoubleRect device =
                    CMatrix::TransformRect(painter.GetMatrix(), cell.GetRect()).getEnclosingRect();
                const CDoublePoint textCentre = cell.m_textRect.getCenter();
                // Free height above the text, in unit pixels. A text 40 high in a rectangle 100
                // high moves down by 30 when centred and by 60 at the bottom.
                double drop = 0;
                if (cell.m_verticalAlign == kAlignCenter)
                    drop = (cell.m_textRect.height - cell.m_textSize.y) / 2;
                else if (cell.m_verticalAlign == kAlignBottom)
                    drop = cell.m_textRect.height - cell.m_textSize.y;
                // Built outermost first: points go through the last step first.
                wxGraphicsMatrix m = t0;
                const CDoublePoint centre = device.getCenter();
                m.Translate(centre.x, centre.y);
                m.Scale(sx, sy);
                m.Translate(0, drop);
                if (std::fabs(GetRotation()) > 0.0001)
                    m.Rotate(radians);
                // Puts the text's centre on the origin, so that the rotation turns the text about
                // its middle and not about its corner.
                m.Translate(-textCentre.x, -textCentre.y);
                gc->SetTransform(m);
                // Filled before the text and under the same transform, so the highlight lies
                // behind the text and turns with it.
                if (cell.m_selected) {
                    dc.SetPen(wxPen(highlight));
                    dc.SetBrush(wxBrush(highlight));
                    dc.DrawRectangle(cell.m_textRect.toWxRect());
                }
                if (cell.m_text) {
                    wxRichTextDrawingContext drawing(cell.m_text);
                    // The rectangle passed is empty; the flag stops Draw from skipping paragraphs
                    // that lie outside it.
                    cell.m_text->Draw(dc, drawing, cell.m_text->GetOwnRange(), wxRichTextSelection(), wxRect(), 0,
                                      wxRICHTEXT_DRAW_IGNORE_CACHE);
                }
            }
        gc->SetTransform(t0);
        dc.SetUserScale(1, 1);

        if (context.paintMode == 5) {
            painter.SetPen(wxPen(wxColour(128, 128, 128), 1, wxPENSTYLE_DOT));
            painter.SetBrush(*wxTRANSPARENT_BRUSH);
            // Row and column positions are bottom and right edges, so the table's top and left
            // borders need lines of their own. These coordinates are millimetres, mapped by the
            // painter.
            painter.DrawLine(0, 0, m_layoutSize.x, 0);
            painter.DrawLine(0, 0, 0, m_layoutSize.y);
            for (const auto& row : m_rows)
                painter.DrawLine(0, row->m_position.y, m_layoutSize.x, row->m_position.y);
            for (const auto& col : m_cols)
                if (col->m_visible)
                    painter.DrawLine(col->m_position.x, 0, col->m_position.x, m_layoutSize.y);
        }
        gc->ResetClip();
    }

    if (editor && GetFlagBit2()) {
        target.SetPen(wxPen(frame1, 1, wxPENSTYLE_SOLID));
        target.SetBrush(*wxTRANSPARENT_BRUSH);
        target.DrawPolygon(outline.GetCount(), outline.wxPoints);
    }
}

} // namespace graphics
