#include "graphics/editor/drag_controller.h"

namespace graphics::components {

CDragController::CDragController(const peru::P<peru::IBase>& owner, const peru::P<CDragInfos>& dragInfos, int x, int y,
                                 const CMatrix& viewTransform)
    : m_owner(owner), m_dragInfos(dragInfos)
{
    // A singular transform inverts to the zero matrix, which maps every point to the origin.
    m_startPoint = CMatrix::TransformPoint(CMatrix::Inverse(viewTransform), CDoublePoint(x, y));
}

peru::P<COperation> CDragController::GetClickOperation(int, int, bool& endDrag)
{
    endDrag = false;
    return nullptr;
}

} // namespace graphics::components
