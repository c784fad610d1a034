/*
 * Checks the text helpers in two groups: placeholder replacement and text measuring with a real
 * memory DC, then line wrapping by CTextWrapper. Expected values sit in small case tables, and
 * each failing row prints its input text. The wrapper is driven once with an injected measure, so
 * that breaks can be counted by hand, and once with its own font, where widths come from its DC.
 */
#include <gtest/gtest.h>

#include <wx/dcmemory.h>

#include "graphics/document/text_helpers.h"

using namespace graphics;

namespace {

TEST(TextHelpers, ReplacePlaceholder)
{
    struct Case
    {
        const char* text;
        const char* name;
        const char* value;
        const char* expected;
        bool replaced;
    } cases[] = {
        {"%COUNT% of %COUNT%", "COUNT", "3", "3 of 3", true},
        {"no placeholder", "COUNT", "3", "no placeholder", false},
        {"COUNT without signs", "COUNT", "3", "COUNT without signs", false},
        {"%NAME%", "NAME", "", "", true},
        {"a %NAME%b", "NAME", "%NAME%", "a %NAME%b", true},
    };
    // Each row runs both forms: ReplacePlaceholder edits the string in place and reports whether
    // it found anything, while FormatPlaceholder returns the result. The last row puts %NAME% in
    // for %NAME%, so a helper that rescanned its own output would never finish.
    for (const Case& c : cases) {
        wxString text = c.text;
        EXPECT_EQ(ReplacePlaceholder(text, c.name, c.value), c.replaced) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
        EXPECT_EQ(FormatPlaceholder(c.text, c.name, c.value), c.expected) << c.text;
    }
    wxString numbered = "Page %PAGE%";
    EXPECT_TRUE(ReplacePlaceholderInt(numbered, "PAGE", -12));
    EXPECT_EQ(numbered, "Page -12");
    EXPECT_EQ(MakeImageTag("KEY_ESC"), "img[KEY_ESC]");
    std::unique_ptr<wxString> copy(StringFrom("text"));
    EXPECT_EQ(*copy, "text");
}

TEST(TextHelpers, MeasureMultilineText)
{
    wxBitmap scratch(10, 10);
    wxMemoryDC dc(scratch);
    dc.SetFont(wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    // Expected sizes are built from single line extents, so the test holds for whatever font the
    // system picks. Width is that of the widest line and heights add up, but an empty line adds no
    // height.
    const wxSize a = dc.GetTextExtent("short");
    const wxSize b = dc.GetTextExtent("a longer line");
    struct Case
    {
        const char* text;
        wxSize expected;
    } cases[] = {
        {"", wxSize(0, 0)},
        {"short", a},
        {"short\na longer line", wxSize(b.x, a.y + b.y)},
        {"short\n\na longer line", wxSize(b.x, a.y + b.y)},
        {"short\n", a},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasureMultilineText(dc, c.text), c.expected) << c.text;
    dc.SelectObject(wxNullBitmap);
}

TEST(TextWrapper, WrapsAtWordEndsWithTheInjectedMeasure)
{
    CTextWrapper wrapper(wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    // One unit per character.
    wrapper.SetMeasurer([](const wxString& word) { return static_cast<int>(word.length()); });
    struct Case
    {
        const char* text;
        int width;
        const char* expected;
    } cases[] = {
        {"hello world", 8, "hello \nworld"},
        {"hello world", 11, "hello world"},
        {"enormous", 4, "\nenormous"},
        {"ab cd\nef gh", 4, "ab \ncd\nef \ngh"},
        {"one,two-three", 5, "one,\ntwo-\nthree"},
        {"a\n\nb", 10, "a\n\nb"},
        {"", 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapper.Wrap(c.text, c.width), c.expected) << c.text;
}

TEST(TextWrapper, MeasuresInItsFont)
{
    CTextWrapper wrapper(wxFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    const int first = wrapper.GetDC().GetTextExtent("first ").x;
    const int both = wrapper.GetDC().GetTextExtent("first second").x;
    // The limit lies halfway between the two measured widths, so the first word fits and both
    // together do not, whatever the font.
    EXPECT_EQ(wrapper.Wrap("first second", (first + both) / 2), "first \nsecond");
    EXPECT_EQ(wrapper.Wrap("first second", both + 10), "first second");
}

} // namespace
