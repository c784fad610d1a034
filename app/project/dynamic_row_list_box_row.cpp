/*
 * Timed items map their span in seconds to window pixels to paint and hit-test themselves, and a
 * row holds, finds, counts and lays out such items. The row derives a numbering, a start order and
 * a length from its items and reuses each until it goes stale. Changes to times or visibility
 * raise one counter shared by all items, which the row compares with the value it stored; changes
 * to the item list reset the row's own marks directly. Painting and hit testing both pass through
 * contextForItem, which moves the frame to an item's start. The start order speeds up computeLine
 * only between beginLinePass and endLinePass.
 */
#include "app/project/dynamic_row_list_box_row.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include <wx/brush.h>
#include <wx/pen.h>

#include "app/core/catalogues/skin_manager.h"
#include "framework/core/error/error.h"

namespace med {

namespace {

// Far beyond any window, and its sum with another such value still an int.
constexpr double kTruncatedRectLimit = 1 << 29;

int truncatedCoordinate(double value)
{
    // Clamping lets a NaN through, since its comparisons are all false, and converting a NaN to
    // int is undefined.
    if (std::isnan(value))
        return 0;
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined. 12.9 becomes 12, -12.9 becomes -12 and 1e12 becomes 536870912.
    return static_cast<int>(std::clamp(value, -kTruncatedRectLimit, kTruncatedRectLimit));
}

} // namespace

wxRect truncatedRect(const graphics::CDoubleRect& r)
{
    // Width and height are cut on their own, not derived from a cut right or bottom edge: x 0.6
    // with width 1.6 gives x 0 and width 1, though the exact right edge is 2.2.
    return wxRect(truncatedCoordinate(r.x), truncatedCoordinate(r.y), truncatedCoordinate(r.width),
                  truncatedCoordinate(r.height));
}

bool CDynamicRowListBoxPaintContext::isSelected(const CDynamicRowListBoxRowItem* item) const
{
    return std::find(selectedItems.begin(), selectedItems.end(), item) != selectedItems.end();
}

// ---------------------------------------------------------------------------------------------
// Items

namespace {

// One count for the items of all rows, so a change in one row also makes the others derive their
// values again. Relaxed access suffices for comparing the count, but it does not publish the
// changed times to another thread.
std::atomic<std::uint64_t> g_itemTimesGeneration{0};

} // namespace

// Leaves the generation alone: no row has derived anything from an item it does not hold yet, and
// joining a row resets what that row keeps.
CDynamicRowListBoxRowItem::CDynamicRowListBoxRowItem(IDynamicRowListBoxRow* ownerRow, double start, double end)
    : m_start(start), m_end(end), m_ownerRow(ownerRow)
{}

// An item set to what it holds changes nothing the rows derived from it (a read picture's item takes its show
// item's times again): the rows keep what they found, rather than look over a long show's items once more.
void CDynamicRowListBoxRowItem::setStartTime(double start)
{
    if (m_start == start)
        return;
    m_start = start;
    g_itemTimesGeneration.fetch_add(1, std::memory_order_relaxed);
}

void CDynamicRowListBoxRowItem::setEndTime(double end)
{
    if (m_end == end)
        return;
    m_end = end;
    g_itemTimesGeneration.fetch_add(1, std::memory_order_relaxed);
}

// Visibility counts as a change of times because getLength passes over hidden items.
void CDynamicRowListBoxRowItem::setVisible(bool value)
{
    if (m_visible == value)
        return;
    m_visible = value;
    g_itemTimesGeneration.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t CDynamicRowListBoxRowItem::getTimesGeneration()
{
    return g_itemTimesGeneration.load(std::memory_order_relaxed);
}

// The flag goes one way: nothing in the class clears it. The lock covers both the write here and
// the read in isDetached, so the two may run on different threads.
void CDynamicRowListBoxRowItem::markDetached()
{
    wxCriticalSectionLocker lock(m_lock);
    m_detached = true;
}

bool CDynamicRowListBoxRowItem::isDetached() const
{
    wxCriticalSectionLocker lock(m_lock);
    return m_detached;
}

// The rectangle starts at local x = 0, so the context must already carry the shift to the item's
// start, as contextForItem gives it. With the plain row context the item would land at the row's
// origin. An item without an owner row gets height 0.
graphics::CDoubleRect CDynamicRowListBoxRowItem::getWindowRect(const CDynamicRowListBoxPaintContext& context) const
{
    const double height = m_ownerRow ? m_ownerRow->getHeight() : 0;
    return graphics::CMatrix::TransformRect(context.transform, graphics::CDoubleRect(0.0, 0.0, getDuration(), height));
}

bool CDynamicRowListBoxRowItem::meetsVisibleRange(const CDynamicRowListBoxPaintContext& context) const
{
    // Both ends count: an item from 5 to 10 meets a view from 10 to 20.
    return context.visibleStart <= m_end && context.visibleEnd >= m_start;
}

bool CDynamicRowListBoxRowItem::hitTest(int x, int y, const CDynamicRowListBoxPaintContext& context)
{
    if (!mayBeHit(context))
        return false;
    const wxRect r = truncatedRect(getWindowRect(context));
    // With x 10 and width 5 the hits are 11 to 14. The sums stay within int because truncatedRect
    // holds each term to 2^29.
    return r.x < x && x < r.x + r.width && r.y < y && y < r.y + r.height;
}

int CDynamicRowListBoxRowItem::hitTestEdge(int x, int y, int handleSize, const CDynamicRowListBoxPaintContext& context)
{
    const graphics::CDoubleRect r = getWindowRect(context);
    // An item too narrow for two handles side by side offers none, so the start and end zones
    // cannot overlap.
    if (r.width < 2.0 * handleSize)
        return 0;
    // The top of a handle centred in the item's height. For a top of 0, a height of 50 and a
    // handle of 10 it is 20, and y from 20 to 30 counts.
    const double middle = r.y + (r.height - handleSize) / 2;
    if (y < middle || y > middle + 10)
        return 0;
    // Only the upper bound is tested, so the caller must know that the pointer is over the item: a
    // point left of it also answers -1.
    if ((m_resizableEdges & 1) && x - r.x < handleSize)
        return -1;
    if ((m_resizableEdges & 2) && r.x + r.width - x < handleSize)
        return 1;
    return 0;
}

// A plain box for item kinds that do not override this. The pen and brush stay set on the dc
// afterwards.
void CDynamicRowListBoxRowItem::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    if (!m_visible)
        return;
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxGREEN_BRUSH);
    dc.DrawRectangle(truncatedRect(getWindowRect(context)));
}

void CDynamicRowListBoxRowItem::paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    if (!m_visible || (context.hoveredItem != this && !context.isSelected(this)))
        return;
    graphics::CDoubleRect r = getWindowRect(context);
    // One pixel less puts the lines on the rectangle's last pixels rather than beyond them: x 10
    // with width 5 covers 10 to 14, and the right line runs at 14.
    r.width -= 1;
    r.height -= 1;
    const wxRect t = truncatedRect(r);
    const wxPoint topLeft(t.x, t.y), topRight(t.x + t.width, t.y);
    const wxPoint bottomRight(t.x + t.width, t.y + t.height), bottomLeft(t.x, t.y + t.height);
    dc.SetPen(*wxRED_PEN);
    dc.DrawLine(topLeft, topRight);
    dc.DrawLine(topRight, bottomRight);
    dc.DrawLine(bottomRight, bottomLeft);
    dc.DrawLine(bottomLeft, topLeft);
}

// Goes with assignFrom, which throws in this class: callers ask here first, and an item kind that
// supports assignment overrides both.
bool CDynamicRowListBoxRowItem::canAssignFrom(CDynamicRowListBoxRowItem*)
{
    return false;
}

void CDynamicRowListBoxRowItem::assignFrom(CDynamicRowListBoxRowItem*)
{
    throw peru::CError("CDynamicRowListBoxRowItem not assignable", "Base class for the row items are not assignable!");
}

void CDynamicRowListBoxRowItem::paintResizeHandles(wxDC& dc, const wxRect& rect, int handleSize,
                                                   const CDynamicRowListBoxPaintContext& context)
{
    if (context.hoveredItem != this || rect.width < 2 * handleSize)
        return;
    const int edge = hitTestEdge(context.pointer.x, context.pointer.y, handleSize, context);
    // While this item is being resized the handles keep the active colour even when the pointer
    // has slipped off them.
    const bool active = edge != 0 || context.resizingItem == this;
    const wxColour colour = getSkinManager()->getColour(active ? 15 : 14);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    // The same vertical centring as in hitTestEdge; change both together, or the handles are drawn
    // away from where they react.
    const int y = rect.y + (rect.height - handleSize) / 2;
    // A handle far outside the view is not drawn: the painter fails on coordinates of millions of pixels.
    const auto shows = [&](std::int64_t x) {
        // The sums are made in 64 bits so that coordinates near the ends of int's range do not
        // overflow before they are compared.
        return x + handleSize >= context.clipRect.x && x <= std::int64_t(context.clipRect.x) + context.clipRect.width;
    };
    if ((m_resizableEdges & 1) && shows(rect.x))
        dc.DrawRectangle(rect.x, y, handleSize, handleSize);
    if ((m_resizableEdges & 2) && shows(std::int64_t(rect.x) + rect.width - handleSize))
        dc.DrawRectangle(rect.x + rect.width - handleSize, y, handleSize, handleSize);
}

// ---------------------------------------------------------------------------------------------
// Rows

int IDynamicRowListBoxRow::findItem(const CDynamicRowListBoxRowItem* item)
{
    // Works for any row through the interface alone, at the cost of a walk from the start; the
    // standard row replaces it with a lookup of stored places.
    for (int i = 0; i < getItemCount(); ++i)
        if (getItem(i).get() == item)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Standard row

void CDynamicRowListBoxRowImpl::itemsMoved(std::size_t from)
{
    // The mark only moves back, since places before the change still hold: with 8 items numbered,
    // a change at 3 leaves 3, and a change at 10 leaves 8.
    m_numbered = std::min(m_numbered, from);
    // The order must be found again although no time changed. The length is left alone because a
    // mere reordering keeps it; callers that change the set of items reset m_lengthGeneration
    // themselves.
    m_orderGeneration = kNoLength;
}

void CDynamicRowListBoxRowImpl::setTally(Tally tally)
{
    // Shared by all rows, so that an item moving between rows cannot bring along a slot that
    // another row's tally gave it. Serials start at 1, as 0 marks an item no tally was asked
    // about.
    static std::atomic<std::uint64_t> serials{0};
    m_tally = std::move(tally);
    m_tallySerial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    // Counting starts from zero again; with an empty tally the counts then stay at zero.
    m_tallied.fill(0);
    for (const auto& item : m_items)
        this->tally(*item, 1);
}

void CDynamicRowListBoxRowImpl::tally(const CDynamicRowListBoxRowItem& item, int change)
{
    if (!m_tally)
        return;
    // The tally function is asked only when the item's stored slot came from another tally;
    // otherwise joining or leaving costs one addition.
    if (item.m_tallySerial != m_tallySerial) {
        item.m_tallySlot = m_tally(item);
        item.m_tallySerial = m_tallySerial;
    }
    if (const int slot = item.m_tallySlot; slot >= 0 && slot < kTallySlots)
        m_tallied[std::size_t(slot)] += change;
}

void CDynamicRowListBoxRowImpl::tallyItems(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items, int change)
{
    if (!m_tally)
        return;
    for (const auto& item : items)
        if (item)
            tally(*item, change);
}

bool CDynamicRowListBoxRowImpl::numberedAt(const CDynamicRowListBoxRowItem* item, std::size_t& at) const
{
    at = item->m_rowIndex;
    // The order of the tests matters: the bound must hold before m_items is indexed. The last test
    // catches an item that has left the row while another was numbered at its old place. The item
    // must not be null.
    return item->m_numberedBy == this && at < m_numbered && m_items[at].get() == item;
}

void CDynamicRowListBoxRowImpl::numberNext()
{
    // Needs m_numbered to be below the item count.
    CDynamicRowListBoxRowItem* item = m_items[m_numbered].get();
    // An item the row holds twice keeps its first place.
    std::size_t earlier = 0;
    // For an item at places 2 and 5, the mark reaching 5 finds it already numbered at 2 and leaves
    // that in place.
    if (!numberedAt(item, earlier)) {
        item->m_numberedBy = this;
        item->m_rowIndex = m_numbered;
    }
    ++m_numbered;
}

std::size_t CDynamicRowListBoxRowImpl::firstReaching(double time, double longest) const
{
    // With a time of 100 and a longest span of 20, the search gives the first item starting at 79
    // or later; one starting earlier ends before 99 and cannot reach the time. Valid only for
    // items in start order.
    return static_cast<std::size_t>(std::lower_bound(m_items.begin(), m_items.end(), time - longest - 1.0,
                                                     [](const peru::P<CDynamicRowListBoxRowItem>& item, double at) {
                                                         return item->getStart() < at;
                                                     }) -
                                    m_items.begin());
}

// On false, longest covers just the items before the one that failed and must not be used for a
// search. An empty row is in order with a longest span of 0.
bool CDynamicRowListBoxRowImpl::findStartOrder(double& longest) const
{
    longest = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const double start = m_items[i]->getStart();
        // A time that is no number would break the order a search relies on.
        if (!std::isfinite(start) || !std::isfinite(m_items[i]->getEnd()) ||
            (i > 0 && start < m_items[i - 1]->getStart()))
            return false;
        longest = std::max(longest, m_items[i]->getEnd() - start);
    }
    return true;
}

void CDynamicRowListBoxRowImpl::keepStartOrder()
{
    // Read before the items are looked at, so a change made meanwhile leaves an older number
    // stored and the next call looks again.
    const std::uint64_t generation = CDynamicRowListBoxRowItem::getTimesGeneration();
    if (m_orderGeneration != generation) {
        m_orderSorted = findStartOrder(m_orderLongest);
        m_orderGeneration = generation;
    }
}

std::vector<int> CDynamicRowListBoxRowImpl::findItemsAt(double time)
{
    keepStartOrder();
    std::vector<int> found;
    // For spans 0-5, 4-10 and 12-15 and a time of 5, the search starts at index 0, finds 0 and 1,
    // and stops at the item starting at 12. Without start order the whole row is looked at.
    for (std::size_t i = m_orderSorted ? firstReaching(time, m_orderLongest) : 0; i < m_items.size(); ++i) {
        const CDynamicRowListBoxRowItem* item = m_items[i].get();
        if (m_orderSorted && item->getStart() > time)
            break;
        if (item->getStart() <= time && time <= item->getEnd())
            found.push_back(static_cast<int>(i));
    }
    return found;
}

int CDynamicRowListBoxRowImpl::findItem(const CDynamicRowListBoxRowItem* item)
{
    // numberedAt reads the item's fields, so null has to be turned away first.
    if (!item)
        return -1;
    std::size_t at = 0;
    if (numberedAt(item, at))
        return static_cast<int>(at);
    // Not among the numbered items: it can only be further on.
    while (m_numbered < m_items.size()) {
        // Compared before numberNext moves the mark. A search that fails leaves the whole row
        // numbered, so further failed searches take constant time until the row changes.
        const bool found = m_items[m_numbered].get() == item;
        numberNext();
        if (found && numberedAt(item, at))
            return static_cast<int>(at);
    }
    return -1;
}

void CDynamicRowListBoxRowImpl::addItem(CDynamicRowListBoxRowItem* item)
{
    m_items.emplace_back(item);
    tally(*item, 1);
    // Numbers the new item at once if all before it are numbered, so a row built by appending
    // needs no later walk.
    if (m_numbered + 1 == m_items.size())
        numberNext();
    // Not itemsMoved: appending shifts no place, and only the start order may have changed.
    m_orderGeneration = kNoLength;
    // A current length can only grow by an added item: 40 becomes 55 for an end of 55. A stale one
    // is left for getLength to work out.
    if (m_lengthGeneration == CDynamicRowListBoxRowItem::getTimesGeneration() && item->isVisible())
        m_length = std::max(m_length, item->getEnd());
}

void CDynamicRowListBoxRowImpl::insertItem(int index, CDynamicRowListBoxRowItem* item)
{
    // A negative index appends as well.
    if (index < 0 || index >= getItemCount()) {
        addItem(item);
        return;
    }
    m_items.emplace(m_items.begin() + index, item);
    tally(*item, 1);
    itemsMoved(std::size_t(index));
    if (m_lengthGeneration == CDynamicRowListBoxRowItem::getTimesGeneration() && item->isVisible())
        m_length = std::max(m_length, item->getEnd());
}

void CDynamicRowListBoxRowImpl::removeItem(CDynamicRowListBoxRowItem* item)
{
    const int found = findItem(item);
    if (found >= 0) {
        // Counted before the erase, which may drop the last reference to the item; for the same
        // reason the pointer is not used after it.
        tally(*item, -1);
        m_items.erase(m_items.begin() + found);
        itemsMoved(std::size_t(found));
    }
    // The item may have been the one that ended last, and finding the next latest end takes a look
    // over the row.
    m_lengthGeneration = kNoLength;
}

void CDynamicRowListBoxRowImpl::replaceItem(CDynamicRowListBoxRowItem* oldItem, CDynamicRowListBoxRowItem* newItem)
{
    const int found = findItem(oldItem);
    if (found >= 0) {
        // Both counts come before the assignment, which may release the old item. The new item
        // must not be null once the old one is found.
        tally(*oldItem, -1);
        tally(*newItem, 1);
        m_items[std::size_t(found)] = newItem;
        itemsMoved(std::size_t(found));
    }
    m_lengthGeneration = kNoLength;
}

void CDynamicRowListBoxRowImpl::removeAllItems()
{
    m_items.clear();
    m_tallied.fill(0);
    itemsMoved();
    m_lengthGeneration = kNoLength;
}

// Closes the gaps in one pass instead of shifting the tail for each item. Marks of no, yes, no,
// yes over A B C D keep A C in the row and answer B D.
std::vector<peru::P<CDynamicRowListBoxRowItem>>
CDynamicRowListBoxRowImpl::removeItemsAt(const std::vector<bool>& leaves)
{
    std::vector<peru::P<CDynamicRowListBoxRowItem>> left;
    // The items before the first that leaves stay where they are.
    const std::size_t first = std::size_t(std::find(leaves.begin(), leaves.end(), true) - leaves.begin());
    if (first >= m_items.size())
        return left;
    std::size_t kept = first;
    for (std::size_t i = first; i < m_items.size(); ++i) {
        if (i < leaves.size() && leaves[i]) {
            // Has to come before the move, which empties the row's pointer.
            tally(*m_items[i], -1);
            left.push_back(std::move(m_items[i]));
        } else
            m_items[kept++] = std::move(m_items[i]);
    }
    // Drops the slots past the kept items, whose pointers were moved away.
    m_items.resize(kept);
    itemsMoved(first);
    m_lengthGeneration = kNoLength;
    return left;
}

std::vector<peru::P<CDynamicRowListBoxRowItem>> CDynamicRowListBoxRowImpl::takeItemsFrom(std::size_t index,
                                                                                         bool tallied)
{
    // An index past the end takes nothing.
    index = std::min(index, m_items.size());
    std::vector<peru::P<CDynamicRowListBoxRowItem>> taken(
        std::make_move_iterator(m_items.begin() + std::ptrdiff_t(index)), std::make_move_iterator(m_items.end()));
    m_items.resize(index);
    if (tallied)
        tallyItems(taken, -1);
    itemsMoved(index);
    m_lengthGeneration = kNoLength;
    return taken;
}

void CDynamicRowListBoxRowImpl::appendItems(std::vector<peru::P<CDynamicRowListBoxRowItem>> items, bool tallied)
{
    // Counted while the vector still holds the items; the insert below moves them out.
    if (tallied)
        tallyItems(items, 1);
    m_items.insert(m_items.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    // The mark never exceeds the former item count, so this keeps the numbering and resets only
    // the start order.
    itemsMoved(m_items.size());
    m_lengthGeneration = kNoLength;
}

// The index must be valid, as nothing checks it. The item is notified while still in its place,
// and the index is used again afterwards, so onRemovedFromRow must not change this row's items.
void CDynamicRowListBoxRowImpl::removeItemAt(int index)
{
    // The row's reference keeps the item alive through its own notification.
    m_items[index]->onRemovedFromRow();
    tally(*m_items[index], -1);
    m_items.erase(m_items.begin() + index);
    itemsMoved(std::size_t(index));
    m_lengthGeneration = kNoLength;
}

double CDynamicRowListBoxRowImpl::getLength()
{
    const std::uint64_t generation = CDynamicRowListBoxRowItem::getTimesGeneration();
    if (m_lengthGeneration == generation)
        return m_length;
    // The length is never negative: an empty row, or one whose items are all hidden, has length 0.
    double length = 0;
    for (const auto& item : m_items)
        if (item->isVisible())
            length = std::max(length, item->getEnd());
    m_length = length;
    m_lengthGeneration = generation;
    return length;
}

void CDynamicRowListBoxRowImpl::computeLine(double start, double end, double& lineStart, double& lineEnd)
{
    // Starts as an inverted, empty line so that the first item inside sets both ends through min
    // and max. For 0 to 10, items 2-4 and 5-8 give 2 to 8.
    lineStart = end;
    lineEnd = start;
    const double width = end - start;
    // Only an item that overlaps [start, end], ends included, changes the line. In start order such an item starts
    // at most the longest duration before start (a second more allows for rounding) and no later than end.
    const bool ordered = m_linePasses > 0 && m_passSorted;
    std::size_t first = 0;
    if (ordered) {
        // A pass asks for its lines one after the other: the first item to look at only moves forward.
        const double reach = start - m_passLongest - 1.0;
        // In start order, checking the item just before the cursor vouches for all before it. A
        // line that steps backwards fails the check and takes the binary search. The size test
        // covers a row that has become shorter.
        if (m_passCursor == 0 || (m_passCursor <= m_items.size() && m_items[m_passCursor - 1]->getStart() < reach)) {
            first = m_passCursor;
            while (first < m_items.size() && m_items[first]->getStart() < reach)
                ++first;
        } else {
            first = firstReaching(start, m_passLongest);
        }
        m_passCursor = first;
    }
    for (std::size_t i = first; i < m_items.size(); ++i) {
        const CDynamicRowListBoxRowItem* item = m_items[i].get();
        const double itemStart = item->getStart();
        if (ordered && itemStart > end)
            break;
        const double itemEnd = item->getEnd();
        // An item longer than the line that crosses one of its ends pulls the start to the line's
        // own. For 0 to 10, an item from 5 to 30 gives 0 to 10, and one from -20 to 6 gives 0 to
        // 6, which later items may extend.
        if (item->getDuration() > width &&
            ((itemStart <= end && end <= itemEnd) || (start <= itemEnd && itemEnd <= end))) {
            lineStart = start;
            lineEnd = std::min(itemEnd, end);
        }
        if (start <= itemStart && itemEnd <= end) {
            lineStart = std::min(lineStart, itemStart);
            lineEnd = std::max(lineEnd, itemEnd);
        }
    }
    // Still inverted when no item counted, and empty when all that counted was a single instant;
    // either way the proposed line stands.
    if (lineEnd <= lineStart) {
        lineStart = start;
        lineEnd = end;
    }
}

void CDynamicRowListBoxRowImpl::beginLinePass()
{
    // Only the outermost pass finds the order and resets the cursor; nested ones share its state,
    // so each begin needs its own end.
    if (m_linePasses++ > 0)
        return;
    keepStartOrder();
    m_passSorted = m_orderSorted;
    m_passLongest = m_orderLongest;
    m_passCursor = 0;
}

void CDynamicRowListBoxRowImpl::endLinePass()
{
    if (m_linePasses > 0)
        --m_linePasses;
}

CDynamicRowListBoxPaintContext CDynamicRowListBoxRowImpl::contextForItem(const CDynamicRowListBoxPaintContext& context,
                                                                         const CDynamicRowListBoxRowItem& item)
{
    CDynamicRowListBoxPaintContext copy = context;
    // Local x = 0 becomes the item's start: for an item starting at 12 s, local 3 stands at 15 s
    // in the row. The copy includes the list of selected items, so it is worth avoiding for items
    // that are skipped anyway.
    copy.transform = graphics::CMatrix::Multiply(context.transform, graphics::CMatrix::Translate(item.getStart(), 0));
    return copy;
}

int CDynamicRowListBoxRowImpl::findFirstIndexAt(double time) const
{
    if (time == 0)
        return 0;
    int lo = 0;
    int hi = static_cast<int>(m_items.size());
    // Stops with up to two candidates left, so the answer may lie one before the last item
    // starting by the time. Starts of 0, 10, 20, 30 and 40 give index 2 for 25, and 3 for 45.
    while (hi - lo > 2) {
        const int mid = lo + (hi - lo) / 2;
        if (time < m_items[mid]->getStart())
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

void CDynamicRowListBoxRowImpl::paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context)
{
    const bool all = std::fabs(context.visibleStart - context.visibleEnd) < 0.0001;
    dc.SetClippingRegion(context.clipRect);
    CDynamicRowListBoxRowItem* hovered = nullptr;
    CDynamicRowListBoxPaintContext hoveredContext;
    std::vector<std::pair<CDynamicRowListBoxRowItem*, CDynamicRowListBoxPaintContext>> selected;
    const double from = context.visibleStart;
    const double to = context.visibleEnd;
    for (std::size_t i = findFirstIndexAt(from); i < m_items.size(); ++i) {
        CDynamicRowListBoxRowItem* item = m_items[i].get();
        const double start = item->getStart();
        const double end = item->getEnd();
        if (start > to) {
            if (!all)
                break;
        } else if (!all && !(from <= start && start <= to) && !(from < end && end <= to) &&
                   !(start <= from && end >= to)) {
            continue;
        }
        const CDynamicRowListBoxPaintContext itemContext = contextForItem(context, *item);
        item->paint(dc, itemContext);
        // Overlays wait until all items are painted; otherwise the next item could cover the marks
        // of the one before.
        if (item == context.hoveredItem) {
            hovered = item;
            hoveredContext = itemContext;
        }
        if (context.isSelected(item))
            selected.emplace_back(item, itemContext);
    }
    if (hovered)
        hovered->paintOverlay(dc, hoveredContext);
    for (auto& [item, itemContext] : selected)
        item->paintOverlay(dc, itemContext);
    // Removes clipping from the dc altogether, including any a caller had set before.
    dc.DestroyClippingRegion();
}

peru::P<CDynamicRowListBoxRowItem> CDynamicRowListBoxRowImpl::hitTest(const CDynamicRowListBoxPaintContext& context,
                                                                      int x, int y, int& offsetX, int& offsetY,
                                                                      int& index)
{
    int winner = -1;
    CDynamicRowListBoxPaintContext winnerContext;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->mayBeHit(context))
            continue;
        const CDynamicRowListBoxPaintContext itemContext = contextForItem(context, *m_items[i]);
        if (!m_items[i]->hitTest(x, y, itemContext))
            continue;
        // On equal layers the later item wins, matching the paint order, in which it lies on top.
        if (winner < 0 || m_items[i]->getLayer() >= m_items[winner]->getLayer()) {
            winner = static_cast<int>(i);
            winnerContext = itemContext;
        }
    }
    // On a miss the offsets and the index keep what the caller put in them.
    if (winner < 0)
        return nullptr;
    const graphics::CDoublePoint origin =
        graphics::CMatrix::TransformPoint(winnerContext.transform, graphics::CDoublePoint(0.0, 0.0));
    index = winner;
    // The way from the pointer to the item's origin: an item at 100 clicked at 130 gives -30, and
    // adding that to a later pointer position gives the item's new origin.
    offsetX = static_cast<int>(origin.x) - x;
    offsetY = static_cast<int>(origin.y) - y;
    return m_items[winner];
}

// Only flags the items; they stay in the row.
void CDynamicRowListBoxRowImpl::detachItems()
{
    for (const auto& item : m_items)
        item->markDetached();
}

int CDynamicRowListBoxRowImpl::indexOf(const CDynamicRowListBoxRowItem* item)
{
    // The answer 0 also stands for the first item, so use findItem where the difference matters.
    return std::max(findItem(item), 0);
}

void CDynamicRowListBoxRowImpl::moveToFront(CDynamicRowListBoxRowItem* item)
{
    const int found = findItem(item);
    if (found >= 0) {
        // Moving C in A B C D gives C A B D. Every place up to the old one shifts, hence the
        // numbering starts over.
        std::rotate(m_items.begin(), m_items.begin() + found, m_items.begin() + found + 1);
        itemsMoved();
    }
}

void CDynamicRowListBoxRowImpl::moveToBack(CDynamicRowListBoxRowItem* item)
{
    const int found = findItem(item);
    if (found >= 0) {
        // Moving B in A B C D gives A C D B; places before B's old one keep their numbers.
        std::rotate(m_items.begin() + found, m_items.begin() + found + 1, m_items.end());
        itemsMoved(std::size_t(found));
    }
}

void CDynamicRowListBoxRowImpl::sortItemsByStart()
{
    const auto byStart = [](const auto& a, const auto& b) { return a->getStart() < b->getStart(); };
    // Leaving early also spares the numbering and the start order found so far, which itemsMoved
    // would reset.
    if (std::is_sorted(m_items.begin(), m_items.end(), byStart))
        return;
    std::stable_sort(m_items.begin(), m_items.end(), byStart);
    itemsMoved();
}

} // namespace med
