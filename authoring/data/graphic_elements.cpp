/*
 * Creates, paints, copies and stores the two custom elements of a menu page. Both paint through
 * paintStates: the skin's state painter draws the layers and calls back PaintCustomLayer, where
 * paintIntoLayer maps the element's box onto the layer so that the button's inner element or the
 * image's movie picture appears there. The button keeps its inner element at its own centre and
 * size, which that mapping relies on. The movie image shows a thumbnail until createAnimation
 * builds an animation from movie, chapter and scale mode, so a change to one of these drops the
 * animation.
 */
#include "authoring/data/graphic_elements.h"

#include <algorithm>
#include <cmath>

#include <wx/graphics.h>

#include "authoring/data/disc_codes.h"
#include "authoring/data/movie_animation.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/matrix.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/xml_helpers.h"

namespace authed::data {

using graphics::CDoublePoint;
using graphics::CDoubleRect;
using graphics::CDoubleSize;
using graphics::CGraphicElement;
using graphics::CMatrix;
using graphics::CPaintContext;
using graphics::TEffectGraphicsContext;
using graphics::skin::CState;

namespace {

// The index is the ScaleMode value, so the order must follow the enum; saved pages hold these
// texts.
const wxString kScaleModeTexts[] = {"scale-width", "scale-height", "scale-fitting"};

// The paint modes in which the editor shows the document.
bool isEditing(const CPaintContext& context)
{
    return context.paintMode == 1 || context.paintMode == 2;
}

// The box of the element mapped onto the layer's content rectangle, painted through a context clone.
template <class PaintInto>
void paintIntoLayer(const CGraphicElement& element, graphics::skin::CLayer* layer, CPaintContext& context,
                    TEffectGraphicsContext* gc, const CDoubleRect& rect, PaintInto paint)
{
    const CDoubleRect content = layer->ApplyContentMargins(rect);
    const CDoubleSize size = element.GetSize();
    const CDoublePoint centre = element.GetCenter();
    const CDoublePoint target = content.getCenter();
    // Moves the element's centre to the origin, scales, then moves it to the content's centre. For
    // a 200x100 element centred at (100,50) and a 100x50 content centred at (300,200) the scale is
    // 0.5, and the corner (200,100) lands on (350,225), the content's own corner. An element
    // without width or height scales by 0 instead of dividing by it.
    const CMatrix matrix = CMatrix::Multiply(
        CMatrix::Translate(target.x, target.y),
        CMatrix::Multiply(CMatrix::Scale(size.width != 0 ? content.width / size.width : 0,
                                         size.height != 0 ? content.height / size.height : 0),
                          CMatrix::Translate(-centre.x, -centre.y)));
    // The matrix and graphics context are changed on a clone, so the caller's context keeps its
    // own for the layers that follow.
    CPaintContext clone = context.CloneFor(context.target, context.owner);
    clone.matrix = matrix;
    clone.graphicsContext = gc;
    // What the skin has drawn so far is sent out first, so that the content comes on top of it.
    if (gc)
        gc->GetContext()->Flush();
    paint(clone);
    // The clone is thrown away, so a repaint time set while painting the content has to be carried
    // back to the caller.
    context.repaintAfter = clone.repaintAfter;
}

// Steps shared by both kinds: the state (and the overlay, when there is one) painted into the element's box
// through an effect context over the paint context's device context.
void paintStates(CPaintContext& context, graphics::skin::CStatePainter& painter, const CDoubleRect& box,
                 graphics::skin::ITextSource* text, graphics::skin::IAnimationSource* animation,
                 graphics::skin::ICustomLayerPainter* custom, CState* state, CState* overlay)
{
    // Both contexts are locals, and the Flush at the end must happen while they still exist.
    // Without an effect context nothing is painted.
    graphics::CEffectNestedDC dc(*context.target);
    const peru::P<TEffectGraphicsContext> gc = graphics::GetEffectGraphicsContext(&dc);
    if (!gc)
        return;
    // The overlay uses the same box and sources and is painted second, so it lies over the state.
    painter.Paint(state, context, gc.get(), box, text, animation, custom);
    if (overlay)
        painter.Paint(overlay, context, gc.get(), box, text, animation, custom);
    gc->GetContext()->Flush();
}

} // namespace

wxString scaleModeToText(std::int32_t mode)
{
    // The range check guards the array access. "unknown" is not in the table, so a mode saved that
    // way reads back as kScaleWidth.
    return mode >= 0 && mode <= 2 ? kScaleModeTexts[mode] : wxString("unknown");
}

std::int32_t scaleModeFromText(const wxString& text)
{
    for (std::int32_t mode = 0; mode <= 2; ++mode)
        if (text == kScaleModeTexts[mode])
            return mode;
    return kScaleWidth;
}

ScaledPlacement placeScaled(const CDoubleRect& box, int bitmapWidth, int bitmapHeight, std::int32_t scaleMode)
{
    ScaledPlacement placement;
    // A default placement has draw set to false, so each early return here means that nothing is
    // painted.
    if (scaleMode < kScaleWidth || scaleMode > kScaleFitting || bitmapWidth <= 0 || bitmapHeight <= 0)
        return placement;
    const double bw = bitmapWidth;
    const double bh = bitmapHeight;
    if (scaleMode == kScaleFitting) {
        // The larger factor makes the bitmap cover the box in both directions. A 200x100 bitmap in
        // a 100x100 box has the factors 0.5 and 1; with 1 it stays 200 wide and the surplus is
        // cropped.
        const double f = std::max(box.width / bw, box.height / bh);
        // Written as a negation so that NaN is refused too, along with zero and negative factors.
        if (!(f > 0) || !std::isfinite(f))
            return placement;
        // The surplus is turned back into bitmap pixels and halved for the two sides: (200 * 1 -
        // 100) / 1 / 2 gives 50, so the source is the middle 100 columns. The cast rounds down, so
        // a 101 pixel wide bitmap loses nothing and is squeezed into the 100 wide box.
        const int cropX = std::max(0, static_cast<int>((bw * f - box.width) / f / 2));
        const int cropY = std::max(0, static_cast<int>((bh * f - box.height) / f / 2));
        placement.source = wxRect(cropX, cropY, bitmapWidth - 2 * cropX, bitmapHeight - 2 * cropY);
        // A box without width gets here: 0x100 with a 200x100 bitmap crops 100 columns from each
        // side and leaves none.
        if (placement.source.width <= 0 || placement.source.height <= 0)
            return placement;
        placement.target = box;
        placement.draw = true;
        return placement;
    }
    CDoubleSize size;
    if (scaleMode == kScaleWidth) {
        size = CDoubleSize(bw, bh).scaledToFit(CDoubleSize(box.width, box.height));
    } else {
        // Only the height is matched, so the width may exceed the box: 200x100 in a 100x100 box
        // stays 200 wide.
        const double f = box.height / bh;
        size = CDoubleSize(bw * f, bh * f);
    }
    // The whole bitmap is shown in these modes and may leave parts of the box uncovered, which are
    // painted black.
    placement.fillBlack = true;
    placement.source = wxRect(0, 0, bitmapWidth, bitmapHeight);
    // Centred on the box. For a size of 200x100 in a box of 100x100 at the origin, x is 50 - 100 =
    // -50, so the picture sticks out equally on both sides; nothing is clipped here.
    placement.target = CDoubleRect(box.x + box.width / 2 - size.width / 2, box.y + box.height / 2 - size.height / 2,
                                   size.width, size.height);
    placement.draw = true;
    return placement;
}

void drawScaled(TEffectGraphicsContext* gc, const CDoubleRect& box, const wxBitmap& bitmap, std::int32_t scaleMode)
{
    if (!gc || !bitmap.IsOk())
        return;
    const ScaledPlacement placement = placeScaled(box, bitmap.GetWidth(), bitmap.GetHeight(), scaleMode);
    if (!placement.draw)
        return;
    if (placement.fillBlack) {
        gc->SetPen(*wxBLACK_PEN);
        gc->SetBrush(*wxBLACK_BRUSH);
        gc->GetContext()->DrawRectangle(box.x, box.y, box.width, box.height);
    }
    const CDoubleRect& t = placement.target;
    // An uncropped bitmap is drawn directly, which spares the copy made by GetSubBitmap.
    if (placement.source == wxRect(bitmap.GetSize()))
        gc->DrawBitmap(bitmap, t.x, t.y, t.width, t.height);
    else
        gc->DrawBitmap(bitmap.GetSubBitmap(placement.source), t.x, t.y, t.width, t.height);
}

// Factory

void createGraphicElementFactory(peru::P<peru::IBase>& out)
{
    out = peru::P<peru::IBase>(CGraphicElementFactory::create());
}

peru::P<CGraphicElementFactory> CGraphicElementFactory::create()
{
    return peru::adoptPtr(new CGraphicElementFactory());
}

peru::P<CGraphicElement> CGraphicElementFactory::CreateElement(const wxString& name)
{
    // An empty name stands for the action button. The names are those the elements report in
    // GetCustomTypeName, compared without regard to case; for others the result is null.
    if (name.empty() || name.CmpNoCase("authed-state-button-action") == 0)
        return peru::P<CGraphicElement>(CGraphicActionButton::create());
    if (name.CmpNoCase("movie-image") == 0)
        return peru::P<CGraphicElement>(CGraphicMovieImage::create());
    return {};
}

// Action button

CGraphicActionButton::CGraphicActionButton()
    : m_action(CAction::create()), m_statePainter(graphics::skin::CStatePainter::Create())
{
}

peru::P<CGraphicActionButton> CGraphicActionButton::create()
{
    return peru::adoptPtr(new CGraphicActionButton());
}

void CGraphicActionButton::SetCenter(const CDoublePoint& centre)
{
    // The base class goes first, because syncInnerGeometry reads the new geometry back through
    // GetCenter and GetSize.
    CGraphicSkinButton::SetCenter(centre);
    syncInnerGeometry();
}

void CGraphicActionButton::SetSize(double width, double height)
{
    CGraphicSkinButton::SetSize(width, height);
    syncInnerGeometry();
}

void CGraphicActionButton::setInnerElement(const peru::P<CGraphicElement>& element)
{
    // The element is shared, not cloned, and is moved and resized to the button at once.
    m_inner = element;
    syncInnerGeometry();
}

void CGraphicActionButton::syncInnerGeometry()
{
    if (!m_inner)
        return;
    m_inner->SetCenter(GetCenter());
    const CDoubleSize size = GetSize();
    m_inner->SetSize(size.width, size.height);
}

void CGraphicActionButton::Paint(CPaintContext& context)
{
    // Without a state for the paint mode the base class paints the button, and this class adds no
    // overlay or inner element.
    const peru::P<CState> state = GetStateFor(context.paintMode);
    if (!state) {
        CGraphicSkinButton::Paint(context);
        return;
    }
    peru::P<CState> overlay;
    // Only an editing mode with the flag set shows "hover" over the normal state; a skin without
    // that state leaves the overlay null.
    if (isEditing(context) && GetFlagBit1() && GetSkin())
        overlay = GetSkin()->GetState("hover");
    // The button itself is the source of text and animation and the custom layer painter, so the
    // skin's painter comes back to PaintCustomLayer for the inner element.
    paintStates(context, *m_statePainter, CDoubleRect::fromCentre(GetCenter(), GetSize()), this, this, this,
                state.get(), overlay.get());
}

wxString CGraphicActionButton::GetHint() const
{
    // The separating space is added only with an inner element: a movie titled "Holiday" gives
    // "Holiday " followed by the action's text.
    wxString hint;
    if (m_inner)
        hint = m_inner->GetHint() + " ";
    return hint + m_action->getDisplayText();
}

peru::P<CGraphicElement> CGraphicActionButton::Clone() const
{
    peru::P<CGraphicActionButton> copy = create();
    copy->Assign(this);
    // Assign leaves the copy sharing this button's inner element. It gets a clone of its own here,
    // as moving or resizing the copy would otherwise change the element inside the original.
    if (m_inner)
        copy->setInnerElement(m_inner->Clone());
    return peru::P<CGraphicElement>(copy);
}

void CGraphicActionButton::Assign(const CGraphicElement* other)
{
    CGraphicSkinButton::Assign(other);
    // The cast wants a non-const pointer, but the source is only read. When it is another kind of
    // element, just the base class's part is taken over.
    auto* button = other ? peru::interfaceCast<CGraphicActionButton>(const_cast<CGraphicElement*>(other)) : nullptr;
    if (!button || button == this)
        return;
    // The contents are copied into the existing action, so the two buttons can be changed
    // independently and pointers from getAction stay valid.
    m_action->copyFrom(*button->m_action);
    m_inner = button->m_inner;
}

void CGraphicActionButton::Save(wxXmlNode* node, graphics::IResourceOutputStore* store)
{
    CGraphicSkinButton::Save(node, store);
    if (m_action)
        m_action->write(graphics::NewXmlChild(node, "action"));
    if (m_inner) {
        // The inner element travels in a temporary document, which lets the document code write
        // and recreate an element of whatever kind.
        const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        document->AddElement(m_inner);
        document->SaveXml(graphics::NewXmlChild(node, "element"), store);
    }
}

void CGraphicActionButton::Load(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    CGraphicSkinButton::Load(node, store);
    if (wxXmlNode* action = graphics::FindXmlChild(node, "action"))
        m_action->read(action);
    // Without an "element" child the present inner element stays. From a stored document only the
    // first element is used.
    if (wxXmlNode* element = graphics::FindXmlChild(node, "element")) {
        const peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        document->LoadXml(element, store);
        // A document without elements leaves the button without inner element.
        m_inner = document->GetCount() > 0 ? document->GetElement(0) : peru::P<CGraphicElement>();
    }
    // The stored inner geometry may differ from the button's, and the base class has read the
    // button's by now.
    syncInnerGeometry();
}

graphics::animation::IAnimationElement* CGraphicActionButton::innerAnimation() const
{
    // Null without an inner element, so the playback methods below test the result and do nothing
    // or report false.
    return m_inner ? graphics::animation::castToAnimationElement(m_inner.get(), true) : nullptr;
}

void CGraphicActionButton::Stop()
{
    if (auto* inner = innerAnimation())
        inner->Stop();
}

void CGraphicActionButton::Play()
{
    if (auto* inner = innerAnimation())
        inner->Play();
}

bool CGraphicActionButton::IsPlaying() const
{
    auto* inner = innerAnimation();
    return inner && inner->IsPlaying();
}

bool CGraphicActionButton::HasAnimation() const
{
    auto* inner = innerAnimation();
    return inner && inner->HasAnimation();
}

peru::P<graphics::animation::IAnimation> CGraphicActionButton::GetAnimation() const
{
    auto* inner = innerAnimation();
    return inner ? inner->GetAnimation() : peru::P<graphics::animation::IAnimation>();
}

bool CGraphicActionButton::PaintCustomLayer(graphics::skin::CLayer* layer, CPaintContext& context,
                                            TEffectGraphicsContext* gc, const CDoubleRect& rect,
                                            graphics::skin::ITextSource*, graphics::skin::IAnimationSource*)
{
    if (!m_inner)
        return false;
    // A reference of its own keeps the element alive while it paints, even if the button is given
    // another one meanwhile.
    const peru::P<CGraphicElement> inner = m_inner;
    // The mapping uses the button's box, not the inner element's; it fits because
    // syncInnerGeometry keeps the two equal.
    paintIntoLayer(*this, layer, context, gc, rect, [&inner](CPaintContext& clone) { inner->Paint(clone); });
    return true;
}

// Movie image

CGraphicMovieImage::CGraphicMovieImage() : m_statePainter(graphics::skin::CStatePainter::Create()) {}

peru::P<CGraphicMovieImage> CGraphicMovieImage::create()
{
    return peru::adoptPtr(new CGraphicMovieImage());
}

void CGraphicMovieImage::setMovie(const peru::P<CMovie>& movie)
{
    // An animation is built for one movie, so the old one must not go on showing the previous
    // movie.
    m_movie = movie;
    dropAnimation();
}

void CGraphicMovieImage::setChapter(std::int32_t chapter)
{
    m_chapter = chapter;
    dropAnimation();
}

void CGraphicMovieImage::setScaleMode(std::int32_t mode)
{
    // The animation received the mode when it was created and would keep the old one.
    m_scaleMode = mode;
    dropAnimation();
}

void CGraphicMovieImage::Paint(CPaintContext& context)
{
    // Without a skin, or with one that has no "normal" state, the picture is painted straight into
    // the element's box.
    const peru::P<CState> state = m_skin ? m_skin->GetState("normal") : peru::P<CState>();
    if (!state) {
        paintAsAnimationImage(context);
        return;
    }
    paintStates(context, *m_statePainter, CDoubleRect::fromCentre(GetCenter(), GetSize()), this, nullptr, this,
                state.get(), nullptr);
}

bool CGraphicMovieImage::PaintCustomLayer(graphics::skin::CLayer* layer, CPaintContext& context,
                                          TEffectGraphicsContext* gc, const CDoubleRect& rect,
                                          graphics::skin::ITextSource*, graphics::skin::IAnimationSource*)
{
    // Calls the base class's painting and not Paint, which would enter the skin again and never
    // end.
    paintIntoLayer(*this, layer, context, gc, rect, [this](CPaintContext& clone) { paintAsAnimationImage(clone); });
    return true;
}

wxString CGraphicMovieImage::GetHint() const
{
    return m_movie ? m_movie->getTitle() : CGraphicAnimationImage::GetHint();
}

peru::P<CGraphicElement> CGraphicMovieImage::Clone() const
{
    peru::P<CGraphicMovieImage> copy = create();
    // The copy shares the movie and the skin and starts without an animation, so it builds its own
    // when it plays.
    copy->Assign(this);
    copy->setMovie(m_movie);
    return peru::P<CGraphicElement>(copy);
}

void CGraphicMovieImage::Assign(const CGraphicElement* other)
{
    CGraphicAnimationImage::Assign(other);
    auto* image = other ? peru::interfaceCast<CGraphicMovieImage>(const_cast<CGraphicElement*>(other)) : nullptr;
    if (!image || image == this)
        return;
    m_skin = image->m_skin;
    m_movie = image->m_movie;
    m_chapter = image->m_chapter;
    m_scaleMode = image->m_scaleMode;
    // Comes last, so that an animation taken over by the base class goes too.
    dropAnimation();
}

void CGraphicMovieImage::Save(wxXmlNode* node, graphics::IResourceOutputStore* store)
{
    CGraphicAnimationImage::Save(node, store);
    // Chapter 0 is the default and is not written; Load then keeps the chapter the element already
    // has.
    if (m_chapter > 0)
        graphics::SetXmlInt(node, "chapter", m_chapter);
    graphics::SetXmlProperty(node, "scale-mode", scaleModeToText(m_scaleMode));
    if (m_skin)
        store->AddReusable(graphics::NewXmlChild(node, "skin"), m_skin->GetKindName(), m_skin.get());
    if (m_movie)
        store->AddReusable(graphics::NewXmlChild(node, "movie"), movieTypeToText(m_movie->getType()), m_movie.get());
}

void CGraphicMovieImage::Load(wxXmlNode* node, graphics::IResourceInputStore* store)
{
    CGraphicAnimationImage::Load(node, store);
    std::int32_t chapter = m_chapter;
    if (graphics::GetXmlInt(node, "chapter", chapter))
        setChapter(chapter);
    const wxString mode = node->GetAttribute("scale-mode");
    if (!mode.empty())
        setScaleMode(scaleModeFromText(mode));
    if (wxXmlNode* child = graphics::FindXmlChild(node, "movie")) {
        // The type name stored with the resource selects the class of the movie to create.
        const wxString type = store->GetTypeName(child);
        peru::P<CMovie> movie;
        if (const peru::P<CMovie> prototype = createMovieOfType(movieTypeFromText(type))) {
            const peru::P<graphics::IReusableResource> read =
                store->GetReusable(child, type, peru::P<graphics::IReusableResource>(prototype));
            // The object handed back by the store is used, not the prototype passed in. For an
            // unknown type there is no prototype, and the image ends up without a movie.
            movie = peru::interfaceCast<CMovie>(read.get());
        }
        setMovie(movie);
    }
    // The skin follows the same steps as the movie. If the child is missing the present skin
    // stays; if its type cannot be created the skin becomes null.
    if (wxXmlNode* child = graphics::FindXmlChild(node, "skin")) {
        const wxString type = store->GetTypeName(child);
        peru::P<graphics::skin::CSkin> skin;
        if (const peru::P<graphics::skin::CSkin> prototype = graphics::skin::CreateSkin(type)) {
            const peru::P<graphics::IReusableResource> read =
                store->GetReusable(child, type, peru::P<graphics::IReusableResource>(prototype));
            skin = graphics::skin::AsSkin(read.get());
        }
        setSkin(skin);
    }
}

void CGraphicMovieImage::DrawAnimation(TEffectGraphicsContext* gc, const CDoubleRect& rect)
{
    if (!m_movie)
        return;
    // Once an animation exists it replaces the thumbnail, even before or after it plays.
    if (m_animation) {
        CGraphicAnimationImage::DrawAnimation(gc, rect);
        return;
    }
    if (const wxBitmap* thumbnail = m_movie->getLargeThumbnail())
        drawScaled(gc, rect, *thumbnail, m_scaleMode);
}

void CGraphicMovieImage::Play()
{
    // The animation is created on the first Play and kept for later ones, until a setter or Assign
    // drops it.
    if (!m_animation && m_movie)
        createAnimation(600, 600);
    CGraphicAnimationImage::Play();
}

peru::P<graphics::animation::IAnimation> CGraphicMovieImage::createAnimation(std::int32_t width, std::int32_t height)
{
    // Dropped first, so a call without a movie also leaves no old animation behind.
    dropAnimation();
    if (!m_movie)
        return {};
    // A size below 1 asks for the movie's own, and a movie that reports 0 falls back to 600. Width
    // 0 with a 720 wide movie gives 720. Height is settled separately, so the proportions are not
    // tied here.
    if (width < 1)
        width = m_movie->getWidth();
    if (width == 0)
        width = 600;
    if (height < 1)
        height = m_movie->getHeight();
    if (height == 0)
        height = 600;
    // Chapter 0 starts at 0 without asking the movie for a timestamp. Chapter 3 of a movie with 3
    // chapters fails the test, as the last valid index is 2.
    double start = 0;
    // A stored chapter the movie no longer has starts at the beginning.
    if (m_chapter > 0 && m_chapter < m_movie->getChapterCount())
        start = m_movie->getChapter(m_chapter)->getTimestamp();
    // The braces clear the fields before the movie fills in its own.
    kestrel::CAnimationRequest request{};
    m_movie->fillAnimationRequest(request, 0.0, width, height);
    const peru::P<kestrel::infilexml::CInfile> infile = m_movie->getInfile(0.0);
    // The animation receives the start time, scale mode and movie data as they are now, which is
    // why the setters drop it. It is stored as well as returned, so DrawAnimation uses it from
    // here on.
    m_animation = peru::P<graphics::animation::IAnimation>(peru::adoptPtr(
        new CMovieAnimation(width, m_movie->getLargeThumbnail(), m_movie->isPlainFile(), request, infile,
                            m_movie->getAspectRatio(), m_movie->getWidth(), m_movie->getHeight(), start, m_scaleMode)));
    return m_animation;
}

} // namespace authed::data
