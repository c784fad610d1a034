#pragma once
// Lets a dialog or wizard page draw over a graphic editor: the painter sits in one of the editor's
// painter layers and hands every paint to its owner with the layer order it was made for.
#include <cstdint>

#include "framework/core/object/object.h"
#include "graphics/editor/view.h"

namespace med {

class IEditorPainterListener
{
public:
    virtual ~IEditorPainterListener() = default;
    virtual void paintOverlay(std::int32_t order, graphics::components::IView* view,
                              graphics::CPaintContext& context) = 0;
};

class CEditorPainter : public peru::CObject, public graphics::components::IPainter
{
public:
    // The listener is not owned and must outlive the painter's layer.
    static peru::P<CEditorPainter> create(IEditorPainterListener* listener, std::int32_t order);
    CEditorPainter(IEditorPainterListener* listener, std::int32_t order);

    void Paint(graphics::components::IView* view, graphics::CPaintContext& context) override;

    std::int32_t getOrder() const { return m_order; }

private:
    IEditorPainterListener* m_listener;
    std::int32_t m_order;
};

} // namespace med
