/*
 * Shows rows of timed items along a time axis, either as one long line scrolled sideways or
 * wrapped into lines stacked down the window, and lets the user select, drag, resize and delete
 * them. Painting and hit-testing both build their matrices from getTransform, so an item is hit
 * where it is drawn. In wrapped mode they read line records that ensureLines lays out again when
 * their number no longer matches the line count. The scroll bar only sets a target, towards which
 * a timer eases the view. Mouse handlers move between hover, press, drag and resize, and listeners
 * hear of the results. Between beginUpdate and endUpdate a snapshot stands in for the content.
 */
#include "app/project/dynamic_row_list_box.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

namespace med {

// ---------------------------------------------------------------------------------------------
// Smooth scrolling

double CDynamicRowListBox::CSmoothScrolling::computeStep(double distance, bool stepLimited)
{
    // During edge scrolling the view moves at most one pixel per tick, so it creeps steadily
    // instead of speeding up as the target runs ahead.
    if (stepLimited)
        return std::clamp(distance, -1.0, 1.0);
    const double size = std::fabs(distance);
    // The step grows with the square of the distance: 640 pixels away gives 10 * 10 + 1 = 101
    // pixels, 64 away gives 2. The added 1 keeps the last stretch from crawling, and the cap at
    // the distance itself stops the view from overshooting.
    const double h = (size / 64) * (size / 64) + 1;
    return std::copysign(std::min(size, h), distance);
}

bool CDynamicRowListBox::CSmoothScrolling::step()
{
    const double distance = static_cast<double>(target) - current;
    // Within half a pixel the view counts as arrived. The false result is what lets Notify leave
    // the timer stopped.
    if (std::fabs(distance) < 0.5)
        return false;
    const double step = computeStep(distance, stepLimited);
    if (std::fabs(step) < 0.01)
        current = target;
    else
        current += step;
    m_list->Refresh(false);
    return true;
}

void CDynamicRowListBox::CSmoothScrolling::start()
{
    // The timer is one-shot and Notify rearms it after each step. A new target set while it runs
    // is simply picked up by the next step, so restarting it here would only delay that step.
    if (!IsRunning())
        StartOnce(5);
}

void CDynamicRowListBox::CSmoothScrolling::Notify()
{
    // Stops once the target is reached: a new target starts it again, and a view at rest wakes nobody.
    if (step())
        StartOnce(5);
}

// ---------------------------------------------------------------------------------------------
// Construction

CDynamicRowListBox::CDynamicRowListBox(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                                       long style, const wxString& name)
    : m_dragTimer(this, kDragTimerId), m_scroller(this)
{
    // The window is painted whole in onPaint through a buffer. This style keeps wx from erasing
    // the background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, position, size, style, name);
    SetMinSize(wxSize(10, 10));
    m_scrollBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);

    // These are bound on the list, not on the bar: scroll events travel up from the child window.
    // That is why setWrapMode can destroy the bar and create another without binding anything
    // again.
    for (const wxEventTypeTag<wxScrollEvent>& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        Bind(type, &CDynamicRowListBox::onScroll, this);
    Bind(wxEVT_SIZE, &CDynamicRowListBox::onSizeChanged, this);
    Bind(wxEVT_PAINT, &CDynamicRowListBox::onPaint, this);
    Bind(wxEVT_ENTER_WINDOW, &CDynamicRowListBox::onEnterLeave, this);
    Bind(wxEVT_LEAVE_WINDOW, &CDynamicRowListBox::onEnterLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CDynamicRowListBox::onCaptureLost, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { onMouseMove(event); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) { onLeftDown(event); });
    Bind(wxEVT_LEFT_UP, &CDynamicRowListBox::onLeftUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CDynamicRowListBox::onWheel, this);
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) { onLeftDoubleClick(event); });
    Bind(wxEVT_CHAR_HOOK, &CDynamicRowListBox::onCharHook, this);
    Bind(wxEVT_KEY_DOWN, &CDynamicRowListBox::onKeyDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CDynamicRowListBox::onRightDown, this);
    Bind(wxEVT_RIGHT_UP, &CDynamicRowListBox::onRightUp, this);
    Bind(wxEVT_MENU, &CDynamicRowListBox::onDeleteCommand, this, kDeleteMenuId);
    Bind(wxEVT_TIMER, &CDynamicRowListBox::onDragTimer, this, kDragTimerId);

    m_scroller.start();
}

CDynamicRowListBox::~CDynamicRowListBox()
{
    // Both timers act on this object, so they are stopped before the state they use is taken down.
    m_scroller.Stop();
    m_dragTimer.Stop();
    // wx requires a window to give up the mouse capture before it is destroyed, which matters when
    // the list goes away in the middle of a drag or resize.
    if (HasCapture())
        ReleaseMouse();
    // Rows are reference-held and may outlive the list. They let go of their items and of the
    // pointer back to this list before the references are dropped.
    for (const auto& row : m_rows) {
        row->detachItems();
        row->setOwner(nullptr);
    }
    m_rows.clear();
    delete m_snapshot;
    m_snapshot = nullptr;
    deleteDragImages();
}

// ---------------------------------------------------------------------------------------------
// Rows and selection

void CDynamicRowListBox::addRow(IDynamicRowListBoxRow* row)
{
    row->setOwner(this);
    m_rows.emplace_back(row);
    Refresh(false);
}

void CDynamicRowListBox::setSelection(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items)
{
    // The selection row is taken from the first item alone; it stays -1 when the list is empty or
    // no row holds that item. The item listener is not told, unlike with addToSelection.
    m_selectionRow = -1;
    if (!items.empty()) {
        for (std::size_t r = 0; r < m_rows.size() && m_selectionRow < 0; ++r)
            if (m_rows[r]->findItem(items.front().get()) >= 0)
                m_selectionRow = static_cast<int>(r);
    }
    m_selection = items;
    Refresh(false);
}

bool CDynamicRowListBox::isSelected(const CDynamicRowListBoxRowItem* item) const
{
    return std::find(m_selection.begin(), m_selection.end(), item) != m_selection.end();
}

void CDynamicRowListBox::addToSelection(CDynamicRowListBoxRowItem* item, bool notify)
{
    // An item is held in the selection once at most by this road, so callers may add the same item
    // again without a second notification. Repainting is left to them.
    if (isSelected(item))
        return;
    m_selection.emplace_back(item);
    if (notify && m_itemChangeListener)
        m_itemChangeListener->onItemSelected(this, item);
}

void CDynamicRowListBox::selectOnly(CDynamicRowListBoxRowItem* item, bool notify)
{
    clearSelection();
    addToSelection(item, notify);
    Refresh(false);
}

void CDynamicRowListBox::selectAllItems()
{
    // Clearing first keeps items already chosen from going in twice, since this pushes straight
    // into the selection without the check in addToSelection. It also leaves the item listener
    // untold.
    clearSelection();
    for (const auto& row : m_rows)
        for (int i = 0; i < row->getItemCount(); ++i)
            m_selection.push_back(row->getItem(i));
}

void CDynamicRowListBox::deleteSelectedItems()
{
    beginUpdate();
    // A copy is walked because removeItemAt erases each item from m_selection, which would
    // invalidate iterators into it. The copy also holds the items alive until the loop is over.
    // Later choices are removed first.
    const std::vector<peru::P<CDynamicRowListBoxRowItem>> items(m_selection.rbegin(), m_selection.rend());
    for (const auto& item : items)
        removeItem(item.get());
    clearSelection();
    endUpdate();
}

void CDynamicRowListBox::removeItemAt(int row, int index)
{
    // This reference keeps the item alive after the row lets go of it, so that keepLeaving and the
    // listener still get a valid pointer. By the time the listener is called the item is gone from
    // both the selection and the row.
    const peru::P<CDynamicRowListBoxRowItem> item = m_rows[row]->getItem(index);
    auto found = std::find(m_selection.begin(), m_selection.end(), item);
    if (found != m_selection.end())
        m_selection.erase(found);
    m_rows[row]->removeItemAt(index);
    keepLeaving(item.get());
    if (m_itemChangeListener)
        m_itemChangeListener->onItemRemoved(this, item.get());
    // Inside an update the repaint is left to endUpdate, which does it once for the whole batch.
    if (!isUpdating()) {
        updateScrollbar();
        Refresh(false);
    }
}

void CDynamicRowListBox::removeItem(CDynamicRowListBoxRowItem* item)
{
    // The first row that holds the item gives it up. An item found in no row is ignored and nobody
    // is notified.
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (const int i = m_rows[r]->findItem(item); i >= 0) {
            removeItemAt(static_cast<int>(r), i);
            updateScrollbar();
            return;
        }
}

double CDynamicRowListBox::getTotalLength()
{
    // The longest row sets the length, as the rows run side by side in time. Without rows it is 0.
    double length = 0;
    for (const auto& row : m_rows)
        length = std::max(length, row->getLength());
    return length;
}

// ---------------------------------------------------------------------------------------------
// Updates

void CDynamicRowListBox::beginUpdate()
{
    // Updates nest, and only the outermost takes the picture. It is painted while the depth is
    // still 0, because recomputeLines refuses to lay out lines during an update. A window without
    // area gets no snapshot, and paintWindow then draws nothing until the update ends.
    if (m_updateDepth == 0) {
        const wxSize size = GetClientSize();
        delete m_snapshot;
        m_snapshot = nullptr;
        if (size.x > 0 && size.y > 0) {
            m_snapshot = new wxBitmap(size.x, size.y, 24);
            wxMemoryDC dc(*m_snapshot);
            dc.SetBackground(wxBrush(GetBackgroundColour()));
            dc.Clear();
            paintContent(dc);
        }
    }
    ++m_updateDepth;
}

void CDynamicRowListBox::endUpdate()
{
    // Only the outermost end repaints. The depth drops to 0 before the scroll bar and the repaint
    // are seen to, so both work on a list that is no longer updating. Each call must pair with an
    // earlier beginUpdate.
    if (m_updateDepth == 1) {
        delete m_snapshot;
        m_snapshot = nullptr;
        --m_updateDepth;
        updateScrollbar();
        Refresh(false);
        return;
    }
    --m_updateDepth;
}

// ---------------------------------------------------------------------------------------------
// Geometry

int CDynamicRowListBox::getUsableWidth()
{
    const int width = GetClientSize().x;
    if (!m_wrapMode)
        return width;
    // Wrapped lines leave room for the vertical bar and a margin of 20 pixels on either side: a
    // client width of 800 with a bar of 17 leaves 743. In a very narrow window the result can be
    // zero or negative, which the line loops have to survive.
    return width - m_scrollBar->GetSize().x - 40;
}

double CDynamicRowListBox::getVisibleTimeWidth()
{
    // Pixels divided by pixels per second give seconds: 743 pixels at a scale of 100 show 7.43
    // seconds. This is the length proposed for each wrapped line.
    return getUsableWidth() / m_timeScale;
}

int CDynamicRowListBox::getContentExtent()
{
    const double extent = m_timeScale * getTotalLength();
    // The bound is tested before the cast because converting a double beyond the int range is
    // undefined. A long show at a high zoom therefore stops at the largest int.
    return extent < double(std::numeric_limits<int>::max()) ? static_cast<int>(extent)
                                                            : std::numeric_limits<int>::max();
}

wxRect CDynamicRowListBox::getContentRect()
{
    const wxSize size = GetClientSize();
    if (!m_wrapMode)
        return wxRect(0, 0, size.x, size.y);
    return wxRect(20, 0, getUsableWidth(), size.y);
}

int CDynamicRowListBox::getScrollPosition()
{
    // Unwrapped content begins 20 pixels in from the left, and that margin is taken off here.
    // Adding a pointer x to the result gives pixels from time zero: with offset 0, a pointer at 20
    // gives 20 - 20 = 0.
    return m_wrapMode ? getIntOffset() : getIntOffset() - 20;
}

graphics::CMatrix CDynamicRowListBox::getTransform(double k)
{
    // The translation is in pixels and acts after the scale, so a time t lands at 20 + scale * t,
    // less the scroll offset when unwrapped. Wrapped, the offset moves the content vertically
    // instead. The factor k weighs the translation: 1 gives the full view, 0 the bare scale that
    // paintDragImages uses for its bitmaps.
    const graphics::CMatrix scale = graphics::CMatrix::Scale(m_timeScale, 1);
    const double offset = getIntOffset();
    if (!m_wrapMode)
        return graphics::CMatrix::Multiply(graphics::CMatrix::Translate(k * (20 - offset), 0), scale);
    return graphics::CMatrix::Multiply(graphics::CMatrix::Translate(k * 20, -k * offset), scale);
}

graphics::CDoublePoint CDynamicRowListBox::mapBack(double x, double y)
{
    const graphics::CMatrix m = getTransform(1);
    // Dividing by the diagonal inverts the matrix only because getTransform makes nothing but
    // scales and shifts. Unwrapped at scale 100 and offset 300, x = 220 gives (220 + 280) / 100 =
    // 5 seconds. Any rotation or shear added there would need a real inverse here.
    return graphics::CDoublePoint((x - m.m[3][0]) / m.m[0][0], (y - m.m[3][1]) / m.m[1][1]);
}

int CDynamicRowListBox::getRowTop(int row)
{
    int top = 0;
    // A row index past the end yields the height of all rows, which is how getLineHeight gets the
    // height of one line.
    for (int i = 0; i < row && i < static_cast<int>(m_rows.size()); ++i)
        top += m_rows[i]->getHeight();
    return top;
}

int CDynamicRowListBox::getLineHeight()
{
    return getRowTop(static_cast<int>(m_rows.size()));
}

namespace {

// Many lines are laid out while no item moves: the rows prepare for it.
class CLinePass
{
public:
    explicit CLinePass(const std::vector<peru::P<IDynamicRowListBoxRow>>& rows) : m_rows(rows)
    {
        // Construction opens the pass on the rows and destruction closes it, so an early return or
        // break cannot leave a row in it. Passes nest: recomputeLines holds one while countLines
        // opens its own, so rows must bear a second begin before the first end.
        for (const auto& row : m_rows)
            row->beginLinePass();
    }
    ~CLinePass()
    {
        for (const auto& row : m_rows)
            row->endLinePass();
    }
    // A copy would close the pass a second time.
    CLinePass(const CLinePass&) = delete;
    CLinePass& operator=(const CLinePass&) = delete;

private:
    // Only a reference is kept, so the row list must outlive the pass and stay unchanged while it
    // lasts.
    const std::vector<peru::P<IDynamicRowListBoxRow>>& m_rows;
};

} // namespace

void CDynamicRowListBox::computeLine(double start, double end, double& lineStart, double& lineEnd)
{
    lineStart = end;
    lineEnd = start;
    for (const auto& row : m_rows) {
        double rowStart = start, rowEnd = end;
        row->computeLine(start, end, rowStart, rowEnd);
        lineStart = std::max(lineStart, rowStart);
        lineEnd = std::min(lineEnd, rowEnd);
    }
    // The next line must start after this one.
    if (lineEnd <= start) {
        lineStart = start;
        lineEnd = end;
    }
}

int CDynamicRowListBox::countLines()
{
    if (!m_wrapMode)
        return 1;
    // The count is kept until something sets it to -1. A count of 0, from a list without any
    // length, does not pass this test and is worked out anew on each call, which costs nothing as
    // the loop ends at once.
    if (m_cachedLineCount >= 1)
        return m_cachedLineCount;
    const double total = getTotalLength();
    const double width = getVisibleTimeWidth();
    const CLinePass pass(m_rows);
    double x = 0;
    int count = 0;
    // Durations are bounded when read, but a show of many long items at a high zoom still
    // runs to a great many lines: past kMaxLineCount the rest is not laid out.
    while (x < total && count < kMaxLineCount) {
        double lineStart = 0, lineEnd = 0;
        computeLine(x, x + width, lineStart, lineEnd);
        ++count;
        // A line that does not advance (a window too narrow for any time) would never end the count.
        if (lineEnd <= x)
            break;
        // Each line starts where the one before ended, so together they cover the time without
        // gaps. With a total of 25 seconds and lines of 10 the starts are 0, 10 and 20, giving 3
        // lines.
        x = lineEnd;
    }
    m_cachedLineCount = count;
    return count;
}

int CDynamicRowListBox::getLineCount()
{
    return countLines();
}

void CDynamicRowListBox::ensureLines()
{
    // Readers of m_lines call this first. A mismatch in number is the sign that the records are
    // out of date; a change that moves line breaks but keeps their number has to call
    // recomputeLines itself.
    if (m_wrapMode && static_cast<int>(m_lines.size()) != getLineCount())
        recomputeLines(-1, -1);
}

void CDynamicRowListBox::recomputeLines(int first, int last)
{
    // During an update the old records stay, so readers must still check an index against the size
    // of m_lines even after ensureLines.
    if (!m_wrapMode || isUpdating())
        return;
    // New records are built aside and swapped in at the end, with the lock held throughout.
    wxCriticalSectionLocker lock(m_linesLock);
    const double width = getVisibleTimeWidth();
    const CLinePass pass(m_rows);
    if (first < 0 && last < 0) {
        // Laid out and counted in one pass, as countLines counts them.
        std::vector<LineRecord> all;
        all.reserve(m_lines.size());
        const double total = getTotalLength();
        double x = 0;
        while (x < total && all.size() < std::size_t(kMaxLineCount)) {
            LineRecord line;
            computeLine(x, x + width, line.start, line.end);
            all.push_back(line);
            if (line.end <= x)
                break;
            x = line.end;
        }
        // The count is stored along with the records so that ensureLines finds the two in
        // agreement and does not lay everything out again on the next read.
        m_cachedLineCount = static_cast<int>(all.size());
        m_lines.swap(all);
        return;
    }
    // The partial path. The old count may no longer hold, so it is dropped to make countLines
    // really count.
    m_cachedLineCount = -1;
    const int count = countLines();
    double proposalStart = 0, proposalEnd = width;
    if (first >= 0) {
        const LineRecord old = first < static_cast<int>(m_lines.size()) ? m_lines[first] : LineRecord();
        proposalStart = old.start;
        proposalEnd = std::max(old.end, width);
    }
    const bool all = first < 0 && last < 0;
    const int lastLine = last >= 0 ? std::min(last, count - 1) : count - 1;
    std::vector<LineRecord> lines(count);
    for (int i = 0; i < count; ++i) {
        if (all || (first <= i && i <= lastLine)) {
            computeLine(proposalStart, proposalEnd, lines[i].start, lines[i].end);
            proposalStart = lines[i].end;
            proposalEnd = lines[i].end + width;
        } else if (i < static_cast<int>(m_lines.size())) {
            lines[i] = m_lines[i];
        }
    }
    m_lines.swap(lines);
}

void CDynamicRowListBox::getLineRange(int line, double& start, double& end)
{
    const double width = getVisibleTimeWidth();
    const CLinePass pass(m_rows);
    double proposalStart = 0, proposalEnd = width;
    start = 0;
    end = width;
    for (int i = 0; i <= line; ++i) {
        computeLine(proposalStart, proposalEnd, start, end);
        proposalStart = end;
        proposalEnd = end + width;
    }
}

bool CDynamicRowListBox::getLineTimes(int line, double& start, double& end)
{
    ensureLines();
    // On false the two outputs are left as they were, so the caller must test the result before
    // using them.
    if (line < 0 || line >= static_cast<int>(m_lines.size()))
        return false;
    start = m_lines[line].start;
    end = m_lines[line].end;
    return true;
}

int CDynamicRowListBox::getLineAt(int y, int& lineTop)
{
    if (m_rows.empty())
        return -1;
    const double contentY = mapBack(0, y).y;
    const int count = getLineCount();
    const int lineHeight = getLineHeight();
    for (int i = 0; i <= count; ++i)
        if (contentY < static_cast<double>(i) * lineHeight) {
            if (i == 0)
                return -1;
            lineTop = (i - 1) * lineHeight;
            return i - 1;
        }
    return -1;
}

int CDynamicRowListBox::getRowAt(int y)
{
    int lineTop = 0;
    if (getLineAt(y, lineTop) < 0)
        return -1;
    const double local = mapBack(0, y).y - lineTop;
    int sum = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        sum += m_rows[i]->getHeight();
        // A y exactly on the border belongs to the upper row: with heights 40 and 20, 40 falls in
        // row 0 and 41 in row 1.
        if (sum >= local)
            return static_cast<int>(i);
    }
    return -1;
}

double CDynamicRowListBox::getTimeAt(int x, int y)
{
    ensureLines();
    double time = mapBack(x, y).x;
    int lineTop = 0;
    const int line = getLineAt(y, lineTop);
    // The mapped x counts from the left edge of a line, so the start of that line is added. At
    // scale 100, x = 120 on a line starting at 14.86 gives 1 + 14.86 = 15.86. Nothing is clamped:
    // on the first line a point inside the left margin gives a time below zero.
    if (line >= 0 && line < static_cast<int>(m_lines.size()))
        time += std::max(m_lines[line].start, 0.0);
    return time;
}

std::vector<graphics::CDoublePoint> CDynamicRowListBox::getTimePositions(double time)
{
    ensureLines();
    std::vector<graphics::CDoublePoint> points;
    if (m_wrapMode && getLineCount() >= 1) {
        const double half = (GetClientSize().x / m_timeScale) / 2;
        const int lineHeight = getLineHeight();
        for (std::size_t j = 0; j < m_lines.size() && points.size() < 2; ++j)
            if (m_lines[j].start - half <= time && time <= m_lines[j].end + half)
                points.emplace_back(20 + m_timeScale * (time - m_lines[j].start),
                                    static_cast<double>(j) * lineHeight - getIntOffset());
        return points;
    }
    points.emplace_back(m_timeScale * time + 20 - getIntOffset(), 0.0);
    return points;
}

peru::P<CDynamicRowListBoxRowItem> CDynamicRowListBox::hitTestItem(int x, int y, int& offsetX, int& offsetY, int& index)
{
    // No item can be hit during an update, since the picture shown is the snapshot and the rows
    // may already differ from it.
    if (isUpdating())
        return nullptr;
    CDynamicRowListBoxPaintContext context;
    context.pointer = wxPoint(x, y);
    double shift = 0;
    int lineTop = 0;
    if (m_wrapMode) {
        ensureLines();
        const int line = getLineAt(y, lineTop);
        if (line < 0 || line >= static_cast<int>(m_lines.size()))
            return nullptr;
        context.visibleStart = m_lines[line].start;
        context.visibleEnd = m_lines[line].end;
        // The shift is in time, not pixels, as it acts before the scale. It brings the start of
        // the line to the left margin, exactly as paintRows does.
        shift = -m_lines[line].start;
    } else {
        context.visibleStart = getTimeAt(0, y);
        context.visibleEnd = context.visibleStart + getVisibleTimeWidth();
    }
    const graphics::CMatrix base = getTransform(1);
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        context.transform = graphics::CMatrix::Multiply(
            base, graphics::CMatrix::Translate(shift, getRowTop(static_cast<int>(r)) + lineTop));
        int rowOffsetX = 0, rowOffsetY = 0, rowIndex = -1;
        // Rows are asked from the top and the first hit wins. The caller's outputs are written
        // only then, so after a null result they keep their old values.
        peru::P<CDynamicRowListBoxRowItem> item = m_rows[r]->hitTest(context, x, y, rowOffsetX, rowOffsetY, rowIndex);
        if (item) {
            offsetX = rowOffsetX;
            offsetY = rowOffsetY;
            index = rowIndex;
            return item;
        }
    }
    return nullptr;
}

int CDynamicRowListBox::getAutoScrollDirection()
{
    // Results of -1 and 1 mean left and right, -2 and 2 mean up and down in wrapped mode, and 0
    // means stay. With the bar disabled there is nowhere to scroll. The test uses m_pointer, so
    // that must be current.
    if (!m_scrollBar->IsEnabled())
        return 0;
    const wxSize size = GetClientSize();
    if (m_wrapMode) {
        if (m_pointer.y <= m_autoScrollZone && getIntOffset() > 0)
            return -2;
        if (m_pointer.y >= size.y - m_autoScrollZone && getScrollPosition() + size.y < getContentExtent())
            return 2;
        return 0;
    }
    if (m_pointer.x <= m_autoScrollZone && getIntOffset() - 20 > 0)
        return -1;
    if (m_pointer.x >= size.x - m_autoScrollZone && getScrollPosition() + size.x < getContentExtent())
        return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Layout and scrolling

void CDynamicRowListBox::setTarget(int target)
{
    // Stored even when the view already stands there: a target left behind would carry the view away
    // from the bar again.
    m_scroller.target = target;
    m_scroller.start();
}

void CDynamicRowListBox::layoutScrollbar()
{
    const wxSize size = GetClientSize();
    // The bar keeps its own thickness and is stretched along its edge, one pixel in from the
    // border so that the frame drawn by paintWindow stays visible. The lower bound of 1 keeps the
    // length positive in a tiny window.
    const wxSize bar = m_scrollBar->GetSize();
    if (m_wrapMode) {
        m_scrollBar->SetSize(size.x - bar.x - 1, 1, bar.x, std::max(size.y - 2, 1));
    } else {
        m_scrollBar->SetSize(1, size.y - bar.y - 1, std::max(size.x - 2, 1), bar.y);
    }
}

void CDynamicRowListBox::updateScrollbar()
{
    const int height = GetClientSize().y;
    const int width = GetClientSize().x;
    if (m_wrapMode) {
        const int content = getLineHeight() * getLineCount();
        const bool enabled = content > height;
        m_scrollBar->Enable(enabled);
        if (enabled) {
            const int old = m_scrollBar->GetThumbPosition();
            const int position = std::min(old, content);
            m_scrollBar->SetScrollbar(position, height, content, height);
            if (position < old)
                m_scrollBar->SetThumbPosition(position);
            // The bar keeps its thumb within the range; the view follows the bar.
            m_scroller.target = m_scrollBar->GetThumbPosition();
            // Target and current are set together, so a change of range or layout moves the view
            // at once rather than gliding there.
            m_scroller.current = m_scroller.target;
        } else {
            m_scroller.target = 0;
            m_scroller.current = 0;
        }
        return;
    }
    const int extent = getContentExtent();
    const bool enabled = extent + 40 > width;
    m_scrollBar->Enable(enabled);
    if (enabled) {
        // The range holds the content and its margins, with some room left after the end. For an
        // extent of 1000 in a window of 800 the range is 1060, so the position can reach 260 and a
        // thumb at 700 is pulled back to that. The content then ends at 1000 + 20 - 260 = 760.
        const int range = extent + 60;
        const int position = std::clamp(m_scrollBar->GetThumbPosition(), 0, std::max(range - width, 0));
        m_scrollBar->SetScrollbar(position, width, range, width);
        m_scroller.target = position;
        m_scroller.current = position;
    } else {
        m_scrollBar->SetScrollbar(0, 0, 0, 0);
        m_scroller.target = 0;
        m_scroller.current = 0;
    }
}

void CDynamicRowListBox::onSizeChanged(wxSizeEvent&)
{
    // The width decides where lines break, so the cached count is dropped before anything reads
    // it. The scroll bar range is set last because in wrapped mode it depends on the new line
    // count.
    m_cachedLineCount = -1;
    countLines();
    layoutScrollbar();
    recomputeLines(-1, -1);
    updateScrollbar();
    Refresh(false);
}

void CDynamicRowListBox::setWrapMode(bool wrapped)
{
    if (wrapped == m_wrapMode)
        return;
    m_cachedLineCount = -1;
    m_wrapMode = wrapped;
    // The direction of a scroll bar is a creation style, so the bar is replaced rather than
    // turned. m_wrapMode is already set by now, as the layout calls below read it.
    m_scrollBar->Destroy();
    m_scrollBar =
        new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wrapped ? wxSB_VERTICAL : wxSB_HORIZONTAL);
    layoutScrollbar();
    recomputeLines(-1, -1);
    updateScrollbar();
    Refresh(false);
}

void CDynamicRowListBox::setTimeScale(double pixelsPerSecond)
{
    // The scale must be positive, because times are obtained by dividing by it. An unchanged scale
    // returns early and spares the layout.
    if (pixelsPerSecond == m_timeScale)
        return;
    const int old = getScrollPosition();
    m_timeScale = pixelsPerSecond;
    recomputeLines(-1, -1);
    updateScrollbar();
    // When the new range has pushed the view by more than 5 pixels, a scroll event is queued so
    // that handlers bound to the list learn of the move. It is handled later, after this call has
    // finished, and reaches onScroll as well.
    if (std::abs(old - getScrollPosition()) > 5) {
        wxScrollEvent event(wxEVT_SCROLL_CHANGED, 0, m_scrollBar->IsEnabled() ? m_scrollBar->GetThumbPosition() : 0);
        event.SetEventObject(this);
        GetEventHandler()->AddPendingEvent(event);
    }
    Refresh(false);
}

void CDynamicRowListBox::onScroll(wxScrollEvent& event)
{
    setTarget(event.GetPosition());
    Refresh(false);
}

void CDynamicRowListBox::onWheel(wxMouseEvent& event)
{
    if (!m_pointerInside || !m_scrollBar->IsEnabled())
        return;
    // Each wheel event moves 50 pixels whatever the size of its rotation, forward for a rotation
    // of zero or less.
    int position = m_scrollBar->GetThumbPosition() + (event.GetWheelRotation() <= 0 ? 50 : -50);
    position = std::clamp(position, 0, std::max(m_scrollBar->GetRange(), 0));
    m_scrollBar->SetThumbPosition(position);
    // The position is read back from the bar, which may hold its thumb to less than the range; the
    // target must match what the bar really took.
    setTarget(m_scrollBar->GetThumbPosition());
    Refresh(false);
}

void CDynamicRowListBox::onDragTimer(wxTimerEvent&)
{
    // Runs on a timer through drags and resizes, so the view keeps moving while the pointer rests
    // at an edge and sends no events. The target is pushed ahead by 30 pixels, and stepLimited
    // makes the scroller follow one pixel at a time until endDrag or endResize clears it.
    int target = m_scroller.target;
    switch (getAutoScrollDirection()) {
    case -1:
    case -2:
        m_scroller.stepLimited = true;
        target = std::max(target - 30, 0);
        break;
    case 1:
        m_scroller.stepLimited = true;
        target = std::min(target + 30, m_scrollBar->GetRange());
        break;
    case 2:
        m_scroller.stepLimited = true;
        target = std::min(target + 30, getLineHeight() * getLineCount() - GetClientSize().y);
        break;
    default:
        break;
    }
    if (target != m_scroller.target)
        setTarget(target);
    // The thumb is set from where the view stands, not from the target, so bar and picture move
    // together.
    m_scrollBar->SetThumbPosition(getIntOffset());
    m_scrollBar->Refresh();
}

// ---------------------------------------------------------------------------------------------
// Painting

void CDynamicRowListBox::onPaint(wxPaintEvent& event)
{
    wxBufferedPaintDC dc(this);
    paintWindow(dc);
    if (isUpdating())
        event.Skip();
}

void CDynamicRowListBox::paintWindow(wxDC& dc)
{
    // The rows may be half changed at this point, so the picture taken by beginUpdate is shown in
    // their place.
    if (isUpdating()) {
        if (m_snapshot)
            dc.DrawBitmap(*m_snapshot, 0, 0);
        return;
    }
    paintContent(dc);
    const wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
}

void CDynamicRowListBox::paintContent(wxDC& dc)
{
    // The order is the stacking: dragged items lie over the rows, and the edge zones over both.
    paintRows(dc);
    paintDragImages(dc);
    paintScrollZones(dc);
}

void CDynamicRowListBox::paintRows(wxDC& dc)
{
    if (m_rows.empty())
        return;
    CDynamicRowListBoxPaintContext context;
    context.clipRect = getContentRect();
    context.pointer = m_pointer;
    context.resizingItem = m_resizing.item.get();
    // During a drag neither hover nor selection is passed to the rows, and the tip is left alone.
    // Otherwise each repaint hands the tip the hovered label, or an empty string when nothing is
    // hovered.
    if (!isDragging()) {
        context.hoveredItem = m_hovered.item.get();
        for (const auto& item : m_selection)
            context.selectedItems.push_back(item.get());
        m_tip.show(m_hovered.item ? m_hovered.item->getLabel() : wxString());
    }
    const graphics::CMatrix base = getTransform(1);
    if (m_wrapMode) {
        ensureLines();
        const int lineHeight = getLineHeight();
        const int height = GetClientSize().y;
        for (std::size_t j = 0; j < m_lines.size(); ++j) {
            // Lines out of sight cost as much as the others and show nothing.
            const int lineTop = static_cast<int>(j) * lineHeight - getIntOffset();
            if (lineTop + lineHeight <= 0 || lineTop >= height)
                continue;
            for (std::size_t i = 0; i < m_rows.size(); ++i) {
                // The line start is subtracted in time, before the scale. At scale 100, an item at
                // 8.0 on a line starting at 7.43 is drawn at 20 + 57 = 77 pixels.
                context.transform = graphics::CMatrix::Multiply(
                    base, graphics::CMatrix::Translate(-m_lines[j].start, getRowTop(static_cast<int>(i)) +
                                                                              static_cast<double>(j) * lineHeight));
                context.visibleStart = m_lines[j].start;
                context.visibleEnd = m_lines[j].end;
                m_rows[i]->paint(dc, context);
            }
        }
        return;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        context.transform =
            graphics::CMatrix::Multiply(base, graphics::CMatrix::Translate(0, getRowTop(static_cast<int>(i))));
        // Unwrapped, rows get an empty time range, so their paint must not take the range as the
        // visible part in this mode.
        context.visibleStart = context.visibleEnd = 0;
        m_rows[i]->paint(dc, context);
    }
}

void CDynamicRowListBox::deleteDragImages()
{
    for (wxBitmap* image : m_dragImages)
        delete image;
    m_dragImages.clear();
}

void CDynamicRowListBox::paintDragImages(wxDC& dc)
{
    if (!isDragging())
        return;
    const std::size_t count = std::min<std::size_t>(m_draggedItems.size(), kMaxDragImages);
    // All pictures share one size, taken from the longest dragged item and the row height of the
    // first.
    double longest = 0;
    for (const auto& item : m_draggedItems)
        longest = std::max(longest, item->getDuration());
    IDynamicRowListBoxRow* row = m_draggedItems.front()->getOwnerRow();
    const graphics::CMatrix scaleOnly = getTransform(0);
    const graphics::CDoubleRect rect = graphics::CMatrix::TransformRect(
        scaleOnly, graphics::CDoubleRect(0.0, 0.0, longest, row ? static_cast<double>(row->getHeight()) : 0.0));
    // A dragged item is shown no wider than a window can be: a long one at a fine zoom would be a picture of
    // gigabytes.
    const double wide = std::min(rect.width, double(kMaxDragImageWidth));
    const double high = std::min(rect.height, double(kMaxDragImageWidth));
    // Written as a negated comparison so that a NaN size is refused too, along with anything under
    // one pixel.
    if (!(wide >= 1) || !(high >= 1))
        return;
    const int width = static_cast<int>(wide);
    const int height = static_cast<int>(high);
    // The pictures are made on the first paint of a drag and reused after that. Only their number
    // is compared, so beginDrag has to discard the old ones when the items change but the number
    // stays the same.
    if (m_dragImages.size() != count) {
        deleteDragImages();
        CDynamicRowListBoxPaintContext context;
        context.transform = scaleOnly;
        for (std::size_t i = 0; i < count; ++i) {
            wxImage blank(width, height, true);
            blank.InitAlpha();
            std::fill_n(blank.GetAlpha(), static_cast<std::size_t>(width) * height, 0);
            wxBitmap canvas(blank, 32);
            {
                // Painting over black, fully transparent pixels is what an OR of the item would give.
                wxMemoryDC memory(canvas);
                m_draggedItems[i]->paint(memory, context);
            }
            wxImage image = canvas.ConvertToImage();
            if (!image.HasAlpha())
                image.InitAlpha();
            // One alpha of 180 out of 255 is set over the whole picture, so the rows shine through
            // the dragged item.
            std::fill_n(image.GetAlpha(), static_cast<std::size_t>(width) * height, 180);
            m_dragImages.push_back(new wxBitmap(image, 32));
        }
    }
    const wxPoint origin = m_pointer + m_dragOrigin.offset;
    // Drawn from the back to the front, each picture 2 pixels left and 1 up from the one before.
    // With three, the first lands at +4, +2, the second at +2, +1 and the last on top at the
    // pointer position itself.
    for (int i = static_cast<int>(count) - 1; i >= 0; --i)
        dc.DrawBitmap(*m_dragImages[count - 1 - i], origin.x + 2 * i, origin.y + i, true);
}

void CDynamicRowListBox::paintScrollZones(wxDC& dc)
{
    if (isDragging())
        return;
    const wxSize size = GetClientSize();
    const int direction = getAutoScrollDirection();
    // Only sideways scrolling is hinted at; the vertical directions -2 and 2 draw nothing.
    if (direction != -1 && direction != 1)
        return;
    dc.SetPen(*wxGREY_PEN);
    dc.SetBrush(*wxGREY_BRUSH);
    if (direction == -1)
        dc.DrawRectangle(0, 0, m_autoScrollZone, size.y - 1);
    else
        dc.DrawRectangle(size.x - 16, 0, m_autoScrollZone, size.y - 1);
}

void CDynamicRowListBox::fillContextMenu(CDynamicRowListBoxRowItem*, wxMenu*, bool& show)
{
    // The plain list has no context menu: with show false, onRightUp pops up nothing.
    show = false;
}

// ---------------------------------------------------------------------------------------------
// Drag and resize

void CDynamicRowListBox::beginDrag()
{
    // Without a pressed item endDrag serves as a plain reset, so capture, timer and pictures end
    // up as after a finished drag.
    if (!m_pressed.item) {
        endDrag(true);
        return;
    }
    m_draggedItems.clear();
    // A drag carries items of one row. If the selection belongs to another row than the pressed
    // item, it is replaced by that item alone.
    if (m_selectionRow != m_pressed.row) {
        m_selection.assign(1, m_pressed.item);
        m_selectionRow = m_pressed.row;
    }
    for (const auto& item : m_selection)
        if (item->isMovable())
            m_draggedItems.push_back(item);
    // With nothing to move no drag may hold the pointer: the release would never end it.
    if (m_draggedItems.empty()) {
        endDrag(true);
        return;
    }
    // The origin is fixed for the whole drag. The listener calls report this row and index,
    // whatever the pointer passes over later.
    m_dragOrigin = m_pressed;
    if (m_dragListener)
        m_dragListener->onDragStarted(this, m_dragOrigin.row, m_dragOrigin.index);
    if (!HasCapture())
        CaptureMouse();
    // Pictures from an earlier drag may show other items, so they go; the next paint makes new
    // ones.
    deleteDragImages();
    m_dragTimer.Start(5);
}

void CDynamicRowListBox::notifyDragMoved()
{
    if (m_dragListener)
        m_dragListener->onDragMoved(this, m_dragOrigin.row, m_dragOrigin.index);
}

void CDynamicRowListBox::endDrag(bool cancelled)
{
    if (HasCapture())
        ReleaseMouse();
    // The listener is called while the dragged items are still listed, so it can read them.
    // Unwrapped, the last argument is in pixels from time zero: a pointer at 320 with offset 500
    // gives 320 + 480 = 800, or 8 seconds at scale 100. A cancelled drag is not reported.
    if (!cancelled && m_dragListener)
        m_dragListener->onDragEnded(this, m_dragOrigin.row, m_dragOrigin.index, m_pointer.x + getScrollPosition());
    m_dragTimer.Stop();
    m_scroller.stepLimited = false;
    deleteDragImages();
    m_draggedItems.clear();
    Refresh(false);
}

void CDynamicRowListBox::beginResize()
{
    if (!m_hovered.item) {
        endResize(true);
        return;
    }
    // The reference is copied from the hover because m_hovered follows the pointer afterwards,
    // while the resize must stay with the item it began on.
    m_resizing = m_hovered;
    if (m_resizeListener)
        m_resizeListener->onResizeStarted(this, m_resizing.row, m_resizing.index);
    if (!HasCapture())
        CaptureMouse();
    m_dragTimer.Start(5);
}

double CDynamicRowListBox::clampResizeStart(double t, double end, double minDuration, double maxDuration)
{
    // The rules apply in turn and later ones win; a limit of zero or less is no limit. With end
    // 10, minimum 3 and maximum 6, a pointer at 9.7 goes to 9, then to 7 for the minimum. A
    // pointer at 2 is raised to 4 by the maximum.
    t = std::min(t, end - 1);
    t = std::max(t, 0.0);
    if (minDuration > 0)
        t = std::min(t, end - minDuration);
    if (maxDuration > 0)
        t = std::max(t, end - maxDuration);
    return t;
}

double CDynamicRowListBox::clampResizeEnd(double t, double start, double totalLength, double minDuration,
                                          double maxDuration)
{
    t = std::max(t, start + 1);
    // The end may not pass the total length nor the longest duration: start 10, maximum 15 and
    // total 30 give a limit of 25, so 40 becomes 25. The minimum comes last and wins: with a
    // minimum of 3, a pointer at 10.2 becomes 11 and then 13.
    const double limit = maxDuration > 0 ? std::min(start + maxDuration, totalLength) : totalLength;
    t = std::min(t, limit);
    if (minDuration > 0)
        t = std::max(t, start + minDuration);
    return t;
}

void CDynamicRowListBox::updateResize()
{
    // -1 stands for no limit, and holds when there is no listener or it leaves the values alone.
    double minDuration = -1, maxDuration = -1;
    if (m_resizeListener)
        m_resizeListener->getResizeLimits(this, m_resizing.row, m_resizing.index, minDuration, maxDuration);
    const double t = getTimeAt(m_pointer.x, m_pointer.y);
    CDynamicRowListBoxRowItem* item = m_resizing.item.get();
    // The item itself is changed with each move, so the repaint shows the new length live; the
    // listener gets the final word in endResize.
    if (m_resizeStartEdge)
        item->setStartTime(clampResizeStart(t, item->getEnd(), minDuration, maxDuration));
    else
        item->setEndTime(clampResizeEnd(t, item->getStart(), getTotalLength(), minDuration, maxDuration));
    Refresh(false);
}

void CDynamicRowListBox::endResize(bool cancelled)
{
    if (HasCapture())
        ReleaseMouse();
    // The listener is told before m_resizing is cleared, as the row and index come from it.
    if (!cancelled && m_resizeListener)
        m_resizeListener->onResizeEnded(this, m_resizing.row, m_resizing.index, m_pointer.x + getScrollPosition());
    m_dragTimer.Stop();
    m_scroller.stepLimited = false;
    m_resizing = ItemRef();
    Refresh(false);
}

// ---------------------------------------------------------------------------------------------
// Pointer and keys

void CDynamicRowListBox::onMouseMove(wxMouseEvent& event)
{
    if (isUpdating())
        return;
    const wxPoint position = event.GetPosition();
    bool resizeStarted = false;
    // The edge was armed by an earlier move that found the pointer on a handle. The resize starts
    // with the first move made with the button down, so a mere click on an edge changes nothing.
    if (m_edgeArmed && !isResizing() && event.LeftIsDown() && m_hovered.item && m_hovered.item->isResizable()) {
        m_edgeArmed = false;
        beginResize();
        resizeStarted = true;
    }
    if (!resizeStarted && !isResizing() && !isDragging() && event.LeftIsDown() && m_pressed.item &&
        m_pressed.item->isMovable() && m_pressPosition.x >= 0 && m_pressPosition.y >= 0) {
        // A press becomes a drag only past 5 pixels on either axis: from x = 100, a move to 105 is
        // still a click and one to 106 drags. The negative press position left by onLeftUp rules
        // out a drag without a press.
        if (std::abs(position.x - m_pressPosition.x) > 5 || std::abs(position.y - m_pressPosition.y) > 5)
            beginDrag();
    }
    if (isResizing()) {
        // While resizing, no hit test is made, so the hovered item and its cursor hold even when
        // the pointer leaves the edge.
        m_pointer = position;
        updateResize();
    } else if (!isDragging()) {
        m_pointer = position;
        int offsetX = 0, offsetY = 0, index = -1;
        peru::P<CDynamicRowListBoxRowItem> item = hitTestItem(position.x, position.y, offsetX, offsetY, index);
        m_edgeArmed = false;
        if (!item) {
            m_hovered = ItemRef();
            SetCursor(wxCursor(wxCURSOR_ARROW));
        } else {
            m_hovered.item = item;
            m_hovered.index = index;
            m_hovered.row = getRowAt(position.y);
            m_hovered.offset = wxPoint(offsetX, offsetY);
            int edge = 0;
            if (item->isResizable()) {
                int lineTop = 0;
                const int line = getLineAt(position.y, lineTop);
                double lineStart = 0, lineEnd = 0;
                // The start of the line is needed to place the item. Wrapped mode has it in the
                // records; unwrapped mode works it out.
                if (m_wrapMode) {
                    if (line >= 0 && line < static_cast<int>(m_lines.size()))
                        lineStart = m_lines[line].start;
                } else if (line >= 0) {
                    getLineRange(line, lineStart, lineEnd);
                }
                CDynamicRowListBoxPaintContext context;
                context.visibleStart = item->getStart();
                context.visibleEnd = item->getEnd();
                context.pointer = position;
                // This matrix puts the start of the item at its origin, so the item can test its
                // edges without knowing which line it lies on. The row top is taken off y instead
                // of being part of the matrix.
                context.transform = graphics::CMatrix::Multiply(
                    getTransform(1), graphics::CMatrix::Translate(item->getStart() - lineStart, lineTop));
                edge = item->hitTestEdge(position.x, position.y - getRowTop(m_hovered.row), kHandleSize, context);
            }
            if (edge != 0) {
                // A negative result means the start edge, a positive one the end. updateResize
                // reads this flag to know which time to move.
                m_resizeStartEdge = edge < 0;
                m_edgeArmed = true;
                SetCursor(wxCursor(wxCURSOR_SIZEWE));
            } else {
                SetCursor(wxCursor(wxCURSOR_HAND));
            }
        }
    } else {
        m_pointer = position;
        notifyDragMoved();
    }
    Refresh(false);
}

void CDynamicRowListBox::onLeftDown(wxMouseEvent& event)
{
    // Keys (Delete, Ctrl+A) reach the list once it has been clicked.
    if (AcceptsFocus() && FindFocus() != this)
        SetFocus();
    m_pressPosition = event.GetPosition();
    int offsetX = 0, offsetY = 0, index = -1;
    peru::P<CDynamicRowListBoxRowItem> item =
        hitTestItem(m_pressPosition.x, m_pressPosition.y, offsetX, offsetY, index);
    // A press on empty space drops the selection and reports the time under the pointer. The last
    // argument is 1 for the left button and 2 for the right, as in onRightDown.
    if (!item) {
        clearSelection();
        if (m_selectTimeListener)
            m_selectTimeListener->onTimeSelected(this, getTimeAt(m_pressPosition.x, m_pressPosition.y), 1);
        m_pressed = ItemRef();
        Refresh(false);
        return;
    }
    const int row = getRowAt(m_pressPosition.y);
    // A selection grown by clicking stays within one row, so a press in another row starts afresh,
    // even with Ctrl or Shift held.
    if (row != m_selectionRow)
        clearSelection();
    m_selectionRow = row;
    // The press hit-tests like a hover, so the pressed item is the one under the pointer.
    m_hovered.item = item;
    m_hovered.index = index;
    m_hovered.row = row;
    m_hovered.offset = wxPoint(offsetX, offsetY);
    m_pressed = m_hovered;

    // Ctrl toggles the item. Taking it out of the selection is not reported to the listener;
    // adding it is.
    if (event.ControlDown()) {
        if (isSelected(item.get()))
            m_selection.erase(std::find(m_selection.begin(), m_selection.end(), item));
        else
            addToSelection(item.get(), true);
    } else if (event.ShiftDown() && !m_selection.empty()) {
        // The first selected item is the anchor of the range. It is added back before the others,
        // so it stays in front and a further Shift click extends from the same place.
        const peru::P<CDynamicRowListBoxRowItem> first = m_selection.front();
        clearSelection();
        // The hundredth trimmed at both ends keeps out neighbours that merely touch the range.
        // With the anchor at 0 to 4 and the pressed item at 8 to 12, the bounds are 0.01 and
        // 11.99: an item starting at 4 is taken, one starting at 12 is not.
        const double low = std::min(first->getStart(), item->getStart()) + 0.01;
        const CDynamicRowListBoxRowItem* later = item->getStart() >= first->getStart() ? item.get() : first.get();
        const double high = later->getEnd() - 0.01;
        addToSelection(first.get(), true);
        if (row >= 0) {
            const peru::P<IDynamicRowListBoxRow>& rowObject = m_rows[row];
            for (int i = 0; i < rowObject->getItemCount(); ++i) {
                const peru::P<CDynamicRowListBoxRowItem> candidate = rowObject->getItem(i);
                if (candidate->isHitTestable() && candidate != first && candidate != item &&
                    candidate->getStart() >= low && candidate->getStart() <= high)
                    addToSelection(candidate.get(), true);
            }
        }
        addToSelection(item.get(), true);
    } else if (!isSelected(item.get())) {
        // A plain press outside the selection chooses that item alone; pressed on the selection, all of it may
        // be dragged.
        selectOnly(item.get(), true);
    }
    Refresh(false);
}

void CDynamicRowListBox::onLeftUp(wxMouseEvent& event)
{
    // A negative position means no press, which onMouseMove tests before it starts a drag.
    m_pressPosition = wxPoint(-100, -100);
    if (isDragging()) {
        // With several items selected, a plain click narrows the selection only on release, in the
        // branch below. onLeftDown had to keep the group whole in case the press turned into a
        // drag.
        endDrag(false);
    } else if (!event.ShiftDown() && !event.ControlDown() && m_selection.size() >= 2) {
        const peru::P<CDynamicRowListBoxRowItem> last = m_selection.back();
        clearSelection();
        addToSelection(last.get(), true);
    }
    if (isResizing())
        endResize(false);
    m_pressed = ItemRef();
    Refresh(false);
}

void CDynamicRowListBox::onLeftDoubleClick(wxMouseEvent& event)
{
    // The flag is up only during the listener call. A double click reports with the same argument
    // as a single left press, so this is what tells the two apart.
    m_inDoubleClick = true;
    clearSelection();
    if (m_selectTimeListener)
        m_selectTimeListener->onTimeSelected(this, getTimeAt(event.GetX(), event.GetY()), 1);
    m_inDoubleClick = false;
    Refresh(false);
}

void CDynamicRowListBox::onRightDown(wxMouseEvent& event)
{
    m_pressPosition = event.GetPosition();
    int offsetX = 0, offsetY = 0, index = -1;
    peru::P<CDynamicRowListBoxRowItem> item =
        hitTestItem(m_pressPosition.x, m_pressPosition.y, offsetX, offsetY, index);
    // A right press on a selected item keeps the whole group for the menu; on any other item it
    // selects that one alone.
    if (!item || !isSelected(item.get()))
        clearSelection();
    if (item) {
        addToSelection(item.get(), true);
    } else {
        clearSelection();
        if (m_selectTimeListener)
            m_selectTimeListener->onTimeSelected(this, getTimeAt(m_pressPosition.x, m_pressPosition.y), 2);
        m_pressed = ItemRef();
    }
    if (isDragging())
        return;
    Refresh(false);
    // The item is kept for onRightUp, which builds the menu, and for onDeleteCommand, which may
    // run from it.
    m_menuItem = item;
    m_rightPressed = true;
}

void CDynamicRowListBox::onRightUp(wxMouseEvent& event)
{
    event.Skip();
    // The menu opens only if the right press was taken here too and no drag is under way.
    if (!m_rightPressed || isDragging())
        return;
    m_rightPressed = false;
    // The menu runs its own event loop, and a command from it clears m_menuItem. This reference
    // holds the item until the menu is done.
    const peru::P<CDynamicRowListBoxRowItem> item = m_menuItem;
    wxMenu menu;
    m_menuPosition = m_pressPosition;
    bool show = false;
    fillContextMenu(item.get(), &menu, show);
    if (show)
        PopupMenu(&menu);
}

void CDynamicRowListBox::deleteSelection()
{
    // A handler, when set, takes over the whole deletion; the list then removes nothing by itself.
    if (m_deleteHandler)
        m_deleteHandler();
    else
        deleteSelectedItems();
}

void CDynamicRowListBox::onDeleteCommand(wxCommandEvent&)
{
    const peru::P<CDynamicRowListBoxRowItem> item = m_menuItem;
    // An item within the selection takes the selected group with it. Without a handler, an item
    // outside the selection is removed directly and the selection is left as it was.
    if (item && isSelected(item.get())) {
        deleteSelection();
    } else if (item && m_deleteHandler) {
        // An item outside the selection goes alone, by the same road as the key.
        setSelection({item});
        deleteSelection();
    } else if (item) {
        removeItem(item.get());
    }
    if (item && m_itemChangeListener)
        m_itemChangeListener->onItemRemoved(this, item.get());
    m_menuItem = nullptr;
}

void CDynamicRowListBox::onCharHook(wxKeyEvent& event)
{
    // The hook comes before ordinary key-down handling, so Delete is used up here and goes no
    // further.
    if (event.GetKeyCode() == WXK_DELETE) {
        deleteSelection();
        return;
    }
    // Other keys go on to the key-down handlers.
    event.Skip();
}

void CDynamicRowListBox::onKeyDown(wxKeyEvent& event)
{
    if (event.ControlDown() && event.GetKeyCode() == 65) {
        selectAllItems();
        return;
    }
    event.Skip();
}

void CDynamicRowListBox::onEnterLeave(wxMouseEvent& event)
{
    // onWheel reads this flag and ignores the wheel while the pointer is outside.
    m_pointerInside = event.Entering();
    if (event.Leaving()) {
        // The item is no longer under the pointer: neither drawn as hovered nor named by the tip.
        if (!isDragging() && !isResizing())
            m_hovered = ItemRef();
        Refresh(false);
    }
    event.Skip();
}

void CDynamicRowListBox::onCaptureLost(wxMouseCaptureLostEvent&)
{
    // wx demands that a window that captures the mouse handle its loss. Both ends are called
    // without asking which was running: the one that was not merely resets its state, and a
    // cancelled end tells no listener.
    endDrag(true);
    endResize(true);
}

} // namespace med
