/*
 * Checks the about box on real windows: its width and header, the rows of its scrolled content,
 * the library notice and what a click on a link row does. The fixture's make() builds each dialog
 * and remembers it, and TearDown destroys them all. Rows are read back as the child windows of the
 * content, so the checks rest on what the dialog really built. Tests that need a particular day go
 * through runOn(), which runs the dialog modally. The last test needs no dialog and checks the
 * conversion of raw pixels into a bitmap.
 */
#include "app/core/dialogs/about_dialog.h"

#include <gtest/gtest.h>

#include <vector>

#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/core/dialogs/date_pictures.h"
#include "app/core/dialogs/tests/dialog_test_support.h"
#include "framework/core/locale/string_localizer.h"
#include "framework/core/object/services.h"

using common::dialog::wx::CAboutDialog;

namespace {

class AboutDialogs : public testing::Test
{
protected:
    // Destroy() of a top-level window only queues the deletion, which idle processing then carries
    // out. settle() lets that happen here, so no dialog of one test is left over in the next.
    void TearDown() override
    {
        for (CAboutDialog* dialog : m_dialogs)
            dialog->Destroy();
        dialog_test::settle();
    }
    CAboutDialog* make(const wxBitmap& picture = wxNullBitmap)
    {
        auto* dialog = new CAboutDialog(nullptr, picture, wxS("(c) the makers"), wxS("Lumetta"), wxS("1.0.2"));
        m_dialogs.push_back(dialog);
        return dialog;
    }
    // Runs the dialog on the given day and closes it at once.
    void runOn(CAboutDialog* dialog, wxDateTime::Month month, int day)
    {
        // The day has to be set before run(), because the date picture's row is added only while
        // the dialog runs.
        dialog->setToday([=] { return wxDateTime(day, month, 2027); });
        // Queued before run(), which does not return until the dialog is closed; the modal loop
        // then delivers the click.
        wxTheApp->CallAfter([dialog] { dialog_test::click(dialog->getCloseButton()); });
        EXPECT_EQ(dialog->run(), wxID_OK);
    }
    // Children come in the order they were created, so back() is the row added last.
    static std::vector<wxWindow*> rows(CAboutDialog* dialog)
    {
        std::vector<wxWindow*> children;
        for (wxWindow* child : dialog->getContent()->GetChildren())
            children.push_back(child);
        return children;
    }
    // Measures the lowest edge from the controls themselves, independently of getRowsBottom().
    // With the content scrolled down by 100, a row at y -30 and 20 high lies at 70 unscrolled and
    // so ends at 90.
    static int lastBottom(CAboutDialog* dialog)
    {
        int bottom = 0;
        // In the content's own coordinates, wherever it is scrolled to.
        for (wxWindow* child : rows(dialog))
            bottom = std::max(bottom, dialog->getContent()->CalcUnscrolledPosition(child->GetPosition()).y +
                                          child->GetSize().y);
        return bottom;
    }

    std::vector<CAboutDialog*> m_dialogs;
};

TEST_F(AboutDialogs, WithoutPictureItIsFourHundredWideWithoutHeader)
{
    CAboutDialog* plain = make();
    EXPECT_EQ(plain->GetSize().x, 400);
    EXPECT_FALSE(plain->getHeaderPicture()->IsShown());
    EXPECT_EQ(plain->getNameLine()->GetLabel(), wxS("Lumetta, v1.0.2"));
    EXPECT_EQ(plain->GetTitle(), wxS("About"));

    CAboutDialog* pictured = make(wxBitmap(520, 60));
    EXPECT_EQ(pictured->GetSize().x, 520);
    EXPECT_TRUE(pictured->getHeaderPicture()->IsShown());

    // A skin's picture wider than the screen widens the box only to the screen.
    CAboutDialog* wide = make(wxBitmap(20000, 4));
    EXPECT_EQ(wide->GetSize().x, wxDisplay(0u).GetClientArea().width);
}

TEST_F(AboutDialogs, TheDatePictureComesOnItsDayOnly)
{
    CAboutDialog* birthday = make();
    const size_t before = rows(birthday).size();
    runOn(birthday, wxDateTime::Feb, 16);
    ASSERT_EQ(rows(birthday).size(), before + 1);
    auto* picture = wxDynamicCast(rows(birthday).back(), wxStaticBitmap);
    // Fatal, as the pointer is used right below and is null when the last row is no picture.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetBitmap().GetSize(), wxSize(150, 73));
    // GetBottom() is the last pixel row inside the rectangle: a picture at y 10 and 73 high gives
    // 82, while the rows end at 83.
    EXPECT_EQ(birthday->getRowsBottom(), picture->GetRect().GetBottom() + 1);

    CAboutDialog* ordinary = make();
    runOn(ordinary, wxDateTime::Feb, 17);
    EXPECT_EQ(rows(ordinary).size(), before);

    // Months count from 1 here, whereas wxDateTime::Feb has the value 1. So {2, 16} is the same
    // day that runOn() was given above as Feb, 16.
    for (const auto& [month, day] : {std::pair{1, 2}, {2, 16}, {3, 9}, {8, 28}})
        EXPECT_TRUE(common::dialog::wx::datePicturePixels(month, day)) << month << "-" << day;
    EXPECT_FALSE(common::dialog::wx::datePicturePixels(2, 17));
}

TEST_F(AboutDialogs, TheLibraryNoticeNamesTheApplicationWhereverTheTextSaysSo)
{
    // A localizer of the test's own in place of the process's, given back at the end.
    peru::P<peru::IStringLocalizer>& texts = peru::getStringLocalizer();
    // Has to be a copy: texts is a reference to the process's own pointer, so another reference
    // would follow the replacement and nothing could be given back.
    const peru::P<peru::IStringLocalizer> saved = texts;
    texts = peru::adoptPtr(new peru::CStringLocalizer);
    struct Case
    {
        const char16_t* translation;
        const char* shown;
    };
    // The first text holds the placeholder twice, so replacing only one of them fails; the second
    // has none and must come out unchanged.
    const Case cases[] = {
        {u"%APPNAME% uses FFmpeg; %APPNAME% thanks it.", "Lumetta uses FFmpeg; Lumetta thanks it."},
        {u"Uses FFmpeg.", "Uses FFmpeg."},
    };
    for (const Case& c : cases) {
        texts->set(peru::String(u"common.dialog.wx.CAboutDialog.AboutFfmpeg"), peru::String(c.translation));
        CAboutDialog* dialog = make();
        dialog->setApplicationName(wxS("Lumetta"));
        bool shown = false;
        for (wxWindow* child : rows(dialog))
            if (auto* text = wxDynamicCast(child, wxStaticText))
                shown = shown || text->GetLabel() == wxString::FromUTF8(c.shown);
        // Not fatal on purpose of the order: an early return here would skip giving the saved
        // localizer back below.
        EXPECT_TRUE(shown) << c.shown;
    }
    texts = saved;
    // Without a translation the notice names the linked library's own licence.
    EXPECT_NE(CAboutDialog::defaultLibraryNotice().find(wxS("%APPNAME%")), wxString::npos);
    EXPECT_NE(CAboutDialog::defaultLibraryNotice().find(wxS("GPL")), wxString::npos);
}

TEST_F(AboutDialogs, TheContentScrollsExactlyToTheLastRow)
{
    // The last row a picture (on its day), or a link whose label stretches to the row's height.
    const struct
    {
        // Used only in failure messages; lastBottom() finds the lowest row whatever its kind.
        const char* last;
        wxDateTime::Month month;
        int day;
    } cases[] = {{"picture", wxDateTime::Mar, 9}, {"link", wxDateTime::Mar, 10}};
    for (const auto& c : cases) {
        CAboutDialog* dialog = make();
        // This text has no space to break at, while the next one, 40 times 23 characters, can
        // break after every word.
        dialog->addTextRow(wxString('x', 600));
        wxString words;
        for (int i = 0; i < 40; ++i)
            words += wxS("a notice of many words ");
        dialog->addTextRow(words);
        dialog->setApplicationName(wxS("Lumetta"));
        runOn(dialog, c.month, c.day);
        // Checked after run(), when the date picture of 9 March has been added to the rows.
        EXPECT_EQ(dialog->getRowsBottom(), lastBottom(dialog)) << c.last;
        // Taller than the area it scrolls in, so the virtual height is the rows' own.
        ASSERT_GT(dialog->getRowsBottom(), dialog->getContent()->GetClientSize().y) << c.last;
        EXPECT_EQ(dialog->getContent()->GetVirtualSize().y, dialog->getRowsBottom()) << c.last;
    }
}

TEST_F(AboutDialogs, RowClicksGoToTheLinkHelper)
{
    CAboutDialog* dialog = make();
    dialog->setApplicationName(wxS("Lumetta"));
    std::vector<wxString> opened;
    dialog->setLinkHelper([&](const wxString& address) {
        opened.push_back(address);
        return true;
    });
    std::vector<wxString> shown;
    for (wxWindow* child : rows(dialog))
        if (auto* link = wxDynamicCast(child, wxHyperlinkCtrl)) {
            shown.push_back(link->GetURL());
            // Sent straight to the control, so the dialog's own handling runs without a mouse and
            // without a browser, as the helper above takes the address.
            wxHyperlinkEvent click(link, link->GetId(), link->GetURL());
            link->ProcessWindowEvent(click);
        }
    // Fatal, because the checks below index the three entries.
    ASSERT_EQ(shown.size(), 3u);
    // Equal lists mean that each click reached the helper once, in row order and with the address
    // unchanged.
    EXPECT_EQ(opened, shown);
    EXPECT_TRUE(shown[0].StartsWith(wxS("file:")));
    EXPECT_TRUE(shown[0].EndsWith(wxS(".htb")));
    EXPECT_EQ(shown[1], wxS("https://www.wxwidgets.org/"));
    EXPECT_EQ(shown[2], wxS("https://ffmpeg.org/"));
}

TEST(AboutPictures, PixelsBecomeABitmapWithTheirAlphaCappedByTheReduction)
{
    // Four pixels of red, green, blue and alpha, row by row: the second is (1, 0) and the third
    // (0, 1).
    const unsigned char pixels[] = {255, 0, 0, 255, 0, 255, 0, 100, 0, 0, 255, 0, 9, 9, 9, 200};
    for (const int reduction : {0, 100}) {
        // The caller owns the bitmap it gets back.
        std::unique_ptr<wxBitmap> bitmap(CAboutDialog::makeBitmapFromPixels(2, 2, reduction, pixels));
        const wxImage image = bitmap->ConvertToImage();
        ASSERT_TRUE(image.HasAlpha());
        EXPECT_EQ(image.GetRed(0, 0), 255);
        EXPECT_EQ(image.GetGreen(1, 0), 255);
        EXPECT_EQ(image.GetBlue(0, 1), 255);
        // The reduction is a ceiling of 255 - reduction and is not subtracted from each alpha.
        // With 100 the ceiling is 155: 255 and 200 both become 155, while 100 and 0 stay as they
        // are.
        EXPECT_EQ(image.GetAlpha(0, 0), reduction ? 155 : 255);
        EXPECT_EQ(image.GetAlpha(1, 0), 100);
        EXPECT_EQ(image.GetAlpha(0, 1), 0);
        EXPECT_EQ(image.GetAlpha(1, 1), reduction ? 155 : 200);
    }
}

} // namespace
