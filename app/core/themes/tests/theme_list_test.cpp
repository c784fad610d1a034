/*
 * Checks the theme list against four small theme packages, written once for the whole suite to a
 * temporary folder. The packages are read by the catalogue that the host makes through its service
 * table, so registration, scan, filter and pictures are tested together. Each test gets a new
 * frame and list, while host, folder and catalogue are shared, so a test that changes the host
 * must leave it as it was. Thumbnails are flat colours, which lets one pixel tell which theme,
 * format and picture a row shows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <wx/frame.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "app/core/themes/theme_list.h"
#include "app/core/themes/theme_manager.h"
#include "tests/support/plain_host.h"

namespace {

using peru::P;

// Every thumbnail has its own colour: theme number, format and picture index.
wxColour thumbColour(int themeNumber, int format, int index)
{
    // The steps keep all 24 colours apart and below 256: theme 3, format 1, picture 2 gives 130,
    // 150, 140.
    return wxColour(10 + 40 * themeNumber, 50 + 100 * format, 20 + 60 * index);
}

// Only format 0 carries the tags, so a filter that looked at format 1 would find no match. Both
// formats get three pictures named by format and index, such as 1_2.png, and theme.xml refers to
// them by these names. A failed ASSERT leaves this helper only, not the function that called it.
void writeTaggedPackage(const wxString& path, int themeNumber, const std::string& tags)
{
    wxFFileOutputStream file(path);
    wxZipOutputStream zip(file, -1, wxConvUTF8);
    std::string formats;
    for (int format = 0; format < 2; ++format) {
        const std::string element = format == 0 ? "format_43" : "format_169";
        formats += "<" + element + ">" + (format == 0 ? "<tags>" + tags + "</tags>" : std::string()) + "<thumbnails>";
        for (int index = 0; index < 3; ++index) {
            const std::string name = std::to_string(format) + "_" + std::to_string(index) + ".png";
            wxImage image(20, 15);
            const wxColour colour = thumbColour(themeNumber, format, index);
            image.SetRGB(wxRect(0, 0, 20, 15), colour.Red(), colour.Green(), colour.Blue());
            zip.PutNextEntry(name);
            ASSERT_TRUE(image.SaveFile(zip, wxBITMAP_TYPE_PNG));
            formats += "<thumbnail index=\"" + std::to_string(index) + "\"><imagedata name=\"" + name +
                       "\"/></thumbnail>";
        }
        formats += "</thumbnails></" + element + ">";
    }
    const std::string xml = "<theme><formats>" + formats + "</formats></theme>";
    zip.PutNextEntry("theme.xml");
    zip.Write(xml.data(), xml.size());
    // Closing the zip stream writes the archive's directory, so it has to come before the file
    // beneath it is closed.
    ASSERT_TRUE(zip.Close());
    ASSERT_TRUE(file.Close());
}

class ThemeListTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = std::string(std::getenv("TMPDIR")) + "/themelistXXXXXX";
        // mkdtemp replaces the six X characters in the string itself, so from here on pattern
        // holds the real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Parents stand before their children, because mkdir makes one level at a time.
        for (const char* folder : {"/skins", "/skins/default", "/animations", "/profile", "/filter", "/lang", "/themes"})
            ::mkdir((pattern + folder).c_str(), 0700);
        med::CPlainHost& host = testsupport::installedPlainHost();
        host.formFolders(wxFileName::DirName(wxString::FromUTF8(pattern)));
        // The skin picture is 30 by 22 and the package pictures are 20 by 15, so the list has to
        // scale them; a flat colour survives that.
        ASSERT_TRUE(wxImage(30, 22).SaveFile(wxString::FromUTF8(pattern + "/skins/default/theme_thumb_background.png"),
                                             wxBITMAP_TYPE_PNG));
        const wxString themes = wxString::FromUTF8(pattern + "/themes/");
        // A and B name their categories in different letter case, C has a tag without a name, and
        // D has one that none of the tested categories asks for.
        writeTaggedPackage(themes + "A.medtheme", 0, R"(<tag name="med.CThemeCategory.logo"/>)");
        writeTaggedPackage(themes + "B.medtheme", 1, R"(<tag name="MED.CTHEMECATEGORY.TC_SUBTITLE"/>)");
        writeTaggedPackage(themes + "C.medtheme", 2, R"(<tag/>)");
        writeTaggedPackage(themes + "D.medtheme", 3, R"(<tag name="corner"/>)");

        // The catalogue the program makes through its service table, read from the host's themes folder.
        ASSERT_NE(med::getAppServiceCreator(med::AppService::themeManager), nullptr);
        host.createService(med::AppService::themeManager);
        auto* catalogue = dynamic_cast<med::CThemeManager*>(host.getService(med::AppService::themeManager).get());
        ASSERT_TRUE(catalogue);
        catalogue->scanThemes();
        ASSERT_EQ(catalogue->getThemeCount(), 4);
    }

    void SetUp() override
    {
        // The frame owns the list as its child window, so destroying the frame in TearDown deletes
        // both.
        frame = new wxFrame(nullptr, wxID_ANY, "themes", wxDefaultPosition, wxSize(400, 300));
        list = new med::CThemeList(frame, wxID_ANY);
    }
    void TearDown() override
    {
        // The ratio lives in the shared host; without this reset the value of one test would carry
        // over into the next.
        testsupport::installedPlainHost().aspectRatio = 1;
        frame->Destroy();
    }

    // The package names of the rows, checked against the theme behind each row.
    std::vector<wxString> rows() const
    {
        std::vector<wxString> names;
        for (long row = 0; row < list->GetItemCount(); ++row) {
            names.push_back(list->getTheme(row)->getFile().GetName());
            EXPECT_EQ(list->GetItemText(row), list->getTheme(row)->getTitle());
            wxListItem item;
            item.SetId(row);
            // GetItem fills in just the attributes named in the mask, here the picture number.
            item.SetMask(wxLIST_MASK_IMAGE);
            EXPECT_TRUE(list->GetItem(item));
            EXPECT_EQ(item.GetImage(), row) << "row i shows picture i";
        }
        return names;
    }

    wxColour picture(int index) const
    {
        const wxImage image = list->GetImageList(wxIMAGE_LIST_NORMAL)->GetBitmap(index).ConvertToImage();
        return wxColour(image.GetRed(5, 5), image.GetGreen(5, 5), image.GetBlue(5, 5));
    }

    wxFrame* frame = nullptr;
    med::CThemeList* list = nullptr;
};

TEST_F(ThemeListTest, CategoriesFilterByTheTagOfTheFirstFormat)
{
    const struct
    {
        std::int32_t category;
        std::vector<wxString> shown;
    } cases[] = {
        {0, {"A", "B", "C", "D"}},  {-1, {"A", "B", "C", "D"}}, {1, {"A"}}, {2, {"B"}},
        {3, {"C"}} /* another positive code asks for the empty tag */,
    };
    for (const auto& c : cases) {
        list->fillList(c.category);
        EXPECT_EQ(list->getCategory(), c.category);
        EXPECT_EQ(rows(), c.shown) << "category " << c.category;
        EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_NORMAL)->GetImageCount(), static_cast<int>(c.shown.size()));
    }
    // Category 3 asks for a picture the packages lack: the row keeps a blank one so later rows stay in step.
    EXPECT_EQ(picture(0), *wxWHITE);
}

TEST_F(ThemeListTest, PicturesFitTheAspectRatioAndTheCategory)
{
    // No picture list is attached until the first fill.
    EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_NORMAL), nullptr);
    list->fillList(0);
    EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_NORMAL)->GetSize(), wxSize(30, 22)) << "the skin's thumbnail size";

    // Aspect 1 selects format 1 and aspect 2 format 0, while a category of 0 or below takes
    // picture 0. So aspect 2 with category 2 must show format 0, picture 2 of theme B, which is
    // the colour 50, 50, 140.
    const struct
    {
        std::int32_t aspect;
        std::int32_t category;
        int format;
        int index;
    } cases[] = {{1, 0, 1, 0}, {2, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 0, 2}, {1, -4, 1, 0}};
    for (const auto& c : cases) {
        // The ratio is read during fillList, so it must be set before the call.
        testsupport::installedPlainHost().aspectRatio = c.aspect;
        // Twice: nothing accumulates.
        for (int pass = 0; pass < 2; ++pass) {
            list->fillList(c.category);
            // An empty list would skip the row loop below and pass without checking a picture.
            ASSERT_GT(list->GetItemCount(), 0);
            ASSERT_EQ(list->GetImageList(wxIMAGE_LIST_NORMAL)->GetImageCount(), list->GetItemCount());
            for (long row = 0; row < list->GetItemCount(); ++row) {
                // The package name gives back the theme number: A is 0 and D is 3.
                const int themeNumber = list->getTheme(row)->getFile().GetName()[0].GetValue() - 'A';
                EXPECT_EQ(picture(static_cast<int>(row)), thumbColour(themeNumber, c.format, c.index))
                    << "aspect " << c.aspect << " category " << c.category << " row " << row;
            }
        }
    }
}

TEST_F(ThemeListTest, WindowSettingsAndColumnTitle)
{
    EXPECT_TRUE(list->HasFlag(wxLC_ICON));
    EXPECT_FALSE(list->HasFlag(wxLC_VIRTUAL));
    EXPECT_EQ(list->GetMinSize().x, 225);
    list->fillList(1);
    EXPECT_EQ(list->getColumnTitle(), "Objects");
    list->Enable(false);
    EXPECT_FALSE(list->IsEnabled());
}

} // namespace
