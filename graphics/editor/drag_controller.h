#pragma once
// The base of every drag interaction of the editor. While the mouse moves, a controller changes
// the elements directly for live feedback; when the drag commits it first puts everything back
// and then hands over one operation whose Do applies the change again, so the history records
// the change once.
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "framework/core/object/object.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/editor/drag_infos.h"
#include "graphics/editor/operation.h"

namespace graphics::components {

class CDragController : public peru::CObject
{
public:
    // The cache modes of the editor's drag painting.
    enum { kModeNormal = 0, kModeCachedWithoutMoved = 1, kModeCachedWithMoved = 2 };

    // The press point (window pixels) is kept in document units; a view transform that cannot
    // be inverted puts it at the origin.
    CDragController(const peru::P<peru::IBase>& owner, const peru::P<CDragInfos>& dragInfos, int x, int y,
                    const CMatrix& viewTransform);

    // One step; true when something changed.
    virtual bool OnDrag(int x, int y, const CMatrix& viewTransform) = 0;
    virtual bool UpdateControls() { return true; }
    // Null when the drag changed nothing worth recording.
    virtual peru::P<COperation> GetOperation() = 0;
    virtual void RecordStartState() = 0;
    virtual void RestoreStartState() = 0;
    virtual void RestoreBeforeCommit() = 0;
    virtual bool EndsOnLeave() { return false; }
    virtual peru::P<COperation> GetClickOperation(int x, int y, bool& endDrag);
    virtual wxString GetClickHint() { return wxString(); }
    virtual void Paint(CPaintContext&) {}
    // A stock cursor id, or -1 for the standard arrow.
    virtual int GetCursor() { return -1; }
    virtual bool WantsDragImage() = 0;
    virtual bool UsesCachedBackground() { return m_mode != kModeNormal; }
    virtual int GetMode() { return m_mode; }
    virtual void SetMode(int mode) { m_mode = mode; }
    virtual bool GetModifiersEnabled() { return m_modifiersEnabled; }
    virtual bool SetModifiersEnabled(bool enabled) { return m_modifiersEnabled = enabled; }
    virtual wxString GetHintText() { return wxString(); }
    virtual bool PaintsAfterRulers() { return false; }
    virtual bool AllowsAutoScroll() { return true; }

    void SetDragBounds(const CDoubleRect& bounds)
    {
        m_bounds = bounds;
        m_boundsSet = true;
    }
    bool HasDragBounds() const { return m_boundsSet; }
    CDoubleRect GetDragBounds() const { return m_bounds; }
    wxPoint GetLastPoint() const { return m_lastPoint; }
    CDoublePoint GetStartPoint() const { return m_startPoint; }
    const peru::P<CDragInfos>& GetDragInfos() const { return m_dragInfos; }
    const peru::P<peru::IBase>& GetOwner() const { return m_owner; }

protected:
    peru::P<peru::IBase> m_owner;
    wxPoint m_lastPoint{0, 0};
    CDoublePoint m_startPoint;
    peru::P<CDragInfos> m_dragInfos;
    CDoubleRect m_bounds;
    bool m_boundsSet = false;
    bool m_modifiersEnabled = true;
    int m_mode = kModeCachedWithoutMoved;
};

} // namespace graphics::components
