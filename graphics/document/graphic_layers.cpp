/*
 * Stacks layers in the order they were added, with the last one as the top.
 */
#include "graphics/document/graphic_layers.h"

namespace graphics {

peru::P<CGraphicLayer> CGraphicLayer::Create()
{
    return peru::P<CGraphicLayer>(peru::adoptPtr(new CGraphicLayer()));
}

peru::P<CGraphicLayer> CGraphicLayers::GetTopLayer() const
{
    return m_layers.empty() ? peru::P<CGraphicLayer>() : m_layers.back();
}

peru::P<CGraphicLayer> CGraphicLayers::AddLayer(std::int32_t kind)
{
    peru::P<CGraphicLayer> layer = CGraphicLayer::Create();
    layer->SetKind(kind);
    m_layers.push_back(layer);
    return layer;
}

peru::P<CGraphicLayer> CGraphicLayers::GetOrAddTopLayer(std::int32_t kind)
{
    peru::P<CGraphicLayer> top = GetTopLayer();
    // If an item is added after each call, the kinds 2, 2, 1, 1 give three layers. An empty layer
    // of kind 1 is still reused.
    if (!top || top->GetKind() != kind || (kind == 1 && !top->IsEmpty()))
        return AddLayer(kind);
    return top;
}

} // namespace graphics
