/*
 * Checks a help wizard page that loads a named panel from the XRC resources, fills its two labels
 * and icon, and enters the wizard's page area. The suite setup loads one layout into the
 * process-wide resource object, once; each test then gets its own wizard, which owns the pages
 * made on it. The test loads one page twice, asks for a panel that does not exist and adds a
 * second page, counting the sizer entries along the way.
 */
#include "app/shell/xrc_help_wizard_page.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace {

// The three inner names are the ones loadPanel fills and the test looks up by XRCID.
const char* const kLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="TestWizardPanel">
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem">
        <object class="wxStaticBitmap" name="TopLeftIcon"/>
      </object>
      <object class="sizeritem">
        <object class="wxStaticText" name="FirstTextLabel"><label>first</label></object>
      </object>
      <object class="sizeritem">
        <object class="wxStaticText" name="SecondTextLabel"><label>second</label></object>
      </object>
    </object>
  </object>
</resource>
)";

class XrcHelpWizardPages : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without the handlers the resource object cannot turn the layout's classes into windows.
        wxXmlResource::Get()->InitAllHandlers();
        // The temporary file only reserves a unique name; the layout goes into a second file with
        // .xrc added.
        const wxString path = wxFileName::CreateTempFileName(wxS("pages")) + wxS(".xrc");
        // The unnamed wxFile closes at the end of the statement, so the text is written out before
        // Load reads it.
        wxFile(path, wxFile::write).Write(wxString::FromUTF8(kLayout));
        ASSERT_TRUE(wxXmlResource::Get()->Load(path));
    }
    void SetUp() override
    {
        m_wizard = new common::dialog::wx::CWizard();
        m_wizard->Create(nullptr, wxID_ANY, wxS("Pages"));
    }
    void TearDown() override { m_wizard->Destroy(); }

    common::dialog::wx::CWizard* m_wizard = nullptr;
};

TEST_F(XrcHelpWizardPages, LabelsAndIconComeIntoThePanelAndEachLoadEntersThePageArea)
{
    // Pages are the wizard's children and go with it.
    auto& page = *new med::CXrcHelpWizardPage(m_wizard, wxS("TestWizardPanel"), wxS("med_CTestPage"));
    EXPECT_EQ(page.getPanelName(), wxS("TestWizardPanel"));
    EXPECT_EQ(page.getHelpTopic(), wxS("med_CTestPage"));
    EXPECT_EQ(page.GetPrev(), nullptr);
    EXPECT_EQ(page.GetNext(), nullptr);

    const wxBitmap icon(24, 20);
    wxWindow* panel = page.loadPanel(wxS("Where"), wxS("How"), icon);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->GetParent(), &page);
    EXPECT_EQ(wxDynamicCast(panel->FindWindow(XRCID("FirstTextLabel")), wxStaticText)->GetLabel(), wxS("Where"));
    EXPECT_EQ(wxDynamicCast(panel->FindWindow(XRCID("SecondTextLabel")), wxStaticText)->GetLabel(), wxS("How"));
    EXPECT_EQ(wxDynamicCast(panel->FindWindow(XRCID("TopLeftIcon")), wxStaticBitmap)->GetBitmap().GetSize(),
              wxSize(24, 20));
    EXPECT_EQ(m_wizard->GetPageAreaSizer()->GetChildren().size(), 1u);
    // Loading again enters the page once, with only the latest panel in it.
    wxWindow* again = page.loadPanel(wxS("Again"), wxS("Again"), icon);
    EXPECT_EQ(m_wizard->GetPageAreaSizer()->GetChildren().size(), 1u);
    ASSERT_EQ(page.GetSizer()->GetChildren().size(), 1u);
    // The cast picks the overload by index; a bare 0 could also mean a null window or sizer.
    EXPECT_EQ(page.GetSizer()->GetItem(size_t(0))->GetWindow(), again);

    // A layout without the panel leaves the page area alone.
    auto& missing = *new med::CXrcHelpWizardPage(m_wizard, wxS("NoSuchPanel"), wxS("med_None"));
    EXPECT_EQ(missing.loadPanel(wxS("a"), wxS("b"), icon), nullptr);
    EXPECT_EQ(m_wizard->GetPageAreaSizer()->GetChildren().size(), 1u);

    auto& other = *new med::CXrcHelpWizardPage(m_wizard, wxS("TestWizardPanel"), wxString());
    ASSERT_TRUE(other.loadPanel(wxS("c"), wxS("d"), icon));
    EXPECT_EQ(m_wizard->GetPageAreaSizer()->GetChildren().size(), 2u);
    // Each direction is set by its own call; page stays the first, so its previous page is still
    // null.
    page.SetNext(&other);
    other.SetPrev(&page);
    EXPECT_EQ(page.GetNext(), &other);
    EXPECT_EQ(other.GetPrev(), &page);
    EXPECT_EQ(page.GetPrev(), nullptr);
}

} // namespace
