/*
 * Supplies both directions of a disc-menu test. buildContent makes a tree, bytesOf and printNode
 * turn a tree or a single node into text, and CParsed turns text back into an element from which a
 * node can read. errorText runs an action and returns its error message as a string, so that
 * expected failures can be compared like other values.
 */
#pragma once
// Helpers of the disc-menu tests: the bytes of a printed content, reading nodes from text, and a
// small content with every kind of node.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/error/error.h"
#include "render/description/node_text.h"
#include "render/description/track_items.h"
#include "render/discmenu/content.h"

namespace testing_discmenu {

using namespace brm::discmenuxml;

inline std::string bytesOf(const CContent& content)
{
    return kestrel::infilexml::textBytes(content.toXmlText());
}

// Plays the part of the parent: it creates and names the element, then lets the node fill it. This
// prints one node without a content around it, and an error raised by the node's write reaches the
// caller.
inline std::string printNode(const IDiscMenuNode& node, const char* name)
{
    TiXmlElement element(name);
    node.write(element);
    TiXmlPrinter printer;
    // Tabs and plain line feeds, the layout that kGolden also has.
    printer.SetIndent("\t");
    printer.SetLineBreak("\n");
    element.Accept(&printer);
    return printer.Str();
}

// Owns the parsed document. The element from root() belongs to it, so the object must stay alive
// as long as that reference is used, and the text needs a root element.
class CParsed
{
public:
    explicit CParsed(const std::string& text)
    {
        // With the legacy encoding TinyXML handles the text byte by byte instead of interpreting
        // UTF-8 sequences.
        m_document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor. The text is added to the failure message.
        EXPECT_FALSE(m_document.Error()) << text;
    }
    const TiXmlElement& root() const { return *m_document.RootElement(); }

private:
    TiXmlDocument m_document;
};

// Catches peru::CException only; other exceptions go on to the test framework. An action that
// raises nothing yields "(no error)", so a comparison with an expected message fails readably.
inline std::string errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const peru::CException& e) {
        return e.getText().str();
    }
    return "(no error)";
}

// A render description with one video track and, when asked, one audio track.
inline peru::P<kestrel::infilexml::CInfile> description(const char* id, bool audio)
{
    using namespace kestrel::infilexml;
    // Written with its full namespace because both used namespaces have a CInfile, and the short
    // name would be ambiguous here.
    peru::P<kestrel::infilexml::CInfile> infile = kestrel::infilexml::CInfile::create();
    infile->setId(id);
    // Appears in the golden text as index 0, start 0 and duration 5.
    peru::P<CTrack> track = CTrack::createIndexed(0, 0, 5);
    track->setItem(CVideo::create(0, 5, "file:///clip.mp4"));
    infile->getVideoTracklist()->addTrack(track);
    if (audio) {
        peru::P<CTrack> sound = CTrack::createIndexed(0, 0, 5);
        sound->setItem(CSilentAudio::create(5));
        infile->getAudioTracklist()->addTrack(sound);
    }
    return infile;
}

// Builds the content whose printed form is kGolden, so each value here has its counterpart there.
// It has two infiles and one page with two buttons, and the buttons' select actions point at each
// other.
inline peru::P<CContent> buildContent()
{
    peru::P<CContent> content = CContent::create();
    peru::P<CDisplaySettings> display = content->getDisplaySettings();
    display->setFormat(CDisplaySettings::kBluray);
    display->setAspect(CDisplaySettings::kAspect169);
    display->setDisplayFormat(CDisplaySettings::kPal);
    display->setWidth(1920);
    display->setHeight(1080);

    peru::P<CInfile> movie = CInfile::create();
    movie->setId("movie0");
    movie->setTitle(peru::String(std::string("Ferien in Köln")));
    movie->setSubtype(CInfile::kSubSlideshow);
    movie->setVideoWidth(1920);
    movie->setVideoHeight(1080);
    movie->addChapter(0);
    movie->addChapter(12.5);
    movie->setRenderDescription(description("slideshow", true));
    content->getInfiles()->addInfile(movie);

    peru::P<CInfile> background = CInfile::create();
    background->setId("mainpage");
    background->setType(CInfile::kDependent);
    background->setSubtype(CInfile::kSubBackground);
    // Without the audio track, so the golden text shows an empty audiotracklist for this infile.
    background->setRenderDescription(description("", false));
    content->getInfiles()->addInfile(background);

    peru::P<CPage> page = CPage::create();
    page->setId("mainpage");
    page->setTitle("Holidays");
    page->setFocusedId("mainpage.button0");
    page->getBackground()->setInfileId("mainpage");
    page->getHover()->setInfileId("mainpage_hover");
    page->getPalette()->setEntry(0, 0xFF102030u);
    // The third palette slot keeps its initial 0, counts as empty and is missing from the golden
    // text.
    page->getPalette()->setEntry(1, 0x80FFFFFFu);

    peru::P<CButton> play = CButton::create();
    play->setId("mainpage.button0");
    play->setRect(10, 20.25, 120.5, 40);
    // No setName call: this state relies on the default, kNormal.
    peru::P<CState> normal = CState::create();
    normal->setSource(peru::String(std::string("skins/Knöpfe/play.png")));
    // The fraction is there to test the truncation; the golden text has rect_width="120".
    normal->setRect(0, 0, 120.9, 40);
    play->addState(normal);
    peru::P<CState> hover = CState::create();
    hover->setName(CState::kHover);
    hover->setSource("skins/play_hover.png");
    hover->setRect(0, 40, 120, 40);
    play->addState(hover);
    peru::P<CAction> action = CAction::create();
    action->setType(CAction::kPlay);
    action->setInfileId("movie0");
    action->setChapter(2);
    play->addOnSelect(action);
    peru::P<CAction> down = CAction::create();
    down->setType(CAction::kSelect);
    down->setTarget("mainpage.button1");
    play->addOnDown(down);
    page->addButton(play);

    peru::P<CButton> all = CButton::create();
    all->setId("mainpage.button1");
    all->setRect(10, 80, 120.5, 40);
    // Gets no rectangle, so all four rect attributes come out as 0.
    peru::P<CState> allState = CState::create();
    allState->setSource("skins/all.png");
    all->addState(allState);
    // Gets no target, yet the golden text has an empty target attribute, because write sets it for
    // each type but kPlay.
    peru::P<CAction> playAll = CAction::create();
    playAll->setType(CAction::kPlayAll);
    all->addOnSelect(playAll);
    peru::P<CAction> up = CAction::create();
    up->setType(CAction::kSelect);
    up->setTarget("mainpage.button0");
    all->addOnUp(up);
    page->addButton(all);

    // The page's id "mainpage" is what lets CPages::write accept this list.
    content->getMenu()->getPages()->addPage(page);
    return content;
}

} // namespace testing_discmenu
