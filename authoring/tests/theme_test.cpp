#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/datetime.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "authoring/data/disc_codes.h"
#include "authoring/data/graphic_elements.h"
#include "authoring/data/movie.h"
#include "authoring/data/theme.h"
#include "authoring/data/theme_format.h"
#include "framework/core/error/error.h"
#include "framework/core/text/wx_string.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/element_types.h"
#include "graphics/document/skin/skin.h"
#include "graphics/document/skin/skin_button.h"
#include "graphics/document/skin/skin_packages.h"
#include "graphics/document/zip_resources.h"

using authed::data::CTheme;
using authed::data::CThemeFormat;

namespace {

void registerSkinButtonsOnce()
{
    static const bool registered = [] {
        graphics::RegisterElementFactory(
            peru::P<graphics::IGraphicElementFactory>(graphics::skin::CGraphicElementSkinFactory::Create()));
        return true;
    }();
    (void)registered;
}

wxXmlDocument parse(const std::string& text)
{
    wxStringInputStream in(wxString::FromUTF8(text));
    wxXmlDocument document;
    EXPECT_TRUE(document.Load(in, "UTF-8")) << text;
    return document;
}

std::string errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const peru::CException& error) {
        return peru::toWxString(error.getText()).utf8_string();
    }
    return "(nothing raised)";
}

// A skin button placeholder; with a skin id, its skin is named for the packages.
std::string button(const std::string& contentId, int index = 0, const std::string& skinId = "")
{
    std::string xml = "<state-button type=\"skin-button\" content-id=\"" + contentId + "\" content-index=\"" +
                      std::to_string(index) + "\">";
    if (!skinId.empty())
        xml += "<skin type=\"buttonskin\" skin-id=\"" + skinId + "\"/>";
    return xml + "</state-button>";
}

std::string formatXml(const std::string& aspect, const std::string& usage, const std::string& elements)
{
    std::string xml = "<format";
    if (!aspect.empty())
        xml += " aspect-ratio=\"" + aspect + "\"";
    if (!usage.empty())
        xml += " usage=\"" + usage + "\"";
    return xml + "><graphic-document>" + elements + "</graphic-document></format>";
}

std::string pngBytes()
{
    // A handler of its own: registering one would outlive the test process's toolkit.
    wxPNGHandler png;
    wxImage image(6, 4);
    image.SetRGB(wxRect(0, 0, 6, 4), 10, 200, 30);
    wxMemoryOutputStream out;
    EXPECT_TRUE(png.SaveFile(&image, out, false));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

const wxFileName& folder()
{
    static const wxFileName path = [] {
        wxFileName dir = wxFileName::DirName(wxFileName::GetTempDir() + "/menu_theme_test");
        dir.Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        return dir;
    }();
    return path;
}

wxFileName writeZip(const wxString& name, const std::vector<std::pair<std::string, std::string>>& entries)
{
    const wxFileName file(folder().GetFullPath(), name);
    wxFFileOutputStream out(file.GetFullPath());
    wxZipOutputStream zip(out, -1, wxConvUTF8);
    for (const auto& [entry, bytes] : entries) {
        zip.PutNextEntry(new wxZipEntry(wxString::FromUTF8(entry), wxDateTime::Now()));
        zip.Write(bytes.data(), bytes.size());
    }
    zip.Close();
    out.Close();
    return file;
}

wxFileName writeTheme(const wxString& name, const std::string& body, bool thumbnail = false)
{
    std::vector<std::pair<std::string, std::string>> entries{
        {"theme.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><theme>" +
                          std::string(thumbnail ? "<attachment-thumbnail name=\"thumb.png\"/>" : "") + body +
                          "</theme>"}};
    if (thumbnail)
        entries.emplace_back("thumb.png", pngBytes());
    return writeZip(name, entries);
}

peru::P<graphics::skin::CPackages> packagesWith(const std::vector<wxString>& ids)
{
    const auto package = graphics::skin::CPackage::Create();
    for (const wxString& id : ids)
        package->AddSkin(graphics::skin::CButtonSkin::Create(id));
    const auto packages = graphics::skin::CPackages::Create();
    packages->AddPackage(package);
    return packages;
}

std::vector<CThemeFormat*> formatsOf(const CTheme& theme)
{
    std::vector<CThemeFormat*> formats;
    for (const auto& format : theme.getFormats())
        formats.push_back(format.get());
    return formats;
}

} // namespace

TEST(MenuKinds, TextsAreExactAndUnknownOnesReadAsNone)
{
    const char* texts[] = {"none", "mainmenu", "submenu", "chapter"};
    for (int code = 0; code < 4; ++code) {
        EXPECT_EQ(authed::data::menuKindToText(code), texts[code]);
        EXPECT_EQ(authed::data::menuKindFromText(texts[code]), code);
    }
    EXPECT_EQ(authed::data::menuKindToText(4), "unknown");
    EXPECT_EQ(authed::data::menuKindToText(-1), "unknown");
    EXPECT_EQ(authed::data::menuKindFromText("MainMenu"), 0);
    EXPECT_EQ(authed::data::menuKindFromText(""), 0);
}

TEST(ThemeFormat, ReadingKeepsThePageSizeOfItsAspectAndUnsetValues)
{
    registerSkinButtonsOnce();
    const auto store = graphics::CBase64Resources::Create();
    struct Case
    {
        std::string xml;
        int aspect, usage;
        double height;
    } cases[] = {
        {R"(<format aspect-ratio="4:3"><graphic-document><content-box x="0" y="0" width="200" height="200"/>
            </graphic-document></format>)",
         1, 2, 120},
        {R"(<format usage="chapter" aspect-ratio=""/>)", 1, 3, 120},
        {R"(<format aspect-ratio="5:4" usage="Submenu"/>)", 0, 0, 90},
    };
    for (const Case& c : cases) {
        const auto format = CThemeFormat::create(1, 2);
        wxXmlDocument xml = parse(c.xml);
        format->read(xml.GetRoot(), store.get());
        EXPECT_EQ(format->getAspectRatio(), c.aspect) << c.xml;
        EXPECT_EQ(format->getUsage(), c.usage) << c.xml;
        const graphics::CDoubleRect box = format->getDocument()->GetContentBox();
        EXPECT_EQ(box.x, 0);
        EXPECT_EQ(box.y, 0);
        EXPECT_EQ(box.width, 160) << c.xml;
        EXPECT_EQ(box.height, c.height) << c.xml;
    }
    const auto standard = CThemeFormat::create();
    EXPECT_EQ(standard->getAspectRatio(), 0);
    EXPECT_EQ(standard->getUsage(), 1);
    EXPECT_EQ(standard->getDocument()->GetContentBox().height, 90);
}

TEST(ThemeFormat, MovieSlotsCountDistinctIndexesOfExactContentIds)
{
    registerSkinButtonsOnce();
    const auto store = graphics::CBase64Resources::Create();
    struct Case
    {
        std::string elements;
        int slots;
    } cases[] = {
        {button("$image.movie", 0) + button("$image.movie", 0) + button("$image.movie", 1) + button("$title.movie", 2) +
             button("$Image.movie", 7) + button("$play", 5),
         3},
        {button("$title.movie", 4) + button("$image.movie", 4), 1},
        {button("$play") + button("$image.movie.random", 3), 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        const auto format = CThemeFormat::create();
        wxXmlDocument xml = parse(formatXml("16:9", "mainmenu", c.elements));
        format->read(xml.GetRoot(), store.get());
        EXPECT_EQ(format->countMovieSlots(), c.slots) << c.elements;
    }
}

TEST(Theme, StartsWithSixEmptyFormatsAndFindsChapterPagesAsSubmenus)
{
    const auto theme = CTheme::create();
    const std::pair<int, int> expected[] = {{1, 0}, {1, 1}, {1, 2}, {0, 0}, {0, 1}, {0, 2}};
    ASSERT_EQ(theme->getFormats().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const auto& format = theme->getFormats()[i];
        EXPECT_EQ(format->getAspectRatio(), expected[i].first) << i;
        EXPECT_EQ(format->getUsage(), expected[i].second) << i;
        EXPECT_EQ(format->getDocument()->GetCount(), 0);
        EXPECT_EQ(format->getDocument()->GetContentBox().height, expected[i].first == 1 ? 120 : 90);
    }
    EXPECT_EQ(theme->findFormat(0, 3), theme->getFormats()[5]);
    EXPECT_EQ(theme->findFormat(1, 1), theme->getFormats()[1]);
    EXPECT_FALSE(theme->findFormat(2, 1));
    EXPECT_FALSE(theme->findFormat(0, 4));
    EXPECT_FALSE(theme->getThumbnail());
    EXPECT_EQ(theme->getName(), "");
}

TEST(Theme, LoadsFormatsReplacingTheirPairAndResolvesSkinsFromThePackages)
{
    registerSkinButtonsOnce();
    const auto packages = packagesWith({"round", "square"});
    const wxFileName file = writeTheme(
        "simplemenu.authedtheme",
        "<document>" + button("$own") + "</document><formats>" + formatXml("16:9", "mainmenu", button("$first")) +
            formatXml("16:9", "mainmenu", button("$play", 0, "round") + button("$image.movie", 0, "square")) +
            formatXml("16:9", "chapter", button("$chapter")) + formatXml("4:3", "submenu", button("$sub")) +
            "<Format aspect-ratio=\"4:3\" usage=\"mainmenu\"><graphic-document>" + button("$case") +
            "</graphic-document></Format></formats>",
        true);
    const auto theme = CTheme::create();
    ASSERT_TRUE(theme->load(packages, file, false));
    EXPECT_TRUE(wxLog::IsEnabled());
    EXPECT_EQ(theme->getName(), "simplemenu");
    EXPECT_EQ(theme->getFileName(), file);
    ASSERT_TRUE(theme->getThumbnail());
    EXPECT_EQ(theme->getThumbnail()->GetWidth(), 6);
    ASSERT_EQ(theme->getDocument()->GetCount(), 1);
    EXPECT_EQ(theme->getDocument()->GetElement(0)->GetContentId(), "$own");

    ASSERT_EQ(theme->getFormats().size(), 6u);
    const auto main = theme->findFormat(0, 1);
    ASSERT_EQ(main->getDocument()->GetCount(), 2);
    EXPECT_EQ(main->getDocument()->GetElement(0)->GetContentId(), "$play");
    const char* skins[] = {"round", "square"};
    for (int i = 0; i < 2; ++i) {
        auto* element = dynamic_cast<graphics::skin::CGraphicSkinButton*>(main->getDocument()->GetElement(i).get());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetSkin(), packages->FindSkin(skins[i])) << "the packages' own skin object";
    }
    // The chapter format is dropped: chapter pages get the submenu format, still empty.
    EXPECT_EQ(theme->findFormat(0, 3)->getDocument()->GetCount(), 0);
    EXPECT_EQ(theme->findFormat(1, 2)->getDocument()->GetElement(0)->GetContentId(), "$sub");
    // Only children named exactly "format" count.
    EXPECT_EQ(theme->findFormat(1, 1)->getDocument()->GetCount(), 0);
    for (const auto& format : theme->getFormats())
        EXPECT_EQ(format->getDocument()->GetContentBox().width, 160);
}

TEST(Theme, PackageWithoutFormatsGivesSixEmptyFormats)
{
    const auto theme = CTheme::create();
    ASSERT_TRUE(theme->load(packagesWith({}), writeTheme("plain.authedtheme", "<other/>"), false));
    EXPECT_EQ(theme->getName(), "plain");
    EXPECT_FALSE(theme->getThumbnail());
    ASSERT_EQ(theme->getFormats().size(), 6u);
    for (const auto& format : theme->getFormats())
        EXPECT_EQ(format->getDocument()->GetCount(), 0);
}

TEST(Theme, ThumbnailOnlyLeavesDocumentAndFormats)
{
    registerSkinButtonsOnce();
    const auto theme = CTheme::create();
    ASSERT_TRUE(theme->load(
        packagesWith({}),
        writeTheme("first.authedtheme", "<formats>" + formatXml("4:3", "mainmenu", button("$a")) + "</formats>"),
        false));
    const std::vector<CThemeFormat*> before = formatsOf(*theme);
    const auto document = theme->getDocument();
    const wxFileName second = writeTheme("second.authedtheme",
                                         "<document>" + button("$b") + "</document><formats>" +
                                             formatXml("4:3", "mainmenu", button("$c")) + "</formats>",
                                         true);
    ASSERT_TRUE(theme->load(packagesWith({}), second, true));
    EXPECT_TRUE(theme->isThumbnailOnly());
    ASSERT_TRUE(theme->getThumbnail());
    EXPECT_EQ(formatsOf(*theme), before);
    EXPECT_EQ(theme->findFormat(1, 1)->getDocument()->GetElement(0)->GetContentId(), "$a");
    EXPECT_EQ(theme->getDocument(), document);
    EXPECT_EQ(document->GetCount(), 0);
    EXPECT_EQ(theme->getName(), "second");
}

TEST(Theme, UnreadablePackagesGiveFalseAndKeepTheTheme)
{
    registerSkinButtonsOnce();
    const auto theme = CTheme::create();
    const wxFileName good =
        writeTheme("good.authedtheme", "<formats>" + formatXml("16:9", "mainmenu", button("$a")) + "</formats>", true);
    ASSERT_TRUE(theme->load(packagesWith({}), good, false));
    const std::vector<CThemeFormat*> before = formatsOf(*theme);
    const wxBitmap* thumbnail = theme->getThumbnail();

    wxFFile garbage(wxFileName(folder().GetFullPath(), "garbage.authedtheme").GetFullPath(), "wb");
    garbage.Write(wxString("not a zip at all"));
    garbage.Close();
    const std::pair<const char*, wxFileName> cases[] = {
        {"missing file", wxFileName(folder().GetFullPath(), "absent.authedtheme")},
        {"no theme.xml", writeZip("empty.authedtheme", {{"other.xml", "<theme/>"}, {"../theme.xml", "<theme/>"}})},
        {"broken XML", writeZip("broken.authedtheme", {{"theme.xml", "<theme><formats></theme>"}})},
        {"not a zip", wxFileName(folder().GetFullPath(), "garbage.authedtheme")},
        {"a folder", wxFileName(folder().GetFullPath(), "")},
    };
    for (const auto& [what, file] : cases) {
        EXPECT_FALSE(theme->load(packagesWith({}), file, false)) << what;
        EXPECT_TRUE(wxLog::IsEnabled()) << what;
        EXPECT_EQ(theme->getFileName(), good) << what;
        EXPECT_EQ(formatsOf(*theme), before) << what;
        EXPECT_EQ(theme->getThumbnail(), thumbnail) << what;
    }
}

TEST(Theme, SkinsThatNoPackageHoldsStopTheLoad)
{
    registerSkinButtonsOnce();
    const wxFileName file =
        writeTheme("unknown.authedtheme",
                   "<formats>" + formatXml("16:9", "mainmenu", button("$play", 0, "missing")) + "</formats>");
    const auto theme = CTheme::create();
    EXPECT_EQ(errorText([&] { theme->load(packagesWith({"round"}), file, false); }), "Could not find skin");
    EXPECT_TRUE(wxLog::IsEnabled());
    EXPECT_EQ(errorText([&] { theme->load(nullptr, file, false); }), "Could not find skin");
    EXPECT_TRUE(wxLog::IsEnabled());
    // Without a skin reference the same package needs no packages at all.
    const wxFileName plain =
        writeTheme("noskin.authedtheme", "<formats>" + formatXml("16:9", "mainmenu", button("$play")) + "</formats>");
    EXPECT_TRUE(theme->load(nullptr, plain, false));
}

// A theme brings pages, not movies: a movie picture of the package that names a file on the user's disk (or a theme
// source) is read without its movie, so nothing outside the package reaches the menu.
TEST(Theme, MoviePicturesOfAPackageAreReadWithoutTheMoviesTheyName)
{
    static const bool registered = [] {
        peru::P<peru::IBase> factory;
        authed::data::createGraphicElementFactory(factory);
        graphics::RegisterElementFactory(peru::P<graphics::IGraphicElementFactory>(
            peru::interfaceCast<graphics::IGraphicElementFactory>(factory.get())));
        return true;
    }();
    ASSERT_TRUE(registered);
    const auto fileMovie = authed::data::CMovieFile::create();
    fileMovie->setFileName(wxFileName("/etc", "hostname"));
    const auto themeMovie = authed::data::CMovieTheme::create();
    const auto document = graphics::CGraphicDocument::Create();
    for (const peru::P<authed::data::CMovie>& movie :
         {peru::P<authed::data::CMovie>(fileMovie.get()), peru::P<authed::data::CMovie>(themeMovie.get())}) {
        const auto image = authed::data::CGraphicMovieImage::create();
        image->setMovie(movie);
        document->AddElement(peru::P<graphics::CGraphicElement>(image.get()));
    }
    const wxFileName file(folder().GetFullPath(), "movies.authedtheme");
    {
        wxFFileOutputStream out(file.GetFullPath());
        wxZipOutputStream zip(out, -1, wxConvUTF8);
        wxXmlDocument xml;
        auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "theme");
        xml.SetRoot(root);
        auto* own = new wxXmlNode(wxXML_ELEMENT_NODE, "document");
        root->AddChild(own);
        auto* formats = new wxXmlNode(wxXML_ELEMENT_NODE, "formats");
        root->AddChild(formats);
        auto* format = new wxXmlNode(wxXML_ELEMENT_NODE, "format");
        format->AddAttribute("aspect-ratio", "16:9");
        format->AddAttribute("usage", "mainmenu");
        formats->AddChild(format);
        auto* page = new wxXmlNode(wxXML_ELEMENT_NODE, "graphic-document");
        format->AddChild(page);
        {
            const auto store = graphics::CZipResources::Create(&zip);
            document->SaveXml(own, store.get());
            store->Reset();
            document->SaveXml(page, store.get());
        }
        zip.PutNextEntry("theme.xml");
        ASSERT_TRUE(xml.Save(zip));
        ASSERT_TRUE(zip.Close());
    }
    const auto theme = CTheme::create();
    ASSERT_TRUE(theme->load(graphics::skin::CPackages::Create(), file, false));
    for (const peru::P<graphics::CGraphicDocument>& read :
         {theme->getDocument(),
          theme->findFormat(authed::data::kAspect16To9, authed::data::kMenuMain)->getDocument()}) {
        ASSERT_EQ(read->GetCount(), 2);
        for (int i = 0; i < read->GetCount(); ++i) {
            auto* image = dynamic_cast<authed::data::CGraphicMovieImage*>(read->GetElement(i).get());
            ASSERT_NE(image, nullptr) << i;
            EXPECT_FALSE(image->getMovie()) << i;
        }
    }
}
