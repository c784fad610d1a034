/*
 * Supplies the bitmaps, cursors, colours and text styles that the drawing code shares. Bitmaps
 * come from picture files, drawn key caps, rendered shapes or text with a halo, and all of them
 * end up in m_bitmaps under a string key. The manager owns what it hands out as pointers, so
 * callers must not delete them. Cursors and the style sheet are likewise made on first request and
 * kept. DrawPlaceholder uses the shared instance to draw a caption below an optional icon.
 */
#include "graphics/document/skin_manager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>

#include <wx/dcmemory.h>
#include <wx/richtext/richtextstyles.h>
#include <wx/settings.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/object/singleton.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "framework/core/toolkit/trusted_picture.h"
#include "graphics/document/drawing_helpers.h"
#include "graphics/document/effect_dc.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/text_helpers.h"
#include "graphics/document/wx_error.h"

namespace graphics {

namespace {

std::atomic<LanguageTagHook> g_languageTagHook{nullptr};

// The program's cursor ids are the stock ids of the toolkit it was written for; GTK numbers
// them differently from 27 on, so each id names its cursor.
constexpr wxStockCursor kStockCursors[CSkinManager::kCursorCount] = {
    wxCURSOR_NONE,          wxCURSOR_ARROW,          wxCURSOR_RIGHT_ARROW,  wxCURSOR_BULLSEYE,    wxCURSOR_CHAR,
    wxCURSOR_CROSS,         wxCURSOR_HAND,           wxCURSOR_IBEAM,        wxCURSOR_LEFT_BUTTON, wxCURSOR_MAGNIFIER,
    wxCURSOR_MIDDLE_BUTTON, wxCURSOR_NO_ENTRY,       wxCURSOR_PAINT_BRUSH,  wxCURSOR_PENCIL,      wxCURSOR_POINT_LEFT,
    wxCURSOR_POINT_RIGHT,   wxCURSOR_QUESTION_ARROW, wxCURSOR_RIGHT_BUTTON, wxCURSOR_SIZENESW,    wxCURSOR_SIZENS,
    wxCURSOR_SIZENWSE,      wxCURSOR_SIZEWE,         wxCURSOR_SIZING,       wxCURSOR_SPRAYCAN,    wxCURSOR_WAIT,
    wxCURSOR_WATCH,         wxCURSOR_BLANK,          wxCURSOR_ARROWWAIT,
};

// The small bitmap is there only because a memory DC needs one selected before it can measure. It
// is deselected before both are destroyed.
wxSize measure(const wxFont& font, const wxString& text)
{
    wxBitmap scratch(10, 10);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    const wxSize size = MeasureMultilineText(dc, text);
    dc.SelectObject(wxNullBitmap);
    return size;
}

} // namespace

void SetLanguageTagHook(LanguageTagHook hook)
{
    g_languageTagHook.store(hook);
}

wxString GetLanguageTag()
{
    // The hook is read once into a local, so the test and the call see the same value even if
    // another thread replaces it in between.
    const LanguageTagHook hook = g_languageTagHook.load();
    return hook ? hook() : wxString("en-US");
}

// The caller owns the returned bitmap. The enabled flag is ignored, so a disabled picture is the
// same file as the enabled one. A missing file and one that cannot be loaded both give null.
wxBitmap* CArtProvider::GetBitmap(const wxString& name, bool)
{
    wxFileName file(m_directory.GetFullPath(), name);
    if (!file.FileExists())
        return nullptr;
    wxImage image;
    if (!wxutil::LoadTrustedPicture(file.GetFullPath(), image))
        return nullptr;
    return new wxBitmap(image);
}

void CSkinManager::create(peru::P<CSkinManager>& out)
{
    out = peru::adoptPtr(new CSkinManager());
}

// Makes a manager apart from the shared one, with its own art provider and its own caches.
peru::P<CSkinManager> CSkinManager::CreateDetached()
{
    return peru::adoptPtr(new CSkinManager());
}

peru::P<CSkinManager>& CSkinManager::GetInstance()
{
    return peru::singletonInstance<CSkinManager, &CSkinManager::create>();
}

// Key caps are drawn in the GUI font, which only a started toolkit has: they are made when first asked for, so that
// documents with text (which take the style sheet from here) load and save without a display.
CSkinManager::CSkinManager() : m_art(peru::adoptPtr<IArtProvider>(new CArtProvider())) {}

CSkinManager::~CSkinManager() = default;

// Draws a key cap for one of the four names in the table, compared exactly, and gives null for
// other names, which GetBitmap takes as the sign to ask the art provider. The result replaces the
// entry under this key, so a direct call destroys a cap handed out earlier; GetBitmap calls it
// only when no bitmap is stored.
wxBitmap* CSkinManager::MakeKeyBitmap(const wxString& key)
{
    static const struct
    {
        const char* key;
        const char* textKey;
        const char* text;
    } kKeys[] = {
        {"KEY_ALT", "graphics.Keyname.Alt", "Alt"},
        {"KEY_ESC", "graphics.Keyname.Esc", "Esc"},
        {"KEY_CONTROL", "graphics.Keyname.Ctrl", "Ctrl"},
        {"KEY_SHIFT", "graphics.Keyname.Shift", "Shift"},
    };
    const auto found =
        std::find_if(std::begin(kKeys), std::end(kKeys), [&](const auto& entry) { return key == entry.key; });
    if (found == std::end(kKeys))
        return nullptr;
    const wxString text = peru::localizeWx(found->textKey, found->text);
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    wxSize textSize;
    {
        wxBitmap scratch(10, 10);
        wxMemoryDC dc(scratch);
        dc.SetFont(font);
        textSize = dc.GetTextExtent(text);
        dc.SelectObject(wxNullBitmap);
    }
    // This colour marks what shall be transparent: it fills the bitmap first and stays visible
    // only outside the rounded corners, where the mask made below removes it.
    const wxColour keyColour(255, 0, 128);
    wxBitmap bitmap(textSize.x + 4, textSize.y + 4, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetFont(font);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(keyColour));
        dc.DrawRectangle(0, 0, bitmap.GetWidth(), bitmap.GetHeight());
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRoundedRectangle(0, 0, bitmap.GetWidth(), bitmap.GetHeight(), 3);
        // A text of 20 by 13 pixels gives a bitmap of 24 by 17 and a start at 1, 1. The nine grey
        // copies cover offsets 0 to 2, and the black text at offset 1 lies in their middle, which
        // leaves a grey rim of one pixel.
        const int x0 = bitmap.GetWidth() / 2 - (textSize.x + 2) / 2;
        const int y0 = bitmap.GetHeight() / 2 - (textSize.y + 2) / 2;
        dc.SetTextForeground(wxColour(200, 200, 200));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                dc.DrawText(text, x0 + i, y0 + j);
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(text, x0 + 1, y0 + 1);
        dc.SelectObject(wxNullBitmap);
    }
    auto copy = std::make_unique<wxBitmap>(bitmap.GetSubBitmap(wxRect(0, 0, bitmap.GetWidth(), bitmap.GetHeight())));
    copy->SetMask(new wxMask(*copy, keyColour));
    wxBitmap* answer = copy.get();
    m_bitmaps[key] = std::move(copy);
    return answer;
}

wxBitmap* CSkinManager::GetBitmap(const wxString& name, bool enabled)
{
    // Disabled bitmaps are stored under the name with a leading "-", so the two states never share
    // an entry.
    const wxString key = enabled ? name : "-" + name;
    auto found = m_bitmaps.find(key);
    // An entry can hold null, left by a picture that was not found. It does not count as a hit, so
    // the picture is looked for again at the next request.
    if (found != m_bitmaps.end() && found->second)
        return found->second.get();
    // Only enabled names can become key caps; a disabled key name goes to the art provider like
    // any other.
    if (enabled)
        if (wxBitmap* cap = MakeKeyBitmap(name))
            return cap;
    std::unique_ptr<wxBitmap> loaded(m_art->GetBitmap(name, enabled));
    wxBitmap* result = loaded.get();
    m_bitmaps[key] = std::move(loaded);
    return result;
}

// Directions run from 0 for left through top and right to 3 for bottom; others give null.
wxBitmap* CSkinManager::GetArrowBitmap(int direction)
{
    static const char* const kNames[] = {"arrows_left.png", "arrows_top.png", "arrows_right.png", "arrows_bottom.png"};
    if (direction < 0 || direction > 3)
        return nullptr;
    return GetBitmap(kNames[direction], true);
}

wxBitmap* CSkinManager::GetElementTypeBitmap(int type)
{
    // Types without a case of their own fall back to this picture. Type 10 has no picture file:
    // its icon is rendered as a shape of kind 1.
    const char* name = "16x16_Fit.png";
    switch (type) {
    case 2:
        name = "16x16_imagebutton.png";
        break;
    case 3:
    case 4:
        name = "16x16_TextButton.png";
        break;
    case 5:
        name = "16x16_Table.png";
        break;
    case 9:
        name = "16x16_Rectangle.png";
        break;
    case 10:
        return GetShapeTypeBitmap(16, 16, 1, nullptr);
    case 16:
        name = "16x16_Animation.png";
        break;
    case 17:
        name = "16x16_MirrorForSelection.png";
        break;
    default:
        break;
    }
    return GetBitmap(name, true);
}

// Kind 1 at 16 by 16 gives "CGraphicShape.ShapeType.1,16,16", and a free form adds a comma and its
// name. Free forms of the same name therefore share one bitmap for the same kind and size.
wxString CSkinManager::ShapeTypeKey(int width, int height, int kind, const CFreeForm* freeForm)
{
    wxString key = wxString::Format("CGraphicShape.ShapeType.%d,%d,%d", kind, width, height);
    if (freeForm)
        key += "," + freeForm->GetName();
    return key;
}

// Renders the shape through a temporary document that holds nothing else, so the icon is drawn by
// the same code as a shape in a real document. Unlike in GetBitmap, an entry found here needs no
// null test, because this method stores only bitmaps it has made.
wxBitmap* CSkinManager::GetShapeTypeBitmap(int width, int height, int kind, CFreeForm* freeForm)
{
    const wxString key = ShapeTypeKey(width, height, kind, freeForm);
    if (const auto found = m_bitmaps.find(key); found != m_bitmaps.end())
        return found->second.get();
    peru::P<CGraphicElement> element =
        CreateShapeElement(CDoubleRect(0, 0, width, height), *wxBLACK_PEN, *wxWHITE_BRUSH);
    CGraphicShape* shape = AsGraphicShape(element.get());
    shape->SetShapeType(kind);
    shape->SetFreeForm(peru::P<CFreeForm>(freeForm));
    peru::P<CGraphicDocument> document = CGraphicDocument::Create();
    document->AddElement(element);
    const wxBitmap drawn = RenderDocumentToBitmap(width, height, document.get(), false, CDoublePoint(0, 0), 0);
    std::unique_ptr<wxBitmap>& slot = m_bitmaps[key];
    slot = std::make_unique<wxBitmap>(drawn);
    return slot.get();
}

// Both styles use the same dark grey text and differ only in the halo, which is darker for style
// 2. Other styles throw.
wxBitmap* CSkinManager::GetStyledText(const wxString& text, int style, int maxWidth)
{
    if (style != 1 && style != 2)
        throw wxutil::CWXError(wxString("CSkinManager.GetStyledText: Unknown style"));
    const wxColour halo = style == 1 ? wxColour(230, 230, 230) : wxColour(200, 200, 200);
    return GetTextSampleBitmap(text, wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT), wxColour(50, 50, 50), halo,
                               maxWidth);
}

// The font description is part of the key, so each point size has an entry of its own.
// GetTextSampleBitmap relies on this while it shrinks the font.
wxString CSkinManager::TextSampleKey(const wxString& text, const wxFont& font, const wxColour& textColour,
                                     const wxColour& haloColour, int maxWidth)
{
    const long flags = wxC2S_NAME | wxC2S_CSS_SYNTAX;
    return wxString::Format("%s/%s/%s/%s/%d", text, font.GetNativeFontInfoDesc(), textColour.GetAsString(flags),
                            haloColour.GetAsString(flags), maxWidth);
}

// Fits the text into maxWidth in two stages: first a smaller font, then line breaks. The bitmap is
// stored under the font finally used, not the one asked for. If a 9 point text fits at 7 points,
// the next call misses at 9 and 8 and finds the bitmap at 7. Null comes back when a work bitmap
// cannot be made, and nothing is stored then.
wxBitmap* CSkinManager::GetTextSampleBitmap(const wxString& text, const wxFont& font, const wxColour& textColour,
                                            const wxColour& haloColour, int maxWidth)
{
    wxString key = TextSampleKey(text, font, textColour, haloColour, maxWidth);
    if (auto found = m_bitmaps.find(key); found != m_bitmaps.end() && found->second)
        return found->second.get();

    wxFont work = CopyFont(font);
    wxString shown = text;
    wxSize size = measure(font, shown);
    // The last step goes from 7 to 6 points, so 6 is the smallest size reached by shrinking; a
    // font that starts below 7 points is left as it is.
    while (maxWidth < size.x + 4 && work.GetPointSize() >= 7) {
        work.SetPointSize(work.GetPointSize() - 1);
        key = TextSampleKey(text, work, textColour, haloColour, maxWidth);
        size = measure(work, shown);
        if (auto found = m_bitmaps.find(key); found != m_bitmaps.end() && found->second)
            return found->second.get();
    }
    // Still too wide at the smallest size, so the text is wrapped. The key keeps the unwrapped
    // text, so later calls with the same arguments find this bitmap.
    if (maxWidth < size.x + 4) {
        CTextWrapper wrapper(work);
        shown = wrapper.Wrap(shown, maxWidth - 4);
        size = measure(work, shown);
    }

    const int w = size.x + 2;
    const int h = size.y + 2;
    wxBitmap colour = CreateWorkBitmap(w, h);
    wxBitmap mask = CreateWorkBitmap(w, h, true);
    if (!colour.IsOk() || !mask.IsOk())
        return nullptr;
    {
        // Colour and mask are drawn separately with the same text, font and position, so that they
        // match pixel for pixel when MakeAlphaFromMask joins them. Each block ends its drawing
        // context before the bitmaps are read.
        CEffectBitmapDC dc(colour);
        dc.SetTextAntialiasing(false);
        dc.SetFont(work);
        dc.DrawHaloText(shown, 0, 0, textColour, haloColour);
    }
    {
        CEffectBitmapDC dc(mask);
        dc.SetTextAntialiasing(false);
        dc.SetMaskMode(true);
        dc.SetFont(work);
        dc.DrawHaloText(shown, 0, 0, textColour, haloColour);
    }
    auto result = std::make_unique<wxBitmap>(MakeAlphaFromMask(colour, mask, 255));
    wxBitmap* answer = result.get();
    m_bitmaps[key] = std::move(result);
    return answer;
}

// Built once and then kept, so the language tag counts only at the first call; a hook set later
// does not change the "Normal" style. The sheet owns the definitions added to it.
wxRichTextStyleSheet* CSkinManager::GetStyleSheet()
{
    if (m_styleSheet)
        return m_styleSheet.get();
    const wxFont roman(12, wxFONTFAMILY_ROMAN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    const wxFont swiss(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    auto sheet = std::make_unique<wxRichTextStyleSheet>();

    auto paragraph = [&](const wxString& name, const wxRichTextAttr& attr) {
        auto* def = new wxRichTextParagraphStyleDefinition(name);
        def->SetStyle(attr);
        sheet->AddParagraphStyle(def);
    };
    auto character = [&](const wxString& name, const wxRichTextAttr& attr) {
        auto* def = new wxRichTextCharacterStyleDefinition(name);
        def->SetStyle(attr);
        sheet->AddCharacterStyle(def);
    };

    {
        wxRichTextAttr normal;
        if (GetLanguageTag() == "ja-JP") {
            normal.SetFontFaceName("MS Gothic");
            normal.SetFontSize(20);
            normal.SetFontStyle(wxFONTSTYLE_ITALIC);
        } else {
            normal.SetFontFaceName(swiss.GetFaceName());
            normal.SetFontSize(10);
        }
        // SetFlags replaces the flags that the setters above have switched on, so it must come
        // last in each style here. Only the attributes named in it take effect: "Bold", for
        // instance, sets a face and a size but changes only the weight of the text.
        normal.SetFlags(wxTEXT_ATTR_TEXT_COLOUR | wxTEXT_ATTR_BACKGROUND_COLOUR | wxTEXT_ATTR_FONT_FACE |
                        wxTEXT_ATTR_FONT_POINT_SIZE | wxTEXT_ATTR_FONT_WEIGHT | wxTEXT_ATTR_FONT_ITALIC |
                        wxTEXT_ATTR_FONT_UNDERLINE | wxTEXT_ATTR_ALIGNMENT | wxTEXT_ATTR_LEFT_INDENT |
                        wxTEXT_ATTR_RIGHT_INDENT | wxTEXT_ATTR_TABS | wxTEXT_ATTR_PARA_SPACING_AFTER |
                        wxTEXT_ATTR_PARA_SPACING_BEFORE | wxTEXT_ATTR_LINE_SPACING | wxTEXT_ATTR_BULLET_STYLE |
                        wxTEXT_ATTR_BULLET_NUMBER);
        paragraph("Normal", normal);
    }
    {
        wxRichTextAttr indented;
        indented.SetFontFaceName(roman.GetFaceName());
        indented.SetFontSize(12);
        // Indents are in tenths of a millimetre, so this is 10 mm for all lines.
        indented.SetLeftIndent(100, 0);
        indented.SetFlags(wxTEXT_ATTR_LEFT_INDENT | wxTEXT_ATTR_RIGHT_INDENT);
        paragraph("Indented", indented);
    }
    {
        wxRichTextAttr redBold;
        redBold.SetFontFaceName(roman.GetFaceName());
        redBold.SetFontSize(12);
        redBold.SetFontWeight(wxFONTWEIGHT_BOLD);
        redBold.SetTextColour(*wxRED);
        redBold.SetLeftIndent(100, 0);
        redBold.SetFlags(wxTEXT_ATTR_FONT_FACE | wxTEXT_ATTR_FONT_POINT_SIZE | wxTEXT_ATTR_FONT_WEIGHT |
                         wxTEXT_ATTR_FONT_ITALIC | wxTEXT_ATTR_FONT_UNDERLINE | wxTEXT_ATTR_TEXT_COLOUR |
                         wxTEXT_ATTR_LEFT_INDENT | wxTEXT_ATTR_RIGHT_INDENT);
        paragraph("Red Bold Indented", redBold);
    }
    {
        wxRichTextAttr firstLine;
        firstLine.SetFontFaceName(swiss.GetFaceName());
        firstLine.SetFontSize(12);
        // The second value is relative to the first and applies to the lines after the first: the
        // first line starts at 10 mm, the others at 0.
        firstLine.SetLeftIndent(100, -100);
        firstLine.SetFlags(wxTEXT_ATTR_LEFT_INDENT | wxTEXT_ATTR_RIGHT_INDENT);
        paragraph("First Line Indented", firstLine);
    }
    {
        wxRichTextAttr bold;
        bold.SetFontFaceName(roman.GetFaceName());
        bold.SetFontSize(12);
        bold.SetFontWeight(wxFONTWEIGHT_BOLD);
        bold.SetFlags(wxTEXT_ATTR_FONT_WEIGHT);
        character("Bold", bold);
    }
    {
        wxRichTextAttr italic;
        italic.SetFontFaceName(roman.GetFaceName());
        italic.SetFontSize(12);
        italic.SetFontStyle(wxFONTSTYLE_ITALIC);
        italic.SetFlags(wxTEXT_ATTR_FONT_ITALIC);
        character("Italic", italic);
    }
    {
        wxRichTextAttr redBold;
        redBold.SetFontFaceName(roman.GetFaceName());
        redBold.SetFontSize(12);
        redBold.SetFontWeight(wxFONTWEIGHT_BOLD);
        redBold.SetTextColour(*wxRED);
        redBold.SetFlags(wxTEXT_ATTR_FONT_FACE | wxTEXT_ATTR_FONT_WEIGHT | wxTEXT_ATTR_TEXT_COLOUR);
        character("Red Bold", redBold);
    }
    {
        auto* bullets = new wxRichTextListStyleDefinition("Bullet List 1");
        for (int level = 0; level < 10; ++level) {
            // Each level starts 6 mm further in, and its text stands 6 mm after the bullet: level
            // 0 has the bullet at 6 mm and the text at 12 mm.
            bullets->SetAttributes(level, 60 * (level + 1), 60, wxTEXT_ATTR_BULLET_STYLE_STANDARD);
            bullets->GetLevelAttributes(level)->SetBulletName(level == 1 || level == 3 ? "standard/square"
                                                                                       : "standard/circle");
        }
        sheet->AddListStyle(bullets);
    }
    {
        auto* numbers = new wxRichTextListStyleDefinition("Numbered List 1");
        for (int level = 0; level < 10; ++level) {
            // Levels 1 to 3 use (a), (i) and (I); level 0 and those from 4 on use "1.".
            int style = wxTEXT_ATTR_BULLET_STYLE_ARABIC | wxTEXT_ATTR_BULLET_STYLE_PERIOD;
            if (level == 1)
                style = wxTEXT_ATTR_BULLET_STYLE_LETTERS_LOWER | wxTEXT_ATTR_BULLET_STYLE_PARENTHESES;
            else if (level == 2)
                style = wxTEXT_ATTR_BULLET_STYLE_ROMAN_LOWER | wxTEXT_ATTR_BULLET_STYLE_PARENTHESES;
            else if (level == 3)
                style = wxTEXT_ATTR_BULLET_STYLE_ROMAN_UPPER | wxTEXT_ATTR_BULLET_STYLE_PARENTHESES;
            numbers->SetAttributes(level, 60 * (level + 1), 60, wxTEXT_ATTR_BULLET_STYLE_ALIGN_RIGHT | style);
        }
        sheet->AddListStyle(numbers);
    }
    {
        auto* outline = new wxRichTextListStyleDefinition("Outline List 1");
        for (int level = 0; level < 10; ++level)
            outline->SetAttributes(level, 120 * (level + 1), 120,
                                   level < 4 ? wxTEXT_ATTR_BULLET_STYLE_OUTLINE | wxTEXT_ATTR_BULLET_STYLE_PERIOD
                                             : wxTEXT_ATTR_BULLET_STYLE_ARABIC | wxTEXT_ATTR_BULLET_STYLE_PERIOD);
        sheet->AddListStyle(outline);
    }
    m_styleSheet = std::move(sheet);
    return m_styleSheet.get();
}

// Bitmaps already stored stay as they are. Only names not yet loaded, or not found before, are
// looked up in the new folder.
void CSkinManager::SetArtDirectory(const wxFileName& directory)
{
    m_art->SetDirectory(directory);
}

// The id is an index into kStockCursors, so the order of that table must not change. A bad id
// asserts in debug builds and gives null otherwise. The cursor belongs to the manager.
const wxCursor* CSkinManager::GetCursor(int id)
{
    wxASSERT(id >= 0 && id < kCursorCount);
    if (id < 0 || id >= kCursorCount)
        return nullptr;
    auto& cursor = m_cursors[static_cast<std::size_t>(id)];
    if (!cursor)
        cursor = std::make_unique<wxCursor>(kStockCursors[id]);
    return cursor.get();
}

// Indexes other than 0 and 1, negative ones included, give black.
wxColour CSkinManager::GetFrameColour(int index) const
{
    switch (index) {
    case 0:
        return wxColour(191, 191, 191);
    case 1:
        return wxColour(128, 128, 128);
    default:
        return wxColour(0, 0, 0);
    }
}

// Centres the icon and the caption as one block and leaves out what does not fit. With a height of
// 50, a caption of 14 and an icon of 32 need 46: the block starts at 2 below the top edge and the
// caption at 34. With a height of 40 the icon is dropped and the caption alone starts at 13.
void DrawPlaceholder(wxDC& dc, const wxString& caption, const CDoubleRect& rect, bool secondStyle, const wxBitmap* icon)
{
    const wxBitmap* text =
        CSkinManager::GetInstance()->GetStyledText(caption, secondStyle ? 2 : 1, static_cast<int>(rect.width));
    const int captionHeight = text ? text->GetHeight() : 0;
    // The caption height counts here even if the caption itself turns out too wide to be shown.
    // The comparisons are strict, so an exact fit is left out.
    const bool showIcon = icon && icon->IsOk() && captionHeight + icon->GetHeight() < rect.height;
    const bool showCaption =
        !caption.empty() && text && text->GetHeight() < rect.height && text->GetWidth() < rect.width;
    double total = 0;
    if (showIcon)
        total += icon->GetHeight();
    if (showCaption)
        total += captionHeight;
    const CDoublePoint centre = rect.getCenter();
    const int top = static_cast<int>(std::floor(centre.y - total / 2));
    if (showIcon)
        dc.DrawBitmap(*icon, static_cast<int>(centre.x - icon->GetWidth() / 2.0), top, true);
    if (showCaption)
        dc.DrawBitmap(*text, static_cast<int>(centre.x) - text->GetWidth() / 2,
                      top + (showIcon ? icon->GetHeight() : 0), true);
}

} // namespace graphics
