/*
 * Checks by pixel colour how skinned buttons, framed movie images and a movie animation paint
 * themselves. Helpers build plain-coloured bitmaps and small skins, and a shared paint routine
 * renders an element into an off-screen bitmap that comes back as an image. Each test then probes
 * points inside and outside the expected areas, with white meaning that nothing was painted there.
 * The animation test draws through an effect graphics context instead of the paint routine.
 */
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "authoring/data/graphic_elements.h"
#include "authoring/data/movie_animation.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/paint_context.h"
#include "tests/support/window_checks.h"

using namespace authed::data;
using namespace graphics;
using namespace graphics::skin;

namespace {

// One flat colour throughout, so stretching the bitmap over a layer leaves the colour a probe
// reads unchanged.
wxBitmap solid(int r, int g, int b, int width = 4, int height = 4)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    return wxBitmap(image, 32);
}

// The default 200 by 100 bitmap covers 20 by 10 document units, so an element centred at (10, 5)
// sits in its middle.
template <class Element> wxImage paint(Element& element, int mode, int width = 200, int height = 100)
{
    wxBitmap target(width, height, 24);
    {
        // The inner scope destroys the context first and then the DC, which releases the bitmap
        // before it is converted to an image.
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, &element);
        // Ten pixels a document unit: the skins' picture cache stays small.
        context.matrix = CMatrix::Scale(10, 10);
        context.paintMode = mode;
        element.Paint(context);
    }
    return target.ConvertToImage();
}

// "normal" is red over the whole box; "hover" is blue over the right half only.
peru::P<CSkin> buttonSkin()
{
    peru::P<CSkin> skin = CButtonSkin::Create("states");
    peru::P<CAnimationLayer> normal = CAnimationLayer::Create();
    normal->SetBitmap(solid(220, 0, 0));
    skin->GetState("normal")->AddLayer(normal);
    peru::P<CAnimationLayer> hover = CAnimationLayer::Create();
    hover->SetBitmap(solid(0, 0, 220));
    CMargins rightHalf;
    // Half the box width is kept free on the left. For a box spanning x 20 to 180, the blue starts
    // at x 100.
    rightHalf.leftFactor = 0.5;
    hover->SetContentMargins(rightHalf);
    skin->GetState("hover")->AddLayer(hover);
    return skin;
}

TEST(ActionButtonPainting, TheEditorShowsTheHoverStateOverASelectedButton)
{
    peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
    button->SetSkin(buttonSkin());
    // With the centre below, 16 by 6 units become x 20 to 180 and y 20 to 80 on the bitmap.
    button->SetSize(16, 6);
    button->SetCenter(CDoublePoint(10, 5));

    const struct
    {
        int mode;
        bool selected;
        // Hover is expected only when the button is selected and the mode is 1 or 2; the last two
        // cases each drop one of these conditions.
        bool hover;
    } cases[] = {{1, true, true}, {2, true, true}, {1, false, false}, {0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " selected " << c.selected);
        // The same button serves all the cases, so the bit is cleared first to keep one case's
        // selection from leaking into the next.
        std::uint32_t flags = button->GetFlags() & ~std::uint32_t(kFlagRemove);
        button->SetFlags(c.selected ? flags | kFlagRemove : flags);
        const wxImage image = paint(*button, c.mode);
        // The left half stays red in every case, because the hover layer adds to the normal state
        // and does not replace it.
        EXPECT_EQ(testsupport::pixelAt(image, 60, 50), wxColour(220, 0, 0));
        EXPECT_EQ(testsupport::pixelAt(image, 150, 50), c.hover ? wxColour(0, 0, 220) : wxColour(220, 0, 0));
        EXPECT_EQ(testsupport::pixelAt(image, 5, 5), *wxWHITE);
    }
}

// A frame whose custom layer leaves a quarter of the box free on every side.
peru::P<CSkin> frameSkin()
{
    peru::P<CSkin> skin = CShapeSkin::Create("frame");
    peru::P<CAnimationLayer> border = CAnimationLayer::Create();
    border->SetBitmap(solid(0, 0, 0));
    skin->GetState("normal")->AddLayer(border);
    peru::P<CCustomLayer> content = CCustomLayer::Create();
    CMargins quarter;
    quarter.leftFactor = quarter.rightFactor = quarter.topFactor = quarter.bottomFactor = 0.25;
    content->SetContentMargins(quarter);
    // Added after the border, so the content is painted on top of the black.
    skin->GetState("normal")->AddLayer(content);
    return skin;
}

TEST(MovieImagePainting, AFramedImagePaintsItsPictureIntoTheContentRectangle)
{
    peru::P<CSlideshow> movie = CSlideshow::create();
    movie->setLargeThumbnail(solid(0, 200, 0, 32, 18));
    peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
    image->setMovie(movie);
    image->setScaleMode(kScaleFitting);
    image->setSkin(frameSkin());
    image->SetSize(16, 8);
    image->SetCenter(CDoublePoint(10, 5));

    // On the bitmap the box spans x 20..180, y 10..90; its content x 60..140, y 30..70.
    const wxImage framed = paint(*image, 0);
    EXPECT_EQ(testsupport::pixelAt(framed, 100, 50), wxColour(0, 200, 0));
    EXPECT_EQ(testsupport::pixelAt(framed, 64, 34), wxColour(0, 200, 0));
    // The picture is 16:9 but the content is 2:1. Shrunk to fit inside, it would be about 71
    // pixels wide and end just before x 136, so this probe needs the content covered up to its
    // corners.
    EXPECT_EQ(testsupport::pixelAt(framed, 136, 66), wxColour(0, 200, 0));
    EXPECT_EQ(testsupport::pixelAt(framed, 40, 50), wxColour(0, 0, 0)) << "the frame";
    EXPECT_EQ(testsupport::pixelAt(framed, 100, 20), wxColour(0, 0, 0)) << "the frame";
    EXPECT_EQ(testsupport::pixelAt(framed, 5, 5), *wxWHITE);

    // Without a skin the picture fills the whole box.
    image->setSkin({});
    const wxImage bare = paint(*image, 0);
    // Five pixels in from the box corner at (20, 10), where the skinned image showed its black
    // frame.
    EXPECT_EQ(testsupport::pixelAt(bare, 25, 15), wxColour(0, 200, 0));
    EXPECT_EQ(testsupport::pixelAt(bare, 5, 5), *wxWHITE);
}

TEST(MovieImagePainting, AnActionButtonPaintsItsInnerMovieImage)
{
    peru::P<CSlideshow> movie = CSlideshow::create();
    movie->setLargeThumbnail(solid(0, 200, 0, 32, 18));
    peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
    image->setMovie(movie);
    image->setScaleMode(kScaleFitting);
    peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
    peru::P<CSkin> skin = CButtonSkin::Create("custom");
    peru::P<CCustomLayer> content = CCustomLayer::Create();
    CMargins quarter;
    quarter.leftFactor = quarter.rightFactor = quarter.topFactor = quarter.bottomFactor = 0.25;
    content->SetContentMargins(quarter);
    // The skin has no border layer, so whatever lies outside the content rectangle keeps the white
    // background.
    skin->GetState("normal")->AddLayer(content);
    button->SetSkin(skin);
    button->SetSize(16, 8);
    button->SetCenter(CDoublePoint(10, 5));
    button->setInnerElement(image);

    const wxImage painted = paint(*button, 0);
    EXPECT_EQ(testsupport::pixelAt(painted, 100, 50), wxColour(0, 200, 0));
    // x 40 is inside the button's box, 20 to 180, but left of the content, which starts at 60.
    EXPECT_EQ(testsupport::pixelAt(painted, 40, 50), *wxWHITE) << "outside the content rectangle";
}

TEST(MovieAnimationPainting, DrawShowsTheThumbnailBeforeTheHandOver)
{
    ::kestrel::CAnimationRequest request{};
    // Declared before the animation that receives its address, so it is destroyed after it.
    const wxBitmap thumbnail = solid(0, 0, 200, 20, 10);
    peru::P<CMovieAnimation> animation(
        peru::adoptPtr(new CMovieAnimation(600, &thumbnail, false, request, {}, 0, 20, 10, 0, kScaleWidth)));
    wxBitmap target(100, 100, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CEffectNestedDC effect(dc);
        const peru::P<TEffectGraphicsContext> gc = GetEffectGraphicsContext(&effect);
        animation->Draw(gc.get(), CDoubleRect(0, 0, 100, 100));
        // Pushes any buffered drawing to the bitmap before the DC is released and the pixels are
        // read.
        gc->GetContext()->Flush();
    }
    const wxImage image = target.ConvertToImage();
    // Scale-width mode: the whole picture centred, black above and below.
    EXPECT_EQ(testsupport::pixelAt(image, 50, 50), wxColour(0, 0, 200));
    // Scaled to the full width, 20 by 10 becomes 100 by 50 and covers y 25 to 75. The target was
    // cleared to white, so black here shows that Draw fills the bars itself.
    EXPECT_EQ(testsupport::pixelAt(image, 50, 5), wxColour(0, 0, 0));
    EXPECT_EQ(testsupport::pixelAt(image, 50, 95), wxColour(0, 0, 0));
}

} // namespace
