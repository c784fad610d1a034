/*
 * Checks, without a window, which transitions of a project text survive when their names are
 * looked up among the installed ones. The test writes two descriptors into a new folder, loads
 * them into a catalogue and gives that to the settings reader, which parses the text and then
 * replays the items into a sink. The sink writes each picture and transition as one line in the
 * order of the calls, so a single comparison covers what was kept, left out or filled in. Each
 * step needs the one before it: the catalogue loaded, the text set, parse, then replay.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <wx/filename.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/files/project_file_reader.h"

namespace {

using peru::P;

// Transition descriptors carry pictures, so the catalogue needs the toolkit's display.
class TransitionRecordingSink : public med::IProjectFileSink
{
public:
    std::vector<std::string> calls;

    void setDisplaySystem(std::int32_t, std::int32_t) override {}
    void addVideoClipItem(const wxString&, double, double, const med::ProjectCutList&) override {}
    void addPictureItem(const wxString& file, double, double, bool, const P<med::CKenBurnsParams>&) override
    {
        // Only the name after the last slash, since the folder's name differs from run to run.
        calls.push_back("picture " + file.AfterLast('/').utf8_string());
    }
    void addTransitionItem(const P<med::CPluginItem>& descriptor, double duration, bool autoResizable,
                           bool manual) override
    {
        // std::to_string writes six decimals, so a duration of 1.5 is recorded as "1.500000".
        calls.push_back("transition " + descriptor->getName().utf8_string() + " " + std::to_string(duration) +
                        (autoResizable ? " auto" : " fixed") + (manual ? " manual" : ""));
    }
    void addCreditsItem(const P<med::CCreditsWizardResult>&, double) override {}
    void addMusicFiles(const wxArrayString&, bool, wxString&) override {}
    P<peru::IBase> addSubtitleWithElement(const P<graphics::CGraphicElement>&, double, double, double,
                                          std::int32_t) override
    {
        return nullptr;
    }
    P<peru::IBase> addSubtitleWithElements(const std::vector<P<graphics::CGraphicElement>>&, double, double, double,
                                           std::int32_t) override
    {
        return nullptr;
    }
};

std::string projectFileTransitionFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/transitions-XXXXXX";
    // mkdtemp replaces the six X in the string's own buffer, so the folder then holds the real
    // name. An empty string tells the caller that it failed.
    return ::mkdtemp(folder.data()) ? folder : std::string();
}

void writeProjectFileTransition(const std::string& path, const std::string& name)
{
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><transitionfile><name text=\"" << name
                        << "\"/><sequence src=\"" << name << ".kseq\"/><params hide=\"false\"/></transitionfile>";
}

TEST(ProjectFileTransitions, AnInstalledNameMakesATransitionAndOthersAreLeftOut)
{
    const std::string folder = projectFileTransitionFolder();
    ASSERT_FALSE(folder.empty());
    const std::string animations = folder + "/animations";
    const std::string filters = folder + "/filter";
    ASSERT_EQ(::mkdir(animations.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(filters.c_str(), 0700), 0);
    writeProjectFileTransition(animations + "/transition_a.xml", "Crossfade");
    writeProjectFileTransition(animations + "/transition_b.xml", "Wipe");
    std::ofstream(folder + "/a.jpg") << "x";
    P<med::CPluginManager> catalogue = peru::adoptPtr(new med::CPluginManager(
        wxFileName::DirName(wxString::FromUTF8(animations)), wxFileName::DirName(wxString::FromUTF8(filters))));
    ASSERT_TRUE(catalogue->loadTransitions());
    ASSERT_EQ(catalogue->getTransitionCount(), 2);

    // Of the five transitions two remain. "crossfade" differs from the installed "Crossfade" in
    // case, "Unknown" isn't installed, and one has no name. The uppercase "TRUE" counts as true,
    // and "Wipe", which gives only its name, gets 3 seconds, automatic length and no manual mark.
    const std::string text =
        "<movieeditor version=\"2\" slideshow=\"true\"><title/><display-system norm=\"pal\" aspect-ratio=\"4:3\"/>"
        "<tracks><transition name=\"Crossfade\" duration=\"1.5\" autoresizable=\"false\" manualtransition=\"TRUE\"/>"
        "<transition name=\"crossfade\"/><transition name=\"Unknown\"/><transition duration=\"2\"/>"
        "<picture filename=\"file://" +
        folder + "/a.jpg\"/><transition name=\"Wipe\"/></tracks></movieeditor>";
    P<med::CSettingsReader> reader = med::CSettingsReader::create(catalogue, false);
    reader->setText(wxString::FromUTF8(text));
    ASSERT_TRUE(reader->parse());
    TransitionRecordingSink sink;
    reader->replay(sink);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"transition Crossfade 1.500000 fixed manual", "picture a.jpg",
                                                    "transition Wipe 3.000000 auto"}));
}

} // namespace
