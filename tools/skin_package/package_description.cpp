/*
 * Reads the description line by line and builds the package as it goes. Three pointers remember
 * the current skin, state and layer: a skin, state or layer line moves them, and any other
 * directive changes the current layer. A map keeps the skins by id, so that a custom layer can
 * take an earlier one as its shape. The first error ends the reading with an exception, and no
 * partial package is returned.
 */
#include "tools/skin_package/package_description.h"

#include <map>
#include <stdexcept>

#include <wx/image.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>

namespace skinpackage {

using namespace graphics;
using namespace graphics::skin;

namespace {

// Takes the line index counted from 0 and reports it counted from 1. Being noreturn, it lets
// callers use a checked value afterwards without an else branch.
[[noreturn]] void fail(std::size_t line, const wxString& text)
{
    throw std::runtime_error(wxString::Format("line %zu: %s", line + 1, text).utf8_string());
}

// ToCDouble expects a decimal point whatever the user's locale, and the whole word has to be a
// number: "0.5" passes, "0.5x" fails.
double number(const wxString& text, std::size_t line)
{
    double value = 0;
    if (!text.ToCDouble(&value))
        fail(line, "\"" + text + "\" is no number");
    return value;
}

// The range is checked before the cast, because converting a double that doesn't fit is undefined
// behaviour. Fractions are dropped, so 127.9 becomes 127.
unsigned char channel(const wxString& text, std::size_t line)
{
    const double value = number(text, line);
    if (value < 0 || value > 255)
        fail(line, "a colour channel runs from 0 to 255");
    return static_cast<unsigned char>(value);
}

} // namespace

peru::P<CPackage> ReadDescription(const wxFileName& description)
{
    wxTextFile file;
    if (!file.Open(description.GetFullPath(), wxConvUTF8))
        throw std::runtime_error("cannot read " + description.GetFullPath().utf8_string());
    const wxString folder = description.GetPath();
    peru::P<CPackage> package = CPackage::Create();
    std::map<wxString, peru::P<CSkin>> skins;
    peru::P<CSkin> skin;
    peru::P<CState> state;
    peru::P<CLayer> layer;

    auto picture = [&](const wxString& name, std::size_t line) {
        wxImage image;
        const wxFileName path(name.StartsWith("/") ? name : folder + "/" + name);
        if (!image.LoadFile(path.GetFullPath()))
            fail(line, "cannot read the picture " + path.GetFullPath());
        return wxBitmap(image, 32);
    };
    // Expects five words because the directive itself is words[0]. It serves both margins and
    // scale-margins.
    auto margins = [&](const wxArrayString& words, std::size_t line) {
        if (words.size() != 5)
            fail(line, "margins take left, top, right and bottom");
        CMargins m;
        m.Set(number(words[1], line), number(words[2], line), number(words[3], line), number(words[4], line));
        return m;
    };
    // Turns a failed dynamic_cast into an error naming the layer kind needed, and otherwise
    // returns the pointer for chaining. Once it has passed, the same pointer can be used directly,
    // as the shadow and halo branches do with textLayer.
    auto as = [&](auto* typed, std::size_t line, const char* kind) {
        if (!typed)
            fail(line, wxString("this applies to ") + kind + " layers only");
        return typed;
    };

    for (std::size_t line = 0; line < file.GetLineCount(); ++line) {
        wxString text = file.GetLine(line);
        // BeforeFirst gives the whole line when there is no "#". A "#" anywhere starts a comment,
        // so no name or path can contain one.
        text = text.BeforeFirst('#').Trim().Trim(false);
        if (text.empty())
            continue;
        // In this mode a run of blanks or tabs counts as one separator and gives no empty words.
        // As the text isn't empty here, words[0] exists.
        const wxArrayString words = wxStringTokenize(text, " \t", wxTOKEN_STRTOK);
        const wxString& key = words[0];
        const std::size_t count = words.size();
        if (key == "skin") {
            if (count != 3)
                fail(line, "skin takes a kind and an id");
            skin = CreateSkin(words[1]);
            if (!skin)
                fail(line, "no skin kind \"" + words[1] + "\"");
            skin->SetId(words[2]);
            skins[words[2]] = skin;
            package->AddSkin(skin);
            // Forgetting the old state and layer makes a layer line fail until the new skin has
            // its own state, instead of landing in the previous skin.
            state = nullptr;
            layer = nullptr;
            continue;
        }
        if (key == "state") {
            if (!skin || count != 2)
                fail(line, "state takes a name, after a skin");
            state = skin->GetState(words[1]);
            if (!state)
                fail(line, "the skin has no state \"" + words[1] + "\"");
            layer = nullptr;
            continue;
        }
        if (key == "layer") {
            if (!state || count != 2)
                fail(line, "layer takes a kind, after a state");
            layer = CreateLayer(words[1]);
            if (!layer)
                fail(line, "no layer kind \"" + words[1] + "\"");
            if (auto* textLayer = dynamic_cast<CTextLayer*>(layer.get()))
                textLayer->SetFont(wxFont(wxFontInfo(10)));
            state->AddLayer(layer);
            continue;
        }
        if (!layer)
            fail(line, "\"" + key + "\" needs a layer");
        auto* pictureLayer = dynamic_cast<CAnimationLayer*>(layer.get());
        auto* textLayer = dynamic_cast<CTextLayer*>(layer.get());
        auto* customLayer = dynamic_cast<CCustomLayer*>(layer.get());
        // The word counts are part of the conditions below, so a known directive with the wrong
        // number of words, such as "align 0.5", ends in the last branch as not understood. The two
        // margin directives leave that check to their helper.
        if (key == "margins") {
            layer->SetContentMargins(margins(words, line));
        } else if (key == "align" && count == 3) {
            layer->SetAlignment(number(words[1], line), number(words[2], line));
        } else if (key == "picture" && count == 2) {
            as(pictureLayer, line, "picture")->SetBitmap(picture(words[1], line));
        } else if (key == "prop" && count == 3) {
            as(pictureLayer, line, "picture")->SetNamedBitmap(words[1], picture(words[2], line));
        } else if (key == "scaling" && (count == 3 || count == 4)) {
            if ((words[1] != "on" && words[1] != "off") || (words[2] != "resize" && words[2] != "tile") ||
                (count == 4 && words[3] != "proportional"))
                fail(line, "scaling takes on or off, resize or tile, and maybe proportional");
            as(pictureLayer, line, "picture")
                ->SetScaling(words[1] == "on", count == 4, words[2] == "tile" ? kScaleTile : kScaleResize);
        } else if (key == "scale-margins") {
            as(pictureLayer, line, "picture")->SetScaleMargins(margins(words, line));
        } else if (key == "property" && count == 2) {
            if (pictureLayer)
                pictureLayer->SetPropertyName(words[1]);
            else
                as(textLayer, line, "picture or text")->SetPropertyName(words[1]);
        } else if (key == "font" && count >= 3) {
            wxFontInfo info(static_cast<int>(number(words[1], line)));
            if (words[2] == "bold")
                info.Bold();
            else if (words[2] != "normal")
                fail(line, "font weight is normal or bold");
            // The face is cut from the text, not taken from words, so it keeps its spaces: "font
            // 12 bold DejaVu Sans" gives "DejaVu Sans".
            if (count > 3)
                info.FaceName(text.AfterFirst(' ').AfterFirst(' ').AfterFirst(' ').Trim(false));
            as(textLayer, line, "text")->SetFont(wxFont(info));
        } else if (key == "color" && (count == 4 || count == 5)) {
            as(textLayer, line, "text")
                ->SetColor(wxColour(channel(words[1], line), channel(words[2], line), channel(words[3], line),
                                    count == 5 ? channel(words[4], line) : 255));
        } else if (key == "shadow" && count == 6) {
            as(textLayer, line, "text")
                ->SetShadowColor(wxColour(channel(words[1], line), channel(words[2], line), channel(words[3], line)));
            textLayer->SetShadowRelPosition(CDoublePoint(number(words[4], line), number(words[5], line)));
        } else if (key == "halo" && count == 4) {
            as(textLayer, line, "text")
                ->SetHaloColor(wxColour(channel(words[1], line), channel(words[2], line), channel(words[3], line)));
            textLayer->SetHaloEnabled(true);
        } else if (key == "multiline" && count == 1) {
            as(textLayer, line, "text")->SetMultilineEnabled(true);
        } else if (key == "id" && count == 2) {
            as(customLayer, line, "custom")->SetId(words[1]);
        } else if (key == "shape" && count == 2) {
            // find is used because operator[] would add an empty entry for an unknown id.
            const auto shape = skins.find(words[1]);
            if (shape == skins.end())
                fail(line, "no skin \"" + words[1] + "\" described before");
            as(customLayer, line, "custom")->SetShape(shape->second);
        } else {
            fail(line, "\"" + text + "\" is not understood");
        }
    }
    return package;
}

} // namespace skinpackage
