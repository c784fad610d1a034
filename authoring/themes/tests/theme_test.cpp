#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "authoring/themes/theme.h"
#include "cmake/test_main/test_paths.h"
#include "framework/core/locale/string_localizer.h"
#include "framework/core/object/services.h"
#include "graphics/document/graphic_shape.h"
#include "graphics/document/zip_resources.h"
#include "tests/support/crafted_pictures.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/zip_bytes.h"

namespace {

using med::theme::CTheme;
using med::theme::CThemeFormat;
using peru::P;

// A folder of its own for each case: the cases run in parallel processes.
wxString freshFolder()
{
    std::string path = std::string(std::getenv("TMPDIR")) + "/themeXXXXXX";
    EXPECT_NE(::mkdtemp(path.data()), nullptr);
    return wxString::FromUTF8(path);
}

// Packages as the program's themes are: a zip with "theme.xml" and the entries it names.
class PackageWriter
{
public:
    explicit PackageWriter(const wxString& path) : m_file(path), m_zip(m_file, -1, wxConvUTF8) {}

    void addPicture(const wxString& name, int width, int height)
    {
        wxImage image(width, height);
        image.SetRGB(wxRect(0, 0, width, height), 10, 200, 30);
        m_zip.PutNextEntry(name);
        ASSERT_TRUE(image.SaveFile(m_zip, wxBITMAP_TYPE_PNG));
    }
    void addText(const wxString& name, const std::string& text)
    {
        m_zip.PutNextEntry(name);
        m_zip.Write(text.data(), text.size());
    }
    // The theme's XML with a document of two rectangles, each tagged, for the named formats.
    void addThemeWithDocuments(const std::string& text, const std::vector<wxString>& formatsWithDocument,
                               const wxString& tag)
    {
        wxStringInputStream in(wxString::FromUTF8(text));
        wxXmlDocument xml;
        ASSERT_TRUE(xml.Load(in));
        wxXmlNode* formats = wxutilFind(xml.GetRoot(), "formats");
        ASSERT_TRUE(formats);
        P<graphics::CZipResources> store = graphics::CZipResources::Create(&m_zip);
        for (const wxString& name : formatsWithDocument) {
            wxXmlNode* format = wxutilFind(formats, name);
            ASSERT_TRUE(format);
            P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
            for (int i = 0; i < 2; ++i)
                document->AddElement(graphics::CreateShapeElement(graphics::CDoubleRect(10.0 * i, 5.0, 20.0, 10.0),
                                                                  *wxBLACK_PEN, *wxWHITE_BRUSH));
            document->AddTagToAll(tag);
            auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "graphicdocument");
            format->AddChild(node);
            document->SaveXml(node, store.get());
        }
        store = nullptr;
        m_zip.PutNextEntry("theme.xml");
        ASSERT_TRUE(xml.Save(m_zip));
    }
    void finish()
    {
        ASSERT_TRUE(m_zip.Close());
        ASSERT_TRUE(m_file.Close());
    }

private:
    static wxXmlNode* wxutilFind(wxXmlNode* parent, const wxString& name)
    {
        for (wxXmlNode* child = parent->GetChildren(); child; child = child->GetNext())
            if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name)
                return child;
        return nullptr;
    }

    wxFFileOutputStream m_file;
    wxZipOutputStream m_zip;
};

wxString writeThemeXml(const std::string& xml)
{
    const wxString path = freshFolder() + "/Theme.medtheme";
    PackageWriter writer(path);
    writer.addText("theme.xml", xml);
    writer.finish();
    return path;
}

P<CTheme> loaded(const wxString& path)
{
    P<CTheme> theme = CTheme::create();
    EXPECT_TRUE(theme->loadFrom(wxFileName(path)));
    return theme;
}

void expectEmptyHeader(const CTheme& theme)
{
    EXPECT_EQ(theme.getFadeDuration(), 1.0);
    EXPECT_EQ(theme.getCategory(), 0);
    for (int f = 0; f < theme.getFormatCount(); ++f) {
        EXPECT_TRUE(theme.getFormat(f)->getTags().empty());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(theme.getFormat(f)->getThumbnail(i), nullptr);
    }
}

void expectEmptyPage(CThemeFormat& format)
{
    const P<graphics::CGraphicDocument> document = format.getDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->GetCount(), 0);
    ASSERT_TRUE(document->HasContentBox());
    const graphics::CDoubleRect box = document->GetContentBox();
    const graphics::CDoubleRect page = format.getPageRect();
    EXPECT_EQ(box.x, page.x);
    EXPECT_EQ(box.y, page.y);
    EXPECT_EQ(box.width, page.width);
    EXPECT_EQ(box.height, page.height);
}

TEST(Theme, NewThemeHasBothFormatsAndTheInitialValues)
{
    const P<CTheme> theme = CTheme::create();
    ASSERT_EQ(theme->getFormatCount(), 2);
    const struct
    {
        const char* aspect;
        const char* element;
        double width, height;
    } formats[] = {{"4:3", "format_43", 160, 120}, {"16:9", "format_169", 160, 90}};
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(formats[f].aspect);
        const P<CThemeFormat> format = theme->getFormat(f);
        EXPECT_EQ(format->getAspectText(), formats[f].aspect);
        EXPECT_EQ(format->getElementName(), formats[f].element);
        const graphics::CDoubleRect page = format->getPageRect();
        EXPECT_EQ(page.x, 0);
        EXPECT_EQ(page.y, 0);
        EXPECT_EQ(page.width, formats[f].width);
        EXPECT_EQ(page.height, formats[f].height);
        expectEmptyPage(*format);
        EXPECT_EQ(format->getThumbnail(-1), nullptr);
        EXPECT_EQ(format->getThumbnail(3), nullptr);
    }
    EXPECT_EQ(med::theme::CThemeFormat_43::aspectName(), "4:3");
    EXPECT_EQ(med::theme::CThemeFormat_169::aspectName(), "16:9");
    EXPECT_EQ(theme->getFormat(2), nullptr);
    EXPECT_EQ(theme->getLockCount(), 0);
    expectEmptyHeader(*theme);
}

TEST(ThemeHeader, SettingsAndTheirDefaults)
{
    const struct
    {
        const char* name;
        const char* xml;
        double fadeDuration;
        int category;
    } cases[] = {
        {"no settings", "<theme/>", 1.0, 0},
        {"fade duration alone", R"(<theme><settings fadeduration="2.5"/></theme>)", 2.5, 0},
        {"both", R"(<anything><settings fadeduration="0.5" category="2"/></anything>)", 0.5, 2},
        {"a duration that is no number", R"(<theme><settings fadeduration="slow" category="1"/></theme>)", 1.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const P<CTheme> theme = loaded(writeThemeXml(c.xml));
        EXPECT_EQ(theme->getFadeDuration(), c.fadeDuration);
        EXPECT_EQ(theme->getCategory(), c.category);
    }
}

TEST(ThemeHeader, TagsAndThumbnailsOfEachFormat)
{
    const wxString path = freshFolder() + "/Theme.medtheme";
    PackageWriter writer(path);
    writer.addPicture(wxString::FromUTF8("erste_Größe.png"), 8, 6);
    writer.addPicture("again.PNG", 10, 10);
    writer.addPicture("second.png", 12, 9);
    writer.addPicture("outside.png", 5, 5);
    writer.addText("broken.png", "no picture");
    writer.addText("theme.xml", R"(<theme><formats>
        <format_43>
            <tags><tag name="med.CThemeCategory.logo"/><tag/><tag name="corner"/></tags>
            <thumbnails>
                <thumbnail index="0"><imagedata name="erste_Größe.png"/></thumbnail>
                <thumbnail index="1"><imagedata name="again.PNG"/></thumbnail>
                <thumbnail index="1"><imagedata name="second.png"/></thumbnail>
                <thumbnail index="5"><imagedata name="outside.png"/></thumbnail>
                <thumbnail><imagedata name="outside.png"/></thumbnail>
                <thumbnail index="2"><imagedata name="broken.png"/></thumbnail>
            </thumbnails>
        </format_43>
    </formats></theme>)");
    writer.finish();

    const P<CTheme> theme = loaded(path);
    const P<CThemeFormat> standard = theme->getFormat(0);
    EXPECT_EQ(standard->getTags(), (std::vector<wxString>{"med.CThemeCategory.logo", "", "corner"}));
    EXPECT_TRUE(standard->hasTag("MED.CTHEMECATEGORY.LOGO")) << "tags compare ignoring case";
    EXPECT_TRUE(standard->hasTag(""));
    EXPECT_FALSE(standard->hasTag("med.CThemeCategory.tc_subtitle"));
    ASSERT_TRUE(standard->getThumbnail(0));
    EXPECT_EQ(standard->getThumbnail(0)->GetSize(), wxSize(8, 6)) << "entry names are UTF-8";
    ASSERT_TRUE(standard->getThumbnail(1));
    EXPECT_EQ(standard->getThumbnail(1)->GetSize(), wxSize(12, 9)) << "the second of one index stays";
    EXPECT_EQ(standard->getThumbnail(2), nullptr) << "a picture that does not load";

    // No format_169 element: no tags and no thumbnails.
    const P<CThemeFormat> wide = theme->getFormat(1);
    EXPECT_TRUE(wide->getTags().empty());
    EXPECT_FALSE(wide->hasTag(""));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wide->getThumbnail(i), nullptr);
}

TEST(ThemeHeader, UnreadablePackagesLeaveTheThemeAsItWas)
{
    const wxString folder = freshFolder();
    std::vector<std::pair<const char*, wxString>> packages;
    {
        const wxString path = folder + "/NoXml.medtheme";
        PackageWriter writer(path);
        writer.addPicture("first.png", 8, 6);
        writer.finish();
        packages.emplace_back("no theme.xml", path);
    }
    {
        const wxString path = folder + "/Broken.medtheme";
        PackageWriter writer(path);
        writer.addText("theme.xml", R"(<theme><settings fadeduration="2.5" category="1"></theme>)");
        writer.finish();
        packages.emplace_back("broken XML", path);
    }
    {
        const wxString path = folder + "/NoZip.medtheme";
        wxFFileOutputStream(path).Write("not an archive", 14);
        packages.emplace_back("no archive", path);
    }
    packages.emplace_back("no file", folder + "/Missing.medtheme");

    const wxString good = writeThemeXml(R"(<theme><settings fadeduration="2.5" category="2"/>
        <formats><format_169><tags><tag name="kept"/></tags></format_169></formats></theme>)");
    for (const auto& [name, path] : packages) {
        SCOPED_TRACE(name);
        P<CTheme> fresh = CTheme::create();
        EXPECT_NO_THROW(EXPECT_TRUE(fresh->loadFrom(wxFileName(path))));
        expectEmptyHeader(*fresh);
        EXPECT_EQ(fresh->getFile().GetFullPath(), path);
        EXPECT_NO_THROW(fresh->lockContent());
        expectEmptyPage(*fresh->getFormat(0));
        fresh->unlockContent();

        const P<CTheme> theme = loaded(good);
        theme->loadFrom(wxFileName(path));
        EXPECT_EQ(theme->getFadeDuration(), 2.5);
        EXPECT_EQ(theme->getCategory(), 2);
        EXPECT_TRUE(theme->getFormat(1)->hasTag("kept"));
    }
    EXPECT_TRUE(wxLog::IsEnabled()) << "logging is on again after every load";
}

// Theme packages that unpack large are held to the package limits from their first bytes: the header and the
// documents of each load in little time and memory (measured in a child process), without what is beyond the
// limits; a package within them keeps its thumbnail.
TEST(ThemeHeader, PackagesThatUnpackLargeLoadInLittleMemory)
{
    const auto themeXml = [](const char* picture, int thumbnails) {
        std::string xml = "<theme><formats><format_43><thumbnails>";
        for (int i = 0; i < thumbnails; ++i)
            xml += std::string(R"(<thumbnail index="0"><imagedata name=")") + picture + R"("/></thumbnail>)";
        return xml + "</thumbnails></format_43></formats></theme>";
    };
    const std::string smallBytes = testsupport::solidPictureBytes(8, 6, wxColour(10, 200, 30), wxBITMAP_TYPE_PNG);
    ASSERT_FALSE(smallBytes.empty());

    std::string many;
    for (int i = 0; i < 25000; ++i)
        many += "<t/>";
    std::vector<std::pair<wxString, std::string>> manyEntries{{"theme.xml", themeXml("small.png", 1)},
                                                              {"small.png", smallBytes}};
    for (int i = 0; i <= graphics::kMaxArchiveEntries; ++i)
        manyEntries.emplace_back(wxString::Format("filler%d", i), std::string());
    const struct
    {
        const char* name;
        std::vector<std::pair<wxString, std::string>> entries;
        bool thumbnail;
    } cases[] = {
        // Ten thumbnails of one picture of 6000 x 6000: 144 MB each when decoded.
        {"big thumbnails",
         {{"theme.xml", themeXml("big.png", 10)}, {"big.png", testsupport::blackPng(6000, 6000, 6)}},
         false},
        // 5 MB of description, and 25,000 elements in 100 KB, from a few kilobytes of package.
        {"long description",
         {{"theme.xml", std::string(5000000, ' ') + themeXml("small.png", 1)}, {"small.png", smallBytes}},
         false},
        {"many elements",
         {{"theme.xml", "<theme>" + many + themeXml("small.png", 1).substr(7)}, {"small.png", smallBytes}},
         false},
        {"entities",
         {{"theme.xml", "<!DOCTYPE theme [<!ENTITY t \"" + std::string(1000, 't') + "\">]>" + themeXml("small.png", 1)},
          {"small.png", smallBytes}},
         false},
        {"many entries", manyEntries, false},
        {"within", {{"theme.xml", themeXml("small.png", 3)}, {"small.png", smallBytes}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString path = freshFolder() + "/Crafted.medtheme";
        testsupport::writeBytes(path.utf8_string(), testsupport::zipBytes(c.entries));
        const long grown = testsupport::peakMemoryGrowthKiB([&] {
            const P<CTheme> theme = CTheme::create();
            theme->loadFrom(wxFileName(path));
            theme->lockContent();
            theme->unlockContent();
        });
        EXPECT_GE(grown, 0);
        EXPECT_LT(grown, 100 * 1024);
        const P<CTheme> theme = loaded(path);
        const wxBitmap* thumbnail = theme->getFormat(0)->getThumbnail(0);
        EXPECT_EQ(thumbnail != nullptr, c.thumbnail);
        if (thumbnail) {
            EXPECT_EQ(thumbnail->GetSize(), wxSize(8, 6));
        }
    }
}

TEST(Theme, TitleAsksForTheKeyOfThePackageFileName)
{
    const P<CTheme> theme = CTheme::create();
    theme->loadFrom(wxFileName("/nowhere/Summer.medtheme"));
    EXPECT_EQ(theme->getTitle(), "Summer");
    const P<peru::IStringLocalizer>& localizer = peru::getStringLocalizer();
    localizer->set("med.file.Summer.medtheme", u"Sommerferien");
    EXPECT_EQ(theme->getTitle(), wxString::FromUTF8("Sommerferien"));
    localizer->set("med.file.Summer.medtheme", peru::String(peru::null));
}

class ThemeLocks : public testing::Test
{
protected:
    void SetUp() override
    {
        m_path = freshFolder() + "/Locks.medtheme";
        PackageWriter writer(m_path);
        writer.addThemeWithDocuments(R"(<theme><settings fadeduration="3"/><formats>
            <format_43><tags><tag name="from.header"/></tags></format_43>
            <format_169><tags><tag name="from.header"/></tags></format_169>
        </formats></theme>)",
                                     {"format_43"}, "from.document");
        writer.finish();
        m_theme = loaded(m_path);
    }

    int elementCount(int format) const { return m_theme->getFormat(format)->getDocument()->GetCount(); }

    wxString m_path;
    P<CTheme> m_theme;
};

TEST_F(ThemeLocks, DocumentsAreLoadedWhileLockedAndDroppedByTheLastUnlock)
{
    EXPECT_EQ(elementCount(0), 0) << "the header load reads no document";
    EXPECT_EQ(m_theme->getFormat(0)->getTags(), std::vector<wxString>{"from.header"});

    m_theme->lockContent();
    EXPECT_EQ(elementCount(0), 2);
    const P<graphics::CGraphicDocument> first = m_theme->getFormat(0)->getDocument();
    m_theme->lockContent();
    EXPECT_EQ(m_theme->getFormat(0)->getDocument(), first) << "nested locks share one load";
    m_theme->unlockContent();
    EXPECT_EQ(elementCount(0), 2) << "still locked once";
    m_theme->unlockContent();
    expectEmptyPage(*m_theme->getFormat(0));
    m_theme->lockContent();
    EXPECT_EQ(elementCount(0), 2) << "a new lock loads again";
    EXPECT_NE(m_theme->getFormat(0)->getDocument(), first);
    m_theme->unlockContent();
    EXPECT_EQ(m_theme->getLockCount(), 0);

    // An unlock too many changes nothing: the next lock still loads.
    m_theme->unlockContent();
    EXPECT_EQ(m_theme->getLockCount(), 0);
    m_theme->lockContent();
    EXPECT_EQ(elementCount(0), 2);
    m_theme->unlockContent();
}

TEST_F(ThemeLocks, AfterAContentLoadTheTagsComeFromTheDocument)
{
    m_theme->lockContent();
    EXPECT_EQ(m_theme->getFormat(0)->getTags(), std::vector<wxString>{"from.document"});
    EXPECT_FALSE(m_theme->getFormat(0)->hasTag("from.header"));
    // A format without a document: an empty page and no tags.
    expectEmptyPage(*m_theme->getFormat(1));
    EXPECT_TRUE(m_theme->getFormat(1)->getTags().empty());
    EXPECT_EQ(m_theme->getFadeDuration(), 3.0);
    m_theme->unlockContent();
    EXPECT_EQ(m_theme->getFormat(0)->getTags(), std::vector<wxString>{"from.document"});
}

TEST_F(ThemeLocks, DuplicateIsAFreshCopyWithTheHeaderRead)
{
    m_theme->lockContent();
    const P<CTheme> copy = m_theme->duplicate();
    m_theme->unlockContent();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, m_theme);
    EXPECT_EQ(copy->getFile(), m_theme->getFile());
    EXPECT_EQ(copy->getLockCount(), 0);
    EXPECT_EQ(copy->getFadeDuration(), 3.0);
    EXPECT_EQ(copy->getFormat(0)->getTags(), std::vector<wxString>{"from.header"});
    EXPECT_EQ(copy->getFormat(0)->getDocument()->GetCount(), 0);
}

TEST(ThemeCategories, DisplayNamesAndTagTexts)
{
    const struct
    {
        int category;
        const char* key;
        const char* name;
        const char* tag;
    } cases[] = {
        {0, "med.theme.CTHemeCategories.theme", "Theme", ""},
        {1, "med.theme.CThemeCategories.logo", "Logos", "med.CThemeCategory.logo"},
        {2, "med.theme.CThemeCategories.subtitle", "Subtitle", "med.CThemeCategory.tc_subtitle"},
        {3, "med.theme.CThemeCategories.unknown", "Unknown", ""},
        {-1, "med.theme.CThemeCategories.unknown", "Unknown", ""},
    };
    const P<peru::IStringLocalizer>& localizer = peru::getStringLocalizer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(med::theme::getCategoryDisplayName(c.category), c.name);
        EXPECT_EQ(med::theme::getCategoryTextKey(c.category), c.tag);
        localizer->set(c.key, u"übersetzt");
        EXPECT_EQ(med::theme::getCategoryDisplayName(c.category), wxString::FromUTF8("übersetzt"));
        localizer->set(c.key, peru::String(peru::null));
    }
}

TEST(ShippedThemes, EveryCategoryIsShippedWithThreeThumbnailsPerFormat)
{
    wxArrayString files;
    wxDir::GetAllFiles(lumetta::test::path("LUMETTA_THEMES"), &files, "*.medtheme");
    ASSERT_GE(files.size(), 3u);
    std::set<int> categories;
    for (const wxString& file : files) {
        SCOPED_TRACE(file.utf8_string());
        const P<CTheme> theme = loaded(file);
        categories.insert(theme->getCategory());
        EXPECT_GT(theme->getFadeDuration(), 0);
        EXPECT_FALSE(theme->getTitle().empty());
        const wxString tag = med::theme::getCategoryTextKey(theme->getCategory());
        if (!tag.empty()) {
            EXPECT_TRUE(theme->getFormat(0)->hasTag(tag)) << "the theme list finds it by this tag";
        }
        for (int f = 0; f < theme->getFormatCount(); ++f) {
            const P<CThemeFormat> format = theme->getFormat(f);
            EXPECT_FALSE(format->getTags().empty());
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(format->getThumbnail(i)) << f << " " << i;
                EXPECT_TRUE(format->getThumbnail(i)->IsOk());
            }
        }
        theme->lockContent();
        for (int f = 0; f < theme->getFormatCount(); ++f) {
            const P<CThemeFormat> format = theme->getFormat(f);
            const P<graphics::CGraphicDocument> document = format->getDocument();
            EXPECT_GT(document->GetCount(), 0);
            ASSERT_TRUE(document->HasContentBox());
            EXPECT_EQ(document->GetContentBox().height, format->getPageRect().height);
            if (!tag.empty()) {
                EXPECT_TRUE(format->hasTag(tag)) << "the document's elements carry the tag";
            }
        }
        theme->unlockContent();
    }
    EXPECT_EQ(categories, (std::set<int>{0, 1, 2}));
}

} // namespace
