/*
 * Checks how a graphic document becomes a render description: layers of plain graphics turn into
 * authoring tracks, and moving pictures turn into tracks supplied by a factory. Pages are built
 * from strings of letters, run through the creator with a fake factory, and the resulting video
 * tracks are read back as a string of letters to compare. The fake factory also records the
 * matrix, sizes, filters and stores it was given, so the tests can examine both sides of the
 * exchange. Several results are additionally written as text and read by the engine's own reader.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "engine/tests/description_support/engine_reads.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_basic_elements.h"
#include "render/description/node_text.h"
#include "render/writers/document_description.h"

namespace ix = kestrel::infilexml;
using graphics::kestrel::CInfileCreator;

namespace {

// Placement of one factory track as fractions of the output frame: 0.25, 0.25, 0.5, 0.5 is a
// half-size picture in the middle. A width or height of 0 stands for the full frame, which is why
// four zeros cover it.
struct DocumentDescriptionGeometry
{
    double x, y, width, height;
};

// A moving picture: the fake factory renders it as the tracks it lists.
class CDocumentDescriptionMovie : public graphics::CGraphicElement, public graphics::kestrel::IElement
{
public:
    explicit CDocumentDescriptionMovie(std::vector<DocumentDescriptionGeometry> tracks) : tracks(std::move(tracks)) {}
    static peru::P<graphics::CGraphicElement> Create(std::vector<DocumentDescriptionGeometry> tracks)
    {
        return peru::adoptPtr<graphics::CGraphicElement>(new CDocumentDescriptionMovie(std::move(tracks)));
    }
    // The track list is passed by value, so a clone has its own list and makes the same tracks as
    // its source.
    peru::P<graphics::CGraphicElement> Clone() const override { return Create(tracks); }
    int GetType() const override { return graphics::kTypeRectangle; }
    wxString GetCustomTypeName() const override { return "test-movie"; }

    // Public because the factory reads the list directly. An empty list is a movie for which no
    // track is made.
    std::vector<DocumentDescriptionGeometry> tracks;
};

// Goes to an element layer without offering the element interface.
class CDocumentDescriptionBareElement : public graphics::CGraphicElement
{
public:
    peru::P<graphics::CGraphicElement> Clone() const override
    {
        return peru::adoptPtr<graphics::CGraphicElement>(new CDocumentDescriptionBareElement());
    }
    int GetType() const override { return graphics::kTypeRectangle; }
    wxString GetCustomTypeName() const override { return "test-bare"; }
};

// Stands in for the real factory. It sorts elements into layers, makes the tracks a movie lists,
// and keeps what it was handed for the tests to check afterwards.
class CDocumentDescriptionFactory : public peru::CObject, public graphics::kestrel::IInfileFactory
{
public:
    void classify(graphics::kestrel::IInfileCreator*, graphics::CGraphicLayers& layers,
                  const peru::P<graphics::CGraphicElement>& element, const graphics::CDoubleRect&) override
    {
        // Both test classes go to layer type 1 and everything else to type 0. The bare element has
        // to be sent there too, or the case of an element layer without the element interface
        // would never arise.
        const bool own = dynamic_cast<CDocumentDescriptionMovie*>(element.get()) ||
                         dynamic_cast<CDocumentDescriptionBareElement*>(element.get());
        layers.GetOrAddTopLayer(own ? 1 : 0)->AddItem(element);
    }
    // Reports success even when the movie lists no tracks, so the creator has to notice from the
    // track list itself that nothing was added. The cast to the movie is unchecked, so an element
    // of another class must never be passed in.
    bool fill(graphics::kestrel::IInfileCreator*, const peru::P<ix::CInfile>&,
              const peru::P<ix::CVideoTracklist>& tracks, const peru::P<graphics::CGraphicElement>& element,
              graphics::CMatrixStack& matrices, double duration, const graphics::CDoublePoint& outputSize) override
    {
        // Each call overwrites these three values. A test that reads them should have a single
        // movie on its page, or it sees only the last one.
        matrix = matrices.current;
        fillDuration = duration;
        fillSize = outputSize;
        for (const DocumentDescriptionGeometry& g : static_cast<CDocumentDescriptionMovie&>(*element).tracks) {
            // The index 99 is a placeholder that the creator must replace, since the shape check
            // expects indices counting up from 0. Starting at 1 and lasting one second less than
            // the show makes the track's times differ from the full-length tracks: a show of 8
            // gives start 1 and duration 7.
            peru::P<ix::CTrack> track = ix::CTrack::create(99, 1, duration - 1);
            track->setX(g.x);
            track->setY(g.y);
            track->setWidth(g.width);
            track->setHeight(g.height);
            // The item's class is what marks the track as a factory track when the shape is read.
            track->setItem(ix::CVideo::create(0, duration - 1, "movie.mpg"));
            tracks->addTrack(track);
        }
        return true;
    }
    // Notes the filter and its store as a pair, so both lists have the same length and order.
    void finishFilter(const peru::P<ix::CAuthoringFilter>& filter, graphics::IResourceOutputStore* store) override
    {
        finished.push_back(filter.get());
        stores.push_back(store);
    }

    graphics::CMatrix matrix;
    double fillDuration = 0;
    graphics::CDoublePoint fillSize;
    // Plain pointers that keep nothing alive. They may be compared only while the description that
    // owns the filters still exists.
    std::vector<const ix::CAuthoringFilter*> finished;
    std::vector<graphics::IResourceOutputStore*> stores;
};

// Position and size are in the units of the page's content box, not fractions of the frame as for
// the movie tracks.
peru::P<graphics::CGraphicElement> descriptionRectangle(double x, double y, double w, double h)
{
    peru::P<graphics::CGraphicElement> e = graphics::CGraphicRectangle::Create();
    e->SetSize(w, h);
    e->SetTopLeft(x, y);
    return e;
}

// One element per letter: g graphics, F a movie covering the frame, H a movie in half the frame,
// E a movie the factory makes no tracks for, X an element layer without the element interface.
peru::P<graphics::CGraphicDocument> descriptionPage(const std::string& letters)
{
    peru::P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
    // The same size as the output most tests ask for, so the page maps onto the frame without
    // scaling there.
    page->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 720.0, 576.0));
    for (char c : letters) {
        switch (c) {
        case 'g':
            page->AddElement(descriptionRectangle(10, 10, 50, 20));
            break;
        case 'F':
            // One track with all four values 0, which is not the same as the empty list used for E
            // below.
            page->AddElement(CDocumentDescriptionMovie::Create({{0, 0, 0, 0}}));
            break;
        case 'H':
            page->AddElement(CDocumentDescriptionMovie::Create({{0.25, 0.25, 0.5, 0.5}}));
            break;
        case 'E':
            page->AddElement(CDocumentDescriptionMovie::Create({}));
            break;
        case 'X':
            page->AddElement(peru::adoptPtr<graphics::CGraphicElement>(new CDocumentDescriptionBareElement()));
            break;
        default:
            // An unknown letter fails the test but does not stop it. The page is then built
            // without that element.
            ADD_FAILURE() << c;
        }
    }
    return page;
}

// Gives null both when the track's item is not a filter and when the filter lacks the parameter.
// Callers cast the result dynamically, and a null pointer stays null through that cast, so one
// check afterwards covers every case.
peru::P<ix::CFilterParam> descriptionParam(const ix::CTrack& track, const char* name)
{
    auto* filter = dynamic_cast<ix::CFilter*>(track.getItem().get());
    return filter ? filter->findParameter(name) : peru::P<ix::CFilterParam>();
}

// A letter per video track: A authoring without alpha, a authoring with alpha, B black frame, M merge,
// v a factory track. Indices must count up from 0.
std::string descriptionShape(const ix::CInfile& infile)
{
    std::string shape;
    const ix::CVideoTracklist& video = *infile.getVideoTracklist();
    for (std::int32_t i = 0; i < video.getTrackCount(); ++i) {
        const ix::CTrack& track = *video.getTrack(i);
        // Checked for each track, so every test that reads a shape also proves that the factory's
        // index of 99 was replaced.
        EXPECT_EQ(track.getIndex(), i);
        const ix::CTrackItem* item = track.getItem().get();
        if (dynamic_cast<const ix::CAuthoringFilter*>(item)) {
            // A filter without the parameter counts as one with alpha, so an A needs the parameter
            // to be present and true.
            auto* noAlpha = dynamic_cast<ix::CBoolean*>(descriptionParam(track, "noalpha").get());
            shape += noAlpha && noAlpha->getValue() ? 'A' : 'a';
        } else if (dynamic_cast<const ix::CBlackFrameFilter*>(item)) {
            shape += 'B';
        } else if (dynamic_cast<const ix::CMergeFilter*>(item)) {
            shape += 'M';
        } else if (dynamic_cast<const ix::CVideo*>(item)) {
            shape += 'v';
        } else {
            // No expected shape contains this mark, so an item of an unknown class shows up as a
            // mismatch at its position.
            shape += '?';
        }
    }
    return shape;
}

// Writes the description as text and has the engine's reader parse it, so a form the engine would
// not accept fails here even if the objects look right. One audio track is expected whatever the
// page holds, because the silence is written for every show. A failed assertion leaves only this
// helper, and the calling test goes on.
void expectEngineReads(ix::CInfile& infile, std::size_t videoTracks)
{
    const std::string bytes = ix::textBytes(ix::writeNodeAsText(infile, "infile"));
    std::shared_ptr<kestrel::render::Description> read = kestrel::render::testing::engineReads(bytes);
    ASSERT_TRUE(read && read->video && read->audio);
    EXPECT_EQ(read->video->tracks.size(), videoTracks);
    EXPECT_EQ(read->audio->tracks.size(), 1u);
}

// Turns a document into comparable text. Two documents with equal content still differ in their
// identities, so those are replaced by a fixed mark before the text is returned.
std::string descriptionSaved(graphics::CGraphicContainer& document)
{
    auto node = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "graphicdocument");
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    document.SaveXml(node.get(), store.get());
    wxXmlDocument xml;
    // The XML document takes over the node and deletes it, hence the release from the unique
    // pointer.
    xml.SetRoot(node.release());
    wxStringOutputStream out;
    xml.Save(out, wxXML_NO_INDENTATION);
    // Identities are addresses.
    return std::regex_replace(out.GetString().utf8_string(), std::regex("unique=\"[0-9-]+\""), "unique=\"#\"");
}

} // namespace

// Without any elements the video list still exists with its full duration but holds no track, not
// even a black frame. The audio list holds a single silent track over the whole 12.5 seconds.
TEST(DocumentDescription, EmptyPageGivesSilenceAndNoVideoTracks)
{
    peru::P<CDocumentDescriptionFactory> factory = peru::adoptPtr(new CDocumentDescriptionFactory());
    peru::P<ix::CInfile> infile = CInfileCreator::create(descriptionPage(""), factory)->createInfile(12.5, {720, 576});

    const ix::CVideoTracklist& video = *infile->getVideoTracklist();
    EXPECT_EQ(video.getListId(), peru::String("video"));
    EXPECT_DOUBLE_EQ(video.getDuration(), 12.5);
    EXPECT_EQ(video.getTrackCount(), 0);
    const ix::CAudioTracklist& audio = *infile->getAudioTracklist();
    EXPECT_EQ(audio.getListId(), peru::String("audio"));
    EXPECT_DOUBLE_EQ(audio.getDuration(), 12.5);
    ASSERT_EQ(audio.getTrackCount(), 1);
    const ix::CTrack& silence = *audio.getTrack(0);
    EXPECT_EQ(silence.getIndex(), 0);
    EXPECT_DOUBLE_EQ(silence.getStart(), 0);
    EXPECT_DOUBLE_EQ(silence.getDuration(), 12.5);
    auto* item = dynamic_cast<ix::CSilentAudio*>(silence.getItem().get());
    ASSERT_NE(item, nullptr);
    EXPECT_DOUBLE_EQ(item->getDuration(), 12.5);
    expectEngineReads(*infile, 0);
}

// Each page is written as letters and compared with the letters of its tracks from bottom to top.
// In "gFgHH" the graphics give A, the full-frame movie v, the next graphics a, and each of the two
// half-size movies v followed by M.
TEST(DocumentDescription, LayersBecomeTracksInOrder)
{
    const struct
    {
        const char* page;
        const char* shape;
    } cases[] = {
        {"g", "A"},
        {"gg", "A"},          // consecutive graphics share one layer
        {"gFg", "Ava"},       // only the bottom authoring track is opaque
        {"E", "B"},           // nothing from the factory: black frame, no merge
        {"F", "v"},           // the factory's track covers the frame
        {"H", "BvM"},         // a smaller picture needs the black frame, the two are merged
        {"FgF", "vavM"},      // a graphics layer ends a run of element layers: one merge, at the end
        {"gFgHH", "AvavMvM"}, // graphics, full-frame movie, graphics, two pictures in a row
        {"X", ""},            // an element layer without the element interface is skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // A fresh factory for each page, as its records would otherwise add up over the cases.
        peru::P<CDocumentDescriptionFactory> factory = peru::adoptPtr(new CDocumentDescriptionFactory());
        peru::P<ix::CInfile> infile =
            CInfileCreator::create(descriptionPage(c.page), factory)->createInfile(8, {720, 576});
        const std::string shape = descriptionShape(*infile);
        EXPECT_EQ(shape, c.shape);

        // Every authoring filter, and only those, is handed to the factory once, with the creator's store.
        std::vector<const ix::CAuthoringFilter*> made;
        // Collected from the bottom track up. The later comparison with the factory's list
        // therefore checks the order of the calls as well as their number.
        for (std::int32_t i = 0; i < infile->getVideoTracklist()->getTrackCount(); ++i) {
            const ix::CTrack& track = *infile->getVideoTracklist()->getTrack(i);
            if (auto* filter = dynamic_cast<const ix::CAuthoringFilter*>(track.getItem().get()))
                made.push_back(filter);
            // Factory tracks are left out because they keep their own times. The remaining tracks
            // must last the whole show, in the track as well as in its filter. The cast to a
            // reference throws if such an item is not a filter.
            if (!dynamic_cast<const ix::CVideo*>(track.getItem().get())) {
                EXPECT_DOUBLE_EQ(track.getStart(), 0);
                EXPECT_DOUBLE_EQ(track.getDuration(), 8);
                EXPECT_DOUBLE_EQ(dynamic_cast<const ix::CFilter&>(*track.getItem()).getDuration(), 8);
            }
        }
        EXPECT_EQ(factory->finished, made);
        // No source was set on the creator, so the factory must receive a null store.
        for (graphics::IResourceOutputStore* store : factory->stores)
            EXPECT_EQ(store, nullptr);
        expectEngineReads(*infile, shape.size());
    }
}

// The creator may renumber a factory track but must leave the rest alone. With a show of 8 the
// fake factory's start of 1 and duration of 7 have to come through, as does the placement by
// fractions.
TEST(DocumentDescription, FactoryTracksKeepTheirTimesAndGeometry)
{
    peru::P<CDocumentDescriptionFactory> factory = peru::adoptPtr(new CDocumentDescriptionFactory());
    peru::P<ix::CInfile> infile = CInfileCreator::create(descriptionPage("H"), factory)->createInfile(8, {720, 576});
    ASSERT_EQ(descriptionShape(*infile), "BvM");
    // Track 0 is the black frame that the half-size picture needs, so the factory's track is the
    // second.
    const ix::CTrack& track = *infile->getVideoTracklist()->getTrack(1);
    EXPECT_DOUBLE_EQ(track.getStart(), 1);
    EXPECT_DOUBLE_EQ(track.getDuration(), 7);
    EXPECT_DOUBLE_EQ(track.getX(), 0.25);
    EXPECT_DOUBLE_EQ(track.getWidth(), 0.5);
}

// The cases fit one rule: the frame counts as covered when neither x nor y is above 0 and width
// and height are each either 0 or at least 1. The sizes are judged apart from the position, so -5,
// -5, 2, 0 counts as covering, while a width of 0.5 or an x of 0.1 calls for the black frame.
TEST(DocumentDescription, BlackFrameUnlessTheFirstFactoryTrackCoversTheFrame)
{
    const struct
    {
        DocumentDescriptionGeometry first;
        bool black;
    } cases[] = {
        {{0, 0, 0, 0}, false},   {{0, 0, 1, 1}, false},  {{-5, -5, 2, 0}, false}, {{0, 0, 0.5, 0}, true},
        {{0, 0, 0, 0.99}, true}, {{0.1, 0, 0, 0}, true}, {{0, 0.1, 1, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first.x << " " << c.first.y << " " << c.first.width << " "
                                        << c.first.height);
        peru::P<graphics::CGraphicDocument> page = descriptionPage("");
        // Only the first track counts; the second never covers the frame.
        page->AddElement(CDocumentDescriptionMovie::Create({c.first, {0.5, 0.5, 0.1, 0.1}}));
        peru::P<CDocumentDescriptionFactory> factory = peru::adoptPtr(new CDocumentDescriptionFactory());
        peru::P<ix::CInfile> infile = CInfileCreator::create(page, factory)->createInfile(3, {720, 576});
        // Both tracks of the one movie share a single merge at the end, with or without the black
        // frame below them.
        EXPECT_EQ(descriptionShape(*infile), c.black ? "BvvM" : "vvM");
    }
}

// The content box is 100 by 56.25 and the output 1280 by 720, so both directions scale by 12.8.
// The corner 10, 5 must land on 0, 0 and the corner 110, 61.25 on 1280, 720.
TEST(DocumentDescription, FactoryMatrixMapsTheContentBoxOntoTheOutputFrame)
{
    peru::P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
    // The box does not start at 0, 0, so a matrix that scales without moving the origin first
    // would fail.
    page->SetContentBox(graphics::CDoubleRect(10.0, 5.0, 100.0, 56.25));
    // The movie lists no tracks because only the values passed to the factory matter here.
    page->AddElement(CDocumentDescriptionMovie::Create({}));
    peru::P<CDocumentDescriptionFactory> factory = peru::adoptPtr(new CDocumentDescriptionFactory());
    peru::P<CInfileCreator> creator = CInfileCreator::create(page, factory);
    creator->createInfile(4.5, {1280, 720});

    const graphics::CDoublePoint topLeft = graphics::CMatrix::TransformPoint(factory->matrix, {10, 5});
    const graphics::CDoublePoint bottomRight = graphics::CMatrix::TransformPoint(factory->matrix, {110, 61.25});
    EXPECT_NEAR(topLeft.x, 0, 1e-9);
    EXPECT_NEAR(topLeft.y, 0, 1e-9);
    EXPECT_NEAR(bottomRight.x, 1280, 1e-9);
    EXPECT_NEAR(bottomRight.y, 720, 1e-9);
    EXPECT_DOUBLE_EQ(factory->fillDuration, 4.5);
    EXPECT_DOUBLE_EQ(factory->fillSize.x, 1280);
    EXPECT_DOUBLE_EQ(factory->fillSize.y, 720);
    EXPECT_DOUBLE_EQ(creator->getOutputSize().x, 1280);
}

// Takes the document out of each authoring track and compares it with one built from the same
// elements, proving that a layer's content survives the way through XML and Base64.
TEST(DocumentDescription, AuthoringTrackCarriesTheLayerAsADocument)
{
    peru::P<graphics::CGraphicDocument> page = graphics::CGraphicDocument::Create();
    page->SetContentBox(graphics::CDoubleRect(0.0, 0.0, 720.0, 576.0));
    peru::P<graphics::CGraphicElement> below1 = descriptionRectangle(10, 20, 100, 50);
    peru::P<graphics::CGraphicElement> below2 = descriptionRectangle(300, 200, 40, 40);
    peru::P<graphics::CGraphicElement> above = descriptionRectangle(500, 400, 80, 60);
    page->AddElement(below1);
    page->AddElement(below2);
    page->AddElement(CDocumentDescriptionMovie::Create({{0, 0, 0, 0}}));
    page->AddElement(above);
    peru::P<CDocumentDescriptionFactory> factory = peru::adoptPtr(new CDocumentDescriptionFactory());
    peru::P<ix::CInfile> infile = CInfileCreator::create(page, factory)->createInfile(6, {720, 576});
    ASSERT_EQ(descriptionShape(*infile), "Ava");

    // The elements expected in each authoring track, paired by position with the track numbers
    // below. Track 1 is the movie between the two graphics layers and carries no document.
    const std::vector<std::vector<peru::P<graphics::CGraphicElement>>> layers = {{below1, below2}, {above}};
    const std::int32_t tracks[] = {0, 2};
    for (std::size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        const ix::CTrack& track = *infile->getVideoTracklist()->getTrack(tracks[i]);
        auto* skin = dynamic_cast<ix::CString*>(descriptionParam(track, "skinpath").get());
        ASSERT_NE(skin, nullptr);
        // The parameter has to be present although its text is empty.
        EXPECT_TRUE(skin->getValue().isEmpty());
        auto* data = dynamic_cast<ix::CPassThrough*>(descriptionParam(track, "plugindata").get());
        ASSERT_NE(data, nullptr);
        const std::string text = data->getValue().str();
        // Checked before decoding: padded Base64 has a length divisible by 4 and uses only the
        // characters listed below.
        ASSERT_EQ(text.size() % 4, 0u) << "padded Base64";
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        const std::vector<unsigned char> bytes = graphics::Base64Decode(text);
        const std::string xmlText(bytes.begin(), bytes.end());
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the text begins with the XML declaration.
        EXPECT_EQ(xmlText.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << xmlText.substr(0, 60);

        // The stream reads from the decoded bytes in place, so they must stay alive until the XML
        // is loaded.
        wxMemoryInputStream in(bytes.data(), bytes.size());
        wxXmlDocument xml;
        ASSERT_TRUE(xml.Load(in));
        EXPECT_EQ(xml.GetRoot()->GetName(), "graphicdocument");
        peru::P<graphics::CGraphicDocument> read = graphics::CGraphicDocument::Create();
        peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
        read->LoadXml(xml.GetRoot(), store.get());

        // Built from clones, so the elements of the source page are not themselves put into a
        // second document. The content box is taken over because it is part of what each layer's
        // document has to keep.
        peru::P<graphics::CGraphicDocument> expected = graphics::CGraphicDocument::Create();
        expected->SetContentBox(page->GetContentBox());
        for (const auto& element : layers[i])
            expected->AddElement(element->Clone());
        // Stops on a differing count, which is easier to read than two long texts that do not
        // match.
        ASSERT_EQ(read->GetCount(), expected->GetCount());
        EXPECT_EQ(descriptionSaved(*read), descriptionSaved(*expected));
    }
}

TEST(DocumentDescription, GivenStoreReachesTheFactory)
{
    peru::P<CDocumentDescriptionFactory> factory = peru::adoptPtr(new CDocumentDescriptionFactory());
    peru::P<CInfileCreator> creator = CInfileCreator::create(descriptionPage("gFg"), factory);
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    // The source has to be set before the description is made, since the store is passed on while
    // the filters are being finished.
    creator->setSource(store);
    peru::P<ix::CInfile> infile = creator->createInfile(2, {720, 576});
    EXPECT_EQ(descriptionShape(*infile), "Ava");
    // The page has two graphics layers and so two authoring filters. The movie between them is not
    // finished by the factory and adds no store.
    ASSERT_EQ(factory->stores.size(), 2u);
    for (graphics::IResourceOutputStore* given : factory->stores)
        EXPECT_EQ(given, static_cast<graphics::IResourceOutputStore*>(store.get()));
}
