// A project written, read back and written again gives the same document.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/core/catalogues/plugin_manager.h"
#include "app/project/files/project_file_reader.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/graphic_basic_elements.h"
#include "graphics/document/graphic_container.h"
#include "render/model/credits_wizard_result.h"
#include "render/model/kenburns_params.h"
#include "render/writers/xml_writer.h"

namespace {

using peru::P;

// Only keys listed here reach the second document, so a setting added to the test must be added
// here too, spelled exactly as it is written. The list setting randomplugins is copied separately.
const char* const kRoundTripKeys[] = {
    "pictureduration",    "transitionduration",     "autolengthenabled",         "transitionproportion",
    "background.enabled", "background.castshadows", "background.automaticcolor", "background.color",
    "globalfadeinout",    "kenburnseffect",         "kennburnseffecttype",       "transition"};

// A transition descriptor of that name; the writer needs nothing else of it.
P<med::CPluginItem> roundTripTransition(const wxString& name)
{
    const P<med::CPluginItem> item = peru::adoptPtr<med::CPluginItem>(new med::CAnimationItem());
    const std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::string path = folder + "/roundtrip_transition_" + std::to_string(::getpid()) + ".xml";
    // The name goes into the attribute as it stands, so it must not hold a quote, an ampersand or
    // a less-than sign. The stream closes at the end of the statement, before the load.
    std::ofstream(path) << "<transitionfile><name text=\"" << name.utf8_string()
                        << "\" specialuse=\"0\"/><sequence src=\"x.kseq\"/><icon-menu src=\"none.png\"/>"
                           "<params hide=\"false\"/></transitionfile>";
    EXPECT_TRUE(item->load(wxString::FromUTF8(path)));
    std::remove(path.c_str());
    return item;
}

// Writes what the reader kept into a fresh writer: the items in their order, then the settings, title and
// display system. Transitions go back by name, as the catalogue would hand them over.
wxString roundTripRewrite(med::CSettingsReader& reader)
{
    // The same arguments as for the first writer, so that they cannot make the two documents
    // differ.
    const P<med::CXmlWriter> writer = med::CXmlWriter::create(true, 2);
    // An empty answer is taken as not set and skipped; writing it would give the second document a
    // setting that the first never had.
    for (const char* key : kRoundTripKeys)
        if (!reader.getSetting(key).empty())
            writer->writeSetting(key, reader.getSetting(key));
    if (!reader.getListSetting("randomplugins").empty())
        writer->writeListSetting("randomplugins", reader.getListSetting("randomplugins"));
    // Counts subtitles only, since the record is not asked for its index; two subtitles get 0 and
    // 1, the values the test gave them.
    std::int32_t order = 0;
    // A record that matches no branch is passed over. The display system is one: it comes back
    // through the getters after the loop.
    for (const med::ProjectFileRecord& record : reader.getRecords()) {
        if (const auto* r = std::get_if<med::ProjectPictureRecord>(&record)) {
            // The presence of motion parameters decides the flag: the first picture goes back with
            // true and its motion, the second with false and null.
            writer->writePicture(wxFileName(r->file), r->duration, 0, r->duration, r->rotation, *wxBLACK,
                                 bool(r->kenBurns), false, r->autoResizable, r->kenBurns);
        } else if (const auto* r = std::get_if<med::ProjectVideoClipRecord>(&record)) {
            writer->writeVideo(wxFileName(r->file), r->cuts, 0, r->startTime, r->duration, 0, true, nullptr);
        } else if (const auto* r = std::get_if<med::ProjectTransitionRecord>(&record)) {
            // The start is 0 here but 5 in the test, so the two documents can match only while the
            // start leaves no mark in the text. The same goes for music, written at 0 here and at
            // 100 there.
            writer->writeTransition(roundTripTransition(r->name), 0, r->duration, r->autoResizable, r->manualTransition,
                                    0);
        } else if (const auto* r = std::get_if<med::ProjectCreditsRecord>(&record)) {
            const P<med::CCreditsWizardResult> credits = med::CCreditsWizardResult::create();
            credits->readXml(r->element.get());
            writer->writeCredits(credits, 0, r->duration);
        } else if (const auto* r = std::get_if<med::ProjectMusicRecord>(&record)) {
            for (const wxString& file : r->files)
                writer->writeMusic(wxFileName(file), 0);
        } else if (const auto* r = std::get_if<med::ProjectSubtitleRecord>(&record)) {
            const P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
            const P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
            // The records are reached through a const reference while LoadXml takes a plain
            // pointer, hence the cast; the record keeps ownership of the node.
            document->LoadXml(const_cast<wxXmlNode*>(r->documentData.get()), store.get());
            writer->writeSubtitle(r->specialUse, document, r->fromPosition, r->duration, r->fadeDuration, order++);
        }
    }
    writer->setTitle(reader.getTitleName());
    writer->setAspectKind(reader.getAspectRatioKind());
    writer->setVideoNorm(reader.getVideoNormKind());
    return writer->getXml();
}

// The load measures music again and shared elements get new identities: neither is the file's content.
std::string roundTripComparable(const wxString& text)
{
    std::string out = text.utf8_string();
    // The class [^>] keeps the match inside one music tag, and $1 puts back all that stood before
    // the duration. Durations of pictures, clips and other items stay in the comparison.
    out = std::regex_replace(out, std::regex(R"((<music [^>]*)duration="[^"]*")"), "$1");
    // The leading space goes too, so an element with the attribute and one without it compare
    // equal.
    return std::regex_replace(out, std::regex(R"( unique="[0-9]+")"), "");
}

TEST(ProjectFileRoundTrip, SaveLoadSaveGivesTheSameDocument)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/roundtripXXXXXX";
    // mkdtemp replaces the six X in place, so from here on the string holds the real folder name.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    // Names and texts outside Latin: Thai and Devanagari take three bytes a character, the clef and the face four.
    const wxString picture = wxString::FromUTF8("ทะเล 𝄞.jpg"), song = wxString::FromUTF8("यात्रा 😀.mp3");
    // A hex escape runs on as long as hex digits follow; here the r ends it, but a letter from a
    // to f in that place would be swallowed.
    const wxString title = wxString::FromUTF8("F\xc3\xbcr alle, สวัสดี नमस्ते 𝄞");
    for (const wxString& file : {wxString("a.jpg"), picture, wxString("clip.mp4"), song})
        std::ofstream(folder + "/" + file.utf8_string()) << "x";
    const wxString base = wxString::FromUTF8(folder) + "/";

    const P<med::CXmlWriter> writer = med::CXmlWriter::create(true, 2);
    writer->writeSetting("pictureduration", "4.500000");
    writer->writeSetting("autolengthenabled", "false");
    writer->writeSetting("background.enabled", "true");
    writer->writeSetting("background.automaticcolor", "false");
    writer->writeSetting("background.color", "#102030");
    writer->writeSetting("kennburnseffecttype", "kbet_custom");
    // The temporary vector lives until the end of the full expression, long enough for the array
    // to copy both strings from its data.
    writer->writeListSetting("randomplugins", wxArrayString(2, std::vector<wxString>{"wipe", "fade"}.data()));
    // A rotated picture with a motion of its own, a fixed one, a manual transition, a clip with a cut.
    const P<med::CKenBurnsParams> motion = med::CKenBurnsParams::create(4);
    motion->setStart(0.25, 0.5, 0.4);
    // The 6 is passed twice because the rewrite fills both places from the one duration the record
    // keeps; different values could not be restored.
    writer->writePicture(wxFileName(base + "a.jpg"), 6, 0, 6, 1.5707963, *wxBLACK, true, false, true, motion);
    writer->writeTransition(roundTripTransition(wxString::FromUTF8("पोंछा")), 5, 2.5, false, true, 0);
    writer->writePicture(wxFileName(base + picture), 3, 0, 3, 0, *wxBLACK, false, false, false, nullptr);
    writer->writeVideo(wxFileName(base + "clip.mp4"), {{1.0, 2.5}}, 0, 0.5, 8, 0, true, nullptr);
    const P<med::CCreditsWizardResult> credits = med::CCreditsWizardResult::create();
    credits->setDuration(7);
    credits->setBackgroundColour(wxColour(1, 2, 3));
    writer->writeCredits(credits, 0, 7);
    writer->writeMusic(wxFileName(base + song), 100);
    for (int i = 0; i < 2; ++i) {
        const P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
        // One element each, so that the subtitles carry some drawing content through the round
        // trip.
        document->AddElement(graphics::CGraphicPoint::Create());
        writer->writeSubtitle(i, document, 1.0 + i, 2.0, 0.5, i);
    }
    writer->setTitle(title);
    writer->setAspectKind(2);
    writer->setVideoNorm(1);
    const wxString first = writer->getXml();

    const P<med::CSettingsReader> reader = med::CSettingsReader::create(nullptr, false);
    // The document is parsed from memory; only the media files named in it lie in the folder.
    reader->setText(first);
    ASSERT_TRUE(reader->parse()) << first;
    // The display system, five track items, the music and two subtitles.
    EXPECT_EQ(reader->getRecords().size(), 9u);
    // Checked directly, because text damaged in the same way by both writes would still leave the
    // two documents equal.
    EXPECT_EQ(reader->getTitleName(), title);
    // Clips, credits and subtitles are left out, so four names are expected: two pictures, the
    // transition between them and the song. Files are compared without their folder, which has a
    // new name in each run.
    std::vector<wxString> names;
    for (const med::ProjectFileRecord& record : reader->getRecords()) {
        if (const auto* r = std::get_if<med::ProjectPictureRecord>(&record))
            names.push_back(wxFileName(r->file).GetFullName());
        else if (const auto* r = std::get_if<med::ProjectTransitionRecord>(&record))
            names.push_back(r->name);
        else if (const auto* r = std::get_if<med::ProjectMusicRecord>(&record))
            for (const wxString& file : r->files)
                names.push_back(wxFileName(file).GetFullName());
    }
    EXPECT_EQ(names, (std::vector<wxString>{"a.jpg", wxString::FromUTF8("पोंछा"), picture, song}));
    const wxString second = roundTripRewrite(*reader);
    // Both sides lose the same attributes first, so whatever else differs, even the order of
    // items, fails here.
    EXPECT_EQ(roundTripComparable(second), roundTripComparable(first));

    // Recursive, because the four media files are still in the folder.
    wxFileName::Rmdir(wxString::FromUTF8(folder), wxPATH_RMDIR_RECURSIVE);
}

} // namespace
