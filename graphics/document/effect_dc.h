#pragma once
// Device contexts that alter what painters draw without the painters knowing: mask mode (all
// white, pictures as their opaque shape), grey mode (luma grey), pen and brush locks, a contrast
// outline for text in the background colour, font caching and text laid along a circle.
//
// Every DC here is cairo: one implementation (CEffectDCImpl, a graphics-context DC) carries the
// effects, and each TEffectDC instance is a wxDC built on it. The template arguments name the
// source the DC draws into: a bitmap, a memory DC, a window DC, a window's paint DC, or another
// effect DC, whose cairo context is shared (its transform and clip come back when this one dies).
#include <cstdint>
#include <functional>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"

namespace graphics {

struct IEffectDC
{
    virtual ~IEffectDC() = default;
    virtual bool IsBrushLocked() const = 0;
    virtual bool IsPenLocked() const = 0;
    // Null unlocks and leaves the current brush; a brush is set unaltered.
    virtual void LockBrush(const wxBrush* brush) = 0;
    virtual const wxBrush& GetBrush() const = 0;
    virtual void LockPen(const wxPen* pen) = 0;
    virtual const wxPen& GetPen() const = 0;
    virtual void SetMaskMode(bool on) = 0;
    virtual bool IsMaskMode() const = 0;
};

// Where the circle text stands after a run: the next run continues from here.
struct CCircleTextState
{
    double radius = 0;
    double lineOffset = 0;
    double angle = 0;
    double travelled = 0;
    bool full = false;
};

// One placed character of circle text (tests record them through the glyph sink).
struct CCircleGlyph
{
    wxString text;
    int x = 0;
    int y = 0;
    double degrees = 0;
};
using CircleGlyphSink = std::function<void(const CCircleGlyph&)>;
void SetCircleGlyphSink(CircleGlyphSink sink);

// Luma grey, alpha 255.
wxColour LumaGrey(const wxColour& colour);

class CEffectDCImpl : public wxGCDCImpl
{
public:
    // Draws into the bitmap through a memory DC that lives as long as this DC.
    CEffectDCImpl(wxDC* owner, wxBitmap& bitmap);
    CEffectDCImpl(wxDC* owner, const wxMemoryDC& dc);
    CEffectDCImpl(wxDC* owner, const wxWindowDC& dc);
    // A paint DC of the window, made here (inside a paint handler).
    CEffectDCImpl(wxDC* owner, wxWindow* window);
    // Another DC: an effect DC shares its cairo context; other DCs get a context of their own.
    CEffectDCImpl(wxDC* owner, wxDC& source);
    ~CEffectDCImpl() override;

    void SetFont(const wxFont& font) override;
    void SetPen(const wxPen& pen) override;
    void SetBrush(const wxBrush& brush) override;
    void SetTextForeground(const wxColour& colour) override;
    void DoDrawBitmap(const wxBitmap& bitmap, wxCoord x, wxCoord y, bool useMask = false) override;
    void DoDrawText(const wxString& text, wxCoord x, wxCoord y) override;
    wxSize GetPPI() const override;

    void LockBrush(const wxBrush* brush);
    void LockPen(const wxPen* pen);
    void SetMaskMode(bool on);
    void SetFontCaching(bool on);
    void SetCircleText(bool on, std::int32_t type);
    CCircleTextState DrawCircleText(const wxString& text, int cx, int cy, double radius, double angle, double travelled,
                                    double lineOffset);
    void DrawHaloText(const wxString& text, int x, int y, const wxColour& textColour, const wxColour& haloColour);

    bool maskMode = false;
    bool greyMode = false;
    bool penLocked = false;
    bool brushLocked = false;
    bool circleText = false;
    std::int32_t circleType = 1;
    bool fontCaching = false;
    bool contrastOutline = false;
    bool circleFull = false;
    double circleLineOffset = 0;
    double circleAngle = 0;
    double circleRadius = 0;
    double circleTravelled = 0;
    wxColour referenceColour{255, 255, 255, 255};
    CDoublePoint circleCentre;
    wxString rememberedFont;
    // Text drawn without anti-aliasing (text samples of hard-edged fonts).
    bool textAntialiasOff = false;

private:
    void drawTextPlain(const wxString& text, wxCoord x, wxCoord y);

    std::unique_ptr<wxMemoryDC> m_ownMemoryDC;
    std::unique_ptr<wxPaintDC> m_ownPaintDC;
    bool m_onBitmap = false;
};

template <class DC, class Arg> class TEffectDCBase : public wxDC, public virtual IEffectDC
{
public:
    explicit TEffectDCBase(Arg arg) : wxDC(new CEffectDCImpl(this, arg)) {}

    CEffectDCImpl* GetEffectImpl() const { return static_cast<CEffectDCImpl*>(const_cast<wxDCImpl*>(GetImpl())); }

    bool IsBrushLocked() const override { return GetEffectImpl()->brushLocked; }
    bool IsPenLocked() const override { return GetEffectImpl()->penLocked; }
    void LockBrush(const wxBrush* brush) override { GetEffectImpl()->LockBrush(brush); }
    const wxBrush& GetBrush() const override { return wxDC::GetBrush(); }
    void LockPen(const wxPen* pen) override { GetEffectImpl()->LockPen(pen); }
    const wxPen& GetPen() const override { return wxDC::GetPen(); }
    void SetMaskMode(bool on) override { GetEffectImpl()->SetMaskMode(on); }
    bool IsMaskMode() const override { return GetEffectImpl()->maskMode; }

    virtual void SetFontCaching(bool on) { GetEffectImpl()->SetFontCaching(on); }
    virtual bool IsFontCaching() const { return GetEffectImpl()->fontCaching; }
    virtual void SetGreyMode(bool on) { GetEffectImpl()->greyMode = on; }
    virtual bool IsGreyMode() const { return GetEffectImpl()->greyMode; }
    virtual void SetCircleText(bool on, std::int32_t type) { GetEffectImpl()->SetCircleText(on, type); }
    virtual bool IsCircleText() const { return GetEffectImpl()->circleText; }
    virtual void SetCircleTextAngle(double radians) { GetEffectImpl()->circleAngle = radians; }
    virtual double GetCircleTextAngle() const { return GetEffectImpl()->circleAngle; }
    virtual void SetCircleTextRadius(double radius) { GetEffectImpl()->circleRadius = radius; }
    virtual double GetCircleTextRadius() const { return GetEffectImpl()->circleRadius; }
    virtual void SetCircleTextCentre(const CDoublePoint& centre) { GetEffectImpl()->circleCentre = centre; }
    virtual CDoublePoint GetCircleTextCentre() const { return GetEffectImpl()->circleCentre; }
    virtual void DrawCircleText(const wxString& text, int cx, int cy, double radius, double angle)
    {
        GetEffectImpl()->DrawCircleText(text, cx, cy, radius, angle, 0, 0);
    }
    virtual void DrawHaloText(const wxString& text, int x, int y, const wxColour& textColour,
                              const wxColour& haloColour)
    {
        GetEffectImpl()->DrawHaloText(text, x, y, textColour, haloColour);
    }
    virtual CCircleTextState DrawCircleText(const wxString& text, int cx, int cy, double radius, double angle,
                                            double travelled, double lineOffset)
    {
        return GetEffectImpl()->DrawCircleText(text, cx, cy, radius, angle, travelled, lineOffset);
    }

    // The outline's switch and reference colour are set by the DC's owner directly.
    void SetContrastOutline(bool on) { GetEffectImpl()->contrastOutline = on; }
    void SetReferenceColour(const wxColour& colour) { GetEffectImpl()->referenceColour = colour; }
    void SetTextAntialiasing(bool on) { GetEffectImpl()->textAntialiasOff = !on; }
};

template <class DC, class Arg> class TEffectDC : public TEffectDCBase<DC, Arg>
{
public:
    explicit TEffectDC(Arg arg) : TEffectDCBase<DC, Arg>(arg) { inheritFrom(arg); }

private:
    template <class T> void inheritFrom(T& source)
    {
        if constexpr (std::is_base_of_v<wxDC, std::remove_cv_t<T>>) {
            if (auto* effect = dynamic_cast<IEffectDC*>(static_cast<wxDC*>(&source))) {
                this->SetMaskMode(effect->IsMaskMode());
                if (effect->IsPenLocked())
                    this->LockPen(&effect->GetPen());
                if (effect->IsBrushLocked())
                    this->LockBrush(&effect->GetBrush());
            }
        }
    }
    template <class T> void inheritFrom(T*) {}
};

using CEffectBitmapDC = TEffectDC<wxMemoryDC, wxBitmap&>;
using CEffectMemoryGCDC = TEffectDC<wxGCDC, wxMemoryDC&>;
using CEffectWindowGCDC = TEffectDC<wxGCDC, wxWindowDC&>;
using CEffectBitmapGCDC = TEffectDC<wxGCDC, wxBitmap&>;
using CEffectNestedDC = TEffectDC<wxGCDC, wxDC&>;
using CEffectPaintDC = TEffectDCBase<wxPaintDC, wxWindow*>;

// Splits at "\n" (an empty line stays a line; a trailing break adds none) and draws line under line.
void DrawMultilineText(wxDC& dc, const wxString& text, int x, int y);

// The wrapped graphics context of an effect DC, with mask mode for anti-aliased drawing.
class TEffectGraphicsContext : public peru::CObject
{
public:
    static peru::P<TEffectGraphicsContext> Create(wxDC* dc, bool maskMode = false);

    virtual void DrawBitmap(const wxBitmap& bitmap, double x, double y, double w, double h);
    virtual wxGraphicsMatrix CreateMatrix(double a, double b, double c, double d, double tx, double ty);
    virtual wxGraphicsMatrix GetTransform() const;
    virtual void PushState();
    virtual void PopState();
    virtual void SetTransform(const wxGraphicsMatrix& matrix);
    virtual void* GetNativeContext();
    virtual void Clip(double x, double y, double w, double h);
    virtual void ResetClip();

    void SetBrush(const wxBrush& brush);
    void SetPen(const wxPen& pen);
    void SetFont(const wxFont& font, const wxColour& colour);
    wxGraphicsBrush CreateLinearGradientBrush(double x1, double y1, double x2, double y2, const wxColour& first,
                                              const wxColour& second);
    wxGraphicsPath CreatePath();
    void DrawRoundedRectangle(double x, double y, double w, double h, double radius);

    // Rotations in radians, as the context takes them.
    void Rotate(double radians) { m_context->Rotate(radians); }
    void SetAntialiasMode(wxAntialiasMode mode) { m_context->SetAntialiasMode(mode); }
    // Nearest, bilinear ("fast" for low) or best (for bicubic) filtering of DrawBitmap.
    void SetInterpolationQuality(wxInterpolationQuality quality) { m_quality = quality; }
    wxInterpolationQuality GetInterpolationQuality() const { return m_quality; }
    wxGraphicsContext* GetContext() const { return m_context; }
    bool IsMaskMode() const { return m_maskMode; }

private:
    TEffectGraphicsContext(wxGraphicsContext* context, wxDC* dc, bool maskMode);
    void paintBitmap(const wxBitmap& bitmap, double x, double y, double w, double h);

    wxGraphicsContext* m_context;
    wxDC* m_dc;
    bool m_maskMode;
    wxInterpolationQuality m_quality = wxINTERPOLATION_DEFAULT;
};

// The wrapper of an effect DC's context, with the DC's mask mode of this moment.
peru::P<TEffectGraphicsContext> GetEffectGraphicsContext(wxDC* dc);

// Every off-screen bitmap of the library: 32-bit, transparent black, or opaque black for mask
// passes (cairo keeps no colour under full transparency, and a mask reads coverage as red over
// black). An empty size gives a null bitmap; a side above 16384 is refused and logged.
wxBitmap CreateWorkBitmap(int width, int height, bool maskPass = false);
constexpr int kMaxWorkBitmapSide = 16384;

} // namespace graphics
