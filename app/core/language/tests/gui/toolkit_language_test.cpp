/*
 * Checks that the toolkit's own texts follow the language chosen in the program's language
 * manager: translations, stock labels, native GTK buttons, XRC dialogs and the title of the log's
 * message box. Packs are written to a temporary folder and loaded, the toolkit's manager is added
 * as a listener, and only then is a language set, which fills the shared localizer and tells the
 * listener. The toolkit's state belongs to the whole process, so the tests go back to the neutral
 * language when they are done.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stockitem.h>
#include <wx/testing.h>
#include <wx/xrc/xmlres.h>

#include "../pack_writer.h"
#include "app/core/language/gtk_button.h"
#include "app/core/language/toolkit_language.h"
#include "framework/core/locale/log.h"
#include "framework/core/locale/string_localizer.h"

using packtest::Pack;
using peru::String;
using zvk_lang::CLanguageID;

namespace {

// Swallows all log calls, as the language manager takes a log but nothing here looks at its
// entries.
struct QuietLog : peru::CLogBase
{
    void setLogLevel(std::int32_t) override {}
    std::int32_t getLogLevel() override { return 0; }
    void enterArea(std::int32_t, const String&, const String&, std::int64_t) override {}
    void leaveArea(std::int32_t, const String&, const String&, std::int64_t) override {}
    void write(std::int32_t, const String&, const String&, std::int64_t) override {}
};

CLanguageID tag(const char* text)
{
    return CLanguageID::fromText(String(text), CLanguageID::kTag);
}

// Asks the GTK widget and not the wx button, so the text comes in GTK's form, with "_" before the
// mnemonic letter. GTK may return null for a button without a label, which becomes an empty
// string.
std::string nativeLabel(wxButton* button)
{
    const char* label = gtk_button_get_label(button->GetHandle());
    return label ? label : "";
}

// While this is true GTK treats the label as a stock id and picks the visible text itself, so a
// translated button must report false.
bool usesStock(wxButton* button)
{
    return gtk_button_get_use_stock(button->GetHandle()) != 0;
}

class ToolkitLanguageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::string(std::getenv("TMPDIR")) + "/toolkit_packs_" + std::to_string(::getpid());
        std::filesystem::create_directories(folder);
        // Toolkit texts are stored under "id:" plus the English original, so "Hello" is found as
        // "id:Hello". The key "med.other" has no such prefix.
        Pack("de-DE", "med",
             {{u"id:OK", u"Gut"}, {u"id:Cancel", u"Abbrechen"}, {u"id:Hello", u"Hallo"}, {u"med.other", u"Anders"}})
            .write(folder + "/de.zvkLang");
        manager->loadPack(String(folder), String("med"));
        manager->addListener(toolkit.get());
    }
    void TearDown() override
    {
        // Done while the toolkit's manager is still registered, so that it hears the change and
        // the next test starts from the untranslated texts.
        manager->setLanguage(CLanguageID::neutral());
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    // The order of these members matters: the manager's initialiser uses texts, and the toolkit's
    // uses both the manager and texts.
    peru::P<peru::CStringLocalizer> texts = peru::adoptPtr(new peru::CStringLocalizer);
    peru::P<zvk_lang::CLanguageManager> manager =
        peru::adoptPtr(new zvk_lang::CLanguageManager(peru::adoptPtr(new QuietLog), texts));
    peru::P<wxutil::CLanguageManager> toolkit = peru::adoptPtr(new wxutil::CLanguageManager(manager.get(), texts));
};

} // namespace

TEST_F(ToolkitLanguageTest, ToolkitTextsFollowTheLanguage)
{
    // Passing null only asks for the current locale. The answer is copied because a later
    // setlocale call may overwrite it. It is compared at the end, since a switch to German must
    // not change how the program reads and writes numbers.
    const std::string numbersBefore = std::setlocale(LC_NUMERIC, nullptr);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "frame");
    // Without a label of its own this button shows the stock text and has to be translated. The
    // next one has a stock id too, but its own label must stay.
    auto* cancel = new wxButton(frame, wxID_CANCEL);
    auto* named = new wxButton(frame, wxID_OK, "Proceed");
    frame->Show();

    const std::string xrc = folder + "/small.xrc";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(xrc) << "<?xml version=\"1.0\"?><resource><object class=\"wxDialog\" name=\"small\">"
                          "<title>Hello</title><object class=\"wxStaticText\" name=\"text\"><label>Hello</label>"
                          "</object></object></resource>";
    wxXmlResource::Get()->InitAllHandlers();
    ASSERT_TRUE(wxXmlResource::Get()->Load(wxString::FromUTF8(xrc)));
    // Builds the dialog anew on each call, because XRC translates labels while it creates the
    // controls.
    const auto xrcLabel = [] {
        wxDialog dialog;
        EXPECT_TRUE(wxXmlResource::Get()->LoadDialog(&dialog, nullptr, "small"));
        const wxString label = XRCCTRL(dialog, "text", wxStaticText)->GetLabel();
        return label.utf8_string();
    };

    EXPECT_EQ(wxGetTranslation("OK"), "OK");
    EXPECT_EQ(xrcLabel(), "Hello");

    EXPECT_TRUE(manager->setLanguage(tag("de-DE")));
    EXPECT_EQ(wxGetTranslation("OK"), "Gut");
    // The pack holds only "Gut" for "OK", so the mnemonic mark has to be added to the translation.
    EXPECT_EQ(wxGetStockLabel(wxID_OK), "&Gut");
    EXPECT_EQ(wxGetStockLabel(wxID_OK, wxSTOCK_NOFLAGS), "Gut");
    EXPECT_EQ(nativeLabel(cancel), "_Abbrechen");
    EXPECT_FALSE(usesStock(cancel));
    EXPECT_EQ(nativeLabel(named), "Proceed");
    EXPECT_EQ(xrcLabel(), "Hallo");
    EXPECT_EQ(toolkit->getText("Hello"), "Hallo");
    EXPECT_EQ(toolkit->getText("Not in the pack"), "Not in the pack");
    EXPECT_EQ(toolkit->getLocale()->getLocaleName(), "de_DE");
    EXPECT_NE(toolkit->getLocale()->getLanguageNumber(), 0);

    // No pack has English, so the call returns false, yet the switch still takes place and the
    // originals come back. The cancel button gets "_Cancel" as plain text and does not return to
    // being a GTK stock button.
    EXPECT_FALSE(manager->setLanguage(tag("en-US")));
    EXPECT_EQ(wxGetTranslation("OK"), "OK");
    EXPECT_EQ(wxGetStockLabel(wxID_OK), "&OK");
    EXPECT_EQ(nativeLabel(cancel), "_Cancel");
    EXPECT_FALSE(usesStock(cancel));
    EXPECT_EQ(xrcLabel(), "Hello");
    EXPECT_EQ(toolkit->getText("Hello"), "Hello");

    // A button made while the language is set is relabelled by the helper.
    EXPECT_TRUE(manager->setLanguage(tag("de-AT")));
    auto* later = new wxButton(frame, wxID_CANCEL);
    wxutil::relabelStockButtons(frame);
    EXPECT_EQ(nativeLabel(later), "_Abbrechen");
    // The German pack is tagged de-DE and serves de-AT as well; the locale name follows the
    // requested tag, not the file's.
    EXPECT_EQ(toolkit->getLocale()->getLocaleName(), "de_AT");

    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), numbersBefore);
    wxXmlResource::Get()->Unload(wxString::FromUTF8(xrc));
    frame->Destroy();
}

TEST(ToolkitLocaleNameTest, TagsBecomeToolkitNames)
{
    EXPECT_EQ(wxutil::CLanguageManager::toLocaleName(tag("de-de")), "de_DE");
    EXPECT_EQ(wxutil::CLanguageManager::toLocaleName(tag("de")), "de");
    EXPECT_EQ(wxutil::CLanguageManager::toLocaleName(CLanguageID()), "");
    EXPECT_EQ(wxutil::CLanguageManager::toLocaleName(tag("ace-ID")), "ace_ID");
}

namespace {

// Records the title of the message box the toolkit's log shows, and answers it.
class ToolkitLogBox : public wxExpectModal<wxMessageDialog>
{
public:
    // Keeps a reference to the caller's string, which must outlive this object. The reference is
    // also what lets the const OnInvoked write the title.
    explicit ToolkitLogBox(wxString& title) : wxExpectModal<wxMessageDialog>(wxID_OK), m_title(title) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        m_title = dialog->GetTitle();
        return wxExpectModal<wxMessageDialog>::OnInvoked(dialog);
    }

private:
    wxString& m_title;
};

} // namespace

// The toolkit formats some of its texts with arguments of its own: a translation whose printf fields differ from the
// original's would read arguments that were never passed, so the original serves in its place.
TEST_F(ToolkitLanguageTest, ATranslationWhosePrintfFieldsDifferFromTheOriginalsIsNotUsed)
{
    // In the first three rows the fields agree with "%s Warning" and the German text is shown. In
    // the others a field is added, missing, renumbered or of another type, and the English text is
    // expected: "%d Warnung" gives "%s Warning".
    const struct
    {
        const char* name;
        std::u16string translation;
        const char* shown; // formatted with the program's name
    } cases[] = {
        {"the same field", u"%s Warnung", "%s Warnung"},
        {"the same field by its number", u"Warnung: %1$s", "Warnung: %s"},
        {"a literal percent sign beside it", u"%s Warnung (100%%)", "%s Warnung (100%)"},
        {"one field more", u"%s %s Warnung", "%s Warning"},
        {"many fields more", u"%s %s %s %s %s %s %s %s Warnung", "%s Warning"},
        {"a number in place of a text", u"%d Warnung", "%s Warning"},
        {"a count written back", u"%n%s Warnung", "%s Warning"},
        {"a width taken from the arguments", u"%*s Warnung", "%s Warning"},
        {"a field cut short", u"%s Warnung %", "%s Warning"},
        {"the field left out", u"Warnung", "%s Warning"},
        {"a field of another number", u"%2$s Warnung", "%s Warning"},
        {"a field of another length", u"%ls Warnung", "%s Warning"},
    };
    wxLogGui* shown = new wxLogGui;
    // Returns the target that was active before; the last line puts it back and deletes the one it
    // replaces.
    wxLog* previous = wxLog::SetActiveTarget(shown);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also removes the German pack from SetUp, so this row's French file is the only one in
        // the folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Pack("fr-FR", "wxwidgets", {{u"id:%s Warning", c.translation}}).write(folder + "/fr.zvkLang");
        // Each row needs new managers, since a manager loads a pack name only once.
        const peru::P<zvk_lang::CLanguageManager> languages =
            peru::adoptPtr(new zvk_lang::CLanguageManager(peru::adoptPtr(new QuietLog), texts));
        const peru::P<wxutil::CLanguageManager> toolkitTexts =
            peru::adoptPtr(new wxutil::CLanguageManager(languages.get(), texts));
        languages->loadPack(String(folder), String("wxwidgets"));
        languages->addListener(toolkitTexts.get());
        ASSERT_TRUE(languages->setLanguage(tag("fr-FR")));

        // A warning of the program's, shown by the toolkit's log as the program shows its warnings.
        wxString title;
        // The graphical log holds the warning back until it is flushed, and the flush inside the
        // macro opens the box.
        wxLogWarning("A skin package has no skins.");
        wxTEST_DIALOG(wxLog::FlushActive(), ToolkitLogBox(title));
        EXPECT_EQ(title.utf8_string(),
                  wxString::Format(wxString::FromUTF8(c.shown), wxTheApp->GetAppDisplayName()).utf8_string());
        languages->setLanguage(CLanguageID::neutral());
    }
    delete wxLog::SetActiveTarget(previous);
}
