#pragma once
// The owner-drawn window the track list stands on: rows of timed items along one time axis,
// in one line or wrapped into several, scrolled smoothly. Times are seconds, the time scale is
// pixels per second, and the listeners are not owned and may be null.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "app/project/dynamic_row_list_box_row.h"
#include "framework/core/toolkit/pointer_tip.h"
#include "graphics/document/geometry.h"
#include "graphics/document/matrix.h"

namespace med {

class CDynamicRowListBox;

struct IDynamicRowListBoxSelectTimeListener
{
    virtual ~IDynamicRowListBoxSelectTimeListener() = default;
    // Button 1 for a left press or a double click, 2 for a right press.
    virtual void onTimeSelected(CDynamicRowListBox* list, double time, int button) = 0;
};

struct IDynamicRowListBoxDragListener
{
    virtual ~IDynamicRowListBoxDragListener() = default;
    virtual void onDragStarted(CDynamicRowListBox* list, int row, int index) = 0;
    virtual void onDragMoved(CDynamicRowListBox* list, int row, int index) = 0;
    // x is the pointer's x plus the scroll position.
    virtual void onDragEnded(CDynamicRowListBox* list, int row, int index, int x) = 0;
};

struct IDynamicRowItemChangeListener
{
    virtual ~IDynamicRowItemChangeListener() = default;
    virtual void onItemSelected(CDynamicRowListBox* list, CDynamicRowListBoxRowItem* item) = 0;
    virtual void onItemRemoved(CDynamicRowListBox* list, CDynamicRowListBoxRowItem* item) = 0;
};

struct IDynamicRowListBoxResizeListener
{
    virtual ~IDynamicRowListBoxResizeListener() = default;
    virtual void onResizeStarted(CDynamicRowListBox* list, int row, int index) = 0;
    // Both start at -1; a value not above 0 sets no limit.
    virtual void getResizeLimits(CDynamicRowListBox* list, int row, int index, double& minDuration,
                                 double& maxDuration) = 0;
    virtual void onResizeEnded(CDynamicRowListBox* list, int row, int index, int x) = 0;
};

class CDynamicRowListBox : public wxWindow
{
public:
    static constexpr int kDragTimerId = 6199;
    static constexpr int kDeleteMenuId = 1;
    static constexpr int kAutoScrollZone = 15;
    static constexpr int kHandleSize = 10;
    static constexpr int kMaxDragImages = 10;
    static constexpr int kMaxDragImageWidth = 4096;
    static constexpr int kMaxLineCount = 100000;

    // Moves the view towards the target offset in small steps. It runs on the GUI thread from a
    // timer, so nothing but the window's own thread ever touches the window.
    class CSmoothScrolling : public wxTimer
    {
    public:
        explicit CSmoothScrolling(CDynamicRowListBox* list) : m_list(list) {}

        // Far from the target the view moves fast, near it one pixel at a time.
        static double computeStep(double distance, bool stepLimited);
        // One step; false when the target was already reached.
        bool step();
        void start();

        std::int32_t target = 0;
        double current = 0;
        bool stepLimited = false;

    protected:
        void Notify() override;

    private:
        CDynamicRowListBox* m_list;
    };

    CDynamicRowListBox(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxPanelNameStr);
    ~CDynamicRowListBox() override;

    virtual void updateScrollbar();
    virtual void deleteSelectedItems();
    virtual void onSizeChanged(wxSizeEvent& event);
    virtual bool isInDoubleClick() { return m_inDoubleClick; }
    virtual void beginUpdate();
    virtual void endUpdate();
    virtual bool isUpdating() { return m_updateDepth > 0; }
    virtual void setTimeScale(double pixelsPerSecond);
    virtual void selectAllItems();
    virtual double getTotalLength();
    virtual void computeLine(double start, double end, double& lineStart, double& lineEnd);
    virtual void removeItemAt(int row, int index);
    virtual void removeItem(CDynamicRowListBoxRowItem* item);
    virtual void beginDrag();
    virtual void notifyDragMoved();
    virtual void endDrag(bool cancelled);
    virtual void beginResize();
    virtual void updateResize();
    virtual void endResize(bool cancelled);
    virtual void paintContent(wxDC& dc);
    virtual void paintScrollZones(wxDC& dc);
    virtual wxRect getContentRect();
    virtual void fillContextMenu(CDynamicRowListBoxRowItem* item, wxMenu* menu, bool& show);
    virtual void onMouseMove(wxMouseEvent& event);
    virtual void onLeftDown(wxMouseEvent& event);
    virtual void onLeftDoubleClick(wxMouseEvent& event);

    void setWrapMode(bool wrapped);
    bool isWrapMode() const { return m_wrapMode; }
    void addRow(IDynamicRowListBoxRow* row);
    int getRowCount() const { return static_cast<int>(m_rows.size()); }
    peru::P<IDynamicRowListBoxRow> getRow(int index) const { return m_rows[index]; }
    void setSelection(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items);
    std::vector<peru::P<CDynamicRowListBoxRowItem>> getSelection() const { return m_selection; }
    int getSelectionRow() const { return m_selectionRow; }
    void addToSelection(CDynamicRowListBoxRowItem* item, bool notify);
    void selectOnly(CDynamicRowListBoxRowItem* item, bool notify);
    double getTimeScale() const { return m_timeScale; }

    int getRowTop(int row);
    int getRowAt(int y);
    int getLineHeight();
    int getLineCount();
    int getLineAt(int y, int& lineTop);
    double getTimeAt(int x, int y);
    std::vector<graphics::CDoublePoint> getTimePositions(double time);
    peru::P<CDynamicRowListBoxRowItem> hitTestItem(int x, int y, int& offsetX, int& offsetY, int& index);
    int getAutoScrollDirection();
    void recomputeLines(int first, int last);
    graphics::CMatrix getTransform(double k);
    double getVisibleTimeWidth();
    int getContentExtent();
    int getScrollPosition();
    void getLineRange(int line, double& start, double& end);

    void setSelectTimeListener(IDynamicRowListBoxSelectTimeListener* listener) { m_selectTimeListener = listener; }
    void setDragListener(IDynamicRowListBoxDragListener* listener) { m_dragListener = listener; }
    void setItemChangeListener(IDynamicRowItemChangeListener* listener) { m_itemChangeListener = listener; }
    // The listener hears that an item left the rows by another road than the list's removals.
    void tellItemRemoved(CDynamicRowListBoxRowItem* item)
    {
        keepLeaving(item);
        if (m_itemChangeListener)
            m_itemChangeListener->onItemRemoved(this, item);
    }
    void setResizeListener(IDynamicRowListBoxResizeListener* listener) { m_resizeListener = listener; }
    // While set, every item the listener hears of leaving the rows is kept there too: a step of the history keeps
    // the row items of the items its edit took away, and need not hold every row item while the edit runs.
    void setLeavingItems(std::vector<peru::P<CDynamicRowListBoxRowItem>>* leaving) { m_leaving = leaving; }
    // What the Delete key and the context menu's Delete run on the selection; deleteSelectedItems when empty. The
    // window that holds the list gives its own, which also brings its other views and marks up to date.
    void setDeleteHandler(std::function<void()> handler) { m_deleteHandler = std::move(handler); }

    // What the paint handler draws: the content and the frame, or the snapshot while updating.
    void paintWindow(wxDC& dc);

    // The limits a resize applies to the dragged edge's time t.
    static double clampResizeStart(double t, double end, double minDuration, double maxDuration);
    static double clampResizeEnd(double t, double start, double totalLength, double minDuration, double maxDuration);

    bool isDragging() const { return !m_draggedItems.empty(); }
    bool isResizing() const { return m_resizing.item.get() != nullptr; }
    const std::vector<peru::P<CDynamicRowListBoxRowItem>>& getDraggedItems() const { return m_draggedItems; }
    std::size_t getDragImageCount() const { return m_dragImages.size(); }
    const CSmoothScrolling& getScroller() const { return m_scroller; }
    wxScrollBar* getScrollBar() const { return m_scrollBar; }
    peru::P<CDynamicRowListBoxRowItem> getHoveredItem() const { return m_hovered.item; }
    bool isEdgeArmed() const { return m_edgeArmed; }
    bool hasSnapshot() const { return m_snapshot != nullptr; }
    // The gesture state subclasses snap, drop and paint with.
    int getDragRow() const { return m_dragOrigin.row; }
    // From the pointer to the pressed item's left edge, in pixels.
    wxPoint getDragGrabOffset() const { return m_dragOrigin.offset; }
    peru::P<CDynamicRowListBoxRowItem> getResizingItem() const { return m_resizing.item; }
    int getResizingRow() const { return m_resizing.row; }
    int getResizingIndex() const { return m_resizing.index; }
    bool isResizingStartEdge() const { return m_resizeStartEdge; }
    IDynamicRowListBoxResizeListener* getResizeListener() const { return m_resizeListener; }
    wxPoint getPointerPosition() const { return m_pointer; }
    bool isPointerInside() const { return m_pointerInside; }
    bool hasPressedItem() const { return m_pressed.item.get() != nullptr; }
    // The time span of a line of the wrapped layout; false for a line that does not exist.
    bool getLineTimes(int line, double& start, double& end);

private:
    struct ItemRef
    {
        peru::P<CDynamicRowListBoxRowItem> item;
        int index = -1;
        int row = -1;
        wxPoint offset;
    };
    struct LineRecord
    {
        double start = 0;
        double end = 0;
    };

    int getIntOffset() const { return static_cast<int>(m_scroller.current); }
    // Back through getTransform (1); exact, as the transform only scales and shifts.
    graphics::CDoublePoint mapBack(double x, double y);
    int getUsableWidth();
    void setTarget(int target);
    void clearSelection() { m_selection.clear(); }
    bool isSelected(const CDynamicRowListBoxRowItem* item) const;
    void ensureLines();
    int countLines();
    void layoutScrollbar();
    void deleteDragImages();
    void paintRows(wxDC& dc);
    void paintDragImages(wxDC& dc);

    void onScroll(wxScrollEvent& event);
    void onPaint(wxPaintEvent& event);
    void onEnterLeave(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onWheel(wxMouseEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onRightUp(wxMouseEvent& event);
    void onDeleteCommand(wxCommandEvent& event);
    void deleteSelection();
    void onDragTimer(wxTimerEvent& event);

    std::vector<peru::P<IDynamicRowListBoxRow>> m_rows;
    wxPoint m_pointer;
    bool m_pointerInside = false;
    std::int32_t m_updateDepth = 0;
    std::vector<peru::P<CDynamicRowListBoxRowItem>> m_selection;
    std::int32_t m_selectionRow = -1;
    std::vector<peru::P<CDynamicRowListBoxRowItem>> m_draggedItems;
    ItemRef m_dragOrigin;
    ItemRef m_hovered;
    ItemRef m_resizing;
    bool m_resizeStartEdge = false;
    bool m_edgeArmed = false;
    ItemRef m_pressed;
    wxPoint m_pressPosition{-100, -100};
    peru::P<CDynamicRowListBoxRowItem> m_menuItem;
    wxPoint m_menuPosition;
    // A right press on this window whose release opens the context menu: opened on the press, the menu took
    // the release as a click beside it and closed at once.
    bool m_rightPressed = false;
    double m_timeScale = 1.0;
    std::int32_t m_autoScrollZone = kAutoScrollZone;
    IDynamicRowListBoxDragListener* m_dragListener = nullptr;
    IDynamicRowListBoxSelectTimeListener* m_selectTimeListener = nullptr;
    IDynamicRowListBoxResizeListener* m_resizeListener = nullptr;
    IDynamicRowItemChangeListener* m_itemChangeListener = nullptr;
    std::vector<peru::P<CDynamicRowListBoxRowItem>>* m_leaving = nullptr;
    void keepLeaving(CDynamicRowListBoxRowItem* item)
    {
        if (m_leaving && item)
            m_leaving->emplace_back(item);
    }
    std::function<void()> m_deleteHandler;
    std::int32_t m_cachedLineCount = -1;
    bool m_wrapMode = false;
    std::vector<LineRecord> m_lines;
    wxScrollBar* m_scrollBar = nullptr;
    std::vector<wxBitmap*> m_dragImages;
    wxTimer m_dragTimer;
    bool m_inDoubleClick = false;
    wxBitmap* m_snapshot = nullptr;
    CSmoothScrolling m_scroller;
    // The label of the item under the pointer.
    peru::CPointerTip m_tip{*this};
    // Lines are rebuilt and read on the GUI thread only; the lock stays for subclasses that take it.
    wxCriticalSection m_linesLock;
};

} // namespace med
