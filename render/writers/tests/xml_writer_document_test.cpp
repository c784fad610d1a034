// The whole project document: element order, value encodings, the settings and the finishing elements.
#include <clocale>
#include <string>
#include <vector>

#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "graphics/document/graphic_container.h"
#include "render/model/credits_wizard_result.h"
#include "render/writers/slideshow_writer.h"
#include "render/writers/tests/tracklist_writer_test_support.h"
#include "render/writers/xml_writer.h"

namespace {

using peru::P;

// The printed document without its declaration line.
wxString xmlDocumentBody(const wxString& text)
{
    // The declaration takes the whole first line, so what follows the first line break is the root
    // element. A text without a line break would give an empty result.
    return text.AfterFirst('\n');
}

// A writer filled with one item of every kind and every kind of setting.
wxString xmlDocumentFilledText(std::int32_t version)
{
    writer_test::prepareHost();
    const P<med::CXmlWriter> writer = med::CXmlWriter::create(true, version);
    writer->writeSetting("pictureduration", "5.000000");
    // The temporary vector lives until the end of the statement, long enough for the array to copy
    // the two strings.
    writer->writeListSetting("randomplugins", wxArrayString(2, std::vector<wxString>{"a", "b"}.data()));
    // A non-ASCII letter, an ampersand and angle brackets, so that both the character encoding and
    // the escaping are exercised.
    writer->setTitle(wxString::FromUTF8("Sommer \xc3\xa4 & <Meer>"));
    // Both settings differ from the defaults: 2 gives "4:3" here and "ntsc" below, where an
    // untouched writer gives "16:9" and "pal".
    writer->setAspectKind(2);
    writer->setVideoNorm(2);
    // The space in the file name must come out as %20 in the file address.
    writer->writePicture(wxFileName("/p/a b.jpg"), 30.0, 0, 30, 1.5, *wxBLACK, false, false, true, nullptr);
    writer->writeTransition(writer_test::crossfade(), 29.0, 2.5, false, true, 0);
    writer->writeCredits(med::CCreditsWizardResult::create(), 40.0, 3.0);
    // Music draws on the same counter as the tracks: picture 0, transition 1, credits 2, music 3.
    // The subtitle is written with an order in place of an index.
    writer->writeMusic(wxFileName("/m/song.mp3"), 120.25);
    writer->writeSubtitle(1, graphics::CGraphicDocument::Create(), 2.0, 4.0, 0.5, 0);
    return writer->getXml();
}

// Checks the text twice: parsed, for the order of the elements, and as raw text, for attribute
// order, indentation and number formats that parsing would hide.
TEST(XmlWriterDocument, OrderAndEncodings)
{
    const wxString text = xmlDocumentFilledText(2);
    EXPECT_TRUE(text.StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << text;
    wxStringInputStream in(text);
    wxXmlDocument document;
    ASSERT_TRUE(document.Load(in, "UTF-8"));
    const wxXmlNode* root = document.GetRoot();
    EXPECT_EQ(root->GetName(), "movieeditor");
    EXPECT_EQ(root->GetAttribute("slideshow"), "true");
    EXPECT_EQ(root->GetAttribute("version"), "2");
    wxString children;
    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE)
            children += child->GetName() + " ";
    // The order is fixed and does not follow the calls: the settings were written first but stand
    // after the tracks.
    EXPECT_EQ(children, "tracks settings musicitems subtitles display-system title ");

    const wxString body = xmlDocumentBody(text);
    for (const char* expected : {
             "<picture filename=\"file:///p/a%20b.jpg\" duration=\"30.000000\" index=\"0\" rotation=\"1.500000\" "
             "autoresizable=\"true\"/>",
             "<transition name=\"crossfade\" duration=\"2.500000\" index=\"1\" autoresizable=\"false\" "
             "manualtransition=\"true\"/>",
             "<credits index=\"2\"",
             "<setting key=\"pictureduration\" value=\"5.000000\"/>",
             "<setting key=\"randomplugins\" count=\"2\">\n   <item value=\"a\"/>\n   <item value=\"b\"/>",
             "<music filename=\"file:///m/song.mp3\" duration=\"120.250000\" index=\"3\"/>",
             "<subtitle fromposition=\"2.000000\" duration=\"4.000000\" fadeduration=\"0.500000\" specialuse=\"1\" "
             "order=\"0\">\n   <documentdata",
             "<display-system norm=\"ntsc\" aspect-ratio=\"4:3\"/>",
         })
        EXPECT_TRUE(body.Contains(expected)) << expected << "\n" << body;
    // Five steps from the first child lead to the sixth, the title. Parsing undoes the escaping,
    // so the attribute must equal the text that was set.
    EXPECT_EQ(root->GetChildren()->GetNext()->GetNext()->GetNext()->GetNext()->GetNext()->GetAttribute("name"),
              wxString::FromUTF8("Sommer \xc3\xa4 & <Meer>"));
    // The element appears once a description has been embedded, and none was here.
    EXPECT_FALSE(body.Contains("kestrel-xml"));
}

// Numbers must keep their decimal point whatever the C locale says. A German locale would turn
// 5.000000 into 5,000000.
TEST(XmlWriterDocument, SameTextUnderAGermanLocale)
{
    const wxString plain = xmlDocumentFilledText(2);
    // Copied into a string because the returned pointer may be overwritten by the next setlocale
    // call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Systems spell the locale's name differently, so two spellings are tried. A failed call
    // changes nothing, hence there is nothing to restore before skipping.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale";
    const wxString german = xmlDocumentFilledText(2);
    // Restored before the comparisons, since the locale belongs to the whole process and other
    // tests run in it.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(german, plain);
    EXPECT_FALSE(german.Contains(",000000"));
}

// The left-out transition uses up no index either: the credits get 1 here and 2 in a version 2
// document.
TEST(XmlWriterDocument, VersionOneWritesNoTransitions)
{
    const wxString text = xmlDocumentFilledText(1);
    EXPECT_FALSE(text.Contains("<transition"));
    EXPECT_TRUE(text.Contains("<credits index=\"1\""));
}

TEST(XmlWriterDocument, DefaultsEmbeddedDescriptionAndRepeatedResult)
{
    const P<med::CXmlWriter> first = med::CXmlWriter::create(false, 2);
    const P<med::CXmlWriter> second = med::CXmlWriter::create(true, 2);
    first->writeMusic(wxFileName("/m/a.mp3"), 1);
    second->writeMusic(wxFileName("/m/a.mp3"), 1);
    // Built by hand and handed to the writer; the test does not delete it afterwards.
    auto* infile = new wxXmlNode(wxXML_ELEMENT_NODE, "infile");
    infile->AddChild(new wxXmlNode(wxXML_ELEMENT_NODE, "videotracklist"));
    first->setEmbeddedRenderDescription(infile);
    const wxString text = first->getXml();
    EXPECT_TRUE(text.Contains("slideshow=\"false\"")) << text;
    // Shows the place of the embedded description, between the display settings and the title, and
    // the defaults of a writer whose title, norm and aspect were never set.
    EXPECT_TRUE(text.Contains("<display-system norm=\"pal\" aspect-ratio=\"16:9\"/>\n <kestrel-xml>\n  <infile>\n"
                              "   <videotracklist/>\n  </infile>\n </kestrel-xml>\n <title default=\"\" name=\"\"/>"))
        << text;
    // Asking twice adds nothing twice.
    EXPECT_EQ(first->getXml(), text);
    // Each writer counts its own indexes.
    EXPECT_TRUE(second->getXml().Contains("index=\"0\""));
    // A project writer has no render description of its own to give, so these calls return an
    // empty text, a null element and a time of 0, although a second of music was written.
    EXPECT_EQ(first->getInfileText(), "");
    EXPECT_EQ(first->takeInfileElement(), nullptr);
    EXPECT_EQ(first->getCurrentTime(), 0);
}

// The lists are appended to at their end however long they are, also after something was added to one of them
// through its element; the bytes are the printed text's own.
TEST(XmlWriterDocument, ItemsKeepTheirOrderAndTheBytesAreTheTexts)
{
    writer_test::prepareHost();
    const P<med::CXmlWriter> writer = med::CXmlWriter::create(true, 2);
    writer->setTitle(wxString::FromUTF8("Sommer \xc3\xa4"));
    writer->writePicture(wxFileName("/p/a.jpg"), 5.0, 0, 5, 0, *wxBLACK, false, false, true, nullptr);
    // Puts a node at the end of the list behind the writer's back. The next item has to come after
    // it, and the node must not count as an index.
    writer->getTracksElement()->AddChild(new wxXmlNode(wxXML_ELEMENT_NODE, "added"));
    writer->writeTransition(writer_test::crossfade(), 4.0, 1.0, true, false, 0);
    for (int i = 0; i < 1000; ++i)
        writer->writePicture(wxFileName("/p/b.jpg"), 5.0, 0, 5, 0, *wxBLACK, false, false, true, nullptr);
    writer->writeSetting("pictureduration", "5.000000");
    writer->getSettingsElement()->AddChild(new wxXmlNode(wxXML_ELEMENT_NODE, "added"));
    writer->writeSetting("transitionduration", "1.000000");
    std::vector<std::string> tracks;
    for (const wxXmlNode* child = writer->getTracksElement()->GetChildren(); child; child = child->GetNext())
        tracks.push_back(child->GetName().utf8_string() +
                         (child->HasAttribute("index") ? child->GetAttribute("index").utf8_string() : ""));
    // One picture, the added node, one transition and 1000 pictures make 1003 children.
    ASSERT_EQ(tracks.size(), 1003u);
    EXPECT_EQ(std::vector<std::string>(tracks.begin(), tracks.begin() + 4),
              (std::vector<std::string>{"picture0", "added", "transition1", "picture2"}));
    // The added node has no index, so 1002 written items are numbered from 0 to 1001.
    EXPECT_EQ(tracks.back(), "picture1001");
    std::vector<std::string> settings;
    for (const wxXmlNode* child = writer->getSettingsElement()->GetChildren(); child; child = child->GetNext())
        settings.push_back(child->GetName().utf8_string() + " " + child->GetAttribute("key").utf8_string());
    // The added node has no key, which leaves an empty text after the separating space.
    EXPECT_EQ(settings, (std::vector<std::string>{"setting pictureduration", "added ", "setting transitionduration"}));

    const std::string bytes = writer->getXmlBytes();
    EXPECT_EQ(bytes, writer->getXml().utf8_string());
    // The letter stands in the bytes as plain UTF-8 and not as a character reference.
    EXPECT_NE(bytes.find("name=\"Sommer \xc3\xa4\""), std::string::npos);
}

// A render writer's description is printed with the project where its tree would stand, the same at every call.
TEST(XmlWriterDocument, TheDescriptionIsPrintedInItsPlace)
{
    writer_test::prepareHost();
    const P<med::CXmlWriter> writer = med::CXmlWriter::create(true, 2);
    const P<med::CTracklistSlideshowXmlWriter> render =
        med::CTracklistSlideshowXmlWriter::create(false, *wxBLACK, false);
    // Both writers get the same 600 pictures, laid end to end: 600 * 5.0 seconds give the 3000 in
    // the duration attribute checked below.
    for (int i = 0; i < 600; ++i) {
        writer->writePicture(wxFileName("/p/a.jpg"), 5.0, 5.0 * i, 5, 0, *wxBLACK, false, false, true, nullptr);
        render->writePicture(wxFileName("/p/a.jpg"), 5.0, 5.0 * i, 5, 0, *wxBLACK, false, false, true, nullptr);
    }
    // Here the render writer itself is handed over, through its base class, in place of a finished
    // element tree.
    writer->setEmbeddedRenderDescription(P<med::CKestrelWriterBase>(render.get()));
    const std::string bytes = writer->getXmlBytes();
    EXPECT_EQ(writer->getXmlBytes(), bytes);
    EXPECT_NE(bytes.find("<display-system norm=\"pal\" aspect-ratio=\"16:9\"/>\n <kestrel-xml>\n  <infile>\n"
                         "   <videotracklist duration=\"3000\" id=\"movietrack0\">\n    <track "),
              std::string::npos)
        << bytes.substr(0, 3000);
    // The indentation continues across the inserted description: its lists stand three levels
    // deep, as they would if they were nodes of the project's tree.
    EXPECT_NE(bytes.find("    </track>\n   </videotracklist>\n   <audiotracklist"), std::string::npos);
    EXPECT_NE(bytes.find("   </audiotracklist>\n  </infile>\n </kestrel-xml>\n <title default=\"\" name=\"\"/>\n"
                         "</movieeditor>\n"),
              std::string::npos);

    // Text only the toolkit knows how to write is written by its Save, the description's tree in its place.
    const P<med::CXmlWriter> odd = med::CXmlWriter::create(true, 2);
    odd->setEmbeddedRenderDescription(P<med::CKestrelWriterBase>(render.get()));
    // 0xD800 is half of a surrogate pair and no character by itself, so it has no valid UTF-8
    // form.
    odd->setTitle(wxS("a") + wxString(wchar_t(0xD800)) + wxS("b"));
    const std::string oddBytes = odd->getXmlBytes();
    wxMemoryOutputStream out;
    ASSERT_TRUE(odd->getDocument().Save(out, 1));
    // The stream's buffer has no terminating zero, so the string is built from its start and its
    // length.
    EXPECT_EQ(oddBytes, std::string(static_cast<const char*>(out.GetOutputStreamBuffer()->GetBufferStart()),
                                    std::size_t(out.GetLength())));
    EXPECT_NE(oddBytes.find("<kestrel-xml>\n  <infile>\n   <videotracklist"), std::string::npos);
}

} // namespace
