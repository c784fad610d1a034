/*
 * Paints an animation inside a document element and keeps it moving without a timer. Play starts
 * the clock, and while it runs each Paint measures the time since the last step, moves the
 * animation on by at most one frame, draws it and asks the paint context for the next paint; if no
 * paint comes, nothing moves. Save and Load carry the animation through documents by its type
 * name, which is looked up among the kinds registered by the factory at the end.
 */
#include "graphics/document/animation/animation_image.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/graphics.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/animation/tick_clock.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/xml_helpers.h"

namespace graphics::animation {

namespace {

// While the element plays an animation that does not play itself (a movie still being prepared),
// it looks again this often.
constexpr std::int32_t kIdleRepaint = 100;
// The next paint when the frame is due now.
constexpr std::int32_t kPromptRepaint = 10;

} // namespace

CGraphicAnimationImage::CGraphicAnimationImage()
{
    AddFlags(kFlagPlaceholder | kFlagClickToEdit);
}

peru::P<CGraphicElement> CGraphicAnimationImage::Create()
{
    return peru::P<CGraphicElement>(peru::adoptPtr(new CGraphicAnimationImage()));
}

void CGraphicAnimationImage::SetAnimation(const peru::P<IAnimation>& animation)
{
    // The playing flag and last tick stay as they are, so an element that is playing goes on with
    // the new animation.
    m_animation = animation;
}

void CGraphicAnimationImage::Play()
{
    // Without an animation the element never counts as playing. The zero tick makes the next paint
    // start the clock instead of measuring from an earlier run.
    m_playing = static_cast<bool>(m_animation);
    m_lastTick = 0;
    if (m_playing) {
        m_animation->Play();
        m_animation->Rewind();
    }
}

void CGraphicAnimationImage::Stop()
{
    m_playing = false;
    if (m_animation)
        m_animation->Stop();
}

void CGraphicAnimationImage::ClearContent()
{
    // The animation is released but not told to stop, since a copy of this element may still hold
    // and play the same object.
    m_playing = false;
    m_animation = nullptr;
}

wxString CGraphicAnimationImage::GetHint() const
{
    const wxString& own = GetOwnHint();
    // An own hint always wins; with flag bit 5 clear it is returned even when empty, so neither
    // the loading prompt nor the base hint appears.
    if (!own.empty() || !GetFlagBit5())
        return own;
    if (IsEmpty())
        return peru::toWxString(peru::localize("graphics.CGraphicAnimationImage.DoubleClickToLoadImage",
                                               "Double click to load an animation"));
    return CGraphicElement::GetHint();
}

peru::P<CGraphicElement> CGraphicAnimationImage::Clone() const
{
    // The copy starts stopped, but shares the animation object through Assign. Current frame and
    // play state live in that object, so stepping or stopping one element shows in the other.
    peru::P<CGraphicElement> copy = Create();
    copy->Assign(this);
    return copy;
}

void CGraphicAnimationImage::Assign(const CGraphicElement* other)
{
    CGraphicElement::Assign(other);
    auto* image = other ? peru::interfaceCast<CGraphicAnimationImage>(const_cast<CGraphicElement*>(other)) : nullptr;
    if (image)
        SetAnimation(image->GetAnimation());
}

void CGraphicAnimationImage::WriteAnimation(wxXmlNode* node, IResourceOutputStore* store)
{
    if (!m_animation)
        return;
    wxXmlNode* child = NewXmlChild(node, "animation");
    // Load passes this name to CreateAnimation, so it has to match the name of a registered kind.
    SetXmlProperty(child, "type", m_animation->GetTypeName());
    m_animation->Write(child, store);
}

void CGraphicAnimationImage::Save(wxXmlNode* node, IResourceOutputStore* store)
{
    CGraphicElement::Save(node, store);
    WriteAnimation(node, store);
}

void CGraphicAnimationImage::Load(wxXmlNode* node, IResourceInputStore* store)
{
    CGraphicElement::Load(node, store);
    wxXmlNode* child = FindXmlChild(node, "animation");
    if (!child)
        return;
    const wxString type = child->GetAttribute("type");
    if (type.empty())
        return;
    // An unknown type yields null, which is still set and leaves the element empty. A missing
    // child or type returned earlier and kept the animation already there.
    peru::P<IAnimation> animation = CreateAnimation(type);
    if (animation)
        animation->Read(child, store);
    SetAnimation(animation);
}

void CGraphicAnimationImage::DrawAnimation(TEffectGraphicsContext* gc, const CDoubleRect& rect)
{
    // Paint comes here only when it is not stepping frames; a playing animation is drawn directly,
    // so an override does not see those frames.
    if (m_animation)
        m_animation->Draw(gc, rect);
}

void CGraphicAnimationImage::Paint(CPaintContext& context)
{
    const CNinePointBox box = CMatrix::TransformBox(context.matrix, GetRotatedBox());
    const CDoubleRect outer = box.GetBounds();
    const CBoxOutline outline = box.GetOutline();
    // This rectangle is left unrotated because the graphics context's transform below adds the
    // rotation; the outline from the rotated box serves the border.
    const CDoubleRect device = CMatrix::TransformRect(context.matrix, CDoubleRect::fromCentre(GetCenter(), GetSize()));

    {
        CEffectNestedDC dc(*context.target);
        dc.SetFontCaching(true);
        peru::P<TEffectGraphicsContext> own;
        TEffectGraphicsContext* gc = context.graphicsContext;
        if (!gc) {
            own = GetEffectGraphicsContext(&dc);
            gc = own.get();
        }
        if (gc) {
            gc->PushState();
            const wxInterpolationQuality quality = gc->GetInterpolationQuality();
            gc->SetInterpolationQuality(wxINTERPOLATION_FAST);
            wxGraphicsMatrix m = gc->GetTransform();
            const CDoublePoint c = outer.getCenter();
            // The calls apply to points in reverse: move the centre to the origin, mirror, rotate,
            // move back. The picture thus turns and flips in place.
            m.Translate(c.x, c.y);
            if (std::fabs(GetRotation()) > 0.001)
                m.Rotate(GetRotation() * M_PI / 180.0);
            m.Scale(GetFlagByte(1) ? -1.0 : 1.0, GetFlagByte(0) ? -1.0 : 1.0);
            m.Translate(-c.x, -c.y);
            gc->SetTransform(m);

            if (m_animation && m_playing && !m_animation->IsEmpty() && m_animation->IsPlaying()) {
                const std::uint32_t now = GetTickCount();
                std::int64_t elapsed;
                if (m_lastTick != 0) {
                    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to
                    // 0x10 gives 32 ms.
                    elapsed = static_cast<std::uint32_t>(now - m_lastTick);
                } else {
                    // Equal to the delay, this does not pass the test below, so the first paint
                    // after Play shows the first frame without stepping.
                    elapsed = m_animation->GetDelay();
                    m_lastTick = now;
                }
                if (elapsed > m_animation->GetDelay()) {
                    // On the last frame a looping animation starts over; otherwise Stop clears
                    // m_playing and no further paint is requested below.
                    if (!m_animation->NextFrame()) {
                        if (m_animation->IsLooping())
                            m_animation->Rewind();
                        else
                            Stop();
                    }
                    // A late paint still steps one frame. With 250 ms passed and a delay of 100,
                    // the remainder 50 makes the next paint due in 50 ms. The delay is now the new
                    // frame's, and the check avoids dividing by zero.
                    if (m_animation->GetDelay() > 0)
                        elapsed %= m_animation->GetDelay();
                    m_lastTick = now;
                }
                m_animation->Draw(gc, device);
                if (m_playing) {
                    // A frame that is already due (or a file that names no delay) is painted again soon,
                    // never asked for at once or in the past.
                    const std::int64_t due = m_animation->GetDelay() - elapsed;
                    context.RequestRepaint(due > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(
                                                         due, std::numeric_limits<std::int32_t>::max()))
                                                   : kPromptRepaint);
                }
            } else {
                DrawAnimation(gc, device);
                // Only shortens the wait: 0 counts as no request and becomes 100, 400 becomes 100,
                // and 50 stays.
                if (m_playing && (context.repaintAfter == 0 || context.repaintAfter > kIdleRepaint))
                    context.repaintAfter = kIdleRepaint;
            }
            gc->SetInterpolationQuality(quality);
            gc->PopState();
            gc->GetContext()->Flush();
        }
    }

    // Other paint modes get the picture alone, without border or placeholder.
    if (context.paintMode != 1 && context.paintMode != 2)
        return;
    wxDC& dc = *context.target;
    CSkinManager* skin = CSkinManager::GetInstance().get();
    auto frame = [skin](int index) { return skin ? skin->GetFrameColour(index) : *wxBLACK; };
    if (!GetFlagBit2()) {
        dc.SetPen(wxPen(frame(0), 1, wxPENSTYLE_SOLID));
        if (IsEmpty())
            dc.DrawPolygon(outline.GetCount(), outline.wxPoints);
    } else if (GetFlagBit4() && IsEmpty()) {
        dc.SetPen(wxPen(frame(1), 1, wxPENSTYLE_SOLID));
        dc.DrawPolygon(outline.GetCount(), outline.wxPoints);
    }
    if (!IsEmpty())
        return;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const wxString caption = peru::toWxString(peru::localize("graphics.Image.ClickMe", "Click me!"));
    const wxBitmap* icon = skin ? skin->GetBitmap("22x22_ClickImage.png", true) : nullptr;
    DrawPlaceholder(dc, caption, outer, GetFlagBit2(), icon);
}

// Factory

CGraphicElementAnimationFactory::CGraphicElementAnimationFactory()
{
    // Until a kind is registered, CreateAnimation returns null for its name and Load leaves the
    // element empty.
    RegisterAnimationKind(peru::P<IAnimation>(CAnimation::Create()));
    RegisterAnimationKind(peru::P<IAnimation>(CGIFAnimation::Create()));
}

peru::P<CGraphicElementAnimationFactory> CGraphicElementAnimationFactory::Create()
{
    return peru::adoptPtr(new CGraphicElementAnimationFactory());
}

peru::P<CGraphicElement> CGraphicElementAnimationFactory::CreateElement(const wxString& name)
{
    // Case is ignored here; any other name gives null.
    if (name.CmpNoCase("animation-image") == 0)
        return CGraphicAnimationImage::Create();
    return {};
}

IAnimationElement* castToAnimationElement(peru::IBase* object, bool followDelegate)
{
    return object ? peru::interfaceCast<IAnimationElement>(object, followDelegate) : nullptr;
}

} // namespace graphics::animation
