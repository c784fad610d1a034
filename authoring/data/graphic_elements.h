/*
 * Declares the two elements as skin-aware document elements that also act as custom layer
 * painters, which is how their content gets inside a skin. The button owns an action and passes
 * playback on to its inner element, while the movie image builds its own animation on demand from
 * its movie. The factory creates both by the names they report, so that a stored document can be
 * read back. The scaling functions stand apart from the classes and hold no state.
 */
#pragma once
// The element kinds of disc-menu pages: action buttons (a skin button with a menu action and an
// element shown inside its skin) and movie images (a movie's thumbnail, moving while it plays).
#include <cstdint>

#include <wx/bitmap.h>
#include <wx/string.h>

#include "authoring/data/action.h"
#include "authoring/data/movie.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/element_types.h"
#include "graphics/document/skin/skin.h"
#include "graphics/document/skin/skin_button.h"
#include "render/writers/document_description.h"

namespace authed::data {

// The values run from 0 to 2 without a gap; the text conversions index and loop over them.
enum ScaleMode : std::int32_t {
    kScaleWidth = 0,
    kScaleHeight = 1,
    kScaleFitting = 2,
};

// "scale-width", "scale-height", "scale-fitting"; "unknown" for other modes.
wxString scaleModeToText(std::int32_t mode);
// Exact texts only; anything else is 0.
std::int32_t scaleModeFromText(const wxString& text);

// Where drawScaled puts a bitmap of the size into the box: the box filled black first or not, the part
// of the bitmap taken and where it goes. Nothing is drawn when draw is false.
struct ScaledPlacement
{
    // The defaults describe a refused placement, which placeScaled returns unchanged for an
    // unknown mode or a bitmap without area.
    bool draw = false;
    bool fillBlack = false;
    // In bitmap pixels, and smaller than the bitmap only in the fitting mode.
    wxRect source;
    // In the coordinates of the box; with kScaleHeight it can be wider than the box.
    graphics::CDoubleRect target;
};
ScaledPlacement placeScaled(const graphics::CDoubleRect& box, int bitmapWidth, int bitmapHeight,
                            std::int32_t scaleMode);
void drawScaled(graphics::TEffectGraphicsContext* gc, const graphics::CDoubleRect& box, const wxBitmap& bitmap,
                std::int32_t scaleMode);

// Holds no state, so one instance can serve any number of documents.
class CGraphicElementFactory : public peru::CObject, public graphics::IGraphicElementFactory
{
public:
    static peru::P<CGraphicElementFactory> create();
    peru::P<graphics::CGraphicElement> CreateElement(const wxString& name) override;
};

// The start-up's creator of the factory, in the shape of the application object's service creators.
void createGraphicElementFactory(peru::P<peru::IBase>& out);

// A skin button whose custom layer shows another element. Centre and size of that element always
// follow the button through SetCenter, SetSize, setInnerElement and Load.
class CGraphicActionButton : public graphics::skin::CGraphicSkinButton,
                             public graphics::animation::IAnimationElement,
                             public graphics::kestrel::IElement,
                             public graphics::skin::ICustomLayerPainter
{
public:
    CGraphicActionButton();
    static peru::P<CGraphicActionButton> create();

    void SetCenter(const graphics::CDoublePoint& centre) override;
    void SetSize(double width, double height) override;
    // Rotation is ignored, so syncInnerGeometry has only centre and size to pass on.
    void SetRotation(double) override {}
    void Paint(graphics::CPaintContext& context) override;
    wxString GetHint() const override;
    peru::P<graphics::CGraphicElement> Clone() const override;
    void Assign(const graphics::CGraphicElement* other) override;
    // The page builder selects its button rules by this value and then casts to this class.
    int GetType() const override { return graphics::kTypeStateButton; }
    // Must match the name tested in CGraphicElementFactory::CreateElement, or a saved button could
    // not be recreated by it.
    wxString GetCustomTypeName() const override { return "authed-state-button-action"; }
    void Save(wxXmlNode* node, graphics::IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, graphics::IResourceInputStore* store) override;

    void Stop() override;
    void Play() override;
    bool IsPlaying() const override;
    bool HasAnimation() const override;
    bool GetElementFlagBit2() const override { return GetFlagBit2(); }
    peru::P<graphics::animation::IAnimation> GetAnimation() const override;

    bool PaintCustomLayer(graphics::skin::CLayer* layer, graphics::CPaintContext& context,
                          graphics::TEffectGraphicsContext* gc, const graphics::CDoubleRect& rect,
                          graphics::skin::ITextSource* text, graphics::skin::IAnimationSource* animation) override;

    // The live action, not a copy: the page builder changes the button's behaviour through it.
    peru::P<CAction> getAction() const { return m_action; }
    peru::P<graphics::CGraphicElement> getInnerElement() const { return m_inner; }
    void setInnerElement(const peru::P<graphics::CGraphicElement>& element);
    // Does nothing without an inner element.
    void syncInnerGeometry();

private:
    graphics::animation::IAnimationElement* innerAnimation() const;

    // Created by the constructor and not replaced afterwards; Assign and Load change its contents.
    peru::P<CAction> m_action;
    // May be null, in which case the skin's custom layer stays unpainted by this class.
    peru::P<graphics::CGraphicElement> m_inner;
    peru::P<graphics::skin::CStatePainter> m_statePainter;
};

// Takes its animation from the movie alone. Setters for movie, chapter and scale mode discard the
// current one, and Play or createAnimation makes the next.
class CGraphicMovieImage : public graphics::animation::CGraphicAnimationImage,
                           public graphics::kestrel::IElement,
                           public graphics::skin::ITextSource,
                           public graphics::skin::ICustomLayerPainter
{
public:
    CGraphicMovieImage();
    static peru::P<CGraphicMovieImage> create();

    void Paint(graphics::CPaintContext& context) override;
    wxString GetHint() const override;
    peru::P<graphics::CGraphicElement> Clone() const override;
    void Assign(const graphics::CGraphicElement* other) override;
    wxString GetCustomTypeName() const override { return "movie-image"; }
    void Save(wxXmlNode* node, graphics::IResourceOutputStore* store) override;
    void Load(wxXmlNode* node, graphics::IResourceInputStore* store) override;
    // Ignored, because an animation from outside would not match the movie, chapter and scale mode
    // held here.
    void SetAnimation(const peru::P<graphics::animation::IAnimation>&) override {}
    // Nothing is written, since the animation can be built again from the saved movie and chapter.
    void WriteAnimation(wxXmlNode*, graphics::IResourceOutputStore*) override {}
    void DrawAnimation(graphics::TEffectGraphicsContext* gc, const graphics::CDoubleRect& rect) override;

    // True as soon as there is a movie, even while no animation object exists, because Play
    // creates it when needed.
    bool HasAnimation() const override { return static_cast<bool>(m_movie); }
    void Play() override;

    // Text layers of the skin stay empty on a movie image.
    wxString GetText(const wxString&) override { return wxString(); }
    bool PaintCustomLayer(graphics::skin::CLayer* layer, graphics::CPaintContext& context,
                          graphics::TEffectGraphicsContext* gc, const graphics::CDoubleRect& rect,
                          graphics::skin::ITextSource* text, graphics::skin::IAnimationSource* animation) override;

    peru::P<CMovie> getMovie() const { return m_movie; }
    void setMovie(const peru::P<CMovie>& movie);
    std::int32_t getChapter() const { return m_chapter; }
    void setChapter(std::int32_t chapter);
    peru::P<graphics::skin::CSkin> getSkin() const { return m_skin; }
    // Keeps the animation, unlike the other setters, as the skin takes no part in building it.
    void setSkin(const peru::P<graphics::skin::CSkin>& skin) { m_skin = skin; }
    std::int32_t getScaleMode() const { return m_scaleMode; }
    void setScaleMode(std::int32_t mode);

    // Replaces the animation by one for the current movie; null without a movie.
    peru::P<graphics::animation::IAnimation> createAnimation(std::int32_t width, std::int32_t height);

private:
    void dropAnimation() { m_animation = nullptr; }
    // Names the base class explicitly, so the call does not come back to this class's Paint and
    // its skin.
    void paintAsAnimationImage(graphics::CPaintContext& context)
    {
        graphics::animation::CGraphicAnimationImage::Paint(context);
    }

    peru::P<CMovie> m_movie;
    // An index from 0. It may lie beyond the movie's chapters; createAnimation checks it before
    // use.
    std::int32_t m_chapter = 0;
    peru::P<graphics::skin::CSkin> m_skin;
    peru::P<graphics::skin::CStatePainter> m_statePainter;
    std::int32_t m_scaleMode = kScaleWidth;
};

} // namespace authed::data
