// The table grid's painting and mouse under the virtual X server: the background and its cache, the inverting
// current-cell frame and resize guide, selection by clicks and drags in cells and headers, and column resizing.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/toolkit_helpers.h"

#include "table_test_support.h"

using namespace tabletest;

namespace {

// The pointer where the resize guide reads it, without touching the display.
class CTableMousePointer : public IInputState
{
public:
    CTableMousePointer() { m_previous = SetInputState(this); }
    ~CTableMousePointer() override { SetInputState(m_previous); }
    bool IsKeyDown(wxKeyCode) override { return false; }
    wxPoint GetPointerPosition() override { return screen; }

    wxPoint screen;

private:
    IInputState* m_previous = nullptr;
};

class TableMouse : public TableCtrlTest
{
protected:
    void mouse(wxEventType type, wxPoint at, bool withCtrl = false)
    {
        wxMouseEvent event(type);
        event.m_x = at.x;
        event.m_y = at.y;
        event.m_controlDown = withCtrl;
        event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION;
        event.SetEventObject(ctrl);
        ctrl->GetEventHandler()->ProcessEvent(event);
    }
    void press(wxPoint at, bool withCtrl = false) { mouse(wxEVT_LEFT_DOWN, at, withCtrl); }
    void release(wxPoint at) { mouse(wxEVT_LEFT_UP, at); }
    void move(wxPoint at) { mouse(wxEVT_MOTION, at); }

    wxPoint window(double docX, double docY)
    {
        const CDoublePoint p = ctrl->DocumentToWindow(CDoublePoint(docX, docY));
        return wxPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    // The middle of a cell.
    wxPoint cell(int column, int row)
    {
        const CDoubleRect r = ctrl->GetCellRect(*ctrl->GetCell(column, row));
        return window(r.x + r.width / 2, r.y + r.height / 2);
    }
    // The column header above a document x.
    wxPoint header(double docX) { return wxPoint(window(docX, 0).x, 10); }
    double left() { return table().GetTopLeft().x; }

    // Rows of column flags, "110 010 000" for rows 0 to 2.
    std::string selection()
    {
        std::string out;
        for (int r = 0; r < ctrl->GetRowCount(); ++r) {
            if (r)
                out += ' ';
            for (int c = 0; c < ctrl->GetColumnCount(); ++c)
                out += ctrl->IsCellSelected(c, r) ? '1' : '0';
        }
        return out;
    }

    wxImage render()
    {
        const wxSize size = ctrl->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC dc(bitmap);
            ctrl->Paint(dc);
        }
        return bitmap.ConvertToImage();
    }
    static std::string rgb(const wxImage& image, wxPoint at)
    {
        return wxString::Format("%d,%d,%d", image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y),
                                image.GetBlue(at.x, at.y))
            .utf8_string();
    }
    static std::string inverted(const wxImage& image, wxPoint at)
    {
        return wxString::Format("%d,%d,%d", 255 - image.GetRed(at.x, at.y), 255 - image.GetGreen(at.x, at.y),
                                255 - image.GetBlue(at.x, at.y))
            .utf8_string();
    }
    const wxCursor* stock(int id) { return CSkinManager::GetInstance()->GetCursor(id); }
};

TEST_F(TableMouse, TheCornerSelectsEveryCellAndASecondPressDeselects)
{
    press(wxPoint(10, 10));
    EXPECT_EQ(selection(), "111 111 111");
    press(wxPoint(10, 10), true);
    EXPECT_EQ(selection(), "000 000 000");
}

TEST_F(TableMouse, HeaderPressesToggleWholeColumnsAndRowsAndCtrlKeepsTheRest)
{
    // Columns 30, 40 and 50 mm wide from the table's left.
    press(header(left() + 50));
    EXPECT_EQ(selection(), "010 010 010");
    press(header(left() + 100), true);
    EXPECT_EQ(selection(), "011 011 011");
    // The row-0 cell decides: column 1 is selected there, so it goes.
    press(header(left() + 50), true);
    EXPECT_EQ(selection(), "001 001 001");
    press(header(left() + 10));
    EXPECT_EQ(selection(), "100 100 100");

    press(wxPoint(20, cell(0, 1).y));
    EXPECT_EQ(selection(), "000 111 000");
    press(wxPoint(20, cell(0, 2).y), true);
    EXPECT_EQ(selection(), "000 111 111");
}

TEST_F(TableMouse, ACellPressMakesItCurrentAndWithCtrlOnlyAddsItToTheSelection)
{
    press(cell(2, 1));
    EXPECT_EQ(current(), "2,1");
    EXPECT_EQ(selection(), "000 000 000");
    press(cell(0, 2), true);
    EXPECT_EQ(current(), "2,1");
    EXPECT_EQ(selection(), "000 000 100");
    // Below the table there is no cell: only the deselection happens.
    press(wxPoint(cell(0, 2).x, cell(0, 2).y + 200));
    EXPECT_EQ(selection(), "000 000 000");
    EXPECT_EQ(current(), "2,1");
}

TEST_F(TableMouse, NearAColumnBorderThePressResizesAndTheCursorSaysSo)
{
    const int border = window(left() + 30, 0).x;
    struct Case
    {
        int dx;
        bool resizes;
    };
    for (const Case& c : {Case{-3, true}, Case{3, true}, Case{0, true}, Case{-5, false}, Case{5, false}}) {
        SCOPED_TRACE(c.dx);
        move(wxPoint(border + c.dx, 10));
        EXPECT_EQ(ctrl->GetCursor().IsSameAs(*stock(c.resizes ? wxCURSOR_SIZEWE : wxCURSOR_HAND)), true);
        press(wxPoint(border + c.dx, 10));
        EXPECT_EQ(ctrl->IsResizingColumn(), c.resizes);
        // A resize selects nothing; a press beside the border selects its column.
        EXPECT_EQ(selection() == "000 000 000", c.resizes);
        release(wxPoint(border + c.dx, 10));
        EXPECT_FALSE(ctrl->IsResizingColumn());
    }
    move(wxPoint(20, cell(0, 1).y));
    EXPECT_TRUE(ctrl->GetCursor().IsSameAs(*stock(wxCURSOR_HAND)));
    move(cell(1, 1));
    EXPECT_TRUE(ctrl->GetCursor().IsSameAs(*wxSTANDARD_CURSOR));
    // A released resize with the guide never moved changes nothing.
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 0);
}

TEST_F(TableMouse, AResizeKeepsWholeMillimetresAsOneStepAndAGuideLeftOfTheColumnDoesNothing)
{
    CTableMousePointer pointer;
    const std::string before = state();
    // Column 1 starts 30 mm from the table's left.
    const int border = window(left() + 70, 0).x;
    press(wxPoint(border, 10));
    ASSERT_TRUE(ctrl->IsResizingColumn());
    pointer.screen = ctrl->ClientToScreen(window(left() + 25, 0));
    move(wxPoint(0, 10));
    release(wxPoint(0, 10));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 0);

    press(wxPoint(border, 10));
    // 37.8 mm wide: the pixel grid only approximates it, so aim a little inside the millimetre.
    pointer.screen = ctrl->ClientToScreen(window(left() + 30 + 37.5, 0));
    move(wxPoint(0, 10));
    EXPECT_TRUE(ctrl->GetCursor().IsSameAs(*stock(wxCURSOR_SIZEWE)));
    release(wxPoint(0, 10));
    EXPECT_FALSE(ctrl->IsResizingColumn());
    EXPECT_EQ(table().GetCol(1)->GetWidth(), 37);
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 1);
    ASSERT_TRUE(ctrl->GetUndoOperation());
    EXPECT_EQ(ctrl->GetUndoOperation()->GetName(), "Resize column");
    // The border follows at once.
    EXPECT_EQ(ctrl->ColumnBorderAt(window(left() + 67, 0).x), 1);
}

TEST_F(TableMouse, LosingTheMouseCaptureFinishesTheResize)
{
    CTableMousePointer pointer;
    press(wxPoint(window(left() + 30, 0).x, 10));
    pointer.screen = ctrl->ClientToScreen(window(left() + 20.5, 0));
    move(wxPoint(0, 10));
    wxMouseCaptureLostEvent lost(ctrl->GetId());
    lost.SetEventObject(ctrl);
    ctrl->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(ctrl->IsResizingColumn());
    EXPECT_EQ(table().GetCol(0)->GetWidth(), 20);
}

TEST_F(TableMouse, DraggingFromTheCurrentCellSelectsTheSpannedRectangleAndShrinksBack)
{
    press(cell(0, 0));
    move(cell(2, 1));
    EXPECT_EQ(selection(), "111 111 000");
    move(cell(1, 1));
    EXPECT_EQ(selection(), "110 110 000");
    move(cell(0, 0));
    EXPECT_EQ(selection(), "110 110 000");
    release(cell(0, 0));
    // Without the press that started in the grid, moving selects nothing.
    press(cell(2, 2));
    release(cell(2, 2));
    mouse(wxEVT_MOTION, cell(0, 0));
    EXPECT_EQ(selection(), "000 000 000");
}

TEST_F(TableMouse, HiddenColumnsTakeNoHeaderRoomAndAreNeverHit)
{
    ctrl->SetColumnVisible(1, false);
    ctrl->UpdateLayout();
    // Where column 1 was, column 2 now lies; its border is 30 + 50 mm from the left.
    press(header(left() + 50));
    EXPECT_EQ(selection(), "001 001 001");
    EXPECT_EQ(ctrl->ColumnBorderAt(window(left() + 70, 0).x), -1);
    EXPECT_EQ(ctrl->ColumnBorderAt(window(left() + 80, 0).x), 2);
    press(cell(0, 0));
    // The drag reaches column 2; the rectangle covers the hidden column between.
    move(wxPoint(window(left() + 50, 0).x, cell(0, 1).y));
    EXPECT_EQ(selection(), "111 111 000");
}

TEST_F(TableMouse, ADoubleClickOnACellOpensTheTextEditorAndElsewhereNothing)
{
    const auto seen = answerTextEditor(wxID_CANCEL);
    mouse(wxEVT_LEFT_DCLICK, cell(1, 1));
    EXPECT_EQ(*seen, 1);
    EXPECT_EQ(ctrl->GetHistory()->GetCount(), 0);

    const auto none = answerTextEditor(wxID_OK, {}, 3);
    mouse(wxEVT_LEFT_DCLICK, wxPoint(cell(1, 2).x, cell(1, 2).y + 200));
    DispatchPendingEvents();
    EXPECT_EQ(*none, 0);
}

TEST_F(TableMouse, TheCheckerboardStartsGreyAndThePageBehindFollowsAScroll)
{
    const peru::P<CGraphicDocument> page = CGraphicDocument::Create();
    // A red bar below the table, from 20 mm right of the table's left.
    page->AddElement(peru::adoptPtr(
        new CGraphicRectangle(CDoubleRect(left() + 20, 60.0, 80.0, 20.0), wxPen(*wxRED), wxBrush(*wxRED))));
    ctrl->SetBackground(page, {});
    const wxImage first = render();
    EXPECT_EQ(rgb(first, wxPoint(0, 0)), "210,210,210");
    // Above and left of the headers' one-pixel inset.
    EXPECT_EQ(rgb(first, wxPoint(8, 0)), "255,255,255");
    EXPECT_EQ(rgb(first, wxPoint(16, 0)), "210,210,210");
    EXPECT_EQ(rgb(first, wxPoint(0, 8)), "255,255,255");
    const wxPoint inside = window(left() + 22, 70);
    const wxPoint before = window(left() + 18, 70);
    EXPECT_EQ(rgb(first, inside), "255,0,0");
    EXPECT_NE(rgb(first, before), "255,0,0");

    // Scrolled 10 mm to the right, the bar starts 10 mm further left on the screen.
    const CDoubleRect visible = ctrl->GetVisibleRect(false);
    ctrl->SetVisibleRect(CDoubleRect(visible.x + 10, visible.y, visible.width, visible.height));
    const wxImage second = render();
    EXPECT_EQ(rgb(second, before), "255,0,0");
    EXPECT_EQ(rgb(second, wxPoint(0, 0)), "210,210,210");
}

TEST_F(TableMouse, TheCurrentCellFrameAndTheResizeGuideInvertWhatIsUnderThem)
{
    ctrl->SetCurrentCell(1, 1);
    const CDoubleRect r = ctrl->GetCellRect(*ctrl->GetCell(1, 1));
    const wxPoint top = window(r.x + r.width / 2, r.y);
    const wxPoint leftEdge = window(r.x, r.y + r.height / 2);
    const wxImage framed = render();
    ctrl->SetCurrentCell(-1, -1);
    const wxImage plain = render();
    for (const wxPoint& at : {top, leftEdge, wxPoint(leftEdge.x - 1, leftEdge.y)}) {
        SCOPED_TRACE(wxString::Format("%d,%d", at.x, at.y).utf8_string());
        EXPECT_EQ(rgb(framed, at), inverted(plain, at));
    }

    CTableMousePointer pointer;
    press(wxPoint(window(left() + 30, 0).x, 10));
    const wxPoint guide(window(left() + 20, 0).x, cell(0, 2).y);
    pointer.screen = ctrl->ClientToScreen(wxPoint(guide.x, 10));
    move(wxPoint(guide.x, 10));
    const wxImage guided = render();
    EXPECT_EQ(rgb(guided, guide), inverted(plain, guide));
    EXPECT_EQ(rgb(guided, wxPoint(guide.x + 3, guide.y)), rgb(plain, wxPoint(guide.x + 3, guide.y)));
    release(wxPoint(guide.x, 10));
}

} // namespace
