#pragma once
// The editor as the operations see it: its guide lines and its selection. An operation bound to
// an editor (COperationEditor) reaches it only through this face, so operations stay testable
// without a window.
#include <vector>

#include "framework/core/object/object.h"
#include "graphics/document/graphic_element.h"

namespace graphics::components {

class CGuideLine;

class IEditor
{
public:
    virtual ~IEditor() = default;

    virtual int GetGuideLineCount() = 0;
    // Appends the line and repaints.
    virtual void AddGuideLine(const peru::P<CGuideLine>& line) = 0;
    // Removes the first entry that is this line, if any, and repaints.
    virtual void RemoveGuideLine(const peru::P<CGuideLine>& line) = 0;
    // Replaces the selection, keeping the elements' selected marks in step; with rebuild the
    // on-canvas handles are made afresh.
    virtual void SetSelection(const std::vector<peru::P<CGraphicElement>>& elements, bool rebuild) = 0;
    virtual std::vector<peru::P<CGraphicElement>> GetSelection() = 0;
};

} // namespace graphics::components
