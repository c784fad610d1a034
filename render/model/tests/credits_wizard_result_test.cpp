/*
 * Checks how a credits wizard result is stored as XML, read back, copied and named. Small helpers
 * build pages with known geometry or pixels, write a result into a "credits" element and parse
 * hand-written elements. The writer tests look at attributes, their order and the number format;
 * the reader tests feed incomplete or odd elements and check both the outcome and what was already
 * taken over. Each test makes its own result objects, and the one that changes the process locale
 * puts it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <memory>

#include <wx/image.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "framework/core/error/app_error.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_shape.h"
#include "render/model/credits_wizard_result.h"

namespace {

using med::CCreditsWizardResult;
using Result = peru::P<CCreditsWizardResult>;

// The whole element as the project file would store it; the document takes the element.
std::string toText(std::unique_ptr<wxXmlNode> root)
{
    // The document owns its root and deletes it, hence the release: the caller's element is gone
    // after this call.
    wxXmlDocument document;
    document.SetRoot(root.release());
    wxStringOutputStream out;
    document.Save(out);
    return std::string(out.GetString().utf8_str());
}

// Element identities are memory addresses: equal documents differ only there.
std::string withoutIdentities(std::string xml)
{
    const std::string key = " unique=\"";
    // The search resumes at the same position because the erase pulls the following text there.
    // The count covers the key, the value and the closing quote: for unique="1f" with its leading
    // blank that is 12 characters.
    for (std::size_t at = xml.find(key); at != std::string::npos; at = xml.find(key, at))
        xml.erase(at, xml.find('"', at + key.size()) + 1 - at);
    return xml;
}

// The project file's element with the result's body.
std::unique_ptr<wxXmlNode> written(const CCreditsWizardResult& result)
{
    auto node = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, wxT("credits"));
    // Set before writeXml, so the round trip can also see that writeXml leaves attributes already
    // on the element alone.
    node->AddAttribute(wxT("index"), wxT("0"));
    result.writeXml(node.get());
    return node;
}

std::unique_ptr<wxXmlNode> parsed(const wxString& xml)
{
    wxStringInputStream in(xml);
    wxXmlDocument document;
    if (!document.Load(in))
        return nullptr;
    // The root is detached because the local document would otherwise delete the tree on return.
    // Text that does not parse gives null, which the callers check with ASSERT_TRUE.
    return std::unique_ptr<wxXmlNode>(document.DetachRoot());
}

// Only x and the colour vary, so a test can tell pages apart by the left edge of their one
// element.
peru::P<graphics::CGraphicDocument> shapePage(double x, const wxColour& colour)
{
    peru::P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
    page->AddElement(peru::adoptPtr<graphics::CGraphicElement>(
        new graphics::CGraphicShape(graphics::CDoubleRect(x, 5.0, 20.0, 10.0), wxPen(colour, 1), wxBrush(colour))));
    return page;
}

// The bitmap is 4 by 3 pixels but is drawn into a 40 by 30 rectangle, so a check of the bitmap's
// size cannot be met by the drawn size. The green value 200 is what the round trip looks for.
peru::P<graphics::CGraphicDocument> picturePage()
{
    wxImage image(4, 3);
    image.SetRGB(wxRect(0, 0, 4, 3), 10, 200, 30);
    peru::P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
    page->AddElement(peru::adoptPtr<graphics::CGraphicElement>(
        new graphics::CGraphicImage(wxBitmap(image), graphics::CDoubleRect(1.0, 2.0, 40.0, 30.0))));
    return page;
}

// One way to set a background, with the attributes the writer must then produce. The lambdas
// capture nothing, which lets them be stored as plain function pointers.
struct BackgroundCase
{
    const char* name;
    void (*apply)(CCreditsWizardResult&);
    bool hasImageUri;
    bool hasColour;
};

// The colour is written for every kind but transparent, the image address only for the image kind.
// The gradient also holds a file, yet none is expected in the XML.
const BackgroundCase kBackgrounds[] = {
    {"image", [](CCreditsWizardResult& r) { r.setBackgroundImage(wxFileName(wxT("/srv/shows/back drop.png"))); }, true,
     true},
    {"single colour", [](CCreditsWizardResult& r) { r.setBackgroundColour(wxColour(0x12, 0xAB, 0xEF)); }, false, true},
    {"gradient",
     [](CCreditsWizardResult& r) {
         r.setBackgroundGradient(wxColour(200, 10, 0), wxFileName(wxT("/srv/skins/gradient.png")));
     },
     false, true},
    {"transparent", [](CCreditsWizardResult& r) { r.setBackgroundTransparent(); }, false, false},
};

// The error test further down builds on the transparent default: it proves that a background was
// read by finding a different one.
TEST(CreditsWizardResult, StartsWithItsDefaults)
{
    const Result result = CCreditsWizardResult::create();
    EXPECT_EQ(result->getType(), CCreditsWizardResult::ct_scrolling);
    EXPECT_EQ(result->getBackgroundType(), CCreditsWizardResult::bt_transparent);
    EXPECT_EQ(result->getBackgroundColour(), *wxBLACK);
    EXPECT_EQ(result->getDuration(), 30.0);
    EXPECT_TRUE(result->getFadeInOut());
    EXPECT_EQ(result->getPosition(), CCreditsWizardResult::cp_begin);
    EXPECT_EQ(result->getPageCount(), 0);
}

// Written, read back and written again, for every background, with and without pages.
TEST(CreditsWizardResult, RoundTripsEveryBackgroundWithAndWithoutPages)
{
    for (const BackgroundCase& background : kBackgrounds) {
        for (const int pages : {0, 2}) {
            SCOPED_TRACE(std::string(background.name) + ", pages " + std::to_string(pages));
            const Result result = CCreditsWizardResult::create();
            // The credits type changes along with the page count, so both types go through the
            // round trip.
            result->setType(pages ? CCreditsWizardResult::ct_fading : CCreditsWizardResult::ct_scrolling);
            result->setPosition(CCreditsWizardResult::cp_timestamp);
            result->setDuration(12.3456789);
            // The opposite of the default, so the reading side shows false only if it really took
            // the attribute.
            result->setFadeInOut(false);
            background.apply(*result);
            if (pages) {
                result->addPage(shapePage(3.0, *wxRED));
                result->addPage(picturePage());
            }

            const std::unique_ptr<wxXmlNode> first = written(*result);
            EXPECT_EQ(first->GetAttribute(wxT("index")), wxT("0"));
            EXPECT_EQ(first->HasAttribute(wxT("imageuri")), background.hasImageUri);
            EXPECT_EQ(first->HasAttribute(wxT("color")), background.hasColour);
            // The length is stored with six decimals: 12.3456789 becomes 12.345679. The value read
            // back is therefore compared with the rounded number, not with the one set.
            EXPECT_EQ(first->GetAttribute(wxT("duration")), wxT("12.345679"));

            const Result read = CCreditsWizardResult::create();
            read->readXml(first.get());
            EXPECT_EQ(read->getType(), result->getType());
            EXPECT_EQ(read->getPosition(), CCreditsWizardResult::cp_timestamp);
            EXPECT_EQ(read->getBackgroundType(), result->getBackgroundType());
            EXPECT_FALSE(read->getFadeInOut());
            EXPECT_NEAR(read->getDuration(), 12.345679, 1e-9);
            // Colour and image are compared only where the XML carries them. The gradient's file
            // is not in the XML, so it is not compared.
            if (background.hasColour) {
                EXPECT_EQ(read->getBackgroundColour(), result->getBackgroundColour());
            }
            if (background.hasImageUri) {
                EXPECT_EQ(read->getBackgroundImage().GetFullPath(), result->getBackgroundImage().GetFullPath());
            }
            // An assertion rather than an expectation, since the lines below index pages 0 and 1
            // and must not run with fewer.
            ASSERT_EQ(read->getPageCount(), pages);
            if (pages) {
                EXPECT_EQ(read->getPage(0)->GetElement(0)->GetType(), 10);
                // The picture came back from the element alone.
                const wxBitmap* bitmap = graphics::AsGraphicImage(read->getPage(1)->GetElement(0).get())->GetBitmap();
                ASSERT_TRUE(bitmap);
                const wxImage image = bitmap->ConvertToImage();
                EXPECT_EQ(image.GetSize(), wxSize(4, 3));
                // Any pixel would do, as the picture is filled with one colour.
                EXPECT_EQ(image.GetGreen(2, 1), 200);
            }

            // Comparing whole texts also catches differences that the getters above do not show.
            // The original is written afresh, as toText uses up the element it is given.
            std::unique_ptr<wxXmlNode> second = written(*read);
            EXPECT_EQ(withoutIdentities(toText(std::move(second))), withoutIdentities(toText(written(*result))));
        }
    }
}

TEST(CreditsWizardResult, WritesAttributesInOrderAndTheDocumentsLast)
{
    const Result result = CCreditsWizardResult::create();
    // No colour is set here, so the "color" attribute expected below is the default black.
    result->setBackgroundImage(wxFileName(wxT("/srv/a.png")));
    result->setPosition(CCreditsWizardResult::cp_end);
    result->addPage(shapePage(0.0, *wxBLUE));
    auto node = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, wxT("credits"));
    // A child that is there beforehand shows that writeXml appends "documents" behind existing
    // children and does not replace them.
    node->AddChild(new wxXmlNode(wxXML_ELEMENT_NODE, wxT("existing")));
    result->writeXml(node.get());

    wxString names;
    // Walks the attribute list itself, since GetAttribute would not reveal the order. Each name is
    // followed by a blank, hence the one at the end of the expected text.
    for (const wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext())
        names += a->GetName() + wxT(" ");
    EXPECT_EQ(names, wxT("type background position duration fadeinout imageuri color "));
    EXPECT_EQ(node->GetAttribute(wxT("type")), wxT("ct_scrolling"));
    EXPECT_EQ(node->GetAttribute(wxT("background")), wxT("bt_image"));
    EXPECT_EQ(node->GetAttribute(wxT("position")), wxT("cp_end"));
    EXPECT_EQ(node->GetAttribute(wxT("duration")), wxT("30.000000"));
    EXPECT_EQ(node->GetAttribute(wxT("fadeinout")), wxT("true"));
    EXPECT_EQ(node->GetAttribute(wxT("imageuri")), wxT("file:///srv/a.png"));
    EXPECT_EQ(node->GetAttribute(wxT("color")), wxT("#000000"));
    // The first child is "existing", so its successor has to be the element just written. One page
    // must give exactly one "document" in it.
    const wxXmlNode* documents = node->GetChildren()->GetNext();
    ASSERT_TRUE(documents);
    EXPECT_EQ(documents->GetName(), wxT("documents"));
    ASSERT_TRUE(documents->GetChildren());
    EXPECT_EQ(documents->GetChildren()->GetName(), wxT("document"));
    EXPECT_FALSE(documents->GetChildren()->GetNext());
}

TEST(CreditsWizardResult, WritesTheDurationWithAPointInAnyLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text the pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    // A failed call leaves the locale unchanged, so skipping needs no restoring. The German locale
    // has a decimal comma, with which ordinary number formatting would write 12,500000.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale";
    const Result result = CCreditsWizardResult::create();
    result->setDuration(12.5);
    const std::unique_ptr<wxXmlNode> node = written(*result);
    // Put back as soon as the element is written, before the check, so that nothing after it runs
    // with the decimal comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(node->GetAttribute(wxT("duration")), wxT("12.500000"));
}

// One faulty element, the exact error text and how far reading gets before the error. The levels
// of readBefore build on each other: 2 includes all that 1 promises, and 3 all that 2 does.
struct ErrorCase
{
    const char* xml;
    const char* message;
    int readBefore; // 1: type, duration and fade; 2: and the position; 3: and the background
};

// Each missing required item, with what was read before it kept.
TEST(CreditsWizardResultReader, MissingRequiredItemsThrowXmlErrors)
{
    // An empty type counts the same as a missing one, as the second row shows. The last row has a
    // child element, but not the required one. Messages are compared letter for letter, so a
    // change of wording in the reader has to be made here too.
    const ErrorCase cases[] = {
        {"<c position='cp_end' background='bt_transparent'><documents/></c>",
         "CCreditsWizardResult: no type was set for credits page", 0},
        {"<c type='' position='cp_end' background='bt_transparent'><documents/></c>",
         "CCreditsWizardResult: no type was set for credits page", 0},
        {"<c type='ct_fading' duration='7' fadeinout='true' background='bt_transparent'><documents/></c>",
         "CCreditsWizardResult: no position for credits page", 1},
        {"<c type='ct_fading' duration='7' fadeinout='true' position='cp_end'><documents/></c>",
         "CCreditsWizardResult: no backgroundtype was set for credits page", 2},
        {"<c type='ct_fading' duration='7' fadeinout='true' position='cp_end' background='bt_image'><documents/></c>",
         "CCreditsWizardResult: no imageuri was set for imagetype", 3},
        {"<c type='ct_fading' duration='7' fadeinout='true' position='cp_end' background='bt_singlecolor' "
         "color='#102030'><other/></c>",
         "CCreditsWizardResult: do documents node found", 3},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.xml);
        const std::unique_ptr<wxXmlNode> node = parsed(wxString::FromUTF8(c.xml));
        ASSERT_TRUE(node);
        const Result result = CCreditsWizardResult::create();
        // Turned off beforehand, so that finding it on afterwards proves fadeinout='true' was read
        // before the error.
        result->setFadeInOut(false);
        try {
            result->readXml(node.get());
            // Reached only when readXml returns normally. It records the failure without leaving
            // the test, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const med::CError& error) {
            EXPECT_EQ(error.getCode(), 7);
            EXPECT_STREQ(error.getCodeName(), "XMLError");
            EXPECT_STREQ(error.getMessage(), c.message);
        }
        if (c.readBefore >= 1) {
            EXPECT_EQ(result->getType(), CCreditsWizardResult::ct_fading);
            EXPECT_EQ(result->getDuration(), 7.0);
            EXPECT_TRUE(result->getFadeInOut());
        }
        if (c.readBefore >= 2) {
            EXPECT_EQ(result->getPosition(), CCreditsWizardResult::cp_end);
        }
        // Both rows of level 3 name a background other than transparent, so a difference from the
        // default is enough to show it was taken over.
        if (c.readBefore >= 3) {
            EXPECT_NE(result->getBackgroundType(), CCreditsWizardResult::bt_transparent);
        }
        // True only for the row with color='#102030': the colour has to be in place before the
        // absent "documents" is noticed.
        if (node->HasAttribute(wxT("color"))) {
            EXPECT_EQ(result->getBackgroundColour(), wxColour(0x10, 0x20, 0x30));
        }
    }
}

// Only the presence of type, position, background and "documents" is demanded; unknown contents
// fall back to a default instead of throwing.
TEST(CreditsWizardResultReader, DecodesLenientlyWhereNothingIsRequired)
{
    struct Case
    {
        const char* attributes;
        std::int32_t type;
        double duration;
        bool fade;
        std::int32_t position;
        std::int32_t background;
    };
    // A decimal comma is accepted, so "12,5" is 12.5. A missing duration gives 0, but an
    // unreadable one such as "abc" or "4.5s" gives 30. Only the lower-case "true" turns the fade
    // on. Names in other case or without their prefix fall back to type 0, position 0 and
    // background 3. A length of 1e12 is cut to 86400 seconds, which is 24 times 3600.
    const Case cases[] = {
        {"type='ct_fading' duration='12,5' fadeinout='true' position='cp_end' background='bt_gradient'", 1, 12.5, true,
         1, 2},
        {"type='ct_scrolling' duration='abc' fadeinout='TRUE' position='cp_timestamp' background='bt_singlecolor'", 0,
         30.0, false, 2, 1},
        {"type='CT_FADING' position='end' background='gradient'", 0, 0.0, false, 0, 3},
        {"type='x' duration='4.5s' fadeinout='True' position='cp_begin' background='bt_transparent'", 0, 30.0, false, 0,
         3},
        // Damaged lengths: none below zero, none past any double, none longer than a day.
        {"type='x' duration='-5' position='cp_begin' background='bt_transparent'", 0, 30.0, false, 0, 3},
        {"type='x' duration='1e400' position='cp_begin' background='bt_transparent'", 0, 30.0, false, 0, 3},
        {"type='x' duration='1e12' position='cp_begin' background='bt_transparent'", 0, 86400.0, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::unique_ptr<wxXmlNode> node =
            parsed(wxString::FromUTF8("<c ") + wxString::FromUTF8(c.attributes) + wxT("><documents/></c>"));
        ASSERT_TRUE(node);
        const Result result = CCreditsWizardResult::create();
        result->readXml(node.get());
        EXPECT_EQ(result->getType(), c.type);
        EXPECT_EQ(result->getDuration(), c.duration);
        EXPECT_EQ(result->getFadeInOut(), c.fade);
        EXPECT_EQ(result->getPosition(), c.position);
        EXPECT_EQ(result->getBackgroundType(), c.background);
        // The "documents" element must be there but may be empty, which gives no pages and no
        // error.
        EXPECT_EQ(result->getPageCount(), 0);
        // Without "color" a coloured background is black.
        EXPECT_EQ(result->getBackgroundColour(), *wxBLACK);
    }
}

TEST(CreditsWizardResultReader, TransparentKeepsTheColourAndOldWindowsPathsGiveMissingFiles)
{
    const Result result = CCreditsWizardResult::create();
    // Set to something other than the default and the file's white, so the check can tell "kept"
    // from both "reset" and "read".
    result->setBackgroundColour(wxColour(1, 2, 3));
    std::unique_ptr<wxXmlNode> node = parsed(
        wxT("<c type='ct_scrolling' position='cp_end' background='bt_transparent' color='#FFFFFF'><documents/></c>"));
    result->readXml(node.get());
    EXPECT_EQ(result->getBackgroundColour(), wxColour(1, 2, 3));

    node = parsed(wxT("<c type='ct_scrolling' position='cp_end' background='bt_image' "
                      "imageuri='file:///C:/Users/x/back.jpg'><documents/></c>"));
    // Reads into the same object again, now with a drive-letter path. Reading must succeed and
    // keep some path, even though no such file exists; the form of that path is left open.
    result->readXml(node.get());
    EXPECT_EQ(result->getBackgroundType(), CCreditsWizardResult::bt_image);
    EXPECT_FALSE(result->getBackgroundImage().GetFullPath().empty());
    EXPECT_FALSE(result->getBackgroundImage().FileExists());
}

TEST(CreditsWizardResultReader, KeepsEarlierPagesInFrontAndReadsOnlyDocumentElements)
{
    const Result source = CCreditsWizardResult::create();
    source->addPage(shapePage(10.0, *wxGREEN));
    source->addPage(shapePage(20.0, *wxGREEN));
    const std::unique_ptr<wxXmlNode> node = written(*source);
    // The element from the helper has no other child, so its first one is "documents".
    wxXmlNode* documents = node->GetChildren();
    // Neither the foreign element nor the text node may become a page: one earlier page and two
    // read ones make 3.
    documents->AddChild(new wxXmlNode(wxXML_ELEMENT_NODE, wxT("note")));
    documents->AddChild(new wxXmlNode(wxXML_TEXT_NODE, wxEmptyString, wxT("text")));

    const Result result = CCreditsWizardResult::create();
    const peru::P<graphics::CGraphicDocument> earlier = shapePage(50.0, *wxRED);
    result->addPage(earlier);
    result->readXml(node.get());
    ASSERT_EQ(result->getPageCount(), 3);
    // The same object, not an equal one: addPage stores the page it is given, and reading appends
    // behind it.
    EXPECT_EQ(result->getPage(0).get(), earlier.get());
    EXPECT_NEAR(result->getPage(1)->GetElement(0)->GetTopLeft().x, 10.0, 1e-9);
    EXPECT_NEAR(result->getPage(2)->GetElement(0)->GetTopLeft().x, 20.0, 1e-9);
    result->clearPages();
    EXPECT_EQ(result->getPageCount(), 0);
}

TEST(CreditsWizardResult, CopiesShareNoDocumentAndKeepEveryField)
{
    const Result source = CCreditsWizardResult::create();
    source->setType(CCreditsWizardResult::ct_fading);
    source->setPosition(CCreditsWizardResult::cp_end);
    source->setDuration(44.0);
    source->setFadeInOut(false);
    // The copy must carry the gradient's file along, although the XML form leaves it out. Every
    // field set here differs from its default, so a forgotten one shows.
    source->setBackgroundGradient(wxColour(9, 8, 7), wxFileName(wxT("/srv/g.png")));
    source->addPage(shapePage(1.0, *wxRED));
    source->addPage(shapePage(2.0, *wxRED));

    const Result copy = CCreditsWizardResult::createCopy(*source);
    EXPECT_EQ(copy->getType(), CCreditsWizardResult::ct_fading);
    EXPECT_EQ(copy->getPosition(), CCreditsWizardResult::cp_end);
    EXPECT_EQ(copy->getDuration(), 44.0);
    EXPECT_FALSE(copy->getFadeInOut());
    EXPECT_EQ(copy->getBackgroundType(), CCreditsWizardResult::bt_gradient);
    EXPECT_EQ(copy->getBackgroundColour(), wxColour(9, 8, 7));
    EXPECT_EQ(copy->getBackgroundImage().GetFullPath(), wxT("/srv/g.png"));
    ASSERT_EQ(copy->getPageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // Pages and the elements in them must both be new objects; a new page holding the old
        // elements would still share state.
        EXPECT_NE(copy->getPage(i).get(), source->getPage(i).get());
        EXPECT_NE(copy->getPage(i)->GetElement(0).get(), source->getPage(i)->GetElement(0).get());
        // The pages were made with x at 1.0 and 2.0, so page i is expected at i + 1, which also
        // proves the order.
        EXPECT_NEAR(copy->getPage(i)->GetElement(0)->GetTopLeft().x, i + 1.0, 1e-9);
    }
    // Emptying a page of the copy must leave the source page with its one element.
    copy->getPage(0)->Clear();
    EXPECT_EQ(source->getPage(0)->GetCount(), 1);
}

TEST(CreditsWizardResult, NamesItsEnumerators)
{
    EXPECT_EQ(CCreditsWizardResult::creditsTypeToString(1), wxT("ct_fading"));
    // Numbers outside the enumeration get the fallback name: 7 is named like type 0, -1 like
    // background 3 and 5 like position 0.
    EXPECT_EQ(CCreditsWizardResult::creditsTypeToString(7), wxT("ct_scrolling"));
    EXPECT_EQ(CCreditsWizardResult::backgroundTypeToString(1), wxT("bt_singlecolor"));
    EXPECT_EQ(CCreditsWizardResult::backgroundTypeToString(-1), wxT("bt_transparent"));
    EXPECT_EQ(CCreditsWizardResult::positionToString(2), wxT("cp_timestamp"));
    EXPECT_EQ(CCreditsWizardResult::positionToString(5), wxT("cp_begin"));
    // Names and numbers must map back to each other for all four backgrounds and three positions,
    // because the XML stores the names.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CCreditsWizardResult::backgroundTypeFromString(CCreditsWizardResult::backgroundTypeToString(i)), i);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CCreditsWizardResult::positionFromString(CCreditsWizardResult::positionToString(i)), i);
    // Names are matched with their exact case. "BT_IMAGE" ends at 3, the transparent fallback, and
    // "Cp_End" at 0 instead of 1.
    EXPECT_EQ(CCreditsWizardResult::backgroundTypeFromString(wxT("BT_IMAGE")), 3);
    EXPECT_EQ(CCreditsWizardResult::positionFromString(wxT("Cp_End")), 0);
}

} // namespace
