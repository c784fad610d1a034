/*
 * Drives the row list box through synthetic mouse, key, menu and timer events and checks its
 * geometry, selection, drag, resize, scrolling and painted pixels. Each test gets a fixture with a
 * fresh frame and list, and one recorder serves as the list's four listeners, so a test sends
 * events and then reads both the list's getters and the recorder. Events are processed
 * synchronously, so most checks follow at once; posted events and running timers need the event
 * queue or a local event loop first. Expected pixels follow from the time scale, a left margin of
 * 20 pixels and the scroll position. Many tests build on the state left by their earlier steps, so
 * the order of the calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "app/project/dynamic_row_list_box.h"
#include "tests/support/window_checks.h"

using namespace med;

namespace {

using Item = CDynamicRowListBoxRowItem;
using Row = CDynamicRowListBoxRowImpl;
using ItemP = peru::P<Item>;

// The client size that the pixel expectations are built on: at 10 pixels per second the horizontal
// view covers 400 / 10 = 40 seconds, and the autoscroll zones begin at 385 and 285.
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// Every call the list makes to its four listeners, as text.
class CRecorder : public IDynamicRowListBoxSelectTimeListener,
                  public IDynamicRowListBoxDragListener,
                  public IDynamicRowItemChangeListener,
                  public IDynamicRowListBoxResizeListener
{
public:
    void onTimeSelected(CDynamicRowListBox* list, double time, int button) override
    {
        calls.push_back("time " + std::to_string(button));
        lastTime = time;
        // Read during the callback because the flag is already reset when the double-click event
        // returns.
        inDoubleClick = list->isInDoubleClick();
    }
    void onDragStarted(CDynamicRowListBox*, int row, int index) override
    {
        calls.push_back("drag started " + std::to_string(row) + " " + std::to_string(index));
    }
    // Counted apart from calls, so the exact comparisons of calls do not depend on how many motion
    // events a drag takes.
    void onDragMoved(CDynamicRowListBox*, int, int) override { ++moves; }
    void onDragEnded(CDynamicRowListBox*, int row, int index, int x) override
    {
        calls.push_back("drag ended " + std::to_string(row) + " " + std::to_string(index) + " " + std::to_string(x));
    }
    // The pointers serve for comparing identity. An item may be gone after its removal, so they
    // must not be dereferenced unless the test holds its own reference.
    void onItemSelected(CDynamicRowListBox*, Item* item) override { selected.push_back(item); }
    void onItemRemoved(CDynamicRowListBox*, Item* item) override { removed.push_back(item); }
    void onResizeStarted(CDynamicRowListBox*, int row, int index) override
    {
        calls.push_back("resize started " + std::to_string(row) + " " + std::to_string(index));
    }
    void getResizeLimits(CDynamicRowListBox*, int, int, double& minDuration, double& maxDuration) override
    {
        // The list hands in -1 for both limits. With the recorder's defaults the same -1 goes
        // back, which leaves the list's own bounds in force; a test sets limitMin and limitMax to
        // narrow them.
        EXPECT_EQ(minDuration, -1);
        EXPECT_EQ(maxDuration, -1);
        minDuration = limitMin;
        maxDuration = limitMax;
    }
    void onResizeEnded(CDynamicRowListBox*, int row, int index, int x) override
    {
        calls.push_back("resize ended " + std::to_string(row) + " " + std::to_string(index) + " " + std::to_string(x));
    }

    std::vector<std::string> calls;
    std::vector<Item*> selected;
    std::vector<Item*> removed;
    double lastTime = 0;
    bool inDoubleClick = false;
    int moves = 0;
    double limitMin = -1;
    double limitMax = -1;
};

// Bit flags, combined with | and tested with &. LeftHeld marks a motion event as made with the
// button down, which a drag or resize needs to go on.
enum Keys { None = 0, Control = 1, Shift = 2, LeftHeld = 4 };

class DynamicRowListBox : public testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Rows", wxPoint(0, 0), wxDefaultSize);
        m_list = new CDynamicRowListBox(m_frame, wxID_ANY);
        m_frame->SetClientSize(kWidth, kHeight);
        m_frame->Show();
        // The frame stretches its single child over the client area when its size event is
        // handled, so the queue is emptied before the size is checked.
        testsupport::flushEvents();
        // Fatal, since every coordinate in the tests would be off with another size.
        ASSERT_EQ(m_list->GetClientSize(), wxSize(kWidth, kHeight));
        m_list->setSelectTimeListener(&m_recorder);
        m_list->setDragListener(&m_recorder);
        m_list->setItemChangeListener(&m_recorder);
        m_list->setResizeListener(&m_recorder);
    }
    // Destroying a top-level window is deferred, so the queue is emptied to let the frame and its
    // child list go now. The recorder is a fixture member and outlives them, which keeps the
    // listener pointers valid until then.
    void TearDown() override
    {
        m_frame->Destroy();
        testsupport::flushEvents();
    }

    // A standard row of the given height with items [start, end), added to the list.
    peru::P<Row> addRow(const std::vector<std::pair<double, double>>& spans, int height = 50)
    {
        peru::P<Row> row = peru::adoptPtr(new Row());
        row->setHeight(height);
        // Each temporary pointer ends with its statement, so the item lives on through the row's
        // own reference. The spans are added in the given order, and the tests use that order as
        // item index.
        for (auto [start, end] : spans)
            row->addItem(peru::adoptPtr(new Item(row.get(), start, end)).get());
        m_list->addRow(row.get());
        return row;
    }

    // Builds a mouse event and hands it straight to the list, so the real pointer has no influence
    // and the effects are there on return. Coordinates are client pixels. A rotation of 120 is one
    // wheel notch up, -120 one notch down.
    void mouse(wxEventType type, int x, int y, int keys = None, int rotation = 0)
    {
        wxMouseEvent event(type);
        event.SetEventObject(m_list);
        event.SetPosition(wxPoint(x, y));
        event.SetControlDown(keys & Control);
        event.SetShiftDown(keys & Shift);
        // A press implies a held button; for a motion the caller has to pass LeftHeld.
        event.m_leftDown = (keys & LeftHeld) || type == wxEVT_LEFT_DOWN;
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        m_list->GetEventHandler()->ProcessEvent(event);
    }
    // The motion comes first because hover state, such as an armed edge, is set by motion and the
    // press builds on it. LeftHeld is masked out of the motion and the release, since the button
    // is up in both.
    void click(int x, int y, int keys = None)
    {
        mouse(wxEVT_MOTION, x, y, keys & ~LeftHeld);
        mouse(wxEVT_LEFT_DOWN, x, y, keys);
        mouse(wxEVT_LEFT_UP, x, y, keys & ~LeftHeld);
    }
    void key(wxEventType type, int code, bool control)
    {
        wxKeyEvent event(type);
        event.SetEventObject(m_list);
        event.m_keyCode = code;
        event.SetControlDown(control);
        m_list->GetEventHandler()->ProcessEvent(event);
    }

    wxImage render()
    {
        wxBitmap bitmap(kWidth, kHeight, 24);
        {
            // The inner scope ends the device context, which releases the bitmap before its pixels
            // are converted.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            m_list->paintWindow(dc);
        }
        return bitmap.ConvertToImage();
    }
    // The bitmap starts out white, so white stands for unpainted, as long as the test paints
    // nothing white itself.
    static bool isWhite(const wxImage& image, int x, int y)
    {
        return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
    }

    // The items in the order in which they were selected, which can differ from their order in the
    // row.
    std::vector<Item*> selection() const
    {
        std::vector<Item*> items;
        for (const ItemP& item : m_list->getSelection())
            items.push_back(item.get());
        return items;
    }

    // The frame is destroyed in TearDown and takes the list, its child window, with it. Neither
    // pointer is deleted by the fixture.
    wxFrame* m_frame = nullptr;
    CDynamicRowListBox* m_list = nullptr;
    CRecorder m_recorder;
};

} // namespace

TEST_F(DynamicRowListBox, WithoutRowsOnlyTheFrameIsPainted)
{
    const wxImage image = render();
    const wxColour frame = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
    // With a white frame colour the painted edge could not be told from the cleared background.
    ASSERT_NE(frame, *wxWHITE);
    // Within the rounding of the drawing library's colour blending.
    auto isFrame = [&](int x, int y) {
        const wxColour c = testsupport::pixelAt(image, x, y);
        return std::abs(c.Red() - frame.Red()) <= 2 && std::abs(c.Green() - frame.Green()) <= 2 &&
               std::abs(c.Blue() - frame.Blue()) <= 2 && !isWhite(image, x, y);
    };
    for (int x = 0; x < kWidth; x += 7) {
        EXPECT_TRUE(isFrame(x, 0)) << x;
        EXPECT_TRUE(isFrame(x, kHeight - 1)) << x;
    }
    for (int y = 0; y < kHeight; y += 7) {
        EXPECT_TRUE(isFrame(0, y)) << y;
        EXPECT_TRUE(isFrame(kWidth - 1, y)) << y;
    }
    // Leaves out the outermost pixel on each side, where the frame lies, and counts what was
    // painted inside it.
    int touched = 0;
    for (int y = 1; y < kHeight - 1; ++y)
        for (int x = 1; x < kWidth - 1; ++x)
            touched += !isWhite(image, x, y);
    EXPECT_EQ(touched, 0);

    EXPECT_DOUBLE_EQ(m_list->getTotalLength(), 0);
    EXPECT_EQ(m_list->getRowAt(10), -1);
    int offsetX = 0, offsetY = 0, index = 0;
    EXPECT_EQ(m_list->hitTestItem(50, 20, offsetX, offsetY, index), nullptr);
    // Horizontal mode counts one line even without rows. Wrapped mode derives the count from the
    // length of the content, so it is 0 here and stays 0 for a row without items.
    EXPECT_EQ(m_list->getLineCount(), 1);
    m_list->setWrapMode(true);
    EXPECT_EQ(m_list->getLineCount(), 0);
    addRow({});
    EXPECT_EQ(m_list->getLineCount(), 0);
}

TEST_F(DynamicRowListBox, HorizontalGeometry)
{
    m_list->setTimeScale(10);
    addRow({{0, 5}, {5, 12}});
    m_list->addRow(peru::adoptPtr(new CDynamicRowListBoxRowSpacer(20)).get());
    addRow({{1, 30}});
    m_list->updateScrollbar();
    // 50 + 20 + 50: the spacer counts towards the height like a standard row, and the third row
    // starts at 50 + 20 = 70.
    EXPECT_EQ(m_list->getLineHeight(), 120);
    EXPECT_EQ(m_list->getRowTop(2), 70);
    EXPECT_EQ(m_list->getLineCount(), 1);
    EXPECT_DOUBLE_EQ(m_list->getVisibleTimeWidth(), 40);
    // The longest row ends at 30 seconds, times 10 pixels. The margins are not part of the extent.
    EXPECT_EQ(m_list->getContentExtent(), 300);
    EXPECT_FALSE(m_list->getScrollBar()->IsEnabled()); // 300 + 40 fits in 400
    // The position is the thumb, 0, less the left margin of 20, which puts time 0 at x = 20.
    EXPECT_EQ(m_list->getScrollPosition(), -20);

    // x = 10 t + 20.
    EXPECT_NEAR(m_list->getTimeAt(120, 10), 10, 1e-9);
    EXPECT_NEAR(m_list->getTimeAt(20, 100), 0, 1e-9);
    // The rows start at 0, 50 and 70. A y exactly on a border still belongs to the row above, so
    // 50 gives row 0 and 70 gives row 1, while 120, the full height, lies outside.
    struct RowCase
    {
        int y, row;
    } rows[] = {{0, 0}, {50, 0}, {51, 1}, {70, 1}, {71, 2}, {119, 2}, {120, -1}, {-1, -1}};
    for (const RowCase& c : rows)
        EXPECT_EQ(m_list->getRowAt(c.y), c.row) << c.y;

    const auto points = m_list->getTimePositions(7.5);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].x, 95);
    EXPECT_DOUBLE_EQ(points[0].y, 0);

    int offsetX = 0, offsetY = 0, index = -1;
    ItemP hit = m_list->hitTestItem(100, 10, offsetX, offsetY, index);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->getStart(), 5);
    EXPECT_EQ(index, 1);
    // The offset leads from the pointer to the item's top left corner: the item starts at 10 * 5 +
    // 20 = 70, so the offset is -30. It is negative for a pointer inside the item.
    EXPECT_EQ(offsetX, 70 - 100);
    EXPECT_EQ(offsetY, -10);
    hit = m_list->hitTestItem(100, 100, offsetX, offsetY, index);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->getStart(), 1);
    EXPECT_EQ(offsetY, 70 - 100);
    EXPECT_FALSE(m_list->hitTestItem(100, 60, offsetX, offsetY, index)); // the spacer
}

TEST_F(DynamicRowListBox, WrappedGeometry)
{
    m_list->setTimeScale(10);
    m_list->setWrapMode(true);
    // The scrollbar's width depends on the platform, so the line width is computed from it and the
    // expectations below are written in terms of that width.
    const int barWidth = m_list->getScrollBar()->GetSize().x;
    // Wrapped mode takes off the scrollbar and a margin of 20 pixels on both sides, whereas
    // horizontal mode counts the full client width as visible time.
    const double width = (kWidth - barWidth - 40) / 10.0;
    EXPECT_DOUBLE_EQ(m_list->getVisibleTimeWidth(), width);
    EXPECT_EQ(m_list->getContentRect(), wxRect(20, 0, kWidth - barWidth - 40, kHeight));

    addRow({{0, 2}, {2, 2.5 * width}});
    m_list->addRow(peru::adoptPtr(new CDynamicRowListBoxRowSpacer(20)).get());
    addRow({{1, 3}});
    // The lines come first, because the scrollbar's range in wrapped mode depends on how many
    // there are. The long item ends at 2.5 line widths, which rounds up to three lines.
    m_list->recomputeLines(-1, -1);
    m_list->updateScrollbar();
    ASSERT_EQ(m_list->getLineCount(), 3);
    double start = 0, end = 0;
    m_list->getLineRange(1, start, end);
    EXPECT_DOUBLE_EQ(start, width);
    EXPECT_DOUBLE_EQ(end, 2 * width);
    EXPECT_TRUE(m_list->getScrollBar()->IsEnabled()); // 3 lines of 120 pixels

    struct LineCase
    {
        int y, line, lineTop, row;
    } lines[] = {{0, 0, 0, 0},     {119, 0, 0, 2},   {120, 1, 120, 0}, {130, 1, 120, 0},
                 {195, 1, 120, 2}, {359, 2, 240, 2}, {360, -1, -1, -1}};
    for (const LineCase& c : lines) {
        int lineTop = -1;
        EXPECT_EQ(m_list->getLineAt(c.y, lineTop), c.line) << c.y;
        if (c.line >= 0) {
            EXPECT_EQ(lineTop, c.lineTop) << c.y;
        }
        EXPECT_EQ(m_list->getRowAt(c.y), c.row) << c.y;
    }
    // x = 20 + 10 (t - line start).
    EXPECT_NEAR(m_list->getTimeAt(55, 130), 3.5 + width, 1e-9);
    EXPECT_NEAR(m_list->getTimeAt(55, 10), 3.5, 1e-9);

    // A time in the middle of line 1 lies within half a window (20 s) of three lines: two points at most,
    // the earlier line first.
    auto points = m_list->getTimePositions(1.5 * width);
    ASSERT_EQ(points.size(), 2u);
    // The same time is also placed on the line before its own. Its x there, 10 * 1.5 widths past
    // the margin, lies beyond that line's right end and is not clipped.
    EXPECT_NEAR(points[0].x, 20 + 15 * width, 1e-9);
    EXPECT_DOUBLE_EQ(points[0].y, 0);
    EXPECT_NEAR(points[1].x, 20 + 5 * width, 1e-9);
    EXPECT_DOUBLE_EQ(points[1].y, 120);
    points = m_list->getTimePositions(3 * width + 25);
    EXPECT_TRUE(points.empty());

    int offsetX = 0, offsetY = 0, index = -1;
    ItemP hit = m_list->hitTestItem(20 + 5, 130, offsetX, offsetY, index);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->getStart(), 2); // the long item continues on line 1
    EXPECT_EQ(m_list->hitTestItem(20 + 5, 380, offsetX, offsetY, index), nullptr);

    // The view scrolled down by 40 pixels.
    m_list->getScrollBar()->SetThumbPosition(40);
    // Setting the thumb from code raises no scroll event; this call is what brings the view to the
    // thumb's position.
    m_list->updateScrollbar();
    // In wrapped mode the position equals the thumb, without the margin of 20 that horizontal mode
    // takes off.
    EXPECT_EQ(m_list->getScrollPosition(), 40);
    int lineTop = 0;
    EXPECT_EQ(m_list->getLineAt(90, lineTop), 1);
    points = m_list->getTimePositions(width + 1);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].y, -40);
    EXPECT_DOUBLE_EQ(points[1].y, 80);
}

TEST_F(DynamicRowListBox, AnItemOfAnyLengthWrapsIntoBoundedLines)
{
    // A stored length of 1e12 seconds: the count stops at its bound instead of walking the show.
    m_list->setTimeScale(10);
    m_list->setWrapMode(true);
    // A line holds at most 36 seconds here, so the item would need more than 2.7e10 lines, beyond
    // the range of a 32-bit int.
    addRow({{0, 1e12}});
    m_list->recomputeLines(-1, -1);
    m_list->updateScrollbar();
    EXPECT_EQ(m_list->getLineCount(), CDynamicRowListBox::kMaxLineCount);
    // The extent grows with the number of lines; a bound that is too high for the line height
    // would overflow it into a negative value.
    EXPECT_GT(m_list->getContentExtent(), 0);
}

TEST_F(DynamicRowListBox, BaseLinePolicyKeepsTheProposal)
{
    double lineStart = 0, lineEnd = 0;
    m_list->computeLine(0, 10, lineStart, lineEnd);
    EXPECT_DOUBLE_EQ(lineStart, 0);
    EXPECT_DOUBLE_EQ(lineEnd, 10);
    // The row alone would end the line at 6.
    addRow({{0, 3}, {3, 6}, {6, 12}});
    // The item from 6 to 12 crosses the proposed end at 10, and the result still ends at 10
    // instead of going back to the item's start.
    m_list->computeLine(0, 10, lineStart, lineEnd);
    EXPECT_DOUBLE_EQ(lineStart, 0);
    EXPECT_DOUBLE_EQ(lineEnd, 10);
}

TEST_F(DynamicRowListBox, AutoScrollDirections)
{
    m_list->setTimeScale(10);
    addRow({{0, 400}}); // 4000 pixels
    m_list->updateScrollbar();
    ASSERT_TRUE(m_list->getScrollBar()->IsEnabled());
    // The zones are 15 pixels wide: x up to 15 scrolls left, x from 385 scrolls right. Each needs
    // room to scroll. A thumb of 20 is position 0, so there is nothing on the left, while 21
    // allows it. 3660 is the last thumb position, 4000 + 60 - 400, so nothing is left on the
    // right.
    struct Case
    {
        int thumb, x, y, direction;
    } horizontal[] = {{0, 10, 20, 0},  {0, 385, 20, 1},  {0, 384, 20, 0},    {100, 15, 20, -1}, {100, 16, 20, 0},
                      {20, 10, 20, 0}, {21, 10, 20, -1}, {3660, 390, 20, 0}, {3200, 390, 20, 1}};
    for (const Case& c : horizontal) {
        m_list->getScrollBar()->SetThumbPosition(c.thumb);
        m_list->updateScrollbar();
        // A plain motion is enough to set the direction; no drag has to be running.
        mouse(wxEVT_MOTION, c.x, c.y);
        EXPECT_EQ(m_list->getAutoScrollDirection(), c.direction) << c.thumb << " " << c.x;
    }

    m_list->setWrapMode(true);
    m_list->updateScrollbar();
    ASSERT_GT(m_list->getLineCount() * 50, kHeight);
    // Wrapped mode scrolls vertically, told apart by the values 2 and -2. The zones are again 15
    // pixels, from y = 285 and up to y = 15, and at thumb 0 there is nothing above.
    Case wrapped[] = {{0, 100, 10, 0}, {0, 100, 285, 2}, {0, 100, 284, 0}, {40, 100, 15, -2}, {40, 100, 16, 0}};
    for (const Case& c : wrapped) {
        m_list->getScrollBar()->SetThumbPosition(c.thumb);
        m_list->updateScrollbar();
        mouse(wxEVT_MOTION, c.x, c.y);
        EXPECT_EQ(m_list->getAutoScrollDirection(), c.direction) << c.thumb << " " << c.y;
    }
}

TEST_F(DynamicRowListBox, DragStartsBeyondFivePixels)
{
    m_list->setTimeScale(10);
    addRow({{0, 10}, {10, 20}}); // the first item spans x 20 ... 120
    // The threshold applies to each axis on its own and not to the distance: (-5, -5) is about 7
    // pixels away and still does not drag, while 6 pixels along one axis do.
    struct Case
    {
        int dx, dy;
        bool drags;
    } cases[] = {{5, 0, false}, {0, 5, false}, {-5, -5, false}, {6, 0, true},
                 {0, 6, true},  {-6, 0, true}, {0, -6, true}};
    for (const Case& c : cases) {
        m_recorder.calls.clear();
        mouse(wxEVT_MOTION, 60, 25);
        mouse(wxEVT_LEFT_DOWN, 60, 25);
        mouse(wxEVT_MOTION, 60 + c.dx, 25 + c.dy, LeftHeld);
        EXPECT_EQ(m_list->isDragging(), c.drags) << c.dx << "," << c.dy;
        mouse(wxEVT_LEFT_UP, 60 + c.dx, 25 + c.dy);
        EXPECT_FALSE(m_list->isDragging());
        // The capture has to be gone after the release whether or not a drag came of the press.
        EXPECT_FALSE(m_list->HasCapture());
        if (c.drags) {
            // Dropped x: pointer x plus the scroll position (-20 with the view at its start).
            const std::vector<std::string> expected = {"drag started 0 0",
                                                       "drag ended 0 0 " + std::to_string(60 + c.dx - 20)};
            EXPECT_EQ(m_recorder.calls, expected);
        } else {
            EXPECT_TRUE(m_recorder.calls.empty());
        }
    }
    // A released button ends the candidate: a later move with the button down starts nothing.
    mouse(wxEVT_MOTION, 90, 25, LeftHeld);
    EXPECT_FALSE(m_list->isDragging());
}

TEST_F(DynamicRowListBox, ClickSelection)
{
    m_list->setTimeScale(10);
    peru::P<Row> row = addRow({{0, 2}, {2, 4}, {4, 6}, {5, 5.5}, {6, 8}, {8, 10}});
    peru::P<Row> other = addRow({{0, 4}});
    // The hidden item takes index 3, so i3 and i4 stand at the indices 4 and 5.
    ItemP i0 = row->getItem(0), i1 = row->getItem(1), i2 = row->getItem(2), hidden = row->getItem(3);
    ItemP i3 = row->getItem(4), i4 = row->getItem(5);
    // It lies inside i2, so a Shift range over i2 covers it too; the expectations below check that
    // it stays out of the selection.
    hidden->setHitTestable(false);
    auto xOf = [](double t) { return static_cast<int>(20 + 10 * t); };

    // Control adds and removes; the release keeps all.
    click(xOf(1), 25);
    click(xOf(3), 25, Control);
    click(xOf(9), 25, Control);
    EXPECT_EQ(selection(), (std::vector<Item*>{i0.get(), i1.get(), i4.get()}));
    click(xOf(3), 25, Control);
    EXPECT_EQ(selection(), (std::vector<Item*>{i0.get(), i4.get()}));
    click(xOf(3), 25, Control);
    // An item that is taken out and added again moves to the end, which makes i1 the one selected
    // last.
    EXPECT_EQ(selection(), (std::vector<Item*>{i0.get(), i4.get(), i1.get()}));

    // A plain press and release on one of three keeps the one selected last.
    m_recorder.selected.clear();
    click(xOf(1), 25);
    // The pointer is on i0, yet i1 remains. The press leaves a selected group whole so that it can
    // be dragged together, and the reduction to one item comes with the release.
    EXPECT_EQ(selection(), (std::vector<Item*>{i1.get()}));
    EXPECT_EQ(m_recorder.selected, (std::vector<Item*>{i1.get()}));

    // Shift: from 0.01 s after the earlier start to 0.01 s before the later item's end.
    click(xOf(7), 25, Shift);
    // The range runs from 2.01 to 7.99. The inset keeps out the neighbours that merely touch it:
    // i0 ends at 2 and i4 starts at 8.
    EXPECT_EQ(selection(), (std::vector<Item*>{i1.get(), i2.get(), i3.get()}));
    click(xOf(1), 25, Shift); // first is now i1: the range runs back to i0
    EXPECT_EQ(selection(), (std::vector<Item*>{i1.get(), i0.get()}));
    click(xOf(7), 25);
    click(xOf(1), 25, Shift);
    // The item that was selected first stays in front, those in between follow in row order, and
    // the clicked item comes last.
    EXPECT_EQ(selection(), (std::vector<Item*>{i3.get(), i1.get(), i2.get(), i0.get()}));
    EXPECT_EQ(m_list->getSelectionRow(), 0);

    // A press in another row clears the selection first.
    mouse(wxEVT_LEFT_DOWN, xOf(1), 75, Control);
    // y = 75 is in the second row. Control would otherwise add to the selection, but clicks keep
    // it within one row; Ctrl+A, tested further down, does span rows.
    EXPECT_EQ(selection(), (std::vector<Item*>{other->getItem(0).get()}));
    EXPECT_EQ(m_list->getSelectionRow(), 1);
    mouse(wxEVT_LEFT_UP, xOf(1), 75, Control);

    // A left press on empty space clears and reports the time with button 1.
    m_recorder.calls.clear();
    click(xOf(12.5), 25);
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"time 1"}));
    EXPECT_NEAR(m_recorder.lastTime, 12.5, 1e-9);
}

TEST_F(DynamicRowListBox, RightPressAndDoubleClick)
{
    m_list->setTimeScale(10);
    peru::P<Row> row = addRow({{0, 2}, {2, 4}});
    click(30, 25);
    mouse(wxEVT_RIGHT_DOWN, 200, 25);
    EXPECT_TRUE(selection().empty());
    // The click on the item before it reported no time, so the right press on empty space is the
    // one entry, with button 2.
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"time 2"}));
    // (200 - 20) / 10.
    EXPECT_NEAR(m_recorder.lastTime, 18, 1e-9);

    // On an item outside the selection: that item alone.
    click(30, 25);
    mouse(wxEVT_RIGHT_DOWN, 50, 25);
    EXPECT_EQ(selection(), (std::vector<Item*>{row->getItem(1).get()}));
    // On a selected item: the selection stays.
    click(30, 25, Control);
    mouse(wxEVT_RIGHT_DOWN, 50, 25);
    EXPECT_EQ(selection().size(), 2u);

    m_recorder.calls.clear();
    mouse(wxEVT_LEFT_DCLICK, 30, 25);
    // The double click lands on the first item, and it still clears the selection and reports a
    // time, as a press on empty space does.
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"time 1"}));
    EXPECT_TRUE(m_recorder.inDoubleClick);
    EXPECT_FALSE(m_list->isInDoubleClick());
}

TEST_F(DynamicRowListBox, ContextMenuDelete)
{
    m_list->setTimeScale(10);
    peru::P<Row> row = addRow({{0, 2}, {2, 4}, {4, 6}});
    ItemP first = row->getItem(0), second = row->getItem(1);
    // The right press selects the item: the command deletes the selection.
    mouse(wxEVT_RIGHT_DOWN, 30, 25);
    // The command carries no position. Which item it refers to comes from the right press before
    // it, so a test has to send that press first.
    wxCommandEvent command(wxEVT_MENU, CDynamicRowListBox::kDeleteMenuId);
    m_list->GetEventHandler()->ProcessEvent(command);
    ASSERT_EQ(row->getItemCount(), 2);
    // Removed once by the removal, once more by the command.
    EXPECT_EQ(m_recorder.removed, (std::vector<Item*>{first.get(), first.get()}));
    EXPECT_TRUE(selection().empty());

    // On an item the selection does not hold: that item alone goes.
    mouse(wxEVT_RIGHT_DOWN, 50, 25);
    // After the first removal, index 1 is the item from 4 to 6. Selecting it by code leaves the
    // item under the right press, the one from 2 to 4, outside the selection.
    m_list->setSelection({row->getItem(1)});
    m_recorder.removed.clear();
    m_list->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(row->getItemCount(), 1);
    EXPECT_EQ(m_recorder.removed, (std::vector<Item*>{second.get(), second.get()}));
    EXPECT_EQ(selection().size(), 1u);
}

TEST_F(DynamicRowListBox, DeleteAndSelectAllKeys)
{
    m_list->setTimeScale(10);
    peru::P<Row> a = addRow({{0, 2}, {2, 4}});
    peru::P<Row> b = addRow({{1, 3}});
    key(wxEVT_KEY_DOWN, 'A', false);
    EXPECT_TRUE(selection().empty());
    key(wxEVT_KEY_DOWN, 'A', true);
    EXPECT_EQ(selection(), (std::vector<Item*>{a->getItem(0).get(), a->getItem(1).get(), b->getItem(0).get()}));
    EXPECT_TRUE(m_recorder.selected.empty()); // no notification

    // Copied before the deletion. The items may be freed by then, so the pointers are used for
    // comparison alone.
    const std::vector<Item*> all = selection();
    // Backspace is not a delete key here. Deletion listens to the char hook event, unlike select
    // all, which comes with the key press.
    key(wxEVT_CHAR_HOOK, WXK_BACK, false);
    EXPECT_EQ(a->getItemCount() + b->getItemCount(), 3);
    key(wxEVT_CHAR_HOOK, WXK_DELETE, false);
    EXPECT_EQ(a->getItemCount() + b->getItemCount(), 0);
    // Each item is reported once on this path, while the menu command reports a removed item
    // twice.
    EXPECT_TRUE(selection().empty());
    // From the last selected to the first.
    EXPECT_EQ(m_recorder.removed, (std::vector<Item*>{all[2], all[1], all[0]}));
    EXPECT_DOUBLE_EQ(m_list->getTotalLength(), 0);
}

TEST_F(DynamicRowListBox, CaptureLossCancelsDragAndResize)
{
    m_list->setTimeScale(10);
    peru::P<Row> row = addRow({{0, 10}, {10, 20}});
    mouse(wxEVT_MOTION, 60, 25);
    mouse(wxEVT_LEFT_DOWN, 60, 25);
    mouse(wxEVT_MOTION, 80, 25, LeftHeld);
    ASSERT_TRUE(m_list->isDragging());
    EXPECT_TRUE(m_list->HasCapture());
    // Sent by hand, as when the system takes the capture away. The release that follows must
    // report no end of the drag.
    wxMouseCaptureLostEvent lost(m_list->GetId());
    m_list->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(m_list->isDragging());
    mouse(wxEVT_LEFT_UP, 80, 25);
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"drag started 0 0"}));

    // A resize of the end edge, cancelled the same way: the item keeps the last move's end.
    row->getItem(0)->setResizable(true);
    m_recorder.calls.clear();
    mouse(wxEVT_MOTION, 115, 25);
    ASSERT_TRUE(m_list->isEdgeArmed());
    mouse(wxEVT_LEFT_DOWN, 115, 25);
    mouse(wxEVT_MOTION, 95, 25, LeftHeld);
    ASSERT_TRUE(m_list->isResizing());
    // The edge jumps to the pointer, (95 - 20) / 10 = 7.5, although it was grabbed 5 pixels left
    // of its place at 120; no grab offset is kept.
    EXPECT_NEAR(row->getItem(0)->getEnd(), 7.5, 1e-6);
    m_list->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(m_list->isResizing());
    mouse(wxEVT_LEFT_UP, 95, 25);
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"resize started 0 0"}));
    EXPECT_NEAR(row->getItem(0)->getEnd(), 7.5, 1e-6);
}

TEST_F(DynamicRowListBox, DraggedItemsShowAtMostTenStackedImages)
{
    m_list->setTimeScale(10);
    std::vector<std::pair<double, double>> spans;
    for (int i = 0; i < 12; ++i)
        spans.emplace_back(i, i + 1);
    peru::P<Row> row = addRow(spans); // items 10 pixels wide, 50 high
    std::vector<ItemP> all;
    for (int i = 0; i < row->getItemCount(); ++i)
        all.push_back(row->getItem(i));
    m_list->setSelection(all);
    mouse(wxEVT_MOTION, 25, 25);
    mouse(wxEVT_LEFT_DOWN, 25, 25); // grab offset (-5, -25)
    mouse(wxEVT_MOTION, 205, 175, LeftHeld);
    ASSERT_TRUE(m_list->isDragging());
    // All twelve items are dragged; the limit of ten applies to the images alone.
    EXPECT_EQ(m_list->getDraggedItems().size(), 12u);

    const wxImage image = render();
    EXPECT_EQ(m_list->getDragImageCount(), 10u);
    // The front image at the pointer plus the grab offset, (200, 150); image i lies 2i right and i down,
    // so the bottom line of image i starts 2i to the right.
    for (int i = 0; i < 10; ++i) {
        // The last pixel line of image i. The images before it have ended higher up, so its left
        // edge shows freely at 200 + 2i, and the ones behind it carry the painted stretch on to x
        // = 227, the right end of image 9.
        const int y = 150 + 49 + i;
        EXPECT_TRUE(isWhite(image, 200 + 2 * i - 1, y)) << i;
        EXPECT_FALSE(isWhite(image, 200 + 2 * i, y)) << i;
        EXPECT_FALSE(isWhite(image, 200 + 2 * 9 + 9, y)) << i;
        EXPECT_TRUE(isWhite(image, 200 + 2 * 9 + 10, y)) << i;
    }
    // Image 9 ends at y = 208, so y = 209 is the line that an eleventh image would be the first to
    // reach.
    for (int x = 190; x < 240; ++x)
        EXPECT_TRUE(isWhite(image, x, 150 + 49 + 10)) << x; // no eleventh image
    EXPECT_FALSE(isWhite(image, 200, 150));
    EXPECT_TRUE(isWhite(image, 199, 150));
    EXPECT_TRUE(isWhite(image, 200, 149));

    mouse(wxEVT_LEFT_UP, 205, 175);
    EXPECT_FALSE(m_list->isDragging());
    EXPECT_EQ(m_list->getDragImageCount(), 0u);
}

TEST_F(DynamicRowListBox, WheelScrollsOnlyWithThePointerInside)
{
    m_list->setTimeScale(10);
    m_list->setWrapMode(true);
    addRow({{0, 300}});
    m_list->recomputeLines(-1, -1);
    m_list->updateScrollbar();
    ASSERT_TRUE(m_list->getScrollBar()->IsEnabled());
    // Leaves more than 100 pixels to scroll, so two notches down reach 100 without being held back
    // at the end of the range.
    ASSERT_GT(m_list->getLineCount() * 50, kHeight + 100);

    // Whether the pointer is inside is known from the enter and leave events, not from the wheel
    // event's own position: this one lies at (100, 100) and is ignored because no enter event came
    // before it.
    mouse(wxEVT_MOUSEWHEEL, 100, 100, None, -120);
    EXPECT_EQ(m_list->getScrollBar()->GetThumbPosition(), 0);
    EXPECT_EQ(m_list->getScroller().target, 0);

    mouse(wxEVT_ENTER_WINDOW, 100, 100);
    mouse(wxEVT_MOUSEWHEEL, 100, 100, None, -120);
    // Thumb and target jump at once by 50 pixels, here one line's height; the view itself follows
    // on the timer.
    EXPECT_EQ(m_list->getScrollBar()->GetThumbPosition(), 50);
    EXPECT_EQ(m_list->getScroller().target, 50);
    mouse(wxEVT_MOUSEWHEEL, 100, 100, None, -120);
    // A further notch adds to the target and not to the view's present position, so quick notches
    // are not lost while the view is still moving.
    EXPECT_EQ(m_list->getScroller().target, 100);
    mouse(wxEVT_MOUSEWHEEL, 100, 100, None, 120);
    EXPECT_EQ(m_list->getScroller().target, 50);
    mouse(wxEVT_MOUSEWHEEL, 100, 100, None, 120);
    // From 50 the first notch up reaches 0, and this one must not go below it.
    mouse(wxEVT_MOUSEWHEEL, 100, 100, None, 120);
    EXPECT_EQ(m_list->getScroller().target, 0);

    mouse(wxEVT_LEAVE_WINDOW, 500, 100);
    mouse(wxEVT_MOUSEWHEEL, 500, 100, None, -120);
    EXPECT_EQ(m_list->getScrollBar()->GetThumbPosition(), 0);
    EXPECT_EQ(m_list->getScroller().target, 0);

    // The view follows the target on the timer.
    mouse(wxEVT_ENTER_WINDOW, 100, 100);
    mouse(wxEVT_MOUSEWHEEL, 100, 100, None, -120);
    // Timers need a running event loop to fire. Each round waits at most 10 ms and the number of
    // rounds is limited, so a view that does not settle fails the test instead of hanging it.
    wxGUIEventLoop loop;
    auto resting = [this] { return std::abs(m_list->getScroller().target - m_list->getScroller().current) < 0.5; };
    for (int round = 0; round < 300 && !resting(); ++round)
        loop.DispatchTimeout(10);
    ASSERT_TRUE(resting());
    // The view rests within half a pixel of the target.
    EXPECT_NEAR(m_list->getScrollPosition(), 50, 1);

    // At rest the timer stops; the next scroll starts it again.
    for (int round = 0; round < 300 && m_list->getScroller().IsRunning(); ++round)
        loop.DispatchTimeout(10);
    EXPECT_FALSE(m_list->getScroller().IsRunning());
    mouse(wxEVT_MOUSEWHEEL, 100, 100, None, -120);
    EXPECT_TRUE(m_list->getScroller().IsRunning());
    for (int round = 0; round < 300 && !resting(); ++round)
        loop.DispatchTimeout(10);
    EXPECT_NEAR(m_list->getScrollPosition(), 100, 1);
}

TEST_F(DynamicRowListBox, TimeScaleChangePostsScrollEventBeyondFivePixels)
{
    m_list->setTimeScale(10);
    addRow({{0, 100}}); // 1000 pixels: range 1060, the thumb at most at 660
    m_list->updateScrollbar();
    m_list->getScrollBar()->SetThumbPosition(660);
    m_list->updateScrollbar();
    ASSERT_EQ(m_list->getScrollPosition(), 640);
    std::vector<int> posted;
    m_list->Bind(wxEVT_SCROLL_CHANGED, [&](wxScrollEvent& event) {
        posted.push_back(event.GetPosition());
        // Lets the list's own handling of the event go on.
        event.Skip();
    });

    // An unchanged scale must not post anything.
    m_list->setTimeScale(10);
    m_list->setTimeScale(9.96); // the end moves back by 4 or 5 pixels
    testsupport::flushEvents();
    EXPECT_TRUE(posted.empty());
    EXPECT_LT(m_list->getScrollPosition(), 640);
    const int before = m_list->getScrollPosition();
    // The content shrinks from 996 to 990 pixels, so the last position goes from 636 to 630. These
    // 6 pixels exceed the threshold; the 4 of the step before, from 640 to 636, did not.
    m_list->setTimeScale(9.90);
    EXPECT_GT(before - m_list->getScrollPosition(), 5);
    EXPECT_TRUE(posted.empty()); // posted, not sent
    testsupport::flushEvents();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], m_list->getScrollBar()->GetThumbPosition());
}

TEST_F(DynamicRowListBox, UpdatingShowsTheSnapshotAndHitsNothing)
{
    m_list->setTimeScale(10);
    peru::P<Row> row = addRow({{0, 10}, {10, 20}});
    const wxImage before = render();
    EXPECT_EQ(testsupport::pixelAt(before, 60, 25), *wxGREEN);

    m_list->beginUpdate();
    // Updates nest: the snapshot stays until as many endUpdate calls have come as beginUpdate
    // calls.
    m_list->beginUpdate();
    EXPECT_TRUE(m_list->hasSnapshot());
    click(60, 25);
    EXPECT_TRUE(selection().empty());
    int offsetX = 0, offsetY = 0, index = 0;
    EXPECT_EQ(m_list->hitTestItem(60, 25, offsetX, offsetY, index), nullptr);
    m_list->removeItemAt(0, 0);
    // The row's data changes at once during an update; what is held back is the picture, which
    // still shows the removed item.
    EXPECT_EQ(row->getItemCount(), 1);
    EXPECT_EQ(testsupport::pixelAt(render(), 60, 25), *wxGREEN);
    m_list->endUpdate();
    EXPECT_TRUE(m_list->isUpdating());
    EXPECT_EQ(testsupport::pixelAt(render(), 60, 25), *wxGREEN);
    m_list->endUpdate();
    EXPECT_FALSE(m_list->isUpdating());
    EXPECT_FALSE(m_list->hasSnapshot());
    const wxImage after = render();
    EXPECT_TRUE(isWhite(after, 60, 25));
    // The second item keeps its own start at 10 seconds, x = 120, and does not move into the gap.
    EXPECT_EQ(testsupport::pixelAt(after, 160, 25), *wxGREEN);
}

TEST_F(DynamicRowListBox, ResizedEdgesKeepOneSecond)
{
    // 20 pixels per second: a one-second item still shows both handles.
    m_list->setTimeScale(20);
    peru::P<Row> row = addRow({{2, 8}}); // x 60 ... 180
    addRow({{10, 16}});
    ItemP item = row->getItem(0);
    item->setResizable(true);
    // Drags the edge under (fromX, 25) to toX; x = 20 t + 20.
    auto resize = [&](int fromX, int toX) {
        // The motion has to come before the press, since the edge under the pointer is armed by
        // motion. Each call starts from the edges the previous one left.
        mouse(wxEVT_MOTION, fromX, 25);
        EXPECT_TRUE(m_list->isEdgeArmed()) << fromX;
        mouse(wxEVT_LEFT_DOWN, fromX, 25);
        mouse(wxEVT_MOTION, toX, 25, LeftHeld);
        EXPECT_TRUE(m_list->isResizing());
        mouse(wxEVT_LEFT_UP, toX, 25);
        EXPECT_FALSE(m_list->isResizing());
        EXPECT_FALSE(m_list->HasCapture());
    };
    // Away from the band in the row's middle nothing is armed.
    mouse(wxEVT_MOTION, 62, 10);
    // x = 62 would be on the start handle, but y = 10 lies outside the band.
    EXPECT_FALSE(m_list->isEdgeArmed());

    // The pointer at 300 means 14 seconds. The start stops one second before the end, at 8 - 1 =
    // 7.
    resize(62, 300);
    EXPECT_NEAR(item->getStart(), 7, 1e-6);
    EXPECT_NEAR(item->getEnd(), 8, 1e-6);
    // The reported x is the pointer plus the scroll position, 300 - 20 = 280, and not the limited
    // edge.
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"resize started 0 0", "resize ended 0 0 280"}));
    // The start edge is now at 20 * 7 + 20 = 160. x = 0 would be -1 seconds, and the start stops
    // at 0.
    resize(162, 0);
    EXPECT_NEAR(item->getStart(), 0, 1e-6);

    // The pointer asks for 0.5 seconds, which is less than the minimum length of one second.
    resize(178, 30);
    EXPECT_NEAR(item->getEnd(), 1, 1e-6);
    // The pointer asks for 24 seconds; the item in the second row ends at 16, and that is the
    // bound.
    resize(38, 500); // no further than the longest row
    EXPECT_NEAR(item->getEnd(), 16, 1e-6);

    // With the listener's limits: from 3 to 5 seconds.
    m_recorder.limitMin = 3;
    m_recorder.limitMax = 5;
    resize(338, 30);
    EXPECT_NEAR(item->getEnd(), 3, 1e-6);
    resize(78, 500);
    EXPECT_NEAR(item->getEnd(), 5, 1e-6);
    // The pointer asks for 3.5, which would leave 1.5 seconds. The minimum of 3 holds the start at
    // 5 - 3 = 2.
    resize(22, 90);
    EXPECT_NEAR(item->getStart(), 2, 1e-6);
    resize(62, 0);
    EXPECT_NEAR(item->getStart(), 0, 1e-6);
    EXPECT_NEAR(item->getEnd(), 5, 1e-6);
}

namespace {

// An item kind that shows its edge handles, as the track list's items do.
class CHandleItem : public Item
{
public:
    using Item::Item;
    void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override
    {
        // The base paints first so that the handles end up on top of it. They are requested on
        // every paint; whether they show depends on the hover state behind the context.
        Item::paint(dc, context);
        const graphics::CDoubleRect r = getWindowRect(context);
        paintResizeHandles(
            dc,
            wxRect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)),
            CDynamicRowListBox::kHandleSize, context);
    }
};

} // namespace

TEST_F(DynamicRowListBox, HoveredAndSelectedItemsAreMarked)
{
    m_list->setTimeScale(20);
    // Moves the item row down by 20 pixels, which leaves a strip at the top where the pointer is
    // over no item.
    m_list->addRow(peru::adoptPtr(new CDynamicRowListBoxRowSpacer(20)).get());
    peru::P<Row> row = peru::adoptPtr(new Row());
    ItemP handles = peru::adoptPtr(new CHandleItem(row.get(), 2, 8)); // x 60 ... 180, y 20 ... 70
    ItemP plain = peru::adoptPtr(new Item(row.get(), 9, 12));         // x 200 ... 260
    handles->setResizable(true);
    row->addItem(handles.get());
    row->addItem(plain.get());
    m_list->addRow(row.get());
    const wxColour idle = wxColour(255, 255, 255), active = wxColour(255, 0, 0);

    wxImage image = render();
    EXPECT_EQ(testsupport::pixelAt(image, 120, 45), *wxGREEN);
    EXPECT_EQ(testsupport::pixelAt(image, 65, 45), *wxGREEN); // no handles unless hovered
    EXPECT_EQ(testsupport::pixelAt(image, 120, 20), *wxBLACK);

    // Hovered away from the edges: the handles in skin colour 14, the red frame one pixel inside.
    mouse(wxEVT_MOTION, 120, 45);
    image = render();
    EXPECT_EQ(testsupport::pixelAt(image, 65, 45), idle);
    EXPECT_EQ(testsupport::pixelAt(image, 175, 45), idle);
    EXPECT_EQ(testsupport::pixelAt(image, 65, 35), *wxGREEN); // the handles sit in the middle band only
    EXPECT_EQ(testsupport::pixelAt(image, 120, 20), *wxRED);
    EXPECT_EQ(testsupport::pixelAt(image, 120, 69), *wxRED);
    EXPECT_EQ(testsupport::pixelAt(image, 179, 45), *wxRED);
    // The other item is neither hovered nor selected, so its outline stays black.
    EXPECT_EQ(testsupport::pixelAt(image, 230, 20), *wxBLACK);

    // On an edge: both handles in skin colour 15.
    mouse(wxEVT_MOTION, 176, 45);
    ASSERT_TRUE(m_list->isEdgeArmed());
    image = render();
    // The pointer is on the end edge, and the handle at the start changes colour with it.
    EXPECT_EQ(testsupport::pixelAt(image, 65, 45), active);
    EXPECT_EQ(testsupport::pixelAt(image, 172, 45), active);

    // A selected item that is not hovered is framed as well.
    m_list->setSelection({plain});
    // y = 10 is in the spacer, so no item is hovered and the red frame on the second item can come
    // from the selection alone.
    mouse(wxEVT_MOTION, 120, 10);
    image = render();
    EXPECT_EQ(testsupport::pixelAt(image, 230, 20), *wxRED);
    EXPECT_EQ(testsupport::pixelAt(image, 120, 20), *wxBLACK);
    EXPECT_EQ(testsupport::pixelAt(image, 65, 45), *wxGREEN);
}

TEST_F(DynamicRowListBox, DragNearTheTopScrollsUpOnTheTimer)
{
    m_list->setTimeScale(10);
    m_list->setWrapMode(true);
    addRow({{0, 2}, {2, 400}});
    m_list->recomputeLines(-1, -1);
    m_list->updateScrollbar();
    m_list->getScrollBar()->SetThumbPosition(100);
    m_list->updateScrollbar();
    ASSERT_EQ(m_list->getScrollPosition(), 100);

    // Starts dragging the item under (30, 25) of the second visible line and moves to the top zone.
    mouse(wxEVT_MOTION, 30, 25);
    mouse(wxEVT_LEFT_DOWN, 30, 25);
    mouse(wxEVT_MOTION, 30, 10, LeftHeld);
    ASSERT_TRUE(m_list->isDragging());
    ASSERT_EQ(m_list->getAutoScrollDirection(), -2);

    // The timer is never started; it lends its id to the event, and each processing of that event
    // stands for one tick, so the steps do not depend on real time.
    wxTimer tick(m_list, CDynamicRowListBox::kDragTimerId);
    wxTimerEvent event(tick);
    // Each tick moves the target up by 30 pixels from 100. The fourth would lead to -20 and stops
    // at 0, where the fifth leaves it.
    const int expected[] = {70, 40, 10, 0, 0};
    for (int target : expected) {
        m_list->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(m_list->getScroller().target, target);
        EXPECT_TRUE(m_list->getScroller().stepLimited);
        // During a drag the thumb has to match the view's scroll position, while the wheel test
        // finds it at the target straight away.
        EXPECT_EQ(m_list->getScrollBar()->GetThumbPosition(), m_list->getScrollPosition());
    }
    // The view follows on the scroller's timer, never past the target.
    wxGUIEventLoop loop;
    // Waits until the view has moved by at least 3 pixels from 100, which shows that it follows
    // the target without waiting for it to arrive.
    for (int round = 0; round < 300 && m_list->getScroller().current > 97; ++round)
        loop.DispatchTimeout(10);
    EXPECT_LE(m_list->getScroller().current, 97);
    EXPECT_GE(m_list->getScroller().current, 0);
    mouse(wxEVT_LEFT_UP, 30, 10);
    EXPECT_FALSE(m_list->isDragging());
    // The release also lifts the step limit that the drag put on the scroller.
    EXPECT_FALSE(m_list->getScroller().stepLimited);
}
