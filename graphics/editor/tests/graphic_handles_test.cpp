/*
 * Checks the handles drawn around a selection: where they are hit, how they look, and what
 * dragging or clicking them does. Handle centres are set in document units and pass through one
 * fixed view matrix, while hits and pixels are checked in window pixels. Looks are tested by
 * painting a single control into a bitmap and reading a few telling pixels. The animation button
 * works on a fake element whose state the tests read and set directly, and it needs the skin
 * directory that its fixture sets up.
 */
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/skin_manager.h"
#include "graphics/editor/drag_move_controller.h"
#include "graphics/editor/drag_resize_controller.h"
#include "graphics/editor/graphic_handles.h"
#include "tests/support/window_checks.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// Window = 2 x document + (10, 20).
const CMatrix kView = CMatrix::Multiply(CMatrix::Translate(10, 20), CMatrix::Scale(2, 2));

// Stands in for an animated element with two plain flags: Play and Stop flip the first, and the
// tests set the second by hand to act as the pointer being over the element. It reports having an
// animation although GetAnimation returns null.
class CFakeAnimationElement : public peru::CObject, public animation::IAnimationElement
{
public:
    void Stop() override { playing = false; }
    void Play() override { playing = true; }
    bool IsPlaying() const override { return playing; }
    bool HasAnimation() const override { return true; }
    bool GetElementFlagBit2() const override { return hovered; }
    peru::P<animation::IAnimation> GetAnimation() const override { return nullptr; }

    bool playing = false;
    bool hovered = false;
};

// Paints one control on a grey 200 x 200 window picture.
wxImage paint(CGraphicControl& control)
{
    wxBitmap bitmap(200, 200, 24);
    wxMemoryDC dc(bitmap);
    // This grey marks untouched pixels, so the tests can tell painted from unpainted places by
    // comparing with it.
    dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
    dc.Clear();
    CPaintContext context(&dc, nullptr);
    context.matrix = kView;
    control.Paint(context);
    // The bitmap must be released from the DC before it is converted, as wxWidgets does not allow
    // other use of a bitmap while it is selected.
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

// Builds a drag over a new document whose one filled rectangle is also the one moved element. The
// rectangle is given in document units.
peru::P<CDragInfos> infosOver(const CDoubleRect& rect)
{
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CGraphicElement> element =
        peru::adoptPtr<CGraphicElement>(new CGraphicRectangle(rect, *wxBLACK_PEN, *wxBLACK_BRUSH));
    document->AddElement(element);
    peru::P<CDragInfos> infos = CDragInfos::Create();
    infos->SetDocument(document);
    infos->AddMovedElement(element);
    return infos;
}

} // namespace

TEST(SelectionHandles, SmallBoxesLeaveOutTheirRightAndBottomEdges)
{
    CPaintContext context(nullptr, nullptr);
    context.matrix = kView;
    peru::P<CGraphicHandle> handles[] = {CGraphicHandleMoveResize::Create(), CGraphicHandleRotate::Create()};
    for (const auto& handle : handles) {
        // The box is 8 pixels wide around pixel (50, 60): x from 46 to 53 and y from 56 to 63 hit,
        // while 54 and 64 are already outside. The fraction of 0.4 does not shift it.
        handle->SetCenter(CDoublePoint(20.2, 20.2)); // window (50.4, 60.4)
        for (const auto& [x, y, hit] : {std::tuple{46, 56, true}, std::tuple{53, 63, true}, std::tuple{54, 60, false},
                                        std::tuple{50, 64, false}, std::tuple{45, 60, false}})
            EXPECT_EQ(handle->HitTest(x, y, context), hit) << x << "," << y;
    }
    peru::P<CGraphicHandleAnimation> button = CGraphicHandleAnimation::Create(peru::adoptPtr(new CFakeAnimationElement));
    // Centre (20, 20) is window (50, 60), and the button is 60 pixels wide, so it covers x from 20
    // to 79 and y from 30 to 89.
    button->SetCenter(CDoublePoint(20, 20));
    EXPECT_TRUE(button->HitTest(20, 30, context));
    EXPECT_TRUE(button->HitTest(79, 89, context));
    EXPECT_FALSE(button->HitTest(80, 60, context));
    EXPECT_FALSE(button->HitTest(50, 90, context));
}

TEST(SelectionHandles, TheHoveredBoxIsRedAndTheOthersWhite)
{
    peru::P<CGraphicHandleMoveResize> box = CGraphicHandleMoveResize::Create();
    peru::P<CGraphicHandleRotate> circle = CGraphicHandleRotate::Create();
    box->SetCenter(CDoublePoint(20, 20));
    circle->SetCenter(CDoublePoint(60, 20));
    circle->SetAnchor(CDoublePoint(60, 60));
    for (CGraphicHandle* handle : {static_cast<CGraphicHandle*>(box.get()), static_cast<CGraphicHandle*>(circle.get())}) {
        const wxPoint c = CMatrix::TransformPoint(kView, handle->GetCenter()).toWxPoint();
        EXPECT_EQ(testsupport::pixelAt(paint(*handle), c.x, c.y), wxColour(255, 255, 255));
        handle->AddFlags(0x4);
        EXPECT_EQ(testsupport::pixelAt(paint(*handle), c.x, c.y), wxColour(255, 0, 0));
    }
    // The box's frame and the line down to the anchor.
    const wxImage image = paint(*circle);
    // The circle sits at window (130, 60) and its anchor at (130, 140), so this pixel lies halfway
    // along the line and well clear of the circle.
    EXPECT_NE(testsupport::pixelAt(image, 130, 100), wxColour(128, 128, 128));
    EXPECT_EQ(testsupport::pixelAt(image, 50 + 4, 60 + 10), wxColour(128, 128, 128));
}

TEST(SelectionHandles, CursorHintAndDragFollowThePosition)
{
    struct Case
    {
        int position, cursor;
        const char* hint;
    };
    // Positions 0 to 3 are the corners, clockwise from the top left, 4 moves the selection, and 5
    // to 8 are the edges, clockwise from the left. Opposite corners or edges share a cursor. The
    // first and last rows lie just outside the range and must give cursor -1 and no hint.
    const Case cases[] = {
        {-1, -1, ""},
        {0, 20, "Resize proportional from top left"},
        {1, 18, "Resize proportional from top right"},
        {2, 20, "Resize proportional from bottom right"},
        {3, 18, "Resize proportionally from bottom left"},
        {4, 6, ""},
        {5, 21, "Resize from left"},
        {6, 19, "Resize from top"},
        {7, 21, "Resize from right"},
        {8, 19, "Resize from bottom"},
        {9, -1, ""},
    };
    peru::P<CDragInfos> infos = infosOver(CDoubleRect(10, 10, 40, 20));
    for (const Case& c : cases) {
        peru::P<CGraphicHandleMoveResize> handle = CGraphicHandleMoveResize::Create();
        EXPECT_EQ(handle->GetFlags(), 0x9u);
        EXPECT_EQ(handle->GetControlKind(), 1);
        handle->SetHandlePosition(c.position);
        EXPECT_EQ(handle->GetCursor(), c.cursor) << c.position;
        EXPECT_EQ(handle->GetHint(), c.hint) << c.position;
        if (c.position < 0 || c.position > 8)
            continue;
        // Window (50, 60) is document (20, 20), a point inside the selected rectangle.
        peru::P<CDragController> drag = handle->CreateDragController(infos, 50, 60, kView);
        ASSERT_TRUE(drag);
        // The controller must name the handle that made it as its owner; the cast makes both sides
        // pointers to the same base so that they can be compared.
        EXPECT_EQ(drag->GetOwner().get(), static_cast<peru::IBase*>(handle.get()));
        if (c.position == 4) {
            EXPECT_TRUE(dynamic_cast<CDragMoveController*>(drag.get()));
        } else {
            auto* resize = dynamic_cast<CDragResizeController*>(drag.get());
            ASSERT_TRUE(resize);
            EXPECT_EQ(resize->GetHandle(), c.position);
            EXPECT_EQ(resize->GetCursor(), c.cursor);
        }
    }
    peru::P<CGraphicHandleRotate> rotate = CGraphicHandleRotate::Create();
    EXPECT_EQ(rotate->GetHint(), "Rotate");
    EXPECT_EQ(rotate->GetCursor(), 6);
    EXPECT_TRUE(dynamic_cast<CDragRotateController*>(rotate->CreateDragController(infos, 50, 60, kView).get()));
}

// Points the skin manager at the skins/graphics folder beside the test executable. The manager is
// shared by the whole process, so the previous directory is saved first and put back after each
// test.
class AnimationButton : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSkinManager& skin = *CSkinManager::GetInstance();
        m_saved = skin.GetArtDirectory();
        wxFileName folder(wxStandardPaths::Get().GetExecutablePath());
        folder.AppendDir("skins");
        folder.AppendDir("graphics");
        // Drops the name of the executable and leaves just the folder path.
        folder.SetFullName("");
        skin.SetArtDirectory(folder);
        context.matrix = kView;
    }
    void TearDown() override { CSkinManager::GetInstance()->SetArtDirectory(m_saved); }

    CPaintContext context{nullptr, nullptr};
    // Has to stay above the button, whose initializer uses it: members are initialized in the
    // order of declaration.
    peru::P<CFakeAnimationElement> element = peru::adoptPtr(new CFakeAnimationElement);
    peru::P<CGraphicHandleAnimation> button = CGraphicHandleAnimation::Create(element);

private:
    wxFileName m_saved;
};

TEST_F(AnimationButton, ShowsOnlyOverASelectionLargerThanItself)
{
    EXPECT_EQ(button->GetFlags(), 0x41u);
    button->SetCenter(CDoublePoint(5, 5));
    button->SetVisible(false);
    // Without a selection to measure, the update must not bring the hidden button back.
    button->UpdatePlacement(context, nullptr);
    EXPECT_FALSE(button->IsVisible());
    struct Case
    {
        CDoubleRect rect;
        bool visible;
    };
    // Twice the document size on screen: 30 units is exactly 60 pixels.
    for (const Case& c : {Case{{10, 10, 40, 40}, true}, Case{{10, 10, 30, 40}, false}, Case{{10, 10, 40, 29}, false},
                          Case{{0, 0, 31, 31}, true}}) {
        // Both sides must be larger than the button's 60 pixels: 31 units give 62 and show it,
        // while a width of 30 gives exactly 60 and hides it. The centre follows the selection even
        // when the button is hidden.
        button->UpdatePlacement(context, infosOver(c.rect).get());
        EXPECT_EQ(button->IsVisible(), c.visible) << c.rect.width << "x" << c.rect.height;
        EXPECT_NEAR(button->GetCenter().x, c.rect.getCenter().x, 1e-9);
        EXPECT_NEAR(button->GetCenter().y, c.rect.getCenter().y, 1e-9);
    }
}

TEST_F(AnimationButton, ShowsStopOnlyOverAPlayingElementAndTogglesOnClick)
{
    button->SetCenter(CDoublePoint(40, 40)); // window box (60, 70) to (120, 130)
    const wxColour grey(128, 128, 128);
    // Inside the stop square but left of the play triangle; and on the plate.
    auto look = [&] {
        const wxImage image = paint(*button);
        const wxColour symbol = testsupport::pixelAt(image, 60 + 21, 70 + 21),
                       plate = testsupport::pixelAt(image, 60 + 10, 70 + 30);
        if (plate == grey)
            return std::string("nothing");
        // The first pixel is bright red in all channels' sense of white only under the stop
        // square; over the play triangle's left side it shows the plate. A plate much bluer than
        // it is red means the hover look.
        std::string name = symbol.Red() > 240 ? "stop" : "play";
        name += plate.Blue() > plate.Red() + 60 ? " hover" : " normal";
        return name;
    };
    EXPECT_EQ(look(), "play normal");
    EXPECT_EQ(button->GetHint(), "Play");
    button->AddFlags(0x4);
    EXPECT_EQ(look(), "play hover");

    button->OnClick(nullptr);
    EXPECT_TRUE(element->playing);
    EXPECT_EQ(button->GetHint(), "Stop");
    // While the element plays, the button's own 0x4 flag is not enough to draw it; the element has
    // to report the pointer over it as well. The hint already reads "Stop" although nothing is
    // painted.
    EXPECT_EQ(look(), "nothing");
    element->hovered = true;
    EXPECT_EQ(look(), "stop hover");
    // Replaces the whole set of flags, which drops 0x4. The element still counts as hovered, so
    // the stop symbol stays but on the normal plate.
    button->SetFlags(0x41);
    EXPECT_EQ(look(), "stop normal");

    button->OnClick(nullptr);
    EXPECT_FALSE(element->playing);
    button->SetVisible(false);
    // A hidden button must ignore the click; otherwise the stopped element would start to play
    // again.
    button->OnClick(nullptr);
    EXPECT_FALSE(element->playing);
}
