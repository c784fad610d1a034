#pragma once
// Rows of the dynamic row list box and the items they hold. Items know nothing of layout: each
// paints and hit-tests itself in a local frame (its start at x = 0, in seconds; its row's top at
// y = 0, in pixels) that the list and the row map to the window through the paint context.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "framework/core/object/object.h"
#include "graphics/document/matrix.h"

namespace med {

class CDynamicRowListBox;
class CDynamicRowListBoxRowItem;
class CDynamicRowListBoxRowImpl;
struct IDynamicRowListBoxRow;

// A rect of the paint's window frame in whole pixels, each coordinate cut toward zero and held within +-2^29 (a show
// of long items at a fine zoom lies far beyond an int's range).
wxRect truncatedRect(const graphics::CDoubleRect& r);

// A plain value, copied freely; the item pointers hold no reference.
struct CDynamicRowListBoxPaintContext
{
    graphics::CMatrix transform;
    wxRect clipRect;
    wxPoint pointer;
    // A range shorter than 0.0001 s makes a row paint all its items.
    double visibleStart = 0;
    double visibleEnd = 0;
    CDynamicRowListBoxRowItem* resizingItem = nullptr;
    CDynamicRowListBoxRowItem* hoveredItem = nullptr;
    std::vector<CDynamicRowListBoxRowItem*> selectedItems;

    bool isSelected(const CDynamicRowListBoxRowItem* item) const;
};

class CDynamicRowListBoxRowItem : public peru::CObject
{
public:
    CDynamicRowListBoxRowItem(IDynamicRowListBoxRow* ownerRow, double start, double end);

    double getStart() const { return m_start; }
    double getEnd() const { return m_end; }
    std::int32_t getLayer() const { return m_layer; }
    void setLayer(std::int32_t layer) { m_layer = layer; }
    wxString getLabel() const { return m_label; }
    void setLabel(const wxString& label) { m_label = label; }
    IDynamicRowListBoxRow* getOwnerRow() const { return m_ownerRow; }
    // The id of the show's item the item draws; 0 for none.
    std::uint64_t getShowId() const { return m_showId; }
    void setShowId(std::uint64_t id) { m_showId = id; }

    bool isHitTestable() const { return m_hitTestable; }
    void setHitTestable(bool value) { m_hitTestable = value; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool value);
    bool isResizable() const { return m_resizable; }
    void setResizable(bool value) { m_resizable = value; }
    bool isMovable() const { return m_movable; }
    void setMovable(bool value) { m_movable = value; }
    // Bit 0 the start edge, bit 1 the end edge.
    std::int32_t getResizableEdges() const { return m_resizableEdges; }
    void setResizableEdges(std::int32_t mask) { m_resizableEdges = mask; }

    void markDetached();
    bool isDetached() const;

    // What every hitTest asks first, without the item's place: the row passes over an item that fails it without
    // working out where the item stands, which for each of a long show's items held every click.
    bool mayBeHit(const CDynamicRowListBoxPaintContext& context) const
    {
        return m_hitTestable && m_visible && meetsVisibleRange(context);
    }
    // Border pixels are no hit. Asked only of an item that may be hit.
    virtual bool hitTest(int x, int y, const CDynamicRowListBoxPaintContext& context);
    // -1 on the start edge's handle, 1 on the end edge's, else 0.
    virtual int hitTestEdge(int x, int y, int handleSize, const CDynamicRowListBoxPaintContext& context);
    virtual double getDuration() const { return m_end - m_start; }
    virtual void setStartTime(double start);
    virtual void setEndTime(double end);
    // Grows whenever any item's times or visibility change: what rows derive from their items' times holds while
    // it stays the same.
    static std::uint64_t getTimesGeneration();
    virtual void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context);
    // Marks the hovered and the selected items over what the rows painted.
    virtual void paintOverlay(wxDC& dc, const CDynamicRowListBoxPaintContext& context);
    virtual bool canAssignFrom(CDynamicRowListBoxRowItem* other);
    virtual void assignFrom(CDynamicRowListBoxRowItem* other);
    virtual void onRemovedFromRow() {}

    // The item's local rectangle mapped to window pixels, not truncated.
    graphics::CDoubleRect getWindowRect(const CDynamicRowListBoxPaintContext& context) const;
    // For the item kinds' paint: the edge handles of the hovered item, in window pixels.
    void paintResizeHandles(wxDC& dc, const wxRect& rect, int handleSize,
                            const CDynamicRowListBoxPaintContext& context);

protected:
    bool meetsVisibleRange(const CDynamicRowListBoxPaintContext& context) const;

private:
    double m_start;
    double m_end;
    std::int32_t m_layer = 0;
    bool m_hitTestable = true;
    bool m_visible = true;
    bool m_resizable = false;
    bool m_movable = true;
    std::int32_t m_resizableEdges = 3;
    mutable wxCriticalSection m_lock;
    bool m_detached = false;
    wxString m_label;
    IDynamicRowListBoxRow* m_ownerRow;
    std::uint64_t m_showId = 0;
    // Where the standard row that last numbered the item put it: the row trusts it below its numbered mark only.
    friend class CDynamicRowListBoxRowImpl;
    const CDynamicRowListBoxRowImpl* m_numberedBy = nullptr;
    std::size_t m_rowIndex = 0;
    // The slot a row's tally gave the item, and which tally (its serial): an item's class never changes, and the
    // tally is asked once per item rather than at every join and leave.
    mutable std::uint64_t m_tallySerial = 0;
    mutable int m_tallySlot = -1;
};

struct IDynamicRowListBoxRow : public virtual peru::IBase
{
    virtual int getItemCount() = 0;
    virtual peru::P<CDynamicRowListBoxRowItem> getItem(int index) = 0;
    // The first index that holds the item, -1 for none.
    virtual int findItem(const CDynamicRowListBoxRowItem* item);
    virtual void removeItemAt(int index) = 0;
    virtual CDynamicRowListBox* getOwner() = 0;
    virtual void setOwner(CDynamicRowListBox* owner) = 0;
    virtual int getHeight() = 0;
    virtual double getLength() = 0;
    // The line policy of this row: proposed [start, end] in, the line it wants out.
    virtual void computeLine(double start, double end, double& lineStart, double& lineEnd) = 0;
    // Around a run of computeLine calls while no item moves (the list laying out its lines): the row may prepare
    // what makes each call cheap. Passes may nest.
    virtual void beginLinePass() {}
    virtual void endLinePass() {}
    virtual void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) = 0;
    virtual peru::P<CDynamicRowListBoxRowItem> hitTest(const CDynamicRowListBoxPaintContext& context, int x, int y,
                                                       int& offsetX, int& offsetY, int& index) = 0;
    virtual void detachItems() = 0;
};

class CDynamicRowListBoxRowImpl : public peru::CObject, public IDynamicRowListBoxRow
{
public:
    CDynamicRowListBoxRowImpl() = default;

    virtual void addItem(CDynamicRowListBoxRowItem* item);
    // Before the item at the index; past the end appends.
    void insertItem(int index, CDynamicRowListBoxRowItem* item);
    // Without onRemovedFromRow.
    virtual void removeItem(CDynamicRowListBoxRowItem* item);
    virtual void replaceItem(CDynamicRowListBoxRowItem* oldItem, CDynamicRowListBoxRowItem* newItem);
    virtual void removeAllItems();
    // The items at the indices marked leave the row in one pass (without onRemovedFromRow); answered in row order.
    virtual std::vector<peru::P<CDynamicRowListBoxRowItem>> removeItemsAt(const std::vector<bool>& leaves);
    // The items from the index on leave the row (without onRemovedFromRow), in their order. A caller that puts most
    // of them back in another order leaves the tally as it is (tallied false, as it appends them) and tells it of
    // those that stay out or come new (tallyItems): only the change is counted.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> takeItemsFrom(std::size_t index, bool tallied = true);
    void appendItems(std::vector<peru::P<CDynamicRowListBoxRowItem>> items, bool tallied = true);

    int getItemCount() override { return static_cast<int>(m_items.size()); }
    peru::P<CDynamicRowListBoxRowItem> getItem(int index) override { return m_items[index]; }
    // The item at the index without a reference of its own: for a look over a long row.
    CDynamicRowListBoxRowItem* itemAt(int index) const { return m_items[std::size_t(index)].get(); }
    // In constant time for an item before the first place the row changed since it last looked: each item keeps
    // its place, and only the items from that place on are numbered again, as far as the look needs. An item is
    // held by one row at a time.
    int findItem(const CDynamicRowListBoxRowItem* item) override;
    void removeItemAt(int index) override;
    CDynamicRowListBox* getOwner() override { return m_owner; }
    void setOwner(CDynamicRowListBox* owner) override { m_owner = owner; }
    int getHeight() override { return m_height; }
    // The latest visible end; kept between calls while no item's times change, so appending runs in constant time.
    double getLength() override;
    // In a line pass over items sorted by start, only the items that can reach the line are looked at.
    void computeLine(double start, double end, double& lineStart, double& lineEnd) override;
    void beginLinePass() override;
    void endLinePass() override;
    void paint(wxDC& dc, const CDynamicRowListBoxPaintContext& context) override;
    peru::P<CDynamicRowListBoxRowItem> hitTest(const CDynamicRowListBoxPaintContext& context, int x, int y,
                                               int& offsetX, int& offsetY, int& index) override;
    void detachItems() override;

    void setHeight(int height) { m_height = height; }
    // 0 for an item the row does not hold.
    int indexOf(const CDynamicRowListBoxRowItem* item);
    // Bisection over the start times; relies on the items being sorted by start.
    int findFirstIndexAt(double time) const;
    // The indices of the items whose span holds the time, ends included, in row order. Items in start order (as a
    // layout leaves them) are searched: only those starting at most the longest span before the time are looked at.
    std::vector<int> findItemsAt(double time);
    void moveToFront(CDynamicRowListBoxRowItem* item);
    void moveToBack(CDynamicRowListBoxRowItem* item);
    // Stable; a row in start order already stays as it is.
    void sortItemsByStart();

    // Counts the items by the slot the tally gives each (below kTallySlots, or -1 for none) as they join and leave
    // the row, so that a count costs nothing after each change; setting it counts the items held. The slot must
    // follow from what an item never changes (its class): each item is asked once.
    static constexpr int kTallySlots = 4;
    using Tally = std::function<int(const CDynamicRowListBoxRowItem&)>;
    void setTally(Tally tally);
    int getTallied(int slot) const { return slot >= 0 && slot < kTallySlots ? m_tallied[std::size_t(slot)] : 0; }
    // The items joined (+1) or left (-1) the row unknown to the tally.
    void tallyItems(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items, int change);

    // The context an item of this row is painted and hit-tested with.
    static CDynamicRowListBoxPaintContext contextForItem(const CDynamicRowListBoxPaintContext& context,
                                                         const CDynamicRowListBoxRowItem& item);

private:
    // The items' order or set changed from the index on.
    void itemsMoved(std::size_t from = 0);
    // The item joins (+1) or leaves (-1) the tally.
    void tally(const CDynamicRowListBoxRowItem& item, int change);
    // Whether the item is at a numbered place of this row, and which.
    bool numberedAt(const CDynamicRowListBoxRowItem* item, std::size_t& at) const;
    // Numbers the item at m_numbered and moves the mark past it.
    void numberNext();
    // Whether the items are in start order with finite times, and the longest span (for a search by time).
    bool findStartOrder(double& longest) const;
    // Finds the start order again only when an item moved or changed its times since it was last found.
    void keepStartOrder();
    // Of items in start order, the first that may reach the time: none starting more than the longest span before
    // it (a second more allows for rounding).
    std::size_t firstReaching(double time, double longest) const;

    std::vector<peru::P<CDynamicRowListBoxRowItem>> m_items;
    // The items before it hold their first index in this row.
    std::size_t m_numbered = 0;
    Tally m_tally;
    std::uint64_t m_tallySerial = 0;
    std::array<int, kTallySlots> m_tallied{};
    std::int32_t m_height = 50;
    CDynamicRowListBox* m_owner = nullptr;
    double m_length = 0;
    // The item times generation m_length holds for; none after the items changed.
    std::uint64_t m_lengthGeneration = kNoLength;
    static constexpr std::uint64_t kNoLength = ~std::uint64_t{0};
    int m_linePasses = 0;
    // Of the outermost line pass: whether the items are in start order, and the longest one's duration.
    bool m_passSorted = false;
    double m_passLongest = 0;
    // Where the pass's last line started looking.
    std::size_t m_passCursor = 0;
    // The same for findItemsAt and the line passes, held while no item moves or changes its times (the generation it
    // was found at).
    std::uint64_t m_orderGeneration = kNoLength;
    bool m_orderSorted = false;
    double m_orderLongest = 0;
};

// Vertical space between rows: no items, no painting.
class CDynamicRowListBoxRowSpacer : public peru::CObject, public IDynamicRowListBoxRow
{
public:
    explicit CDynamicRowListBoxRowSpacer(int height) : m_height(height) {}

    int getItemCount() override { return 0; }
    peru::P<CDynamicRowListBoxRowItem> getItem(int) override { return nullptr; }
    void removeItemAt(int) override {}
    CDynamicRowListBox* getOwner() override { return nullptr; }
    void setOwner(CDynamicRowListBox*) override {}
    int getHeight() override { return m_height; }
    double getLength() override { return 0; }
    void computeLine(double start, double end, double& lineStart, double& lineEnd) override
    {
        lineStart = start;
        lineEnd = end;
    }
    void paint(wxDC&, const CDynamicRowListBoxPaintContext&) override {}
    peru::P<CDynamicRowListBoxRowItem> hitTest(const CDynamicRowListBoxPaintContext&, int, int, int&, int&,
                                               int&) override
    {
        return nullptr;
    }
    void detachItems() override {}

private:
    std::int32_t m_height;
};

} // namespace med
