// Writes the default disc-menu theme and the skin packages its buttons name: make_menu_theme <folder>.
// Runs at build time without a display, so every picture is painted pixel by pixel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include <wx/datetime.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "cmake/linked_services/linked_services.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_text.h"
#include "graphics/document/skin/skin.h"
#include "graphics/document/skin/skin_button.h"
#include "graphics/document/skin/skin_packages.h"
#include "graphics/document/xml_helpers.h"
#include "graphics/document/zip_resources.h"

namespace {

using graphics::skin::CSkin;

// The id names the skin in its package, and AddReusable writes the same id into the theme as
// "skin-id". Both come from this constant, so a changed id needs packages and theme written again
// together.
const char* const kButtonSkinId = "simplemenu.button";
const char* const kFrameSkinId = "simplemenu.frame";

// Channels run from 0 to 255, alpha included. They stay fractional through every mix and are
// rounded once, in byte().
struct Rgba
{
    double r, g, b, a;
};

// Blends linearly, alpha too: t = 0 gives a, t = 1 gives b. Halfway from red 20 to red 90 is 55.
// Nothing limits t here, so callers keep it within 0 to 1.
Rgba mix(const Rgba& a, const Rgba& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Rounds before clamping, so 254.6 becomes 255 and 300 also ends at 255 instead of wrapping round
// in the cast.
unsigned char byte(double v)
{
    return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
}

// Signed distance from a rounded rectangle's edge (negative inside).
double roundedDistance(double x, double y, double w, double h, double radius)
{
    // Measures how far the point lies beyond the core that remains when the box is shrunk by the
    // radius. For a 96 x 48 box with radius 10, the point (0.5, 24) gives qx = 47.5 - 38 = 9.5 and
    // qy = -14.
    const double qx = std::abs(x - w / 2) - (w / 2 - radius);
    const double qy = std::abs(y - h / 2) - (h / 2 - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    // The first term counts beyond the core, the second inside it, where both values are negative.
    // The point above gives 9.5 + 0 - 10 = -0.5, half a pixel inside; the corner point (0.5, 0.5)
    // gives about 3.4, outside the curve.
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// A rounded box: a fill from top to bottom colour and a border of the given width. With hard edges every
// pixel is either the border colour, the fill or fully clear, so the picture keeps to its few colours.
wxBitmap paintBox(int w, int h, double radius, double border, const Rgba& top, const Rgba& bottom,
                  const Rgba& line, bool hardEdges)
{
    // The false leaves the pixels unset, which is fine because the loop below writes each of them.
    wxImage image(w, h, false);
    // A new wxImage has no alpha channel, and SetAlpha below needs one.
    image.InitAlpha();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Samples the middle of the pixel, which keeps the left and right edges, and the top
            // and bottom ones, symmetrical.
            const double d = roundedDistance(x + 0.5, y + 0.5, w, h, radius);
            // Dividing by h - 1 makes the last row exactly the bottom colour; a box one row high
            // takes the top colour instead of dividing by zero.
            Rgba colour = mix(top, bottom, h > 1 ? double(y) / (h - 1) : 0.0);
            // With a border of 3, a straight edge has pixel centres at -0.5, -1.5 and -2.5, which
            // become line, while -3.5 stays fill. Pixels just outside take the line colour too, so
            // the softened rim fades from the border's colour.
            if (d > -border)
                colour = line;
            // A ramp one pixel wide across the edge: d = -0.5 is fully covered, d = 0 half, d =
            // 0.5 not at all.
            double coverage = std::clamp(0.5 - d, 0.0, 1.0);
            if (hardEdges) {
                coverage = d <= 0 ? 1.0 : 0.0;
                // A fill less than half opaque is dropped entirely. This test must come before
                // alpha is set to 255 below, or the clear fill of "hover_low" would turn into
                // solid black.
                if (colour.a < 128)
                    coverage = 0.0;
                colour.a = 255;
            }
            image.SetRGB(x, y, byte(colour.r), byte(colour.g), byte(colour.b));
            image.SetAlpha(x, y, byte(colour.a * coverage));
        }
    // A depth of 32 bits leaves room for the alpha channel beside the three colours.
    return wxBitmap(image, 32);
}

// The margin is the same on all four sides. Both callers pass a little more than the corner radius
// they paint with: 12 for 10 and 6 for 4.
peru::P<graphics::skin::CAnimationLayer> pictureLayer(const wxBitmap& bitmap, double scaleMargin)
{
    const auto layer = graphics::skin::CAnimationLayer::Create();
    layer->SetBitmap(bitmap);
    layer->SetScaling(true, false, graphics::skin::kScaleResize);
    graphics::CMargins margins;
    margins.Set(scaleMargin, scaleMargin, scaleMargin, scaleMargin);
    layer->SetScaleMargins(margins);
    return layer;
}

peru::P<graphics::skin::CTextLayer> textLayer(const wxColour& colour, bool shadow)
{
    const auto layer = graphics::skin::CTextLayer::Create();
    layer->SetFont(wxFont(wxFontInfo(10).Bold()));
    layer->SetColor(colour);
    layer->SetAlignment(0.5, 0.5);
    if (shadow) {
        layer->SetShadowColor(wxColour(0, 0, 0));
        layer->SetShadowRelPosition(graphics::CDoublePoint(1, 1));
    }
    return layer;
}

// Where a movie image inside the skin is painted.
peru::P<graphics::skin::CCustomLayer> innerLayer(double margin)
{
    const auto layer = graphics::skin::CCustomLayer::Create();
    layer->SetId("inner");
    graphics::CMargins margins;
    margins.Set(margin, margin, margin, margin);
    layer->SetContentMargins(margins);
    return layer;
}

// One row describes one state of a skin: the name handed to GetState, the colours and edge style
// for paintBox, and the label colour.
struct StateLook
{
    const char* name;
    Rgba top, bottom, line;
    wxColour text;
    bool hardEdges;
};

// The DVD highlight ("hover_low") is one solid colour: the disc's highlight palette holds only a few.
const Rgba kHighlight{255, 200, 40, 255};
// Has to match kHighlight, since the label and the border of "hover_low" would otherwise bring two
// colours into the highlight.
const wxColour kHighlightText(255, 200, 40);

// The rows copy kHighlight and kHighlightText when the program starts, so the tables must stay
// below those two constants. The zero alpha in "hover_low" leaves the inside of the button clear.
const StateLook kButtonStates[] = {
    {"normal", {40, 70, 130, 200}, {15, 30, 70, 220}, {230, 235, 245, 255}, wxColour(255, 255, 255), false},
    {"hover", {70, 110, 190, 220}, {30, 55, 120, 230}, kHighlight, wxColour(255, 240, 200), false},
    {"hover_low", {0, 0, 0, 0}, {0, 0, 0, 0}, kHighlight, kHighlightText, true},
};

// The text colours are left unset because frameSkin adds no text layer. The fill is clear in every
// state, so just the border is painted.
const StateLook kFrameStates[] = {
    {"normal", {0, 0, 0, 0}, {0, 0, 0, 0}, {235, 235, 240, 255}, wxColour(), false},
    {"hover", {0, 0, 0, 0}, {0, 0, 0, 0}, kHighlight, wxColour(), false},
    {"hover_low", {0, 0, 0, 0}, {0, 0, 0, 0}, kHighlight, wxColour(), true},
};

peru::P<CSkin> buttonSkin()
{
    const peru::P<CSkin> skin = graphics::skin::CButtonSkin::Create(kButtonSkinId);
    for (const StateLook& look : kButtonStates) {
        const auto state = skin->GetState(look.name);
        state->AddLayer(pictureLayer(paintBox(96, 48, 10, 3, look.top, look.bottom, look.line, look.hardEdges), 12));
        state->AddLayer(innerLayer(4));
        // The black shadow is left out for the hard-edged state, where it would add a second
        // colour to the highlight.
        state->AddLayer(textLayer(look.text, !look.hardEdges));
    }
    return skin;
}

peru::P<CSkin> frameSkin()
{
    const peru::P<CSkin> skin = graphics::skin::CButtonSkin::Create(kFrameSkinId);
    for (const StateLook& look : kFrameStates) {
        const auto state = skin->GetState(look.name);
        // Here the inner layer is added before the picture, the reverse of buttonSkin. Its margin
        // of 3 equals the border width painted below.
        state->AddLayer(innerLayer(3));
        state->AddLayer(pictureLayer(paintBox(64, 48, 4, 3, look.top, look.bottom, look.line, look.hardEdges), 6));
    }
    return skin;
}

bool writeSkinPackage(const wxString& path, const peru::P<CSkin>& skin)
{
    const auto package = graphics::skin::CPackage::Create();
    package->AddSkin(skin);
    package->Save(wxFileName(path));
    // Success is judged by the file being there after Save; an exception from Save passes through
    // to main.
    return wxFileName::FileExists(path);
}

// The theme's store: skins are written as references to the skin packages by their id.
class CThemeResources : public peru::CObject, public graphics::IResourceOutputStore
{
public:
    // The stream stays the caller's and must outlive this store; writeTheme destroys the store
    // before it closes the zip.
    explicit CThemeResources(wxZipOutputStream* zip) : m_zip(graphics::CZipResources::Create(zip))
    {
        m_zip->SetForcePng(true);
    }

    void AddRichText(wxXmlNode* node, const wxString& name, wxRichTextBuffer* buffer) override
    {
        m_zip->AddRichText(node, name, buffer);
    }
    void AddBitmap(wxXmlNode* node, const wxString& name, const wxBitmap* bitmap, const wxFileName* file) override
    {
        m_zip->AddBitmap(node, name, bitmap, file);
    }
    void AddReusable(wxXmlNode* node, const wxString& typeName, graphics::IReusableResource* object) override
    {
        // A skin is reduced to its type name and id, for example "simplemenu.button", and none of
        // its pictures or layers go into the theme. The theme therefore relies on the package that
        // holds that id.
        if (CSkin* skin = graphics::skin::AsSkin(object)) {
            graphics::SetXmlProperty(node, "type", typeName);
            graphics::SetXmlProperty(node, "skin-id", skin->GetId());
            return;
        }
        // Passing this store along, not m_zip, sends resources nested in the object back through
        // the skin check above.
        m_written.Add(node, typeName, object, this);
    }
    void AddMemory(wxXmlNode* node, const wxString& name, const wxMemoryBuffer* buffer) override
    {
        m_zip->AddMemory(node, name, buffer);
    }
    // The flag is kept in m_zip alone, so the setter and the getter cannot disagree.
    void SetForcePng(bool on) override { m_zip->SetForcePng(on); }
    bool IsForcePng() const override { return m_zip->IsForcePng(); }

private:
    peru::P<graphics::CZipResources> m_zip;
    // Kept here, not in the zip's store, so that skins inside shared objects come back through this one.
    graphics::CReusableWriteTable m_written;
};

const Rgba kSkyTop{20, 30, 70, 255};
const Rgba kSkyBottom{90, 60, 110, 255};
const Rgba kGlow{230, 150, 90, 255};

// The page background: an evening sky with a soft glow near the horizon.
wxImage paintBackground(int w, int h)
{
    wxImage image(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Runs from 0 in the top row to 1 in the bottom row, so h must be at least 2; the
            // callers pass 72, 180 and 240.
            const double fy = double(y) / (h - 1);
            Rgba colour = mix(kSkyTop, kSkyBottom, fy);
            // A bell curve centred at 85% of the height: full there and down to about 0.37 at 67%.
            // The cosine factor is 1 in the middle column and falls to about 0.6 at the sides.
            const double glow = std::exp(-std::pow((fy - 0.85) / 0.18, 2)) *
                                (0.6 + 0.4 * std::cos((double(x) / w - 0.5) * 3.14159));
            // At most 70% of the glow colour is mixed in. At the brightest point red goes from
            // about 79.5 to about 185.
            colour = mix(colour, kGlow, std::clamp(glow, 0.0, 1.0) * 0.7);
            image.SetRGB(x, y, byte(colour.r), byte(colour.g), byte(colour.b));
        }
    return image;
}

// Position is given by the centre, in the page's own units. The skin is shared and not copied
// here, so the buttons of both pages refer to one object.
peru::P<graphics::skin::CGraphicSkinButton> button(const peru::P<CSkin>& skin, const wxString& contentId,
                                                   const wxString& label, double cx, double cy, double w, double h)
{
    auto element = peru::adoptPtr(new graphics::skin::CGraphicSkinButton(skin));
    element->SetContentId(contentId);
    element->SetLabel(label);
    element->SetSize(w, h);
    element->SetCenter(graphics::CDoublePoint(cx, cy));
    return element;
}

// One main-menu page: background, the disc title, the movie in a large button, and the play button.
peru::P<graphics::CGraphicDocument> mainMenu(double pageHeight, const peru::P<CSkin>& skin)
{
    const auto document = graphics::CGraphicDocument::Create();
    // Pages are 160 units wide at either height: 90 makes 16:9 and 120 makes 4:3.
    document->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 160.0, pageHeight));

    // Two pixels per unit, giving 320 x 180 or 320 x 240, the same proportions as the page.
    const wxImage background = paintBackground(320, static_cast<int>(2 * pageHeight));
    const peru::P<graphics::CGraphicElement> picture = peru::adoptPtr(
        new graphics::CGraphicImage(wxBitmap(background), graphics::CDoubleRect(0.0, 0.0, 160.0, pageHeight)));
    picture->AddTag("background");
    document->AddElement(picture);

    // Its text is added as the page is written (see addTitleText).
    const peru::P<graphics::CGraphicElement> title = graphics::CGraphicText::Create();
    // addTitleText finds the saved node by this id, so the two strings must change together.
    title->SetContentId("$title");
    title->SetSize(140, 12);
    title->SetCenter(graphics::CDoublePoint(80, pageHeight * 0.12));
    document->AddElement(title);

    // All vertical places scale with the page. At height 90 the title covers 4.8 to 16.8, the
    // movie 20.7 to 65.7 and the play button 72.4 to 82.4, so nothing overlaps.
    const double movieHeight = pageHeight * 0.5;
    const auto movie = button(skin, "$image.movie", wxString(), 80, pageHeight * 0.48, movieHeight * 16 / 10,
                              movieHeight);
    movie->SetContentIndex(0);
    movie->AddTag("button");
    movie->AddTag("large");
    document->AddElement(movie);

    const auto play = button(skin, "$play", "Play", 80, pageHeight * 0.86, 40, 10);
    play->AddTag("button");
    play->AddTag("small");
    play->AddTag("focused-control");
    document->AddElement(play);
    return document;
}

// The text element's own setter takes the toolkit's text styles, which need a display; the rich text
// is written straight into the saved node instead, with its own bold style.
void addTitleText(wxXmlNode* document, graphics::IResourceOutputStore* store)
{
    // Looks at direct children alone, so it must be given the document node itself, after SaveXml
    // has filled it.
    for (wxXmlNode* node = document->GetChildren(); node; node = node->GetNext())
        if (node->GetAttribute("content-id") == "$title") {
            wxRichTextBuffer text;
            wxRichTextAttr bold;
            bold.SetFontWeight(wxFONTWEIGHT_BOLD);
            bold.SetFontSize(14);
            bold.SetTextColour(wxColour(255, 255, 255));
            bold.SetAlignment(wxTEXT_ALIGNMENT_CENTRE);
            text.SetBasicStyle(bold);
            text.AddParagraph("*");
            store->AddRichText(node, "attachment-richtextbuffer", &text);
        }
}

// The parent takes ownership of the new node; the returned pointer is just for filling it in.
wxXmlNode* child(wxXmlNode* parent, const wxString& name)
{
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    parent->AddChild(node);
    return node;
}

bool writeTheme(const wxString& path, const peru::P<CSkin>& skin)
{
    wxFFileOutputStream file(path);
    if (!file.IsOk())
        return false;
    wxZipOutputStream zip(file, -1, wxConvUTF8);
    {
        const peru::P<CThemeResources> store = peru::adoptPtr(new CThemeResources(&zip));
        // The document owns the root from SetRoot on, and frees the whole tree when the block
        // ends.
        auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "theme");
        wxXmlDocument xml;
        xml.SetRoot(root);

        wxImage thumbnail = paintBackground(128, 72);
        // A light box of 44 x 28 pixels in the middle of the 128 x 72 thumbnail, with 42 pixels
        // free at each side and 22 above and below.
        for (int y = 22; y < 50; ++y)
            for (int x = 42; x < 86; ++x)
                thumbnail.SetRGB(x, y, 230, 235, 245);
        const wxBitmap thumbnailBitmap(thumbnail);
        const wxFileName none;
        store->AddBitmap(root, "attachment-thumbnail", &thumbnailBitmap, &none);

        // Both pages live until the end: the store tells shared objects apart by their addresses.
        const peru::P<graphics::CGraphicDocument> pages[] = {mainMenu(90.0, skin), mainMenu(120.0, skin)};
        const char* const aspects[] = {"16:9", "4:3"};
        wxXmlNode* formats = child(root, "formats");
        for (int i = 0; i < 2; ++i) {
            wxXmlNode* format = child(formats, "format");
            format->AddAttribute("aspect-ratio", aspects[i]);
            format->AddAttribute("usage", "mainmenu");
            wxXmlNode* document = child(format, "graphic-document");
            pages[i]->SaveXml(document, store.get());
            addTitleText(document, store.get());
        }
        // The XML goes in last. A zip stream has one open entry at a time, and saving the pages
        // puts their attachments into this same zip while the tree is still growing.
        zip.PutNextEntry(new wxZipEntry("theme.xml", wxDateTime::Now()));
        if (!xml.Save(zip))
            return false;
    }
    // Closing the zip writes its directory into the file, so it has to come before the file is
    // closed.
    return zip.Close() && file.Close();
}

} // namespace

int main(int argc, char** argv)
{
    lumetta::registerLinkedServices();
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_menu_theme <folder>\n");
        return 2;
    }
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    // Registers the PNG handler, without which the pictures could not be encoded.
    wxInitAllImageHandlers();
    // Sends toolkit messages to stderr. SetActiveTarget hands back the previous target, which the
    // caller must delete.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    const wxString folder = wxString::FromUTF8(argv[1]);
    try {
        // Kept in a variable because the same skin goes into its package and onto the theme's
        // buttons.
        const peru::P<CSkin> buttons = buttonSkin();
        // Stops at the first failure; files written before it stay in the folder.
        if (!writeSkinPackage(folder + "/simplemenu_buttons.grskn", buttons) ||
            !writeSkinPackage(folder + "/simplemenu_frames.grskn", frameSkin()) ||
            !writeTheme(folder + "/simplemenu.authedtheme", buttons)) {
            std::fprintf(stderr, "make_menu_theme: could not write into %s\n", argv[1]);
            return 1;
        }
    } catch (const peru::CException& error) {
        std::fprintf(stderr, "make_menu_theme: %s\n", peru::toWxString(error.getText()).utf8_string().c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_menu_theme: %s\n", error.what());
        return 1;
    }
    return 0;
}
