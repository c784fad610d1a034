/*
 * Tests the two graphic elements that the authoring code adds to the drawing library, an action
 * button and a movie picture, together with the factory that makes them by name. The direct tests
 * cover hints, the box shared between a button and its inner element, copying, and the moment at
 * which a picture drops its animation. The store tests write a whole document through a Base64 or
 * a Zip store and read it back, which needs the factory to be registered first, and check that
 * shared skins and movies stay shared. The last test checks the scaling arithmetic by a table,
 * without drawing.
 */
#include <gtest/gtest.h>

#include <wx/xml/xml.h>

#include "authoring/data/graphic_elements.h"
#include "framework/core/error/error.h"
#include "authoring/data/movie_animation.h"
#include "authoring/tests/fake_engine.h"
#include "authoring/tests/store_fixture.h"
#include "graphics/document/graphic_container.h"
#include "graphics/document/graphic_image.h"

using namespace authed::data;
using authoring_test::StoreKind;
using authoring_test::StoreRoundTrip;
using graphics::CGraphicElement;

namespace {

void registerFactoryOnce()
{
    // A local static is initialised once per process, so tests can call this as often as they like
    // without registering the factory a second time.
    static const bool registered = [] {
        peru::P<peru::IBase> factory;
        createGraphicElementFactory(factory);
        graphics::RegisterElementFactory(
            peru::P<graphics::IGraphicElementFactory>(peru::interfaceCast<graphics::IGraphicElementFactory>(factory.get())));
        return true;
    }();
    (void)registered;
}

peru::P<graphics::skin::CSkin> skinWithStates(const wxString& kind, const wxString& id)
{
    peru::P<graphics::skin::CSkin> skin = graphics::skin::CreateSkin(kind);
    skin->SetId(id);
    // Adds the state just when the new skin does not bring one, so that a skin of either kind ends
    // up with a "normal" state to store.
    if (!skin->GetState("normal"))
        skin->AddState(graphics::skin::CState::Create("normal"));
    return skin;
}

peru::P<CSlideshow> movieTitled(const wxString& title)
{
    peru::P<CSlideshow> movie = CSlideshow::create();
    movie->setTitle(title);
    movie->setWidth(1280);
    movie->setHeight(720);
    return movie;
}

int occurrences(const wxString& text, const wxString& part)
{
    int count = 0;
    // The search goes on one character after the last hit, so overlapping hits count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(part); at != wxString::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Names are compared without regard to case, and the empty name gives an action button. A name the
// factory does not know gives null rather than an error, as the last three rows show.
TEST(GraphicElementFactory, AnswersItsTwoKindsAndTheEmptyName)
{
    const peru::P<CGraphicElementFactory> factory = CGraphicElementFactory::create();
    const struct
    {
        const char* name;
        int kind; // 0 none, 1 action button, 2 movie image
    } cases[] = {{"", 1},
                 {"authed-state-button-action", 1},
                 {"AUTHED-State-Button-Action", 1},
                 {"movie-image", 2},
                 {"MOVIE-IMAGE", 2},
                 {"skin-button", 0},
                 {"animation-image", 0},
                 {"movie", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const peru::P<CGraphicElement> element = factory->CreateElement(c.name);
        EXPECT_EQ(element != nullptr, c.kind != 0);
        EXPECT_EQ(peru::interfaceCast<CGraphicActionButton>(element.get()) != nullptr, c.kind == 1);
        EXPECT_EQ(peru::interfaceCast<CGraphicMovieImage>(element.get()) != nullptr, c.kind == 2);
        if (element) {
            EXPECT_NE(peru::interfaceCast<graphics::kestrel::IElement>(element.get()), nullptr);
        }
    }
}

TEST(GraphicActionButton, TypesRotationAndHint)
{
    peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
    EXPECT_EQ(button->GetType(), 15);
    EXPECT_EQ(button->GetCustomTypeName(), "authed-state-button-action");
    // The button ignores a rotation: after setting 30 it still reports 0.
    button->SetRotation(30);
    EXPECT_EQ(button->GetRotation(), 0);

    button->getAction()->setType(CAction::kPlayAll);
    EXPECT_EQ(button->GetHint(), "Play All");
    peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
    image->setMovie(movieTitled("Intro"));
    // With a movie picture inside, the hint puts the movie's title before the action's text.
    button->setInnerElement(image);
    EXPECT_EQ(button->GetHint(), "Intro Play All");
}

// The inner element takes over the button's box at two moments: when it is put in, and whenever
// the button is resized or moved later. Both are checked, since code that handles just one of them
// would leave the picture at an old place.
TEST(GraphicActionButton, TheInnerElementFollowsTheButtonsBox)
{
    peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
    button->SetSize(80, 40);
    button->SetCenter(graphics::CDoublePoint(100, 50));
    peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
    button->setInnerElement(image);
    EXPECT_EQ(image->GetCenter().x, 100);
    EXPECT_EQ(image->GetSize().width, 80);
    button->SetSize(60, 30);
    button->SetCenter(graphics::CDoublePoint(10, 20));
    EXPECT_EQ(image->GetCenter().y, 20);
    EXPECT_EQ(image->GetSize().height, 30);
}

// Assign and Clone differ on purpose in the tests' expectations: after Assign both buttons point
// to the same inner element, after Clone the copy has one of its own. The action is a separate
// object after Assign, with the values carried over, so editing one button's chapter leaves the
// other's alone.
TEST(GraphicActionButton, AssignSharesTheInnerElementCloneCopiesIt)
{
    peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
    button->getAction()->setType(CAction::kPlay);
    button->getAction()->setChapter(3);
    button->setInnerElement(CGraphicMovieImage::create());

    peru::P<CGraphicActionButton> assigned = CGraphicActionButton::create();
    assigned->Assign(button.get());
    EXPECT_EQ(assigned->getInnerElement().get(), button->getInnerElement().get());
    EXPECT_NE(assigned->getAction().get(), button->getAction().get());
    EXPECT_EQ(assigned->getAction()->getChapter(), 3);

    peru::P<CGraphicElement> clone = button->Clone();
    auto* copy = peru::interfaceCast<CGraphicActionButton>(clone.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->getInnerElement());
    EXPECT_NE(copy->getInnerElement().get(), button->getInnerElement().get());
    EXPECT_NE(peru::interfaceCast<CGraphicMovieImage>(copy->getInnerElement().get()), nullptr);
    EXPECT_EQ(copy->getAction()->getType(), CAction::kPlay);
}

TEST(GraphicActionButton, AnimationFaceForwardsToTheInnerElement)
{
    peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
    EXPECT_FALSE(button->HasAnimation());
    EXPECT_FALSE(button->IsPlaying());
    EXPECT_FALSE(button->GetAnimation());
    // Without an inner element there is nothing to forward to, and both calls must simply return.
    button->Play();
    button->Stop();
    peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
    button->setInnerElement(image);
    // A picture without a movie does not count as animated; it is the movie, not the element, that
    // makes the answer true.
    EXPECT_FALSE(button->HasAnimation());
    image->setMovie(movieTitled("Intro"));
    EXPECT_TRUE(button->HasAnimation());
}

// Follows one picture through its setters. A change of scale mode or chapter throws the present
// animation away, and the next Play builds another with the new settings. The fakes keep the work
// that the animations hand to the runner waiting until drain, so no thread runs during the
// comparisons.
TEST(GraphicMovieImage, SettersDropTheAnimationAndTextsRead)
{
    peru::P<authoring_test::FakeEngine> engine(peru::adoptPtr(new authoring_test::FakeEngine()));
    peru::P<authoring_test::QueuedRunner> runner(peru::adoptPtr(new authoring_test::QueuedRunner()));
    authoring_test::FakeEngineScope scope(engine, runner);

    peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
    EXPECT_EQ(image->GetType(), 16);
    EXPECT_EQ(image->GetCustomTypeName(), "movie-image");
    EXPECT_EQ(image->GetText("anything"), "");
    image->Play();
    EXPECT_FALSE(image->GetAnimation()); // no movie, nothing to build

    peru::P<CSlideshow> movie = movieTitled("Intro");
    image->setMovie(movie);
    EXPECT_EQ(image->GetHint(), "Intro");
    image->Play();
    // Holding this reference keeps the first animation alive. If it were freed, the next one could
    // get the same address and the comparison of pointers further down would mean nothing.
    peru::P<graphics::animation::IAnimation> first = image->GetAnimation();
    ASSERT_TRUE(first);
    // Play always asks for 600 by 600.
    EXPECT_EQ(dynamic_cast<CMovieAnimation*>(first.get())->getRequestedWidth(), 600);
    image->setScaleMode(kScaleHeight);
    EXPECT_FALSE(image->GetAnimation());
    image->Play();
    ASSERT_TRUE(image->GetAnimation());
    EXPECT_NE(image->GetAnimation().get(), first.get());
    EXPECT_EQ(dynamic_cast<CMovieAnimation*>(image->GetAnimation().get())->getScaleMode(), kScaleHeight);
    image->setChapter(1);
    EXPECT_FALSE(image->GetAnimation());
    // An animation handed in from outside is ignored; the picture keeps just those it builds
    // itself.
    image->SetAnimation(first);
    EXPECT_FALSE(image->GetAnimation());
    image->Stop();
    // Runs the waiting work while the fake engine and runner are still installed.
    runner->drain();

    EXPECT_EQ(scaleModeToText(0), "scale-width");
    EXPECT_EQ(scaleModeToText(1), "scale-height");
    EXPECT_EQ(scaleModeToText(2), "scale-fitting");
    // A mode outside 0 to 2 has a text of its own, but in the other direction unknown text becomes
    // 0, and the comparison is case-sensitive: "Scale-fitting" gives 0, not 2.
    EXPECT_EQ(scaleModeToText(3), "unknown");
    EXPECT_EQ(scaleModeFromText("scale-fitting"), 2);
    EXPECT_EQ(scaleModeFromText("scale-height"), 1);
    EXPECT_EQ(scaleModeFromText("Scale-fitting"), 0);
    EXPECT_EQ(scaleModeFromText(""), 0);
}

TEST(GraphicMovieImage, CreateAnimationSizesAndStart)
{
    peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
    // Without a movie there is nothing to play, so the result is null.
    EXPECT_FALSE(image->createAnimation(100, 100));
    peru::P<CSlideshow> movie = movieTitled("Intro");
    movie->setWidth(0);
    movie->setHeight(300);
    peru::P<CChapter> chapter = CChapter::create();
    chapter->setTimestamp(0);
    movie->addChapter(chapter);
    // The variable is used again for the second chapter; the first one lives on in the movie. The
    // chapters start at 0 and 7.5, so index 1 has to give 7.5.
    chapter = CChapter::create();
    chapter->setTimestamp(7.5);
    movie->addChapter(chapter);
    image->setMovie(movie);
    image->setChapter(1);
    auto* animation = dynamic_cast<CMovieAnimation*>(image->createAnimation(0, 0).get());
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->getRequestedWidth(), 600); // the movie's width is 0
    EXPECT_EQ(animation->getRequest().width, 300); // the height is the movie's
    EXPECT_EQ(animation->getStartTime(), 7.5);
    image->setChapter(5); // a chapter the movie does not have starts at the beginning
    animation = dynamic_cast<CMovieAnimation*>(image->createAnimation(0, 0).get());
    EXPECT_EQ(animation->getStartTime(), 0);
}

// Runs the same round trip once per kind of resource store.
class StoreTest : public testing::TestWithParam<StoreKind>
{
};

TEST_P(StoreTest, BothKindsRoundTripSharingSkinsAndMovies)
{
    registerFactoryOnce();
    const peru::P<graphics::skin::CSkin> buttonSkin = skinWithStates("buttonskin", "round");
    const peru::P<graphics::skin::CSkin> frameSkin = skinWithStates("shapeskin", "frame");
    // One movie object goes into two pictures and one skin into two buttons. After reading, the
    // same pairs must again point to one object each, not to equal copies.
    const peru::P<CSlideshow> movie = movieTitled("Holiday");

    peru::P<graphics::CGraphicDocument> document = graphics::CGraphicDocument::Create();
    peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
    button->SetSkin(buttonSkin);
    button->getAction()->setType(CAction::kPlay);
    button->getAction()->setChapter(2);
    button->SetSize(120, 60);
    button->SetCenter(graphics::CDoublePoint(200, 100));
    peru::P<CGraphicMovieImage> inner = CGraphicMovieImage::create();
    inner->setMovie(movie);
    button->setInnerElement(inner);
    peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
    image->setMovie(movie);
    image->setSkin(frameSkin);
    image->setScaleMode(kScaleFitting);
    image->setChapter(0);
    // This button has a skin but no inner element, which checks that none turns up on reading.
    peru::P<CGraphicActionButton> plain = CGraphicActionButton::create();
    plain->SetSkin(buttonSkin);
    document->AddElement(button);
    document->AddElement(image);
    document->AddElement(plain);

    StoreRoundTrip trip(GetParam());
    // Writing comes first, because the text and the later read both work on what this step stored.
    trip.write([&](wxXmlNode* root, graphics::IResourceOutputStore* store) { document->SaveXml(root, store); });
    // One movie behind two images is written once.
    EXPECT_EQ(occurrences(trip.text(), "finished-files"), 1);
    // Just the free-standing picture was set to fitting; the one inside the button keeps its
    // default, so a single hit is right.
    EXPECT_EQ(occurrences(trip.text(), "scale-mode=\"scale-fitting\""), 1);

    trip.read([&](wxXmlNode* root, graphics::IResourceInputStore* store) {
        peru::P<graphics::CGraphicDocument> read = graphics::CGraphicDocument::Create();
        read->LoadXml(root, store);
        ASSERT_EQ(read->GetCount(), 3);
        auto* readButton = peru::interfaceCast<CGraphicActionButton>(read->GetElement(0).get());
        auto* readImage = peru::interfaceCast<CGraphicMovieImage>(read->GetElement(1).get());
        auto* readPlain = peru::interfaceCast<CGraphicActionButton>(read->GetElement(2).get());
        // Stops before the pointers are used: a cast gives null if an element came back as another
        // kind.
        ASSERT_TRUE(readButton && readImage && readPlain);
        EXPECT_EQ(readButton->getAction()->getType(), CAction::kPlay);
        EXPECT_EQ(readButton->getAction()->getChapter(), 2);
        ASSERT_TRUE(readButton->GetSkin());
        EXPECT_EQ(readButton->GetSkin()->GetId(), "round");
        // Compares addresses, since equal ids alone would also be met by two separate skins.
        EXPECT_EQ(readButton->GetSkin().get(), readPlain->GetSkin().get());
        EXPECT_FALSE(readPlain->getInnerElement());

        auto* readInner = peru::interfaceCast<CGraphicMovieImage>(readButton->getInnerElement().get());
        ASSERT_NE(readInner, nullptr);
        // The inner picture was given no box of its own; 200 and 120 are the button's centre and
        // width.
        EXPECT_EQ(readInner->GetCenter().x, 200);
        EXPECT_EQ(readInner->GetSize().width, 120);
        ASSERT_TRUE(readInner->getMovie());
        EXPECT_EQ(readInner->getMovie()->getTitle(), "Holiday");
        EXPECT_EQ(readInner->getMovie().get(), readImage->getMovie().get());
        // The skin set on the other picture must not spread to this one, although they share the
        // movie.
        EXPECT_FALSE(readInner->getSkin());

        EXPECT_EQ(readImage->getScaleMode(), kScaleFitting);
        EXPECT_EQ(readImage->getChapter(), 0);
        ASSERT_TRUE(readImage->getSkin());
        EXPECT_EQ(readImage->getSkin()->GetKindName(), "shapeskin");
        EXPECT_EQ(readImage->getSkin()->GetId(), "frame");
    });
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, testing::Values(StoreKind::Base64, StoreKind::Zip),
                         [](const testing::TestParamInfo<StoreKind>& info) {
                             return std::string(authoring_test::storeName(info.param));
                         });

TEST(GraphicElementsXml, ChapterScaleModeAndEmptyElementChild)
{
    peru::P<CGraphicMovieImage> image = CGraphicMovieImage::create();
    peru::P<graphics::CBase64Resources> store = graphics::CBase64Resources::Create();
    for (int chapter : {0, 2}) {
        image->setChapter(chapter);
        wxXmlNode saved(wxXML_ELEMENT_NODE, "e");
        image->Save(&saved, store.get());
        // Chapter 0 is left out of the XML and 2 is written, while the scale mode is written both
        // times, even with its default value.
        EXPECT_EQ(saved.HasAttribute("chapter"), chapter > 0);
        EXPECT_EQ(saved.GetAttribute("scale-mode"), "scale-width");
    }
    wxXmlNode node(wxXML_ELEMENT_NODE, "e");
    node.AddAttribute("chapter", "4");
    node.AddAttribute("scale-mode", "Scale-fitting");
    // Set to a different mode first, so that the 0 expected after loading can come just from the
    // misspelt attribute and not from a value left alone.
    image->setScaleMode(kScaleHeight);
    image->Load(&node, store.get());
    EXPECT_EQ(image->getChapter(), 4);
    EXPECT_EQ(image->getScaleMode(), 0);

    wxXmlNode empty(wxXML_ELEMENT_NODE, "e");
    image->setScaleMode(kScaleHeight);
    image->Load(&empty, store.get());
    EXPECT_EQ(image->getChapter(), 4); // absent attributes change nothing
    EXPECT_EQ(image->getScaleMode(), kScaleHeight);

    wxXmlNode movieNode(wxXML_ELEMENT_NODE, "e");
    // Passing the parent to the constructor links the child into it, and the parent deletes it
    // later, so the test must not.
    wxXmlNode* child = new wxXmlNode(&movieNode, wxXML_ELEMENT_NODE, "movie");
    child->AddAttribute("type", "no-such-kind");
    // An unknown movie type must be reported as an error and not read as a picture without a
    // movie.
    EXPECT_THROW(image->Load(&movieNode, store.get()), peru::CException);

    // A button whose stored document holds no element keeps none.
    registerFactoryOnce();
    peru::P<CGraphicActionButton> button = CGraphicActionButton::create();
    // The button starts with an inner element, so the test shows that loading an empty document
    // removes it instead of leaving the old one.
    button->setInnerElement(CGraphicMovieImage::create());
    wxXmlNode buttonNode(wxXML_ELEMENT_NODE, "e");
    peru::P<graphics::CGraphicDocument> none = graphics::CGraphicDocument::Create();
    none->SaveXml(graphics::NewXmlChild(&buttonNode, "element"), store.get());
    button->Load(&buttonNode, store.get());
    EXPECT_FALSE(button->getInnerElement());
}

TEST(DrawScaled, PlacementTable)
{
    using graphics::CDoubleRect;
    // Worked through for this box: a 400x100 picture in mode 0 shrinks by half to 200x50 and
    // starts at y 20 + 25 = 45. In mode 1 it keeps its 400 width at height 100 and starts at x 10
    // + (200 - 400) / 2 = -90. In mode 2 just the middle 200 columns are taken, from column 100
    // on. A 100x100 picture in mode 2 is doubled, so 50 of its rows fit and 25 are cut at the top.
    const CDoubleRect box(10, 20, 200, 100);
    const struct
    {
        int mode;
        int bw, bh;
        bool draw, black;
        wxRect source;
        CDoubleRect target;
    } cases[] = {
        // Width mode fits the whole picture, centred on black.
        {0, 400, 100, true, true, wxRect(0, 0, 400, 100), CDoubleRect(10, 45, 200, 50)},
        {0, 100, 100, true, true, wxRect(0, 0, 100, 100), CDoubleRect(60, 20, 100, 100)},
        // Height mode fills the height, the width follows (and may overflow).
        {1, 100, 50, true, true, wxRect(0, 0, 100, 50), CDoubleRect(10, 20, 200, 100)},
        {1, 400, 100, true, true, wxRect(0, 0, 400, 100), CDoubleRect(-90, 20, 400, 100)},
        // Fitting mode covers the box and cuts the overflow evenly.
        {2, 400, 100, true, false, wxRect(100, 0, 200, 100), CDoubleRect(10, 20, 200, 100)},
        {2, 100, 100, true, false, wxRect(0, 25, 100, 50), CDoubleRect(10, 20, 200, 100)},
        {2, 50, 25, true, false, wxRect(0, 0, 50, 25), CDoubleRect(10, 20, 200, 100)},
        {-1, 100, 100, false, false, wxRect(), CDoubleRect()},
        {3, 100, 100, false, false, wxRect(), CDoubleRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.bw << "x" << c.bh);
        const ScaledPlacement p = placeScaled(box, c.bw, c.bh, c.mode);
        EXPECT_EQ(p.draw, c.draw);
        // When nothing is to be drawn the other fields carry no promise, so they are not compared.
        if (!c.draw)
            continue;
        EXPECT_EQ(p.fillBlack, c.black);
        EXPECT_EQ(p.source, c.source);
        EXPECT_DOUBLE_EQ(p.target.x, c.target.x);
        EXPECT_DOUBLE_EQ(p.target.y, c.target.y);
        EXPECT_DOUBLE_EQ(p.target.width, c.target.width);
        EXPECT_DOUBLE_EQ(p.target.height, c.target.height);
    }
}

} // namespace
