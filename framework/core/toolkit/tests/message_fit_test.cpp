// Message boxes fitted to the screen: long names keep their start and end, long lists their first and last lines,
// and the box the desktop makes of the text stays within the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "framework/core/toolkit/message_fit.h"

extern "C" {
struct LumettaRequisition
{
    int width;
    int height;
};
void* gtk_message_dialog_new(void* parent, int flags, int type, int buttons, const char* format, ...);
void gtk_message_dialog_format_secondary_text(void* dialog, const char* format, ...);
void gtk_widget_get_preferred_size(void* widget, LumettaRequisition* minimum, LumettaRequisition* natural);
void gtk_widget_destroy(void* widget);
}

namespace {

const wxString kEllipsis = wxString::FromUTF8("\xe2\x80\xa6");

std::vector<wxString> linesOf(const wxString& text)
{
    std::vector<wxString> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != wxString::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

wxString longPath(std::size_t length)
{
    wxString path = "/home/user";
    while (path.length() < length - 12)
        path += "/folder" + wxString::Format("%zu", path.length());
    return path + "/show.sedprj";
}

TEST(MessageFit, LongWordsAndListsKeepTheirStartAndEnd)
{
    peru::MessageFit fit;
    fit.longestWord = 40;
    fit.lineWidth = 50;
    fit.mostLines = 9;
    const wxString path = longPath(5000);
    const wxString fitted = peru::fitMessageText("The project \"" + path + "\" could not be loaded:\nno room", fit);
    const std::vector<wxString> lines = linesOf(fitted);
    ASSERT_EQ(lines.size(), 2u) << fitted;
    EXPECT_EQ(lines[1], "no room");
    const wxString word = lines[0].AfterFirst(' ').AfterFirst(' ').BeforeFirst(' ');
    EXPECT_EQ(word.length(), 40u) << word;
    EXPECT_TRUE(word.StartsWith("\"/home/user/folder")) << word;
    EXPECT_TRUE(word.EndsWith("/show.sedprj\"")) << word;
    EXPECT_NE(word.find(kEllipsis), wxString::npos);

    // What fits stays as it is, spaces and all.
    for (const wxString& kept :
         {wxString(), wxString("One line."), wxString("  two\n\tlines  "), wxString(40, 'w') + " " + wxString(40, 'v')})
        EXPECT_EQ(peru::fitMessageText(kept, fit), kept);

    // Two thousand missing files: the first and the last lines, and "…" between them.
    wxString list = "These files are missing:";
    for (int i = 0; i < 2000; ++i)
        list += wxString::Format("\n/pictures/%04d.jpg", i);
    const std::vector<wxString> shown = linesOf(peru::fitMessageText(list, fit));
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0], "These files are missing:");
    EXPECT_EQ(shown[3], "/pictures/0002.jpg");
    EXPECT_EQ(shown[4], kEllipsis);
    EXPECT_EQ(shown[8], "/pictures/1999.jpg");

    // One line of many words: its start and its end, within the lines the box holds.
    wxString words;
    for (int i = 0; i < 5000; ++i)
        words += wxString::Format("word%d ", i);
    const wxString shortened = peru::fitMessageText(words + "end", fit);
    std::size_t rows = 0;
    for (const wxString& line : linesOf(shortened))
        rows += std::max<std::size_t>(1, (line.length() + fit.lineWidth - 1) / fit.lineWidth);
    EXPECT_LE(rows, fit.mostLines) << shortened;
    EXPECT_TRUE(shortened.StartsWith("word0 word1 ")) << shortened;
    EXPECT_TRUE(shortened.EndsWith(" end")) << shortened;
}

// Measures the box the desktop makes of a message box's text (as the toolkit makes it) and answers it, so that no
// box waits for a user. Registered before the fitting, it sees the text the fitting leaves.
class MeasuredBoxes : public wxModalDialogHook
{
public:
    MeasuredBoxes() { Register(); }
    ~MeasuredBoxes() override { Unregister(); }

    wxString text;
    LumettaRequisition size{0, 0};

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box)
            return wxID_NONE;
        text = box->GetMessage();
        const int modal = 1, error = 3, ok = 1;
        void* made = gtk_message_dialog_new(nullptr, modal, error, ok, "%s", text.utf8_str().data());
        if (!box->GetExtendedMessage().empty())
            gtk_message_dialog_format_secondary_text(made, "%s", box->GetExtendedMessage().utf8_str().data());
        LumettaRequisition minimum{0, 0};
        gtk_widget_get_preferred_size(made, &minimum, &size);
        gtk_widget_destroy(made);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

TEST(MessageFit, BoxesNamingLongPathsOrLongListsFitTheScreen)
{
    MeasuredBoxes measured;
    peru::fitMessageBoxesToScreen();
    peru::fitMessageBoxesToScreen();
    const wxRect screen = wxDisplay(0u).GetClientArea();
    const wxString path = longPath(5000);
    wxString list = "These files are missing:";
    for (int i = 0; i < 2000; ++i)
        list += wxString::Format("\n/pictures/%04d.jpg", i);
    const struct
    {
        const char* name;
        wxString message;
        wxString extended;
    } cases[] = {
        {"a short message", "The file could not be saved.", ""},
        {"a 5000-character path", "The project \"" + path + "\" could not be loaded:\ncould not read the project xml",
         ""},
        {"a path in the extended message", "The video could not be written.", "\"" + path + "\""},
        {"two thousand missing files", list, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxMessageDialog box(nullptr, c.message, "Error", wxOK | wxICON_ERROR);
        if (!c.extended.empty())
            box.SetExtendedMessage(c.extended);
        EXPECT_EQ(box.ShowModal(), wxID_OK);
        EXPECT_GT(measured.size.width, 0);
        EXPECT_LE(measured.size.width, screen.width);
        EXPECT_LE(measured.size.height, screen.height);
        EXPECT_TRUE(measured.text.StartsWith(c.message.Left(12))) << measured.text;
        EXPECT_TRUE(measured.text.EndsWith(c.message.Right(12))) << measured.text;
    }
    // The short one is shown as it is.
    wxMessageBox("The file could not be saved.", "Error", wxOK);
    EXPECT_EQ(measured.text, "The file could not be saved.");
}

} // namespace
