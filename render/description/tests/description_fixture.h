/*
 * Gives the tests a round trip between description nodes and text, so that they can compare plain
 * strings. print() writes a node under a name the caller picks, CParsed parses text and keeps the
 * document alive while its root is read, and reprint() chains the two through a fresh node.
 * errorText() turns a thrown library exception into its message for the same kind of comparison.
 * buildFullTree() fills its tracks by position, so the order of its steps matters.
 */
#pragma once
// Helpers of the render-description tests: printing a node, reading an element from text, and a
// tree that holds every item and parameter kind.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/error/error.h"
#include "framework/core/io/uri.h"
#include "render/description/infile.h"
#include "render/description/node_text.h"
#include "render/description/render_filters.h"
#include "render/description/track_items.h"

namespace testing_infile {

using namespace kestrel::infilexml;

inline std::string print(const IInfileXmlNode& node, const char* name)
{
    return writeNodeAsBytes(node, name);
}

// Parses text and hands its root element to the test.
class CParsed
{
public:
    explicit CParsed(const std::string& text)
    {
        // The legacy encoding makes TinyXML take the text byte by byte instead of decoding it as
        // UTF-8. A parse error is reported with EXPECT, because a fatal assertion cannot be used
        // in a constructor, so the test carries on after it.
        m_document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        EXPECT_FALSE(m_document.Error()) << text;
    }
    // The text must contain a root element, as the pointer is dereferenced unchecked. The
    // reference points into m_document and is valid only while this object lives.
    const TiXmlElement& root() const { return *m_document.RootElement(); }

private:
    TiXmlDocument m_document;
};

// Reads into a node fresh from create(), so attributes missing from the text show up with whatever
// a new node and read() give them.
template <class T> std::string reprint(const std::string& text, const char* name)
{
    CParsed parsed(text);
    auto node = T::create();
    node->read(parsed.root());
    return print(*node, name);
}

// Only the library's own exceptions are turned into text; others pass through to the test
// framework. The fixed text at the end makes an action that did not throw fail a comparison with
// an expected message.
inline std::string errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const peru::CException& e) {
        return e.getText().str();
    }
    return "(no error)";
}

// A tree with every item and parameter kind.
inline peru::P<CInfile> buildFullTree()
{
    // getTrack() below takes the position in the list, not the track's index attribute: the track
    // created with index 9999999 is fetched as number 7, and later tracks use the indexes 1 and 0
    // again. A track inserted in the middle would shift the numbers after it.
    peru::P<CInfile> infile = CInfile::create();
    infile->setId("show");
    peru::P<CVideoTracklist> video = infile->getVideoTracklist();
    video->setListId("main");
    video->setDuration(3600.5);

    peru::P<CVideo> clip = CVideo::create(1.25, 10, peru::String(std::string("file:///home/u/Grüße.mp4")));
    clip->setId("clip1");
    clip->setClippingRect(CRect::create(1, 2, 640, 480));
    clip->setMirrorHorizontal(true);
    peru::P<CTrack> track = CTrack::create(0, 0, 10);
    track->setX(0.25);
    track->setWidth(0.5);
    track->setItem(clip);
    video->addTrack(track);

    peru::P<CVideoTracklist> nested = CVideoTracklist::create();
    nested->setListId("inner");
    nested->setDuration(4);
    peru::P<CVideo> byId = CVideo::create();
    // This video has no source of its own and names another infile by id, the alternative to the
    // file URI used for clip.
    byId->setInfileId("other");
    nested->addTrack(CTrack::create(0, 0, 4));
    nested->getTrack(0)->setItem(byId);
    peru::P<CTrack> nestTrack = CTrack::createIndexed(1, 10, 4);
    nestTrack->setItem(nested);
    video->addTrack(nestTrack);

    peru::P<CTrack> loopTrack = CTrack::create(2, 14, 30);
    // A clip of 5 in a track of 30 is shorter than its track, so setItemLooping() wraps it; this
    // is how the tree gets its loop element.
    loopTrack->setItemLooping(CVideo::create(0, 5, "file:///a.avi"), 5, 30);
    video->addTrack(loopTrack);

    peru::P<CTheme> theme = CTheme::create(12, "themes/wave.theme");
    // The movies cover both ways of naming a source: one whose src is empty gets an infile id
    // instead.
    for (const char* src : {"file:///m1.mpg", "", "file:///m3.mpg"}) {
        peru::P<CMovie> movie = CMovie::create();
        movie->setSrc(src);
        if (!*src)
            movie->setInfileId("movie2");
        theme->addMovie(movie);
    }
    video->addTrack(CTrack::create(3, 44, 12));
    video->getTrack(3)->setItem(theme);

    peru::P<CEffect> effect = CEffect::create();
    effect->setUri(peru::parseURI("kestrel-filter:fade"));
    effect->addFloatParameter(CFloat::create("alpha", 0.5));
    effect->addIntegerParameter(CInteger::create("steps", -3));
    effect->addStringParameter(CString::create("mode", "soft"));
    video->addTrack(CTrack::create(4, 0, 2));
    video->getTrack(4)->setItem(effect);

    peru::P<CPicture> picture = CPicture::create();
    picture->setUri(peru::parseURI("file:///p.jpg"));
    picture->setRotation(90);
    picture->setShadow(true);
    picture->setStart({0.1, 0.2, 1});
    picture->setEnd({0.3, 0.4, 1.5});
    picture->setColor({10, 20, 30});
    video->addTrack(CTrack::create(5, 2, 3));
    video->getTrack(5)->setItem(picture);

    peru::P<CFilter> filter = CFilter::create(2, "transitions/fade.filter");
    filter->addFloatParameter("speed", 1.5);
    filter->addStringParameter("fadein", "true");
    peru::P<CString> mime = CString::create("text", peru::String(std::string("Grüße")));
    // Non-ASCII text with base64 switched on makes this parameter use the CDATA form, next to
    // plain string parameters in the same filter.
    mime->setBase64(true);
    filter->addParameter(mime);
    filter->addParameter(CBool::create());
    filter->addParameter(CUri::create("image", "file:///x.png"));
    filter->addParameter(CInteger::create("count", 7));
    video->addTrack(CTrack::create(6, 1, 2));
    video->getTrack(6)->setItem(filter);

    peru::P<CCreditsFilter> credits = CCreditsFilter::create(5);
    credits->addPluginData("<page n=\"1\"/>");
    credits->addPluginData("<page n=\"2\"/>");
    video->addTrack(CTrack::create(9999999, 0, 5));
    video->getTrack(7)->setItem(credits);
    peru::P<CSubtitleFilter> subtitle = CSubtitleFilter::create(3);
    subtitle->setPluginData("PGRvYz4=");
    video->addTrack(CTrack::create(10000000, 1, 3));
    video->getTrack(8)->setItem(subtitle);
    peru::P<CAuthoringFilter> authoring = CAuthoringFilter::create(5);
    authoring->setSkinPath("skins/blue");
    authoring->setPluginData("<doc/>");
    authoring->setNoAlpha(true);
    video->addTrack(CTrack::create(1, 0, 5));
    video->getTrack(9)->setItem(authoring);
    video->addTrack(CTrack::create(0, 0, 3));
    video->getTrack(10)->setItem(CBlackFrameFilter::create(3));
    video->addTrack(CTrack::create(0, 3, 3));
    video->getTrack(11)->setItem(CMergeFilter::create(3));
    // The only disabled track in the tree, which brings in the other value of the enabled
    // attribute.
    video->getTrack(11)->setEnabled(false);

    peru::P<CAudioTracklist> audio = infile->getAudioTracklist();
    audio->setDuration(20);
    peru::P<CAudio> music = CAudio::create(0, 20, "file:///song.mp3");
    music->setFadeIn(1.5);
    music->setFadeOut(2);
    audio->addTrack(CTrack::create(0, 0, 20));
    audio->getTrack(0)->setItem(music);
    audio->addTrack(CTrack::create(1, 20, 4));
    audio->getTrack(1)->setItem(CSilentAudio::create(4));
    return infile;
}

} // namespace testing_infile
