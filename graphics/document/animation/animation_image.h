#pragma once
// The element that shows an animation in a document ("animation-image"), stepped by painting:
// each paint of a playing element works out the time passed, steps the animation at most one
// frame and asks the paint context for the next paint.
#include <cstdint>

#include "framework/core/object/object.h"
#include "graphics/document/animation/animation.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_element.h"

namespace graphics::animation {

// What every element that shows an animation offers.
struct IAnimationElement : public virtual peru::IBase
{
    virtual void Stop() = 0;
    virtual void Play() = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool HasAnimation() const = 0;
    // The element's hover bit (0x4).
    virtual bool GetElementFlagBit2() const = 0;
    virtual peru::P<IAnimation> GetAnimation() const = 0;
};

class CGraphicAnimationImage : public CGraphicElement, public IAnimationElement
{
public:
    CGraphicAnimationImage();
    static peru::P<CGraphicElement> Create();

    void Paint(CPaintContext& context) override;
    bool IsEmpty() const override { return !m_animation; }
    wxString GetHint() const override;
    peru::P<CGraphicElement> Clone() const override;
    // Shares the other's animation object.
    void Assign(const CGraphicElement* other) override;
    int GetType() const override { return kTypeAnimation; }
    wxString GetCustomTypeName() const override { return "animation-image"; }
    void ClearContent() override;
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;

    void Stop() override;
    void Play() override;
    bool IsPlaying() const override { return m_playing; }
    bool HasAnimation() const override { return static_cast<bool>(m_animation); }
    bool GetElementFlagBit2() const override { return GetFlagBit2(); }
    peru::P<IAnimation> GetAnimation() const override { return m_animation; }

    virtual void SetAnimation(const peru::P<IAnimation>& animation);
    // The "animation" child, when an animation is set.
    virtual void WriteAnimation(wxXmlNode* node, IResourceOutputStore* store);
    virtual void DrawAnimation(TEffectGraphicsContext* gc, const CDoubleRect& rect);

protected:
    peru::P<IAnimation> m_animation;
    // The tick of the last frame step; 0 until the first paint after Play.
    std::uint32_t m_lastTick = 0;
    bool m_playing = false;
};

// Makes "animation-image" elements; registers the frame-list and GIF kinds when constructed.
class CGraphicElementAnimationFactory : public peru::CObject, public IGraphicElementFactory
{
public:
    CGraphicElementAnimationFactory();
    static peru::P<CGraphicElementAnimationFactory> Create();
    peru::P<CGraphicElement> CreateElement(const wxString& name) override;
};

// The object's animation-element face, or null. followDelegate: ask the object it delegates to.
IAnimationElement* castToAnimationElement(peru::IBase* object, bool followDelegate);

} // namespace graphics::animation
