#pragma once
// Rich text laid along the circle inscribed in the element's box, outside ("convex") or inside
// ("concav") the circle, starting at the top and turned by the element's rotation.
#include "graphics/document/graphic_text.h"

namespace graphics {

class CGraphicTextCircle : public CGraphicText
{
public:
    static peru::P<CGraphicElement> Create();

    std::int32_t GetCircleType() const { return m_circleType; }
    void SetCircleType(std::int32_t type) { m_circleType = type; }

    // A circle's extent does not change with its rotation.
    void SetExtent(const CDoubleSize& extent) override { SetSize(extent.width, extent.height); }
    CDoubleSize GetRotatedExtent() const override { return GetSize(); }
    void Paint(CPaintContext& context) override;
    peru::P<CGraphicElement> Clone() const override;
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return 4; }
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

private:
    std::int32_t m_circleType = 0;
};

// The text circle behind the object, following inner objects when asked; null when none.
CGraphicTextCircle* AsGraphicTextCircle(peru::IBase* object, bool followInner = true);

} // namespace graphics
