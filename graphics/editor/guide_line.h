#pragma once
// Guide lines: horizontal and vertical lines the user places from the editor's rulers and onto
// which dragged elements snap. They belong to the editor, not to the document, and are added and
// removed as undoable steps.
#include <wx/brush.h>
#include <wx/pen.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"
#include "graphics/document/paint_context.h"

namespace graphics::components {

class CGuideLine : public peru::CObject
{
public:
    // Paint states: normal, the line a click would remove, the line being placed.
    enum { kStateNormal = 0, kStateRemove = 1, kStatePlacing = 2 };

    // 0 a horizontal line from the left ruler, 1 a vertical one from the top ruler; null otherwise.
    static peru::P<CGuideLine> CreateGuideLine(int orientation);
    static wxPen GetPen(int state, bool dotted);
    static wxBrush GetBrush(int state);

    virtual int GetOrientation() const = 0;
    virtual void Paint(CPaintContext& context, int state) = 0;
    virtual peru::P<CGuideLine> Clone() const = 0;

    CDoublePoint GetPosition() const { return m_position; }
    void SetPosition(double x, double y) { m_position = CDoublePoint(x, y); }

private:
    CDoublePoint m_position;
};

// The line y = position.y, with its knob in the left ruler.
class CGuideLineVertical : public CGuideLine
{
public:
    int GetOrientation() const override { return 0; }
    void Paint(CPaintContext& context, int state) override;
    peru::P<CGuideLine> Clone() const override;
};

// The line x = position.x, with its knob in the top ruler.
class CGuideLineHorizontal : public CGuideLine
{
public:
    int GetOrientation() const override { return 1; }
    void Paint(CPaintContext& context, int state) override;
    peru::P<CGuideLine> Clone() const override;
};

} // namespace graphics::components
