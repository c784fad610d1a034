/*
 * Checks the skin manager's caches and the style sheet and placeholder drawing that go with it.
 * Most tests share the single global manager, pointed at the built art folder, and prove caching
 * by comparing pointers: the same request must return the same bitmap, a different one another.
 * Where the outcome depends on a fresh cache, the art folder or the language, the test makes a
 * detached manager of its own. The placeholder test works on pixels instead, finding the painted
 * rows of a black bitmap.
 */
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/richtext/richtextstyles.h>
#include <wx/settings.h>
#include <wx/stdpaths.h>

#include "graphics/document/graphic_shape.h"
#include "graphics/document/skin_manager.h"
#include "graphics/document/wx_error.h"

using namespace graphics;

namespace {

// The art is drawn at build time into the skin folder beside the executables.
wxFileName artFolder()
{
    // Starts from the full path of the running program and ends as a bare directory: /out/tests
    // becomes /out/skins/graphics/. Clearing the full name at the end drops the program's own
    // name, which would otherwise be taken for a file in that folder.
    wxFileName folder(wxStandardPaths::Get().GetExecutablePath());
    folder.AppendDir("skins");
    folder.AppendDir("graphics");
    folder.SetFullName("");
    return folder;
}

class SkinManager : public ::testing::Test
{
protected:
    // The manager is shared by the whole process, so the folder is set again before each test and
    // none depends on which ran earlier.
    void SetUp() override { manager().SetArtDirectory(artFolder()); }
    static CSkinManager& manager() { return *CSkinManager::GetInstance(); }
};

TEST_F(SkinManager, BitmapsAreCachedPerKey)
{
    wxBitmap* enabled = manager().GetBitmap("16x16_Table.png", true);
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->GetWidth(), 16);
    // Pointer equality, not equal pixels, is what shows that the second request was served from
    // the cache. The enabled and disabled forms must be separate entries, each stable by itself.
    EXPECT_EQ(manager().GetBitmap("16x16_Table.png", true), enabled);
    wxBitmap* disabled = manager().GetBitmap("16x16_Table.png", false);
    ASSERT_NE(disabled, nullptr);
    EXPECT_NE(disabled, enabled);
    EXPECT_EQ(manager().GetBitmap("16x16_Table.png", false), disabled);
    EXPECT_EQ(manager().GetBitmap("no such file.png", true), nullptr);
}

TEST_F(SkinManager, ShapeIconsAreDrawnAndCachedByKindSizeAndForm)
{
    peru::P<CFreeForm> star = CFreeFormStar::Create();
    // The key is built from type, width and height in that order, then the form's name if there is
    // a form. Width 16 and height 24 give ",16,24", so a swapped pair would be a different entry.
    EXPECT_EQ(CSkinManager::ShapeTypeKey(16, 24, 1, nullptr), "CGraphicShape.ShapeType.1,16,24");
    EXPECT_EQ(CSkinManager::ShapeTypeKey(30, 20, 3, star.get()), "CGraphicShape.ShapeType.3,30,20,freeform.star");

    wxBitmap* rounded = manager().GetShapeTypeBitmap(16, 16, 1, nullptr);
    ASSERT_NE(rounded, nullptr);
    // Element type 10 shares the cache entry of shape type 1 at 16 x 16, so both calls must return
    // one pointer.
    EXPECT_EQ(manager().GetElementTypeBitmap(10), rounded);
    EXPECT_TRUE(manager().IsCached("CGraphicShape.ShapeType.1,16,16"));
    EXPECT_EQ(rounded->GetWidth(), 16);

    wxBitmap* icon = manager().GetShapeTypeBitmap(40, 40, 3, star.get());
    ASSERT_NE(icon, nullptr);
    // A newly created star finds the icon drawn for the first one: the key holds the kind of form,
    // not the object's address. A triangle of the same size and type must miss it.
    EXPECT_EQ(manager().GetShapeTypeBitmap(40, 40, 3, CFreeFormStar::Create().get()), icon);
    EXPECT_NE(manager().GetShapeTypeBitmap(40, 40, 3, CFreeFormTriangle::Create().get()), icon);
    // The star is white inside a black outline, and nothing covers the corners.
    wxImage image = icon->ConvertToImage();
    // Checked before any alpha is read, as wxImage has no alpha values to give without an alpha
    // channel. (20, 24) lies just below the centre of the 40 x 40 icon, well inside the star.
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(1, 1), 0);
    EXPECT_GT(image.GetAlpha(20, 24), 200);
    EXPECT_GT(image.GetRed(20, 24), 200);
}

TEST_F(SkinManager, ShippedArtIsThere)
{
    for (int direction = 0; direction < 4; ++direction)
        EXPECT_NE(manager().GetArrowBitmap(direction), nullptr) << direction;
    // Directions run from 0 to 3; the values just outside on either side must give null and not a
    // neighbouring picture.
    EXPECT_EQ(manager().GetArrowBitmap(4), nullptr);
    EXPECT_EQ(manager().GetArrowBitmap(-1), nullptr);
    for (int type : {2, 3, 4, 5, 9, 16, 17, 1})
        EXPECT_NE(manager().GetElementTypeBitmap(type), nullptr) << type;
    EXPECT_EQ(manager().GetElementTypeBitmap(3), manager().GetElementTypeBitmap(4));
    EXPECT_EQ(manager().GetElementTypeBitmap(1), manager().GetBitmap("16x16_Fit.png", true));
    for (const char* name : {"22x22_ClickImage.png", "22x22_ClickText.png", "22x22_ClickTable.png"}) {
        wxBitmap* icon = manager().GetBitmap(name, true);
        ASSERT_NE(icon, nullptr) << name;
        EXPECT_EQ(icon->GetWidth(), 22);
    }
}

TEST_F(SkinManager, KeyCapsNeedNoDisk)
{
    // Drawn when first asked for, not when the manager is made: a manager made without a display draws nothing.
    const peru::P<CSkinManager> fresh = CSkinManager::CreateDetached();
    // With a folder that does not exist, a bitmap that comes back can only have been drawn in
    // memory.
    fresh->SetArtDirectory(wxFileName("/nonexistent/", ""));
    for (const char* key : {"KEY_ALT", "KEY_ESC", "KEY_CONTROL", "KEY_SHIFT"}) {
        // Must come before the requests below, since the enabled request is the one that draws the
        // cap and puts it in the cache.
        EXPECT_FALSE(fresh->IsCached(key)) << key;
        EXPECT_NE(fresh->GetBitmap(key, true), nullptr) << key;
        EXPECT_EQ(fresh->GetBitmap(key, false), nullptr) << key << ": only the enabled name is a cap";
    }
    wxBitmap* cap = fresh->GetBitmap("KEY_CONTROL", true);
    EXPECT_EQ(cap, fresh->GetBitmap("KEY_CONTROL", true));
    ASSERT_NE(cap, nullptr);
    ASSERT_TRUE(cap->GetMask() != nullptr);
    // The corner outside the rounded frame is transparent; the middle is not.
    const wxImage image = cap->ConvertToImage();
    EXPECT_TRUE(image.IsTransparent(0, 0));
    // Row 1 at half the width falls on the top edge of the cap, away from the rounded corners, so
    // it has to be opaque.
    EXPECT_FALSE(image.IsTransparent(image.GetWidth() / 2, 1));
}

TEST_F(SkinManager, StyledTextStyles)
{
    wxBitmap* first = manager().GetStyledText("Click me!", 1, 300);
    wxBitmap* second = manager().GetStyledText("Click me!", 2, 300);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->HasAlpha());
    EXPECT_EQ(manager().GetStyledText("Click me!", 1, 300), first);
    // Styles 1 and 2 are accepted; 3 must throw. FAIL is reached only if the call returns, and an
    // exception of another type is not caught here, so it fails the test as well.
    try {
        manager().GetStyledText("Click me!", 3, 300);
        FAIL() << "style 3 was accepted";
    } catch (const wxutil::CWXError& error) {
        EXPECT_NE(wxString(error.what()).Find("CSkinManager.GetStyledText: Unknown style"), wxNOT_FOUND);
    }
}

TEST_F(SkinManager, CaptionsShrinkThenWrap)
{
    const wxFont font(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    const wxColour text(50, 50, 50), halo(230, 230, 230);
    const wxString caption = "Shrinking caption";
    int full = 0, small = 0;
    {
        wxBitmap scratch(10, 10);
        wxMemoryDC dc(scratch);
        dc.SetFont(font);
        // Both widths are measured with the fonts of the running system, so the limit chosen below
        // suits whatever face stands in for the Swiss family.
        full = dc.GetTextExtent(caption).x;
        wxFont smaller = font;
        smaller.SetPointSize(10);
        dc.SetFont(smaller);
        small = dc.GetTextExtent(caption).x;
        dc.SelectObject(wxNullBitmap);
    }
    ASSERT_LT(small, full);
    // Wide enough for 10 points but not for 12.
    const int maxWidth = small + 4;
    wxBitmap* shrunk = manager().GetTextSampleBitmap(caption, font, text, halo, maxWidth);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_LE(shrunk->GetWidth(), maxWidth);
    // The bitmap is cached under the font size that fitted, not under the one asked for. The 12
    // point key must therefore be absent, and the loop below looks for the key from 11 points down
    // to 6, stopping at the first hit.
    EXPECT_FALSE(manager().IsCached(CSkinManager::TextSampleKey(caption, font, text, halo, maxWidth)));
    wxFont smaller = font;
    bool found = false;
    for (int size = 11; size >= 6 && !found; --size) {
        smaller.SetPointSize(size);
        found = manager().IsCached(CSkinManager::TextSampleKey(caption, smaller, text, halo, maxWidth));
    }
    EXPECT_TRUE(found);

    // Too wide even at the smallest size: wrapped onto more lines.
    wxBitmap* oneLine = manager().GetTextSampleBitmap("Wrapped words here", font, text, halo, 1000);
    // The same words with 1000 pixels and with 40: the first fits on one line, the second must
    // break, which shows as a greater height.
    wxBitmap* wrapped = manager().GetTextSampleBitmap("Wrapped words here", font, text, halo, 40);
    ASSERT_NE(oneLine, nullptr);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_GT(wrapped->GetHeight(), oneLine->GetHeight());
}

TEST_F(SkinManager, CursorsAndFrameColours)
{
    for (int id : {1, 6, 24, 27}) {
        const wxCursor* cursor = manager().GetCursor(id);
        ASSERT_NE(cursor, nullptr);
        // Cursors are kept per id: asking again returns the same object, while ids 1 and 2 must
        // have different ones.
        EXPECT_EQ(manager().GetCursor(id), cursor);
    }
    EXPECT_NE(manager().GetCursor(1), manager().GetCursor(2));
    EXPECT_EQ(manager().GetFrameColour(0), wxColour(191, 191, 191));
    EXPECT_EQ(manager().GetFrameColour(1), wxColour(128, 128, 128));
    EXPECT_EQ(manager().GetFrameColour(2), wxColour(0, 0, 0));
}

// A plain function and not a capturing lambda, because its address is handed to the language hook.
wxString japanese()
{
    return "ja-JP";
}

TEST(SkinStyleSheet, NormalStyleFollowsTheLanguage)
{
    EXPECT_EQ(GetLanguageTag(), "en-US");
    // The sheet is built once per manager: a manager of its own sees the language at its first request.
    peru::P<CSkinManager> manager = CSkinManager::CreateDetached();
    // Order matters: the hook has to be in place before the first GetStyleSheet call, which builds
    // the sheet. It is removed straight after, ahead of the assertions, so that a fatal failure
    // cannot leave Japanese set for later tests.
    SetLanguageTagHook(&japanese);
    EXPECT_EQ(GetLanguageTag(), "ja-JP");
    wxRichTextStyleSheet* sheet = manager->GetStyleSheet();
    SetLanguageTagHook(nullptr);
    ASSERT_NE(sheet, nullptr);
    wxRichTextParagraphStyleDefinition* normal = sheet->FindParagraphStyle("Normal");
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->GetStyle().GetFontFaceName(), "MS Gothic");
    EXPECT_EQ(normal->GetStyle().GetFontSize(), 20);
    EXPECT_EQ(normal->GetStyle().GetFontStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_TRUE(normal->GetStyle().HasFlag(wxTEXT_ATTR_BULLET_NUMBER));
    EXPECT_FALSE(normal->GetStyle().HasFlag(wxTEXT_ATTR_CHARACTER_STYLE_NAME));
    EXPECT_EQ(sheet->GetParagraphStyleCount(), 4);
    EXPECT_EQ(sheet->GetCharacterStyleCount(), 3);
    EXPECT_EQ(sheet->GetListStyleCount(), 3);
    wxRichTextListStyleDefinition* numbered = sheet->FindListStyle("Numbered List 1");
    ASSERT_NE(numbered, nullptr);
    // wxWidgets counts list levels from 0, so level 1 is the second one, with right-aligned
    // lower-case letters in parentheses. Level 3 of the bullet list is the fourth.
    EXPECT_EQ(numbered->GetLevelAttributes(1)->GetBulletStyle(), wxTEXT_ATTR_BULLET_STYLE_ALIGN_RIGHT |
                                                                     wxTEXT_ATTR_BULLET_STYLE_LETTERS_LOWER |
                                                                     wxTEXT_ATTR_BULLET_STYLE_PARENTHESES);
    EXPECT_EQ(sheet->FindListStyle("Bullet List 1")->GetLevelAttributes(3)->GetBulletName(), "standard/square");

    // The style belongs to the manager's sheet: the manager must outlive it.
    auto detached = CSkinManager::CreateDetached();
    // The hook is gone by now, so this second manager builds its sheet for the default language:
    // 10 points where the Japanese sheet has 20.
    wxRichTextParagraphStyleDefinition* english = detached->GetStyleSheet()->FindParagraphStyle("Normal");
    EXPECT_EQ(english->GetStyle().GetFontSize(), 10);
    EXPECT_NE(english->GetStyle().GetFontFaceName(), "MS Gothic");
}

TEST(Placeholder, IconAboveCaptionOnlyWhereTheyFit)
{
    CSkinManager::GetInstance()->SetArtDirectory(artFolder());
    wxBitmap* icon = CSkinManager::GetInstance()->GetBitmap("22x22_ClickImage.png", true);
    ASSERT_NE(icon, nullptr);
    auto render = [&](int w, int h) {
        wxBitmap target(w, h, 24);
        {
            wxMemoryDC dc(target);
            // Black means unpainted: paintedRows counts a pixel with any channel above zero.
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            DrawPlaceholder(dc, "Click me!", CDoubleRect(0, 0, w, h), false, icon);
            dc.SelectObject(wxNullBitmap);
        }
        return target.ConvertToImage();
    };
    auto paintedRows = [](const wxImage& image) {
        int first = -1, last = -1;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) || image.GetGreen(x, y) || image.GetBlue(x, y)) {
                    // The first hit fixes the top row, and each later row with a hit moves the
                    // bottom one. The break leaves only the current row, as one painted pixel is
                    // enough. With nothing painted both stay -1.
                    if (first < 0)
                        first = y;
                    last = y;
                    break;
                }
        return std::make_pair(first, last);
    };
    const wxImage roomy = render(200, 100);
    const auto [top, bottom] = paintedRows(roomy);
    ASSERT_GE(top, 0);
    // Icon and caption together are centred: the painting reaches below the icon.
    EXPECT_GT(bottom - top, 22);
    // A rectangle lower than icon plus caption shows the caption alone.
    const wxImage low = render(200, 24);
    const auto [lowTop, lowBottom] = paintedRows(low);
    ASSERT_GE(lowTop, 0);
    EXPECT_LT(lowBottom - lowTop, 22);
    // Too narrow for the caption and too low for both: nothing.
    EXPECT_EQ(paintedRows(render(10, 10)).first, -1);
}

} // namespace
