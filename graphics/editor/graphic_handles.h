#pragma once
// The editor's on-canvas selection handles: eight resize handles and the centre move handle, the
// rotation handle, and the play/stop button over a selected animation. Each paints itself inside
// the view, answers hit tests in window pixels and makes the drag that carries its interaction.
#include "graphics/document/animation/animation_image.h"
#include "graphics/editor/drag_controller.h"
#include "graphics/editor/graphic_controls.h"

namespace graphics::components {

class CGraphicHandle : public CGraphicControl
{
public:
    // Empty when a press starts no drag.
    virtual peru::P<CDragController> CreateDragController(const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                          const CMatrix& viewTransform);
    virtual void UpdatePlacement(CPaintContext& /*context*/, CDragInfos* /*dragInfos*/) {}
    virtual wxString GetHintText() const { return wxString(); }
    wxString GetHint() const override { return GetHintText(); }

protected:
    CGraphicHandle() = default;
    // The 8 x 8 box around the window centre, rounded down.
    bool hitSmallBox(double x, double y, CPaintContext& context) const;
    // The shared look of the move/resize and rotation handles.
    void setHandleStyle(CPaintContext& context) const;
};

class CGraphicHandleMoveResize : public CGraphicHandle
{
public:
    static peru::P<CGraphicHandleMoveResize> Create();

    void Paint(CPaintContext& context) override;
    int GetCursor() const override;
    wxString GetHintText() const override;
    int GetControlKind() const override { return 1; }
    bool HitTest(double x, double y, CPaintContext& context) override { return hitSmallBox(x, y, context); }
    // The centre handle moves, the others resize.
    peru::P<CDragController> CreateDragController(const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                  const CMatrix& viewTransform) override;

    void SetHandlePosition(int position) { m_position = position; }
    int GetHandlePosition() const { return m_position; }
    void SetPivot(const CDoublePoint& pivot) { m_pivot = pivot; }
    void SetFrameAngle(double degrees) { m_frameAngle = degrees; }

protected:
    CGraphicHandleMoveResize();

private:
    int m_position = 4;
    CDoublePoint m_pivot;
    double m_frameAngle = 0;
};

class CGraphicHandleRotate : public CGraphicHandle
{
public:
    static peru::P<CGraphicHandleRotate> Create();

    void Paint(CPaintContext& context) override;
    int GetCursor() const override { return 6; } // wxCURSOR_HAND
    wxString GetHintText() const override;
    int GetControlKind() const override { return 0; }
    bool HitTest(double x, double y, CPaintContext& context) override { return hitSmallBox(x, y, context); }
    peru::P<CDragController> CreateDragController(const peru::P<CDragInfos>& dragInfos, int x, int y,
                                                  const CMatrix& viewTransform) override;

    // The document point the handle's line runs to (the selection's centre).
    void SetAnchor(const CDoublePoint& anchor)
    {
        m_anchor = anchor;
        m_hasAnchor = true;
    }

protected:
    CGraphicHandleRotate();

private:
    CDoublePoint m_anchor;
    bool m_hasAnchor = false;
};

// A 60 x 60 play/stop button centred on a selected animation.
class CGraphicHandleAnimation : public CGraphicHandle
{
public:
    static constexpr int kSize = 60;

    static peru::P<CGraphicHandleAnimation> Create(const peru::P<animation::IAnimationElement>& element);

    // Nothing while the animation plays and the pointer is off the element.
    void Paint(CPaintContext& context) override;
    int GetCursor() const override { return 6; } // wxCURSOR_HAND
    wxString GetHintText() const override;
    int GetControlKind() const override { return 0; }
    bool HitTest(double x, double y, CPaintContext& context) override;
    // Plays or stops when visible, then repaints the window (a wxWindow).
    void OnClick(wxObject* source) override;
    // Centred on the selection, shown only when the selection is larger than the button on screen.
    void UpdatePlacement(CPaintContext& context, CDragInfos* dragInfos) override;

    CDoubleRect GetWindowBox(const CPaintContext& context) const;

protected:
    explicit CGraphicHandleAnimation(const peru::P<animation::IAnimationElement>& element);

private:
    peru::P<animation::IAnimationElement> m_element;
};

} // namespace graphics::components
