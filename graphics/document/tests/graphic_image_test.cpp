#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/sstream.h>

#include "graphics/document/base64_resources.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/paint_context.h"
#include "graphics/document/xml_helpers.h"
#include "tests/support/window_checks.h"

using namespace graphics;

namespace {

wxBitmap imageSolid(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage image(w, h);
    image.SetRGB(wxRect(0, 0, w, h), r, g, b);
    return wxBitmap(image, 32);
}

peru::P<CGraphicImage> image(const wxBitmap& bitmap, double x, double y, double w, double h)
{
    return peru::adoptPtr(new CGraphicImage(bitmap, CDoubleRect(x, y, w, h)));
}

// Paints on white and gives the picture back.
wxImage imagePaint(CGraphicImage& element, const void* owner, int unitMode = 0, std::uint8_t quality = 0)
{
    wxBitmap target(200, 200, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CPaintContext context(&dc, owner);
        context.matrix = CMatrix::Identity();
        context.unitMode = unitMode;
        context.quality = quality;
        element.Paint(context);
    }
    return target.ConvertToImage();
}

} // namespace

TEST(GraphicImage, FitSizeToBitmapKeepsTheCentre)
{
    peru::P<CGraphicImage> element = image(imageSolid(100, 50, 255, 0, 0), 0, 0, 300, 300);
    element->FitSizeToBitmap();
    EXPECT_DOUBLE_EQ(element->GetSize().width, 300);
    EXPECT_DOUBLE_EQ(element->GetSize().height, 150);
    EXPECT_DOUBLE_EQ(element->GetCenter().x, 150);
    EXPECT_DOUBLE_EQ(element->GetCenter().y, 150);
    peru::P<CGraphicElement> empty = CGraphicImage::Create();
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(empty->GetType(), 2);
    EXPECT_EQ(empty->GetHint(), "Double click to load an image");
    EXPECT_EQ(element->GetHint(), "");
}

TEST(GraphicImage, XmlRoundTripAndClone)
{
    peru::P<CGraphicImage> element = image(imageSolid(8, 4, 0, 0, 255), 0, 0, 80, 40);
    CMargins margins;
    margins.Set(1, 2, 3, 4);
    element->SetScaleMargins(margins);
    element->SetNoScale(true);
    wxXmlNode node(wxXML_ELEMENT_NODE, "image");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    element->Save(&node, store.get());
    EXPECT_FALSE(node.HasAttribute("filename"));
    EXPECT_EQ(node.GetAttribute("noscale"), "true");
    ASSERT_NE(FindXmlChild(&node, "scale-margins"), nullptr);

    node.AddAttribute("filename", "");
    peru::P<CGraphicImage> read = peru::adoptPtr(new CGraphicImage());
    read->Load(&node, store.get());
    ASSERT_NE(read->GetBitmap(), nullptr);
    EXPECT_EQ(read->GetBitmap()->GetWidth(), 8);
    EXPECT_FALSE(read->GetFileName().IsOk());
    EXPECT_TRUE(read->GetNoScale());
    EXPECT_DOUBLE_EQ(read->GetScaleMargins().bottom, 4);

    peru::P<CGraphicElement> copy = read->Clone();
    auto* image = peru::interfaceCast<CGraphicImage>(copy.get());
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->GetBitmap(), read->GetBitmap());
    EXPECT_DOUBLE_EQ(image->GetScaleMargins().left, 1);
    image->ClearContent();
    EXPECT_TRUE(image->IsEmpty());
    EXPECT_TRUE(image->GetNoScale());
}

// A picture read from the document's own bytes is saved with those very bytes, and keeps the file it was made from,
// while it stays the picture that was read: JPEG loses a little more on every new encoding.
TEST(GraphicImage, APictureNobodyChangedIsSavedWithTheBytesItWasRead)
{
    wxImage photo(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            photo.SetRGB(x, y, static_cast<unsigned char>(x * 37 % 256), static_cast<unsigned char>(y * 53 % 256),
                         static_cast<unsigned char>((x * y) % 256));
    const auto firstSave = [&](const wxBitmap& picture) {
        auto node = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "image");
        peru::P<CGraphicImage> inserted = image(picture, 0, 0, 64, 32);
        inserted->SetFileName(wxFileName("/pictures/gone/photo.jpg"));
        inserted->Save(node.get(), CBase64Resources::Create().get());
        return node;
    };
    const auto embedded = [](wxXmlNode& node) {
        wxXmlNode* child = FindXmlChild(&node, "attachment-bitmap");
        return child && child->GetChildren()
                   ? child->GetAttribute("extension") + ":" + child->GetChildren()->GetContent()
                   : wxString();
    };
    const wxBitmap other = imageSolid(64, 32, 10, 200, 30);
    const struct
    {
        const char* what;
        wxBitmap picture;
        std::function<peru::P<CGraphicElement>(CGraphicImage&)> change;
        bool sameBytes;
    } cases[] = {
        {"read and saved", wxBitmap(photo), [](CGraphicImage& e) { return peru::P<CGraphicElement>(&e); }, true},
        {"with alpha", wxBitmap(imageSolid(8, 4, 0, 0, 255).ConvertToImage(), 32),
         [](CGraphicImage& e) { return peru::P<CGraphicElement>(&e); }, true},
        {"copied", wxBitmap(photo), [](CGraphicImage& e) { return e.Clone(); }, true},
        {"turned", wxBitmap(photo),
         [](CGraphicImage& e) {
             e.SetRotation(90);
             return peru::P<CGraphicElement>(&e);
         },
         true},
        {"changed", wxBitmap(photo),
         [&](CGraphicImage& e) {
             e.SetBitmap(other);
             return peru::P<CGraphicElement>(&e);
         },
         false},
        {"drawn on", wxBitmap(photo),
         [](CGraphicImage& e) {
             {
                 wxMemoryDC dc(*e.GetBitmap());
                 dc.SetBrush(*wxRED_BRUSH);
                 dc.DrawRectangle(0, 0, 10, 10);
             }
             return peru::P<CGraphicElement>(&e);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<wxXmlNode> saved = firstSave(c.picture);
        ASSERT_FALSE(embedded(*saved).empty());
        peru::P<CGraphicImage> read = peru::adoptPtr(new CGraphicImage());
        read->Load(saved.get(), CBase64Resources::Create().get());
        ASSERT_NE(read->GetBitmap(), nullptr);
        EXPECT_EQ(read->GetFileName().GetFullPath(), "/pictures/gone/photo.jpg") << "the file it was made from";
        const peru::P<CGraphicElement> result = c.change(*read);
        wxXmlNode again(wxXML_ELEMENT_NODE, "image");
        result->Save(&again, CBase64Resources::Create().get());
        EXPECT_EQ(embedded(again) == embedded(*saved), c.sameBytes);
        EXPECT_EQ(again.GetAttribute("filename"), "/pictures/gone/photo.jpg");
    }
}

TEST(GraphicImage, DocumentChildImageLoadsAsItsKind)
{
    wxStringInputStream in("<document><Image><center x='5' y='5'/><size width='10' height='10'/></Image></document>");
    wxXmlDocument xml;
    ASSERT_TRUE(xml.Load(in));
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    document->LoadXml(xml.GetRoot(), store.get());
    ASSERT_EQ(document->GetCount(), 1);
    EXPECT_EQ(document->GetElement(0)->GetType(), kTypeImage);
    EXPECT_TRUE(document->GetElement(0)->IsEmpty());
}

TEST(GraphicImage, PaintPaths)
{
    int ownerA = 0, ownerB = 0;
    // Larger than its box: a variant per owner and quality, greyed when uncoloured.
    peru::P<CGraphicImage> big = image(imageSolid(400, 400, 255, 0, 0), 0, 0, 100, 100);
    big->SetColoured(false);
    wxImage shot = imagePaint(*big, &ownerA);
    EXPECT_EQ(big->GetVariantCount(), 1u);
    EXPECT_EQ(shot.GetRed(50, 50), shot.GetGreen(50, 50));
    EXPECT_LT(shot.GetRed(50, 50), 200);
    imagePaint(*big, &ownerA);
    EXPECT_EQ(big->GetVariantCount(), 1u);
    imagePaint(*big, &ownerB);
    imagePaint(*big, &ownerB, 0, 1);
    EXPECT_EQ(big->GetVariantCount(), 3u);
    big->SetRotation(10);
    EXPECT_EQ(big->GetVariantCount(), 0u);

    // Smaller than its box: drawn scaled up in colour, no variant.
    peru::P<CGraphicImage> small = image(imageSolid(10, 10, 255, 0, 0), 0, 0, 100, 100);
    small->SetColoured(false);
    shot = imagePaint(*small, &ownerA);
    EXPECT_EQ(small->GetVariantCount(), 0u);
    EXPECT_GT(shot.GetRed(50, 50), 200);
    EXPECT_LT(shot.GetGreen(50, 50), 50);

    // "noscale" in unit mode 1: pixel size at the corner, in colour.
    small->SetNoScale(true);
    shot = imagePaint(*small, &ownerA, 1);
    EXPECT_GT(shot.GetRed(5, 5), 200);
    EXPECT_LT(shot.GetGreen(5, 5), 50);
    EXPECT_EQ(shot.GetGreen(50, 50), 255);

    // An empty element paints nothing in paint mode 0.
    peru::P<CGraphicElement> empty = CGraphicImage::Create();
    empty->SetSize(100, 100);
    empty->SetCenter({50, 50});
    shot = imagePaint(*static_cast<CGraphicImage*>(empty.get()), &ownerA);
    EXPECT_EQ(shot.GetRed(0, 0), 255);
    EXPECT_EQ(shot.GetGreen(50, 50), 255);
}

namespace {

// 20 x 20: a 4-pixel blue frame around red.
wxBitmap framed()
{
    wxImage picture(20, 20);
    picture.SetRGB(wxRect(0, 0, 20, 20), 0, 0, 255);
    picture.SetRGB(wxRect(4, 4, 12, 12), 255, 0, 0);
    return wxBitmap(picture, 32);
}

// The element as stored with another rotation attribute and read back (the setter keeps whole degrees).
peru::P<CGraphicImage> withLoadedRotation(CGraphicImage& element, const wxString& rotation)
{
    wxXmlNode node(wxXML_ELEMENT_NODE, "image");
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    element.Save(&node, store.get());
    node.DeleteAttribute("rotation");
    node.AddAttribute("rotation", rotation);
    peru::P<CGraphicImage> read = peru::adoptPtr(new CGraphicImage());
    read->Load(&node, store.get());
    return read;
}

} // namespace

TEST(GraphicImage, MarginsDrawDirectlyOnlyAtRotationZero)
{
    int owner = 0;
    // A half-pixel left edge tells the paths apart: the DC truncates it, the graphics context blends it.
    peru::P<CGraphicImage> element = image(framed(), 20.5, 20.5, 60, 60);
    CMargins margins;
    margins.Set(4, 4, 4, 4);
    element->SetScaleMargins(margins);

    wxImage shot = imagePaint(*withLoadedRotation(*element, "0"), &owner);
    EXPECT_EQ(testsupport::pixelAt(shot, 20, 50), wxColour(0, 0, 255)) << "direct draw at the truncated corner";
    EXPECT_EQ(testsupport::pixelAt(shot, 80, 50), *wxWHITE);
    // Nine-sliced: the frame keeps its 4 pixels, the middle stretches.
    EXPECT_EQ(shot.GetBlue(23, 50), 255);
    EXPECT_EQ(shot.GetRed(24, 50), 255);
    EXPECT_EQ(shot.GetBlue(24, 50), 0);
    EXPECT_EQ(shot.GetRed(50, 22), 0);
    EXPECT_EQ(shot.GetRed(50, 25), 255);

    shot = imagePaint(*withLoadedRotation(*element, "0.0005"), &owner);
    const auto blended = [&shot](int x, int y) {
        return shot.GetBlue(x, y) > 60 && shot.GetRed(x, y) > 60 && shot.GetGreen(x, y) > 60 &&
               shot.GetGreen(x, y) < 200;
    };
    EXPECT_TRUE(blended(20, 50)) << "half-covered left column";
    EXPECT_TRUE(blended(80, 50)) << "half-covered right column";
    // No rotation is applied: the edges stay straight from top to bottom.
    EXPECT_TRUE(blended(20, 25));
    EXPECT_TRUE(blended(20, 75));
    EXPECT_EQ(shot.GetBlue(50, 50), 0);
    EXPECT_EQ(shot.GetRed(50, 50), 255);
}

TEST(GraphicImage, PlaceholderOnlyInEditorModes)
{
    int owner = 0;
    peru::P<CGraphicElement> created = CGraphicImage::Create();
    CGraphicImage& empty = *AsGraphicImage(created.get());
    empty.SetSize(150, 150);
    empty.SetCenter({100, 100});
    const auto painted = [&](int mode, bool hot) {
        empty.SetFlagBit2(hot);
        wxBitmap target(200, 200, 24);
        {
            wxMemoryDC dc(target);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            CPaintContext context(&dc, &owner);
            context.matrix = CMatrix::Identity();
            context.paintMode = mode;
            empty.Paint(context);
        }
        return target.ConvertToImage();
    };
    const auto marks = [](const wxImage& shot) {
        int count = 0;
        for (int y = 35; y < 165; ++y)
            for (int x = 35; x < 165; ++x)
                if (shot.GetRed(x, y) != 255 || shot.GetGreen(x, y) != 255 || shot.GetBlue(x, y) != 255)
                    ++count;
        return count;
    };
    for (int mode : {0, 1, 2, 5}) {
        const wxImage shot = painted(mode, false);
        const bool editor = mode == 1 || mode == 2;
        EXPECT_EQ(marks(shot) > 0, editor) << "placeholder in mode " << mode;
        // The outline in frame colour 0.
        EXPECT_EQ(testsupport::pixelAt(shot, 25, 100), editor ? wxColour(191, 191, 191) : *wxWHITE) << mode;
    }
    // Hot and empty with the placeholder bit: the outline in frame colour 1.
    const wxImage hot = painted(1, true);
    EXPECT_EQ(testsupport::pixelAt(hot, 25, 100), wxColour(128, 128, 128));
    EXPECT_GT(marks(hot), 0);
}
