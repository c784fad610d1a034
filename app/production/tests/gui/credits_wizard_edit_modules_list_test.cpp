/*
 * Checks the credits module list, its parser and the kept thumbnails against small module files
 * written into a temporary skin folder. Most tests write a file with useSkinModules, set the
 * aspect if it matters, and only then build a parser or list, which picks the modules of one
 * credits type from that file. The list adds item texts and an image list on top of what the
 * parser delivers, so geometry and styles are checked on the parser and pictures on the list. The
 * application object carries the skin folder, aspect and log manager from test to test, so each
 * change to the aspect or log is undone. The last test reads the modules file beside the
 * executable instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/richtext/richtextbuffer.h>

#include "app/core/language/app_log.h"
#include "app/production/credits_wizard_edit_modules_list.h"
#include "credits_lists_support.h"
#include "framework/core/error/error.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_text.h"
#include "render/model/credits_wizard_result.h"
#include "tests/support/window_checks.h"

namespace {

using med::CCreditsWizardEditModulesList;
using med::CCreditsWizardEditModulesListParser;
using med::CCreditsWizardResult;

// Four modules: two named scrolling ones, a nameless scrolling one and a fading one.
const char* const kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<anything>
  <other/>
  <creditsmodules>
    <module type="ct_scrolling" textid="test.alpha" text="Alpha">
      <image><bounds x="0" y="0" width="1" height="1"/></image>
      <text align="Center" textid="test.t"/>
      <text align="center" size="14" weight="bold" style="italic" color="#00FF00" textid="test.b" text="Bravo">
        <bounds x="0.1" y="0.2" width="0.5" height="0.25"/>
      </text>
      <shape/>
    </module>
    <module type="ct_scrolling" textid="test.nameless"/>
    <module type="ct_fading" textid="test.gamma" text="Gamma">
      <text align="right" size="big" text="Only text"/>
    </module>
    <module type="ct_scrolling" textid="test.delta" text="Delta"/>
  </creditsmodules>
</anything>
)";

// Gives each test a frame as parent for its lists. A list made with plain new and not destroyed by
// the test goes when its parent does.
struct ListFixture : testing::Test
{
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, wxT("modules")); }
    void TearDown() override
    {
        // A top-level window is destroyed with Destroy() and not delete, because wx may still have
        // events pending for it.
        frame->Destroy();
        // Empty text removes the file, so the next test cannot pick up these modules by accident.
        creditstest::useSkinModules("");
    }
    wxFrame* frame = nullptr;
};

// Alignment is kept on the paragraph, not on the element, so the tests look it up here. The
// element must be a text element, since the cast's result is used at once. Null means no buffer or
// a first child of another kind. The paragraph belongs to the buffer, so the element has to
// outlive the pointer.
wxRichTextParagraph* firstParagraph(graphics::CGraphicElement* element)
{
    wxRichTextBuffer* buffer = graphics::castToGraphicText(element)->GetRichTextBuffer();
    return buffer ? wxDynamicCast(buffer->GetChild(0), wxRichTextParagraph) : nullptr;
}

TEST_F(ListFixture, ScrollingListShowsOnlyNamedScrollingModules)
{
    creditstest::useSkinModules(kFixture);
    auto* list = new CCreditsWizardEditModulesList(frame, wxID_ANY, CCreditsWizardResult::ct_scrolling);
    ASSERT_EQ(list->GetItemCount(), 2);
    // Indexes count the modules that were kept, not those in the file: Delta is the fourth module
    // there but item 1 here, after the nameless one and the fading one drop out.
    EXPECT_EQ(list->GetItemText(0), wxT("Alpha"));
    EXPECT_EQ(list->GetItemText(1), wxT("Delta"));
    EXPECT_EQ(list->OnGetItemImage(1), 1);
    // Delta has no children, yet it is listed: a module needs a name and the right type, not
    // content.
    EXPECT_EQ(list->getModule(1)->GetCount(), 0);
    // Handed out shared: callers clone before inserting.
    EXPECT_EQ(list->getModule(0).get(), list->getModule(0).get());

    auto* fading = new CCreditsWizardEditModulesList(frame, wxID_ANY, CCreditsWizardResult::ct_fading);
    ASSERT_EQ(fading->GetItemCount(), 1);
    EXPECT_EQ(fading->GetItemText(0), wxT("Gamma"));
    // A size that is no number, and a text with only a default, still make a text element.
    graphics::CGraphicText* only = graphics::castToGraphicText(fading->getModule(0)->GetElement(0).get());
    // This text has a "text" but no "textid", and its words are not used; Bravo, which has both,
    // keeps its own.
    EXPECT_EQ(only->GetPlainText(), wxT("Edit me"));
    EXPECT_EQ(firstParagraph(only)->GetAttributes().GetAlignment(), wxTEXT_ALIGNMENT_RIGHT);
}

TEST_F(ListFixture, TextsTakeTheirStyleAndEditMeWhenTheyHaveNoText)
{
    creditstest::useSkinModules(kFixture);
    // The parser is used without a window, on the same file the list would read.
    const CCreditsWizardEditModulesListParser parser(
        wxFileName(med::getMovieEditorApp()->getSkinFolder().GetPath(), wxT("creditsmodules.xml")),
        CCreditsWizardResult::ct_scrolling);
    ASSERT_EQ(parser.getModuleCount(), 2);
    const peru::P<graphics::CGraphicDocument> alpha = parser.getModule(0);
    // The unknown "shape" child is skipped.
    ASSERT_EQ(alpha->GetCount(), 3);
    // Elements keep the file's order: the image gives element 0, the two texts give 1 and 2.
    EXPECT_EQ(alpha->GetElement(0)->GetType(), 2);

    graphics::CGraphicText* editMe = graphics::castToGraphicText(alpha->GetElement(1).get());
    EXPECT_EQ(editMe->GetPlainText(), wxT("Edit me"));
    wxRichTextParagraph* paragraph = firstParagraph(editMe);
    ASSERT_TRUE(paragraph);
    // "Center" is no alignment name: left.
    EXPECT_EQ(paragraph->GetAttributes().GetAlignment(), wxTEXT_ALIGNMENT_LEFT);

    graphics::CGraphicText* bravo = graphics::castToGraphicText(alpha->GetElement(2).get());
    EXPECT_EQ(bravo->GetPlainText(), wxT("Bravo"));
    paragraph = firstParagraph(bravo);
    ASSERT_TRUE(paragraph);
    // Bravo's lower-case "center" is recognised where "Center" was not, so the names are matched
    // with their case.
    EXPECT_EQ(paragraph->GetAttributes().GetAlignment(), wxTEXT_ALIGNMENT_CENTRE);
    wxRichTextAttr style;
    // Position 0 is the first character, so this reads the style the text is really shown with,
    // not just a default of the buffer.
    ASSERT_TRUE(bravo->GetRichTextBuffer()->GetStyle(0, style));
    EXPECT_EQ(style.GetTextColour(), wxColour(0, 255, 0));
    EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(style.GetFontStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_EQ(style.GetFontSize(), 14);
}

TEST_F(ListFixture, BoundsAreFractionsOfThePageAtTheProductionsAspect)
{
    creditstest::useSkinModules(kFixture);
    const wxFileName file(med::getMovieEditorApp()->getSkinFolder().GetPath(), wxT("creditsmodules.xml"));
    struct Case
    {
        int kind;
        double y, height;
    };
    // The page is 100 units wide at either aspect, and its height follows: 56.25 for kind 1, 75
    // for kind 2. Bravo's y of 0.2 and height of 0.25 thus become 11.25 and 14.0625, or 15 and
    // 18.75.
    for (const Case c : {Case{1, 0.2 * 100 * 9 / 16, 0.25 * 100 * 9 / 16}, Case{2, 15.0, 18.75}}) {
        SCOPED_TRACE(c.kind);
        // Set before the parser is built and held to the end of the pass, so that parsing and
        // building the module both see this aspect.
        const creditstest::AspectScope aspect(c.kind);
        const CCreditsWizardEditModulesListParser parser(file, CCreditsWizardResult::ct_scrolling);
        const peru::P<graphics::CGraphicDocument> alpha = parser.getModule(0);
        // No "bounds": one unit square in the corner.
        const graphics::CGraphicElement& plain = *alpha->GetElement(1);
        EXPECT_NEAR(plain.GetTopLeft().x, 0.0, 1e-9);
        EXPECT_NEAR(plain.GetTopLeft().y, 0.0, 1e-9);
        // The default square is in page units, not fractions, so it stays 1 by 1 at both aspects.
        EXPECT_NEAR(plain.GetSize().width, 1.0, 1e-9);
        EXPECT_NEAR(plain.GetSize().height, 1.0, 1e-9);
        const graphics::CGraphicElement& bravo = *alpha->GetElement(2);
        // Horizontal values do not depend on the aspect: 0.1 and 0.5 of 100 units are 10 and 50 in
        // both cases.
        EXPECT_NEAR(bravo.GetTopLeft().x, 10.0, 1e-9);
        EXPECT_NEAR(bravo.GetTopLeft().y, c.y, 1e-9);
        EXPECT_NEAR(bravo.GetSize().width, 50.0, 1e-9);
        EXPECT_NEAR(bravo.GetSize().height, c.height, 1e-9);
        const graphics::CGraphicElement& picture = *alpha->GetElement(0);
        // The image's bounds have height 1, which is the full page height.
        EXPECT_NEAR(picture.GetSize().height, c.kind == 2 ? 75.0 : 56.25, 1e-9);
    }
}

// The picture placeholder fills the whole first module: grey inside a one-pixel gradient frame.
TEST_F(ListFixture, ThumbnailsAreFramedOpaqueAndSizedByTheAspect)
{
    creditstest::useSkinModules(kFixture);
    for (const int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        const creditstest::AspectScope aspect(kind);
        // The width is fixed at 128 pixels: 128 * 9 / 16 is 72, and 128 * 3 / 4 is 96.
        const int height = kind == 2 ? 96 : 72;
        auto* list = new CCreditsWizardEditModulesList(frame, wxID_ANY, CCreditsWizardResult::ct_scrolling);
        wxImageList* images = list->GetImageList(wxIMAGE_LIST_NORMAL);
        ASSERT_TRUE(images);
        ASSERT_EQ(images->GetImageCount(), 2);
        EXPECT_EQ(images->GetSize(), wxSize(128, height));

        const wxImage thumbnail = images->GetBitmap(0).ConvertToImage();
        ASSERT_EQ(thumbnail.GetSize(), wxSize(128, height));
        // Must hold before the loop below, as GetAlpha(x, y) may only be asked of an image that
        // has an alpha channel.
        ASSERT_TRUE(thumbnail.HasAlpha());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 128; ++x)
                ASSERT_EQ(thumbnail.GetAlpha(x, y), 255) << x << "," << y;
        }
        // The frame: white at the top, light grey at the bottom, grey levels between.
        EXPECT_GE(thumbnail.GetRed(0, 0), 250);
        EXPECT_LE(thumbnail.GetRed(127, height - 1), 205);
        EXPECT_GE(thumbnail.GetRed(127, height - 1), 199);
        // Halfway down the left edge the frame must be a neutral grey strictly between the top and
        // bottom values, which a frame of one flat colour would fail.
        const wxColour side = testsupport::pixelAt(thumbnail, 0, height / 2);
        EXPECT_EQ(side.Red(), side.Green());
        EXPECT_GT(side.Red(), 200);
        EXPECT_LT(side.Red(), 250);
        // The placeholder's grey inside, away from its dotted outline.
        const wxColour inside = testsupport::pixelAt(thumbnail, 64, height / 2 + 5);
        EXPECT_NEAR(inside.Red(), 190, 6);
        EXPECT_NEAR(inside.Blue(), 190, 6);
        // An empty module shows the bare gradient.
        const wxImage empty = images->GetBitmap(1).ConvertToImage();
        // The gradient runs from top to bottom only, so without a picture the middle of a row
        // equals its edge.
        EXPECT_EQ(testsupport::pixelAt(empty, 64, height / 2), testsupport::pixelAt(empty, 0, height / 2));
        list->Destroy();
    }
}

// Drawing the thumbnails is the longest part of opening the credits wizard: each set is drawn once and kept, for the
// file's content, the credits type and the aspect; drawn ahead, the wizard's list takes them as they are.
TEST_F(ListFixture, ThumbnailsAreDrawnOnceForAFilesContentTypeAndAspect)
{
    // Content no other case has used, so that nothing is drawn yet.
    std::string fresh = kFixture;
    // The drawn sets outlive a test, so running this one again in the same process would find its
    // content already drawn. The counter makes each round's text different: round='1', then
    // round='2'. The "other" element lies outside "creditsmodules" and so changes no module.
    static int round = 0;
    fresh.replace(fresh.find("<other/>"), 8, "<other round='" + std::to_string(++round) + "'/>");
    creditstest::useSkinModules(fresh);
    const wxFileName file(med::getMovieEditorApp()->getSkinFolder().GetPath(), wxT("creditsmodules.xml"));
    // Builds a new parser on each call, so file and aspect are read afresh and equal pixels can
    // only come from the kept set.
    const auto thumbnailsNow = [&](int type) {
        const CCreditsWizardEditModulesListParser parser(file, type);
        return med::creditsModuleThumbnails(parser, file, med::getMovieEditorApp()->getAspectRatioValue());
    };
    // The same pixels, not a drawing of its own.
    const auto same = [](const std::vector<wxImage>& a, const std::vector<wxImage>& b) {
        // Copies of a wxImage share one data block, so equal addresses mean the same drawing,
        // where equal pixels could also be a second one. The check for empty comes before a[0];
        // two empty sets count as not the same.
        return a.size() == b.size() && !a.empty() && a[0].GetData() == b[0].GetData();
    };
    // Ahead of the list, one at a time.
    EXPECT_TRUE(med::prepareCreditsModuleThumbnail(CCreditsWizardResult::ct_scrolling));
    EXPECT_FALSE(med::prepareCreditsModuleThumbnail(CCreditsWizardResult::ct_scrolling));
    EXPECT_FALSE(med::prepareCreditsModuleThumbnail(CCreditsWizardResult::ct_scrolling)) << "nothing left to draw";
    // Held until the end of the test, which keeps the pixel data allocated; a later drawing
    // therefore cannot land at the same address and pass for this one.
    const std::vector<wxImage> scrolling = thumbnailsNow(CCreditsWizardResult::ct_scrolling);
    ASSERT_EQ(scrolling.size(), 2u);
    EXPECT_TRUE(same(thumbnailsNow(CCreditsWizardResult::ct_scrolling), scrolling)) << "kept, not drawn again";
    auto* list = new CCreditsWizardEditModulesList(frame, wxID_ANY, CCreditsWizardResult::ct_scrolling);
    ASSERT_EQ(list->GetImageList(wxIMAGE_LIST_NORMAL)->GetImageCount(), 2);
    const wxImage shown = list->GetImageList(wxIMAGE_LIST_NORMAL)->GetBitmap(0).ConvertToImage();
    // The image list hands back converted bitmaps, so addresses say nothing here and pixels are
    // compared: two corners of the frame and a point inside the placeholder.
    for (const wxPoint at : {wxPoint(0, 0), wxPoint(64, 41), wxPoint(127, 71)})
        EXPECT_EQ(testsupport::pixelAt(shown, at.x, at.y), testsupport::pixelAt(scrolling[0], at.x, at.y));

    const std::vector<wxImage> fading = thumbnailsNow(CCreditsWizardResult::ct_fading);
    EXPECT_EQ(fading.size(), 1u);
    EXPECT_FALSE(same(fading, scrolling));
    {
        // The block ends the scope, which puts 16:9 back before the first set is asked for again.
        const creditstest::AspectScope aspect(2);
        const std::vector<wxImage> narrow = thumbnailsNow(CCreditsWizardResult::ct_scrolling);
        // Both sets have two images, so here it is the address that tells them apart.
        EXPECT_FALSE(same(narrow, scrolling));
        EXPECT_EQ(narrow[0].GetSize(), wxSize(128, 96));
    }
    // The sets for the other type and aspect were added beside the first one and did not replace
    // it.
    EXPECT_TRUE(same(thumbnailsNow(CCreditsWizardResult::ct_scrolling), scrolling));
    // Another file's content is drawn afresh.
    std::string renamed = fresh;
    // Only a name changes, to one of equal length, and the drawing would look the same; it is
    // still drawn again, because the whole content counts and not its size or its pictures. The
    // lower-case "test.alpha" is not matched.
    renamed.replace(renamed.find("Alpha"), 5, "Omega");
    creditstest::useSkinModules(renamed);
    const std::vector<wxImage> other = thumbnailsNow(CCreditsWizardResult::ct_scrolling);
    EXPECT_EQ(other.size(), 2u);
    EXPECT_FALSE(same(other, scrolling));
}

// What the program's log was told as errors.
class ModulesLog : public peru::CObject, public wxutil::ILogManager
{
public:
    void logMessage(const wxString&, const wxString&) override {}
    void logException(const wxString&, const wxString& text) override { errors.push_back(text.utf8_string()); }
    void logDetail(const wxString&, const wxString&) override {}
    void logFile(const wxString&, const wxFileName&) override {}
    wxString getLogFilePath() override { return wxString(); }

    std::vector<std::string> errors;
};

TEST_F(ListFixture, AMissingFileGivesAnEmptyListAndABadNumberLeavesOutItsModule)
{
    creditstest::useSkinModules("");
    auto* list = new CCreditsWizardEditModulesList(frame, wxID_ANY, CCreditsWizardResult::ct_scrolling);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->getModuleCount(), 0);

    // The damaged module between two good ones: the page opens with the good ones, and the log says which went.
    for (const char* bounds : {"x='0.5' width='half'", "x='1e400'", "width='-0.5'", "y='50'"}) {
        SCOPED_TRACE(bounds);
        creditstest::useSkinModules(std::string("<r><creditsmodules>"
                                                "<module type='ct_fading' textid='a' text='A'/>"
                                                "<module type='ct_fading' textid='bad' text='Bad'><image><bounds ") +
                                    bounds +
                                    "/></image></module>"
                                    "<module type='ct_fading' textid='c' text='C'><text text='C'/></module>"
                                    "</creditsmodules></r>");
        const peru::P<ModulesLog> log = peru::adoptPtr(new ModulesLog);
        // The application gets a reference of its own, while the test's keeps the collected errors
        // readable after the manager is taken out again.
        med::getMovieEditorApp()->setLogManager(peru::P<wxutil::ILogManager>(log.get()));
        // Declared outside the macro, whose statement has its own scope. If the constructor
        // throws, the pointer stays null and the ASSERT_TRUE below ends the test.
        std::unique_ptr<CCreditsWizardEditModulesList> fading;
        EXPECT_NO_THROW(
            fading.reset(new CCreditsWizardEditModulesList(frame, wxID_ANY, CCreditsWizardResult::ct_fading)));
        // Reset before the first ASSERT, since a failing one returns at once and would leave this
        // log installed for later tests.
        med::getMovieEditorApp()->setLogManager(nullptr);
        ASSERT_TRUE(fading);
        ASSERT_EQ(fading->GetItemCount(), 2);
        EXPECT_EQ(fading->GetItemText(0), wxT("A"));
        EXPECT_EQ(fading->GetItemText(1), wxT("C"));
        // Item 1 is now C with its single text, so names and documents stay in step after the
        // damaged module is gone.
        EXPECT_EQ(fading->getModule(1)->GetCount(), 1);
        // Exactly one entry: the loss is reported once, though the list both reads the modules and
        // makes their thumbnails.
        ASSERT_EQ(log->errors.size(), 1u);
        EXPECT_NE(log->errors[0].find("the credits module \"bad\""), std::string::npos) << log->errors[0];
        EXPECT_NE(log->errors[0].find("left out"), std::string::npos) << log->errors[0];
        // Released first, because Destroy() deletes the window itself and the unique_ptr would
        // delete it a second time.
        fading.release()->Destroy();
    }

    // Well-formed, but the module is not inside a "creditsmodules" element and is therefore not
    // found.
    creditstest::useSkinModules("<r><module type='ct_fading' textid='a' text='A'/></r>");
    EXPECT_EQ(CCreditsWizardEditModulesList(frame, wxID_ANY, CCreditsWizardResult::ct_fading).GetItemCount(), 0);
    // Cut off before its closing tags, so it is not valid XML; the result is an empty list, as for
    // a missing file.
    creditstest::useSkinModules("<r><creditsmodules>");
    EXPECT_EQ(CCreditsWizardEditModulesList(frame, wxID_ANY, CCreditsWizardResult::ct_fading).GetItemCount(), 0);
}

// The modules file the program ships, beside the executables as in an installation.
TEST(ShippedCreditsModules, OfferAtLeastThreeModulesOfEachType)
{
    const std::filesystem::path path =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "skins" / "default" / "creditsmodules.xml";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const wxFileName file(wxString::FromUTF8(path.string()));
    for (const int type : {CCreditsWizardResult::ct_scrolling, CCreditsWizardResult::ct_fading}) {
        SCOPED_TRACE(type);
        const CCreditsWizardEditModulesListParser parser(file, type);
        ASSERT_GE(parser.getModuleCount(), 3);
        for (int i = 0; i < parser.getModuleCount(); ++i) {
            // Names and modules share one index.
            EXPECT_FALSE(parser.getModuleNames()[i].empty());
            const peru::P<graphics::CGraphicDocument> module = parser.getModule(i);
            ASSERT_GT(module->GetCount(), 0);
            // Every block lies on the page.
            const graphics::CDoubleRect box = module->GetBoundingBox();
            EXPECT_GE(box.x, 0.0);
            EXPECT_GE(box.y, 0.0);
            EXPECT_LE(box.x + box.width, 100.0 + 1e-6);
            // The page height at 16:9, 56.25 units; this relies on the application's aspect being
            // 16:9, which AspectScope restores after other tests. The small margin absorbs
            // rounding.
            EXPECT_LE(box.y + box.height, 100.0 * 9 / 16 + 1e-6);
        }
    }
}

} // namespace
