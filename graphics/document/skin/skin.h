#pragma once
// Skins: how a button or a shape looks, state by state, as a stack of layers (pictures stretched,
// nine-sliced or tiled; texts with shadow and halo; content painted by the element, clipped to a
// shape). The painted element supplies texts and pictures through its sources, so one skin serves
// many buttons. The state painter renders pictures once at 300 dpi and puts texts on top sharp at
// the target's resolution.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "framework/core/object/object.h"
#include "graphics/document/geometry.h"
#include "graphics/document/resource_store.h"

class wxWindow;

namespace graphics {
class CPaintContext;
class TEffectGraphicsContext;
} // namespace graphics

namespace graphics::skin {

class CLayer;

// What a painted element gives a skin.
struct ITextSource : public virtual peru::IBase
{
    virtual wxString GetText(const wxString& property) = 0;
};

struct IAnimationSource : public virtual peru::IBase
{
    // Null when the element has no picture for the property.
    virtual wxBitmap* GetSourceBitmap(const wxString& property) = 0;
};

struct ICustomLayerPainter : public virtual peru::IBase
{
    // Whether it painted.
    virtual bool PaintCustomLayer(CLayer* layer, CPaintContext& context, TEffectGraphicsContext* gc,
                                  const CDoubleRect& rect, ITextSource* text, IAnimationSource* animation) = 0;
};

enum LayerKind : int {
    kLayerAnimation = 1,
    kLayerText = 2,
    kLayerCustom = 4,
};

// Sizes are pixels of the graphics context measured on.
class CLayer : public peru::CObject
{
public:
    virtual void Paint(CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect, ITextSource* text,
                       IAnimationSource* animation, ICustomLayerPainter* custom) = 0;
    virtual void Write(wxXmlNode* node, IResourceOutputStore* store);
    virtual void Read(wxXmlNode* node, IResourceInputStore* store);
    virtual wxString GetTypeName() const = 0;
    virtual bool NeedsDeviceResolution() const { return false; }
    // The content margins' fixed parts.
    virtual CDoubleSize GetMinSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation);
    // (width, the minimum height).
    virtual CDoubleSize GetSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation, int width);
    virtual int GetKind() const = 0;

    // The rectangle less the margins, each its fixed part plus its factor of the free extent.
    CDoubleRect ApplyContentMargins(const CDoubleRect& rect) const;
    const CMargins& GetContentMargins() const { return m_contentMargins; }
    void SetContentMargins(const CMargins& margins) { m_contentMargins = margins; }
    double GetHorizontalAlignment() const { return m_horzAlign; }
    double GetVerticalAlignment() const { return m_vertAlign; }
    // 0 left or top, 0.5 centred, 1 right or bottom.
    void SetAlignment(double horizontal, double vertical)
    {
        m_horzAlign = horizontal;
        m_vertAlign = vertical;
    }

protected:
    CLayer() = default;

private:
    CMargins m_contentMargins;
    double m_horzAlign = 0;
    double m_vertAlign = 0;
};

enum ScalingMode : int {
    kScaleResize = 0,
    kScaleTile = 1,
};

// A picture: the layer's own, else the element's for the property, else the named one.
class CAnimationLayer : public CLayer
{
public:
    static peru::P<CAnimationLayer> Create();

    void Paint(CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect, ITextSource* text,
               IAnimationSource* animation, ICustomLayerPainter* custom) override;
    void Write(wxXmlNode* node, IResourceOutputStore* store) override;
    void Read(wxXmlNode* node, IResourceInputStore* store) override;
    wxString GetTypeName() const override { return "animation"; }
    CDoubleSize GetMinSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation) override;
    int GetKind() const override { return kLayerAnimation; }

    // Null bitmap when none.
    const wxBitmap& GetBitmap() const { return m_bitmap; }
    void SetBitmap(const wxBitmap& bitmap) { m_bitmap = bitmap; }
    const std::map<wxString, wxBitmap>& GetNamedBitmaps() const { return m_namedBitmaps; }
    // Keys become XML element names: others are not stored.
    void SetNamedBitmap(const wxString& key, const wxBitmap& bitmap) { m_namedBitmaps[key] = bitmap; }
    bool IsScalingEnabled() const { return m_scaling; }
    bool IsScalingProportional() const { return m_proportional; }
    int GetScalingMode() const { return m_scalingMode; }
    void SetScaling(bool enabled, bool proportional, int mode)
    {
        m_scaling = enabled;
        m_proportional = proportional;
        m_scalingMode = mode;
    }
    const CMargins& GetScaleMargins() const { return m_scaleMargins; }
    void SetScaleMargins(const CMargins& margins) { m_scaleMargins = margins; }
    const wxString& GetPropertyName() const { return m_property; }
    void SetPropertyName(const wxString& name) { m_property = name; }

    // The picture painting would use; null bitmap when none.
    wxBitmap ChoosePicture(IAnimationSource* animation) const;
    // A masked picture as a copy with alpha (opaque where the mask shows it), made once per picture.
    wxBitmap GetAlphaBitmap(const wxBitmap& picture);

private:
    CAnimationLayer() = default;

    wxBitmap m_bitmap;
    bool m_scaling = true;
    bool m_proportional = false;
    int m_scalingMode = kScaleResize;
    CMargins m_scaleMargins;
    wxString m_property;
    std::map<wxString, wxBitmap> m_namedBitmaps;
    // Keyed by the picture's shared data, which the entry keeps alive so the key cannot be reused.
    std::map<const void*, std::pair<wxBitmap, wxBitmap>> m_alphaCache;
};

// Where a text layer puts one run of its text (tests follow the halo and shadow through it).
struct CTextDraw
{
    wxString text;
    int x = 0;
    int y = 0;
    wxColour colour;
    wxSize extent;
};
using TextDrawSink = std::function<void(const CTextDraw&)>;
void SetTextDrawSink(TextDrawSink sink);

// A text of the element (its text for the property), aligned in the content rectangle.
class CTextLayer : public CLayer
{
public:
    static peru::P<CTextLayer> Create();

    void Paint(CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect, ITextSource* text,
               IAnimationSource* animation, ICustomLayerPainter* custom) override;
    void Write(wxXmlNode* node, IResourceOutputStore* store) override;
    void Read(wxXmlNode* node, IResourceInputStore* store) override;
    wxString GetTypeName() const override { return "text"; }
    bool NeedsDeviceResolution() const override { return true; }
    CDoubleSize GetMinSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation) override;
    CDoubleSize GetSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation, int width) override;
    int GetKind() const override { return kLayerText; }

    // The toolkit's normal font until one is set or read.
    wxFont GetFont() const;
    void SetFont(const wxFont& font) { m_font = font; }
    wxColour GetColor() const { return m_colour; }
    void SetColor(const wxColour& colour) { m_colour = colour; }
    wxColour GetShadowColor() const { return m_shadowColour; }
    void SetShadowColor(const wxColour& colour) { m_shadowColour = colour; }
    CDoublePoint GetShadowRelPosition() const { return m_shadowOffset; }
    void SetShadowRelPosition(const CDoublePoint& offset) { m_shadowOffset = offset; }
    wxColour GetHaloColor() const { return m_haloColour; }
    void SetHaloColor(const wxColour& colour) { m_haloColour = colour; }
    bool IsHaloEnabled() const { return m_halo; }
    void SetHaloEnabled(bool on) { m_halo = on; }
    bool IsMultilineEnabled() const { return m_multiline; }
    void SetMultilineEnabled(bool on) { m_multiline = on; }
    const wxString& GetPropertyName() const { return m_property; }
    void SetPropertyName(const wxString& name) { m_property = name; }

private:
    CTextLayer() = default;
    wxSize measure(TEffectGraphicsContext* gc, const wxString& text, int wrapWidth) const;

    // Unset means the toolkit's normal font, asked only when drawing or writing (readers of skin
    // files need no display).
    wxFont m_font;
    wxColour m_colour;
    wxColour m_shadowColour;
    wxColour m_haloColour;
    CDoublePoint m_shadowOffset;
    bool m_halo = false;
    bool m_multiline = false;
    wxString m_property;
};

class CSkin;

// Content painted by the element's custom layer painter, clipped to the shape of a skin's "normal" state.
class CCustomLayer : public CLayer
{
public:
    static peru::P<CCustomLayer> Create();
    ~CCustomLayer() override;

    void Paint(CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect, ITextSource* text,
               IAnimationSource* animation, ICustomLayerPainter* custom) override;
    void Write(wxXmlNode* node, IResourceOutputStore* store) override;
    void Read(wxXmlNode* node, IResourceInputStore* store) override;
    wxString GetTypeName() const override { return "custom"; }
    int GetKind() const override { return kLayerCustom; }

    const wxString& GetId() const { return m_id; }
    void SetId(const wxString& id) { m_id = id; }
    peru::P<CSkin> GetShape() const;
    void SetShape(const peru::P<CSkin>& shape);
    const wxImage& GetShapeMask() const { return m_shapeMask; }

private:
    CCustomLayer() = default;
    void paintPlaceholder(CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect,
                          ITextSource* text, IAnimationSource* animation, ICustomLayerPainter* custom);
    void renderShapeMask(CPaintContext& context, int width, int height);

    wxString m_id;
    peru::P<CSkin> m_shape;
    wxImage m_shapeMask;
    // A shape that reaches this layer again through its own layers is not rendered a second time.
    bool m_rendering = false;
};

// null for names other than "animation", "text" and "custom" (exact).
peru::P<CLayer> CreateLayer(const wxString& typeName);

class CState : public peru::CObject
{
public:
    static peru::P<CState> Create(const wxString& name);

    virtual void Write(wxXmlNode* node, IResourceOutputStore* store);
    virtual void Read(wxXmlNode* node, IResourceInputStore* store);
    // Component-wise maximum over the layers; (0, 0) without layers.
    virtual CDoubleSize GetMinSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation);
    virtual CDoubleSize GetSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation, int width);

    const wxString& GetName() const { return m_name; }
    void AddLayer(const peru::P<CLayer>& layer) { m_layers.push_back(layer); }
    int GetLayerCount() const { return static_cast<int>(m_layers.size()); }
    peru::P<CLayer> GetLayer(int index) const;

private:
    explicit CState(const wxString& name) : m_name(name) {}

    wxString m_name;
    std::vector<peru::P<CLayer>> m_layers;
};

struct ISkin : public virtual peru::IBase
{
    // "buttonskin" or "shapeskin".
    virtual wxString GetKindName() const = 0;
    virtual void Save(wxXmlNode* node, IResourceOutputStore* store) = 0;
    virtual void Load(wxXmlNode* node, IResourceInputStore* store) = 0;
};

// Stored in documents once, as a shared object whose identity is its unique number.
class CSkin : public peru::CObject, public ISkin, public IReusableResource
{
public:
    void Save(wxXmlNode* node, IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, IResourceInputStore* store) override;
    std::int64_t GetObject() const override { return m_unique; }

    virtual CDoubleSize GetMinSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation);
    virtual CDoubleSize GetMinSizeForWindow(wxWindow* window, ITextSource* text, IAnimationSource* animation);
    virtual CDoubleSize GetSize(TEffectGraphicsContext* gc, ITextSource* text, IAnimationSource* animation, int width);
    virtual CDoubleSize GetSizeForWindow(wxWindow* window, ITextSource* text, IAnimationSource* animation, int width);

    // Ignoring case; null when the skin has no such state.
    peru::P<CState> GetState(const wxString& name) const;
    void AddState(const peru::P<CState>& state) { m_states.push_back(state); }
    int GetStateCount() const { return static_cast<int>(m_states.size()); }
    peru::P<CState> GetStateAt(int index) const;
    const wxString& GetId() const { return m_id; }
    void SetId(const wxString& id) { m_id = id; }
    std::int64_t GetUnique() const { return m_unique; }

protected:
    explicit CSkin(const wxString& id);

private:
    wxString m_id;
    std::vector<peru::P<CState>> m_states;
    std::int64_t m_unique;
};

// States "hover", "hover_low", "down", "disabled", "normal", "selected".
class CButtonSkin : public CSkin
{
public:
    static peru::P<CButtonSkin> Create(const wxString& id = wxString());
    wxString GetKindName() const override { return "buttonskin"; }

private:
    explicit CButtonSkin(const wxString& id);
};

// The single state "normal".
class CShapeSkin : public CSkin
{
public:
    static peru::P<CShapeSkin> Create(const wxString& id = wxString());
    wxString GetKindName() const override { return "shapeskin"; }

private:
    explicit CShapeSkin(const wxString& id);
};

// "buttonskin" or "shapeskin" (exact), with an empty id; null for other names.
peru::P<CSkin> CreateSkin(const wxString& kindName);
// The object as a skin; null when it is none.
CSkin* AsSkin(peru::IBase* object);
// The largest number a skin is known by.
constexpr std::int64_t kMaxSkinUnique = 9999999999;
// The next number of the process-wide skin number generator: 0 to 9999999996.
std::int64_t NextSkinUnique();

// Paints skin states; owns the picture cache of its last paint.
class CStatePainter : public peru::CObject
{
public:
    static peru::P<CStatePainter> Create();
    ~CStatePainter() override;

    // The rectangle is in document units; the three last arguments may be null.
    void Paint(CState* state, CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect,
               ITextSource* text, IAnimationSource* animation, ICustomLayerPainter* custom);
    // The 300-dpi rendering of the last cached paint; null bitmap when there was none.
    const wxBitmap& GetCacheBitmap() const { return m_cache; }

    // The layers whose kind bit is in the mask, texts at the device resolution when unit mode is 0.
    static void PaintLayers(CState* state, CPaintContext& context, TEffectGraphicsContext* gc, const CDoubleRect& rect,
                            const CDoubleRect& documentRect, ITextSource* text, IAnimationSource* animation,
                            ICustomLayerPainter* custom, int kindMask);
    // The pixel size of the cache for a rectangle of millimetres, before the state's minimum size.
    static wxSize CacheSizeFor(const CDoubleRect& rect);

private:
    CStatePainter() = default;
    static void paintTextLayer(CLayer* layer, CPaintContext& context, TEffectGraphicsContext* gc,
                               const CDoubleRect& rect, const CDoubleRect& documentRect, ITextSource* text,
                               IAnimationSource* animation, ICustomLayerPainter* custom);

    wxBitmap m_cache;
};

} // namespace graphics::skin
