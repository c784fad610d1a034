// Writes the slideshow themes the program ships: one package per theme with "theme.xml", a graphic
// document of the page size for each aspect format and three thumbnails per format. Runs at build time
// without a display, so the thumbnails are painted pixel by pixel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <wx/datetime.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "cmake/linked_services/linked_services.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/zip_resources.h"

namespace {

// Channels run from 0 to 255 but stay fractional, so blending loses nothing until a pixel or a
// wxColour is made.
struct Rgb
{
    double r, g, b;
};

// Moves from a to b as t goes from 0 to 1; 70 and 170 at 0.5 give 120. t is not clamped, so
// callers keep it in that range.
Rgb mix(const Rgb& a, const Rgb& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Page and thumbnail share their proportions: 120/160 equals 96/128, and 90/160 equals 72/128. The
// painter relies on this by using one scale for both directions.
struct Format
{
    const char* element;
    int pageHeight; // the page is 160 wide
    int thumbWidth, thumbHeight;
};

const Format kFormats[] = {{"format_43", 120, 128, 96}, {"format_169", 90, 128, 72}};

// The light, the sky and the ground of the sample scenes the thumbnails show the theme over.
struct Scene
{
    Rgb skyTop, skyBottom, ground, sun;
};

const Scene kScenes[3] = {
    {{70, 130, 200}, {170, 210, 240}, {70, 130, 70}, {255, 235, 150}}, // day
    {{90, 60, 120}, {240, 150, 90}, {60, 70, 60}, {255, 200, 120}},    // dusk
    {{15, 20, 50}, {40, 60, 110}, {25, 35, 40}, {230, 230, 210}},      // night
};

// Page coordinates (160 wide) to a thumbnail pixel's colour on top of the scene.
using Overlay = std::function<bool(double x, double y, double pageHeight, Rgb& colour, double& alpha)>;

wxImage paintThumbnail(const Format& format, const Scene& scene, const Overlay& overlay)
{
    wxImage image(format.thumbWidth, format.thumbHeight, false);
    const double scale = 160.0 / format.thumbWidth;
    for (int py = 0; py < format.thumbHeight; ++py)
        for (int px = 0; px < format.thumbWidth; ++px) {
            // Samples the centre of the pixel. With a scale of 160 / 128 = 1.25, pixel 0 lies at
            // 0.625 and pixel 127 at 159.375, the same distance from both page edges.
            const double x = (px + 0.5) * scale;
            const double y = (py + 0.5) * scale;
            const double h = format.pageHeight;
            // The horizon swings between 0.60 and 0.76 of the page height, which is 72 to 91.2 on
            // a page 120 high. Dividing y by it makes the sky reach its bottom colour just at the
            // ground.
            const double hill = h * (0.68 + 0.08 * std::sin(x / 160.0 * 6.28 * 1.3));
            Rgb colour = y < hill ? mix(scene.skyTop, scene.skyBottom, y / hill) : scene.ground;
            // On a page 120 high the disc is centred at (45, 42) with radius 12, so it ends at 54,
            // above the highest point of the hill.
            const double sunX = 45, sunY = h * 0.35, sunR = h * 0.1;
            if (y < hill && std::hypot(x - sunX, y - sunY) < sunR)
                colour = scene.sun;
            // This has no value until the overlay sets it, so an overlay that returns true must
            // have written the colour, and alpha too if it is to show.
            Rgb over;
            double alpha = 0;
            if (overlay(x, y, h, over, alpha))
                colour = mix(colour, over, alpha);
            image.SetRGB(px, py, static_cast<unsigned char>(colour.r), static_cast<unsigned char>(colour.g),
                         static_cast<unsigned char>(colour.b));
        }
    return image;
}

// A theme states its design twice: build makes the shapes of the real page, while overlay answers
// point by point for the thumbnail. A change to one needs the same change in the other, which is
// why they share the colour and size constants.
struct Theme
{
    const char* fileName;
    double fadeDuration;
    int category;
    std::vector<const char*> tags;
    // The document of a page of that height.
    std::function<void(graphics::CGraphicDocument& document, double pageHeight)> build;
    Overlay overlay;
};

wxColour colour(const Rgb& c, int alpha = 255)
{
    return wxColour(static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g), static_cast<unsigned char>(c.b),
                    static_cast<unsigned char>(alpha));
}

// The optional callback runs after the shape type is set and before the element joins the
// document, so the document receives a finished shape.
void addShape(graphics::CGraphicDocument& document, const graphics::CDoubleRect& rect, int kind, const wxPen& pen,
              const wxBrush& brush, const std::function<void(graphics::CGraphicShape&)>& more = {})
{
    peru::P<graphics::CGraphicElement> element = graphics::CreateShapeElement(rect, pen, brush);
    graphics::CGraphicShape* shape = graphics::AsGraphicShape(element.get());
    shape->SetShapeType(kind);
    if (more)
        more(*shape);
    document.AddElement(element);
}

// A cream mat around the picture with a thin dark line at its inner edge.
const Rgb kMat{238, 230, 212};
const Rgb kMatLine{90, 70, 50};
constexpr double kMatWidth = 9;

// A round badge in the upper right corner.
const Rgb kBadgeOuter{196, 60, 50};
const Rgb kBadgeInner{250, 244, 236};
constexpr double kBadgeRadius = 13;

// A dark translucent band across the lower part where the subtitle runs.
const Rgb kBand{20, 24, 32};
constexpr double kBandAlpha = 0.65;

const Theme kThemes[] = {
    {"Passepartout.medtheme",
     1.0,
     0,
     {"passepartout"},
     [](graphics::CGraphicDocument& document, double h) {
         const wxBrush mat(colour(kMat));
         // The top and bottom strips take the full width and the side strips fit between them, so
         // the corners are not covered twice. With a height of 120 the left strip is 9 wide and
         // 102 high.
         const graphics::CDoubleRect sides[] = {{0.0, 0.0, 160.0, kMatWidth},
                                                {0.0, h - kMatWidth, 160.0, kMatWidth},
                                                {0.0, kMatWidth, kMatWidth, h - 2 * kMatWidth},
                                                {160.0 - kMatWidth, kMatWidth, kMatWidth, h - 2 * kMatWidth}};
         for (const graphics::CDoubleRect& side : sides)
             addShape(document, side, graphics::kShapeRectangle, *wxTRANSPARENT_PEN, mat);
         addShape(document, {kMatWidth, kMatWidth, 160.0 - 2 * kMatWidth, h - 2 * kMatWidth}, graphics::kShapeRectangle,
                  wxPen(colour(kMatLine)), *wxTRANSPARENT_BRUSH,
                  [](graphics::CGraphicShape& shape) { shape.SetLineWidth(0.5); });
     },
     [](double x, double y, double h, Rgb& c, double& alpha) {
         // Distance to the nearest page border: a point at (4, 60) gives 4 and falls on the mat.
         const double edge = std::min(std::min(x, 160 - x), std::min(y, h - y));
         if (edge < kMatWidth) {
             c = kMat;
             alpha = 1;
             return true;
         }
         // Pixel centres lie 1.25 units apart, at 8.125, 9.375 and 10.625 from the border. The
         // range 9 to 9.9 therefore catches exactly one of them, and the line is one pixel wide on
         // each side.
         if (edge < kMatWidth + 0.9) {
             c = kMatLine;
             alpha = 1;
             return true;
         }
         return false;
     }},
    {"Badge.medtheme",
     0.5,
     1,
     {"med.CThemeCategory.logo", "badge"},
     [](graphics::CGraphicDocument& document, double) {
         // The centre works out at (139, 21), which leaves 8 units to the top and right borders.
         // Being measured from the top, it does not depend on the page height.
         const double cx = 160 - 8 - kBadgeRadius, cy = 8 + kBadgeRadius;
         addShape(document, {cx - kBadgeRadius, cy - kBadgeRadius, 2 * kBadgeRadius, 2 * kBadgeRadius},
                  graphics::kShapeEllipse, *wxTRANSPARENT_PEN, wxBrush(colour(kBadgeOuter)),
                  [](graphics::CGraphicShape& shape) {
                      shape.SetGradient(graphics::CColourPair(colour(kBadgeOuter), colour({150, 30, 40}), 0));
                  });
         const double inner = kBadgeRadius * 0.7;
         addShape(document, {cx - inner, cy - inner, 2 * inner, 2 * inner}, graphics::kShapeEllipse,
                  wxPen(colour(kBadgeOuter)), wxBrush(colour(kBadgeInner)),
                  [](graphics::CGraphicShape& shape) { shape.SetLineWidth(0.6); });
     },
     [](double x, double y, double, Rgb& c, double& alpha) {
         const double cx = 160 - 8 - kBadgeRadius, cy = 8 + kBadgeRadius;
         // Within 9.1 of the centre the inner colour wins, from there up to 13 the outer one. The
         // thumbnail uses flat colours in place of the gradient.
         const double d = std::hypot(x - cx, y - cy);
         if (d >= kBadgeRadius)
             return false;
         c = d < kBadgeRadius * 0.7 ? kBadgeInner : kBadgeOuter;
         alpha = 1;
         return true;
     }},
    {"Caption.medtheme",
     1.5,
     2,
     {"med.CThemeCategory.tc_subtitle", "caption"},
     [](graphics::CGraphicDocument& document, double h) {
         // On a page 120 high the band runs from 93.6 to 112.8. The opacity 0.65 becomes 165 of
         // 255, as the cast drops the fraction.
         const double top = h * 0.78;
         addShape(document, {10.0, top, 140.0, h * 0.16}, graphics::kShapeRoundedRectangle, *wxTRANSPARENT_PEN,
                  wxBrush(colour(kBand, static_cast<int>(kBandAlpha * 255))),
                  [](graphics::CGraphicShape& shape) { shape.SetCornerRadius(3); });
     },
     [](double x, double y, double h, Rgb& c, double& alpha) {
         const double top = h * 0.78, height = h * 0.16;
         if (x < 10 || x > 150 || y < top || y > top + height)
             return false;
         // Two lines of light strokes stand for the subtitle text.
         const double line = (y - top) / height;
         // line runs from 0 at the band's top to 1 at its bottom. The remainder of x by 7 cuts
         // each text line into strokes of 5 units with gaps of 2, and the lower line stops at 110
         // instead of 130.
         const bool text = ((line > 0.25 && line < 0.4) || (line > 0.6 && line < 0.75)) && x > 30 && x < 130 &&
                           std::fmod(x, 7.0) < 5.0 && !(line > 0.6 && x > 110);
         c = text ? Rgb{245, 245, 240} : kBand;
         alpha = text ? 1.0 : kBandAlpha;
         return true;
     }},
};

// The parent takes ownership of the new node, so callers keep the pointer just to add to it and
// must not delete it.
wxXmlNode* child(wxXmlNode* parent, const wxString& name)
{
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    parent->AddChild(node);
    return node;
}

// Pictures go straight into the zip while the XML tree grows in memory, and the tree is written as
// the last entry, once it names them. Returns false at the first write that is seen to fail.
bool writePackage(const wxString& folder, const Theme& theme)
{
    const wxString path = folder + "/" + theme.fileName;
    wxFFileOutputStream file(path);
    if (!file.IsOk())
        return false;
    wxZipOutputStream zip(file, -1, wxConvUTF8);
    peru::P<graphics::CZipResources> resources = graphics::CZipResources::Create(&zip);
    resources->SetForcePng(true);

    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "theme");
    wxXmlNode* settings = child(root, "settings");
    // FromCDouble writes a decimal point whatever the locale, so the file reads the same wherever
    // it was built.
    settings->AddAttribute("fadeduration", wxString::FromCDouble(theme.fadeDuration, 6));
    settings->AddAttribute("category", wxString::Format("%d", theme.category));
    wxXmlNode* formats = child(root, "formats");
    for (const Format& format : kFormats) {
        wxXmlNode* node = child(formats, format.element);
        wxXmlNode* tags = child(node, "tags");
        for (const char* tag : theme.tags)
            child(tags, "tag")->AddAttribute("name", tag);
        wxXmlNode* thumbnails = child(node, "thumbnails");
        for (int index = 0; index < 3; ++index) {
            // The format is part of the name because both formats share one zip, for example
            // thumbnail_format_43_0.png. The same string goes into the XML, which is how a
            // thumbnail is tied to its entry.
            const wxString entry = wxString::Format("thumbnail_%s_%d.png", format.element, index);
            wxXmlNode* thumbnail = child(thumbnails, "thumbnail");
            thumbnail->AddAttribute("index", wxString::Format("%d", index));
            child(thumbnail, "imagedata")->AddAttribute("name", entry);
            // The stream takes ownership of the entry and closes the one before it, so the image
            // must be saved before another entry is started.
            zip.PutNextEntry(new wxZipEntry(entry, wxDateTime::Now()));
            if (!paintThumbnail(format, kScenes[index], theme.overlay).SaveFile(zip, wxBITMAP_TYPE_PNG))
                return false;
        }
        peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        document->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 160.0, double(format.pageHeight)));
        // The shapes have to be in place before the tags are put on the document's contents.
        theme.build(*document, format.pageHeight);
        for (const char* tag : theme.tags)
            document->AddTagToAll(tag);
        document->SaveXml(child(node, "graphicdocument"), resources.get());
    }
    // The resources were given a pointer to zip, so they are let go before theme.xml is written
    // and the stream is closed.
    resources = nullptr;

    wxXmlDocument xml;
    // The XML document now owns the whole tree and frees it.
    xml.SetRoot(root);
    zip.PutNextEntry(new wxZipEntry("theme.xml", wxDateTime::Now()));
    if (!xml.Save(zip))
        return false;
    // The zip is closed first, since closing writes its directory into the file beneath it. Both
    // results count, because a full disk may show up only here.
    return zip.Close() && file.Close();
}

} // namespace

int main(int argc, char** argv)
{
    lumetta::registerLinkedServices();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <themes folder>\n", argv[0]);
        return 2;
    }
    // Keeps wxWidgets initialised until main returns, so it has to come before the image handler
    // and the packages.
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    // Without this handler the thumbnails could not be saved as PNG. wxImage takes ownership of
    // it.
    wxImage::AddHandler(new wxPNGHandler());
    const wxString folder = wxString::FromUTF8(argv[1]);
    // Stops at the first theme that fails; packages written before it stay in the folder.
    for (const Theme& theme : kThemes)
        if (!writePackage(folder, theme)) {
            std::fprintf(stderr, "cannot write %s\n", theme.fileName);
            return 1;
        }
    return 0;
}
