// The project file's clip and picture entries.
#include <clocale>

#include <wx/sstream.h>

#include "render/writers/tests/tracklist_writer_test_support.h"
#include "render/writers/xml_writer.h"
#include "render/model/extra_params.h"
#include "render/model/kenburns_params.h"

namespace {

using peru::P;

// The writer's entries alone; the other items are no concern here.
class CEntriesOnlyXmlWriter : public med::CXmlWriter
{
public:
    // The two arguments come back as the root's slideshow="true" and version="2", which
    // IndexesRunOnAcrossClipsAndPictures checks.
    CEntriesOnlyXmlWriter() : med::CXmlWriter(true, 2) {}
    void writeTransition(const P<med::CPluginItem>&, double, double, bool, bool, std::int32_t) override {}
    void writeMusic(const wxFileName&, double) override {}
    void writeSubtitle(std::int32_t, const P<graphics::CGraphicDocument>&, double, double, double,
                       std::int32_t) override
    {}
    void writeCredits(const P<med::CCreditsWizardResult>&, double, double) override {}
    void resetVideoTracklist(bool) override {}
    void resetAudioTracklist(bool) override {}
    double getCurrentTime() override { return 0; }
    // The output methods return nothing here because the tests read the writer's tree directly,
    // through getTracksElement and getDocument.
    wxString getXml() override { return {}; }
    wxString getInfileText() override { return {}; }
    wxXmlNode* takeInfileElement() override { return nullptr; }
};

// The tracks list as text, one tab per level.
wxString tracksText(const med::CXmlWriter& writer)
{
    wxXmlDocument document;
    // SetRoot takes ownership and the document deletes its root, so it gets a deep copy; handing
    // over the writer's own element would delete it twice.
    document.SetRoot(new wxXmlNode(*writer.getTracksElement()));
    wxStringOutputStream out;
    document.Save(out, 1);
    wxString text = out.GetString();
    // The first line is the XML declaration. Dropping it lets the expected texts begin at the
    // tracks element.
    return text.AfterFirst('\n');
}

// An effect that is no CKenBurnsParams, with one number and one string. 0.25 is exact in binary,
// so its printed form does not depend on rounding.
P<med::IExtraParams> someEffect()
{
    const P<med::CExtraParamsImpl> effect = peru::adoptPtr(new med::CExtraParamsImpl());
    effect->add(med::CExtraParamsFloatValue::create(u"strength", 0.25));
    effect->add(med::CExtraParamsStringValue::create(u"mode", u"soft"));
    return effect;
}

TEST(XmlWriterEntries, ClipsWithAndWithoutCuts)
{
    const P<CEntriesOnlyXmlWriter> writer = peru::adoptPtr(new CEntriesOnlyXmlWriter());
    // The fourth argument, the in point 2.5, becomes starttime. The timeline start 3.0, the fade
    // and the sound flag leave no trace in the expected entry, and without cuts or effect the
    // element has no children.
    writer->writeVideo(wxFileName("/movies/a.mp4"), {}, 3.0, 2.5, 10.0, 1.0, true, nullptr);
    // Cuts are expected first, in a list of their own, then the effect's parameters directly under
    // the clip. Clip times carry six decimals, while the effect's 0.25 is printed without padding.
    writer->writeVideo(wxFileName("/movies/b.mp4"), {{4.0, 5.0}, {6.0, 7.5}}, 13.0, 0.0, 8.0, 1.0, false, someEffect());
    EXPECT_EQ(tracksText(*writer),
              "<tracks>\n"
              " <video filename=\"file:///movies/a.mp4\" index=\"0\" starttime=\"2.500000\" duration=\"10.000000\"/>\n"
              " <video filename=\"file:///movies/b.mp4\" index=\"1\" starttime=\"0.000000\" duration=\"8.000000\">\n"
              "  <cuts>\n"
              "   <cut from=\"4.000000\" to=\"5.000000\"/>\n"
              "   <cut from=\"6.000000\" to=\"7.500000\"/>\n"
              "  </cuts>\n"
              "  <float name=\"strength\" value=\"0.25\"/>\n"
              "  <string name=\"mode\" value=\"soft\"/>\n"
              " </video>\n"
              "</tracks>\n");
}

TEST(XmlWriterEntries, PicturesKeepOnlyAMotionOfTheirOwn)
{
    const P<med::CKenBurnsParams> own = med::CKenBurnsParams::create();
    own->setStart(0.5, 0.25, 2.0);
    own->setEnd(0, 0, 1);
    // Made from the number 1 and given no start or end of its own, so the entry of b.jpg is
    // expected without a kenburns child.
    const P<med::CKenBurnsParams> zoom = med::CKenBurnsParams::create(1);
    const P<CEntriesOnlyXmlWriter> writer = peru::adoptPtr(new CEntriesOnlyXmlWriter());
    // The duration attribute is the picture's own 4.0, not the 5.0 passed after the start. With
    // the Ken Burns flag set, the six values of the motion go into a kenburns element.
    writer->writePicture(wxFileName("/p/a.jpg"), 4.0, 0.0, 5.0, 1.0, *wxBLACK, true, false, true, own);
    writer->writePicture(wxFileName("/p/b.jpg"), 4.0, 0.0, 5.0, 0.0, *wxBLACK, true, false, false, zoom);
    // The same kind of effect is passed twice and only the Ken Burns flag differs. With the flag
    // set, c.jpg drops the effect; without it, d.jpg writes the parameters directly under the
    // picture.
    writer->writePicture(wxFileName("/p/c.jpg"), 4.0, 0.0, 5.0, 0.0, *wxBLACK, true, false, false, someEffect());
    writer->writePicture(wxFileName("/p/d.jpg"), 4.0, 0.0, 5.0, 0.0, *wxBLACK, false, false, false, someEffect());
    EXPECT_EQ(tracksText(*writer),
              "<tracks>\n"
              " <picture filename=\"file:///p/a.jpg\" duration=\"4.000000\" index=\"0\" rotation=\"1.000000\" "
              "autoresizable=\"true\">\n"
              "  <kenburns>\n"
              "   <float name=\"startx\" value=\"0.5\"/>\n"
              "   <float name=\"starty\" value=\"0.25\"/>\n"
              "   <float name=\"startz\" value=\"2\"/>\n"
              "   <float name=\"endx\" value=\"0\"/>\n"
              "   <float name=\"endy\" value=\"0\"/>\n"
              "   <float name=\"endz\" value=\"1\"/>\n"
              "  </kenburns>\n"
              " </picture>\n"
              " <picture filename=\"file:///p/b.jpg\" duration=\"4.000000\" index=\"1\" rotation=\"0.000000\" "
              "autoresizable=\"false\"/>\n"
              " <picture filename=\"file:///p/c.jpg\" duration=\"4.000000\" index=\"2\" rotation=\"0.000000\" "
              "autoresizable=\"false\"/>\n"
              " <picture filename=\"file:///p/d.jpg\" duration=\"4.000000\" index=\"3\" rotation=\"0.000000\" "
              "autoresizable=\"false\">\n"
              "  <float name=\"strength\" value=\"0.25\"/>\n"
              "  <string name=\"mode\" value=\"soft\"/>\n"
              " </picture>\n"
              "</tracks>\n");
}

TEST(XmlWriterEntries, IndexesRunOnAcrossClipsAndPictures)
{
    const P<CEntriesOnlyXmlWriter> writer = peru::adoptPtr(new CEntriesOnlyXmlWriter());
    writer->writeVideo(wxFileName("/m/a.mp4"), {}, 0, 0, 1, 0, false, nullptr);
    writer->writeVideo(wxFileName("/m/b.mp4"), {}, 0, 0, 1, 0, false, nullptr);
    // A picture between clips takes 2 and the following clip takes 3, which shows that both kinds
    // draw on one counter.
    writer->writePicture(wxFileName("/p/a.jpg"), 1, 0, 1, 0, *wxBLACK, false, false, false, nullptr);
    writer->writeVideo(wxFileName("/m/c.mp4"), {}, 0, 0, 1, 0, false, nullptr);
    std::vector<wxString> indexes;
    for (const wxXmlNode* child = writer->getTracksElement()->GetChildren(); child; child = child->GetNext())
        indexes.push_back(child->GetAttribute("index"));
    EXPECT_EQ(indexes, (std::vector<wxString>{"0", "1", "2", "3"}));
    // The document around the list.
    const wxXmlNode* root = writer->getDocument().GetRoot();
    EXPECT_EQ(root->GetAttribute("slideshow"), "true");
    EXPECT_EQ(root->GetAttribute("version"), "2");
    std::vector<wxString> lists;
    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext())
        lists.push_back(child->GetName());
    // The order matters as well as the names: the tracks element comes first, before the other
    // three lists.
    EXPECT_EQ(lists, (std::vector<wxString>{"tracks", "settings", "musicitems", "subtitles"}));
}

TEST(XmlWriterEntries, NumbersUseAPointUnderAnyLocale)
{
    // Copied into a string because a later setlocale call may overwrite the storage that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // Systems spell the locale's name in two ways. A failed setlocale changes nothing, so skipping
    // at this point leaves no locale to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale";
    const P<CEntriesOnlyXmlWriter> writer = peru::adoptPtr(new CEntriesOnlyXmlWriter());
    // Written while the decimal sign is a comma: a number formatted through the C locale would
    // come out as 0,750000 and miss the texts searched for below.
    writer->writeVideo(wxFileName("/m/a.mp4"), {{1.25, 2.5}}, 0, 0.75, 3.5, 0, false, someEffect());
    // Restored before the checks, so that a failing one cannot leave the German locale to later
    // tests. The numbers are already text in the tree by now.
    std::setlocale(LC_NUMERIC, previous.c_str());
    const wxString text = tracksText(*writer);
    EXPECT_NE(text.Find("starttime=\"0.750000\""), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("<cut from=\"1.250000\" to=\"2.500000\"/>"), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("value=\"0.25\""), wxNOT_FOUND) << text;
}

} // namespace
