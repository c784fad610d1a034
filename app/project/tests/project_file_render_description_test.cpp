// The whole show's render description: the order of the parts and the two global fades.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/files/project_render_description.h"
#include "render/model/extra_params.h"
#include "render/writers/tracklist_writer.h"

namespace {

using peru::P;

// Each call as a line; a transition also notes the fade's direction at the moment of the call.
class RenderCallsWriter : public peru::CObject, public virtual med::ITracklistWriter
{
public:
    // The log is compared whole with a table row, so an extra, missing or swapped call fails the
    // test; calls whose override is empty leave no trace here.
    std::vector<std::string> calls;
    // No write call advances this, so it reads 12 however much was written; the closing fade
    // expected at 11 starts one below it.
    double currentTime = 12.0;

    void writeVideo(const wxFileName&, const med::CutList&, double, double, double, double, bool,
                    const P<med::IExtraParams>&) override
    {}
    void writePicture(const wxFileName&, double, double, double, double, const wxColour&, bool, bool, bool,
                      const P<med::IExtraParams>&) override
    {
        calls.push_back("picture");
    }
    void writeTransition(const P<med::CPluginItem>& transition, double start, double duration, bool, bool,
                         std::int32_t index) override
    {
        char line[128];
        // The descriptor is read during the call because the table expects it to say true at the
        // first fade and false at the second, which a look after the run could not show. The %g
        // format prints 1.0 as 1 and 1.8 as 1.8, as the expected lines have it.
        std::snprintf(line, sizeof line, "fade %g %g %d %s", start, duration, int(index),
                      fadeInText(*transition).c_str());
        calls.emplace_back(line);
    }
    void writeMusic(const wxFileName&, double) override { calls.push_back("music"); }
    void writeSubtitle(std::int32_t, const P<graphics::CGraphicDocument>&, double, double, double,
                       std::int32_t) override
    {}
    void writeCredits(const P<med::CCreditsWizardResult>&, double, double) override {}
    void resetVideoTracklist(bool) override {}
    void resetAudioTracklist(bool remove) override { calls.push_back(remove ? "reset drop" : "reset keep"); }
    double getCurrentTime() override { return currentTime; }
    wxString getXml() override { return "result"; }
    wxString getInfileText() override { return {}; }
    wxXmlNode* takeInfileElement() override { return nullptr; }

    // Makes new default parameters from the item and reads fadein there, so the answer follows the
    // default the descriptor has right now. A missing set, value or text type ends as "?", since
    // dynamic_cast hands a null on as null.
    static std::string fadeInText(const med::CPluginItem& item)
    {
        const P<med::IExtraParams> params = item.createDefaultParams();
        auto* set = dynamic_cast<med::CExtraParamsImpl*>(params.get());
        const P<med::CExtraParamsValue> value = set ? set->findByName("fadein") : nullptr;
        auto* text = dynamic_cast<med::CExtraParamsStringValue*>(value.get());
        return text ? text->getValue().utf8_string() : "?";
    }
};

P<med::CPluginItem> renderDescriptionFade()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/render_fade_" + std::to_string(::getpid()) + ".xml";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before load reads it.
    std::ofstream(path) << "<filterfile><name text=\"fade\" specialuse=\"100\"/><filter src=\"fade.kfilter\"/>"
                           "<params hide=\"false\"><param range=\"0,1\" default=\"1\">fadein</param></params>"
                           "</filterfile>";
    const P<med::CPluginItem> fade = peru::adoptPtr<med::CPluginItem>(new med::CFilterItem());
    // A fatal ASSERT cannot stand in a function that returns a value; with EXPECT the file is also
    // removed after a failed load.
    EXPECT_TRUE(fade->load(wxString::FromUTF8(path)));
    std::remove(path.c_str());
    return fade;
}

TEST(ProjectFileRenderDescription, PartsInOrderAndTwoFadesOnTrack100)
{
    const P<med::CPluginItem> fade = renderDescriptionFade();
    ASSERT_EQ(RenderCallsWriter::fadeInText(*fade), "true");
    struct Case
    {
        bool hasMusic;
        bool fadeOn;
        bool withDescriptor;
        std::vector<std::string> calls;
    };
    // Without music the audio reset is missing as well as the music call, and the fades follow
    // whatever was written. The last row asks for fades but has no descriptor, so only the picture
    // is expected.
    const Case cases[] = {
        {true, true, true, {"picture", "reset keep", "music", "fade 0 1 100 true", "fade 11 1.8 100 false"}},
        {false, true, true, {"picture", "fade 0 1 100 true", "fade 11 1.8 100 false"}},
        {true, false, true, {"picture", "reset keep", "music"}},
        {false, true, false, {"picture"}},
    };
    for (const Case& c : cases) {
        // Each row gets an empty log, while the fade descriptor is shared by the rows: a default
        // left at false by the first would show in the opening fade of the second.
        const P<RenderCallsWriter> writer = peru::adoptPtr(new RenderCallsWriter());
        med::ProjectRenderSources sources;
        sources.writeTrackList = [](med::ITracklistWriter& w) {
            w.writePicture(wxFileName("/a.jpg"), 1, 0, 1, 0, *wxBLACK, false, false, true, nullptr);
        };
        sources.writeMusic = [](med::ITracklistWriter& w) { w.writeMusic(wxFileName("/m.mp3"), 1); };
        sources.hasMusic = c.hasMusic;
        sources.globalFadeInOut = c.fadeOn;
        sources.fade = c.withDescriptor ? fade : nullptr;
        EXPECT_EQ(med::composeRenderDescriptionText(*writer, sources), "result");
        EXPECT_EQ(writer->calls, c.calls);
    }
    // The descriptor's own default is back.
    EXPECT_EQ(RenderCallsWriter::fadeInText(*fade), "true");
}

} // namespace
