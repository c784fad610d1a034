#pragma once
// Objects grouped into ordered layers of a kind, bottom first.
#include <cstdint>
#include <vector>

#include "framework/core/object/object.h"

namespace graphics {

class CGraphicLayer : public peru::CObject
{
public:
    static peru::P<CGraphicLayer> Create();

    std::int32_t GetKind() const { return m_kind; }
    void SetKind(std::int32_t kind) { m_kind = kind; }
    void AddItem(const peru::P<peru::IBase>& item) { m_items.push_back(item); }
    bool IsEmpty() const { return m_items.empty(); }
    const std::vector<peru::P<peru::IBase>>& GetItems() const { return m_items; }

private:
    CGraphicLayer() = default;

    std::vector<peru::P<peru::IBase>> m_items;
    std::int32_t m_kind = 0;
};

class CGraphicLayers : public peru::CObject
{
public:
    CGraphicLayers() = default;

    // Null when there is none.
    peru::P<CGraphicLayer> GetTopLayer() const;
    peru::P<CGraphicLayer> AddLayer(std::int32_t kind);
    // Consecutive items of one kind share the top layer, except kind 1, whose layers hold one item.
    peru::P<CGraphicLayer> GetOrAddTopLayer(std::int32_t kind);
    const std::vector<peru::P<CGraphicLayer>>& GetLayers() const { return m_layers; }

private:
    std::vector<peru::P<CGraphicLayer>> m_layers;
};

} // namespace graphics
