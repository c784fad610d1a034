/*
 * Loads an XRC layout held in memory through wxXmlResource and checks that the entries' subclass
 * attributes yield the program's own panel and button classes, for the root as well as for nested
 * children.
 */
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "app/project/movie_editor_controls.h"

namespace {

const char kLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="layout" subclass="CMovieEditorPanel">
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem">
        <object class="wxButton" name="play" subclass="CMovieEditorButton">
          <label>Play</label>
        </object>
      </object>
      <object class="sizeritem">
        <object class="wxPanel" name="footer" subclass="CMovieEditorPanel"/>
      </object>
    </object>
  </object>
</resource>
)";

TEST(MovieEditorControls, TheLayoutFileCreatesThemByName)
{
    wxXmlResource resources;
    resources.InitAllHandlers();
    // The literal's closing null byte is left out, since it would stand after the end of the XML.
    wxMemoryInputStream stream(kLayout, sizeof(kLayout) - 1);
    // Not deleted here: LoadDocument takes ownership of the document.
    auto* document = new wxXmlDocument(stream);
    ASSERT_TRUE(document->IsOk());
    ASSERT_TRUE(resources.LoadDocument(document, "movie_editor_controls_test.xrc"));

    wxFrame frame(nullptr, wxID_ANY, "controls");
    wxPanel* panel = resources.LoadPanel(&frame, "layout");
    ASSERT_NE(panel, nullptr);
    // A plain wxPanel would also load, so the cast is what proves that the subclass was created.
    EXPECT_NE(wxDynamicCast(panel, med::CMovieEditorPanel), nullptr);
    wxWindow* play = frame.FindWindow(XRCID("play"));
    ASSERT_NE(play, nullptr);
    auto* button = wxDynamicCast(play, med::CMovieEditorButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "Play");
    EXPECT_NE(wxDynamicCast(frame.FindWindow(XRCID("footer")), med::CMovieEditorPanel), nullptr);
}

} // namespace
