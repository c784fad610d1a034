/*
 * Passes an editor layer's paint call on to the listener, adding the order the painter was made
 * with; with a null listener it draws nothing.
 */
#include "app/production/editor_painter.h"

namespace med {

peru::P<CEditorPainter> CEditorPainter::create(IEditorPainterListener* listener, std::int32_t order)
{
    return peru::adoptPtr(new CEditorPainter(listener, order));
}

CEditorPainter::CEditorPainter(IEditorPainterListener* listener, std::int32_t order)
    : m_listener(listener), m_order(order)
{}

void CEditorPainter::Paint(graphics::components::IView* view, graphics::CPaintContext& context)
{
    if (m_listener)
        m_listener->paintOverlay(m_order, view, context);
}

} // namespace med
