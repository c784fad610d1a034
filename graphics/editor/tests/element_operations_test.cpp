/*
 * Runs the editor's undoable element operations against a small document of three boxes and checks
 * what Do, Undo and a second Do leave behind. A table of cases drives most kinds through one loop,
 * which compares text snapshots of the document taken before, after, undone and redone. Separate
 * tests pin down what the loop cannot show: refused input, z-order, ownership of removed elements,
 * nested documents and group numbers. Helpers at the top build pictures, texts, circles and
 * animations with known sizes, so the expected figures can be worked out by hand. The fixture
 * swaps the global time manager for a settable clock, because group numbers are derived from the
 * time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include <wx/image.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "framework/core/error/error.h"
#include "framework/core/object/services.h"
#include "framework/core/system/time_manager.h"
#include "graphics/document/animation/animation_image.h"
#include "graphics/document/base64_resources.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_image.h"
#include "graphics/document/graphic_state_button.h"
#include "graphics/document/graphic_text_circle.h"
#include "graphics/document/rich_text.h"
#include "graphics/document/xml_helpers.h"
#include "graphics/editor/element_operations.h"
#include "graphics/editor/operation_history.h"

using namespace graphics;
using namespace graphics::components;

namespace {

// A box with a text content that clearing empties.
class CTestBox : public CGraphicElement
{
public:
    // The fixed size of 20 x 10 is what the resize cases calculate from, so changing it here
    // changes their expected widths and heights.
    static peru::P<CTestBox> Create(const wxString& name, double x, double y, const wxString& content = "text")
    {
        peru::P<CTestBox> box = peru::adoptPtr(new CTestBox());
        box->SetName(name);
        box->SetCenter(CDoublePoint(x, y));
        box->SetSize(20, 10);
        box->content = content;
        return box;
    }
    peru::P<CGraphicElement> Clone() const override
    {
        peru::P<CGraphicElement> copy = peru::adoptPtr<CGraphicElement>(new CTestBox());
        copy->Assign(this);
        return copy;
    }
    // An element of another type, or null, makes the cast fail and leaves the content as it was;
    // the base part is handed the argument in either case.
    void Assign(const CGraphicElement* other) override
    {
        CGraphicElement::Assign(other);
        if (auto* box = dynamic_cast<const CTestBox*>(other))
            content = box->content;
    }
    int GetType() const override { return kTypeRectangle; }
    void ClearContent() override { content.clear(); }
    // Writing the content as a property makes it part of the snapshots. Without it, an undo that
    // failed to bring back a cleared or assigned text would go unnoticed by the comparison.
    void Save(wxXmlNode* node, IResourceOutputStore* store) override
    {
        CGraphicElement::Save(node, store);
        SetXmlProperty(node, "content", content);
    }
    wxString content;
};

// Group numbers come from the clock; the tests set it.
class CFixedClock : public peru::CObject, public peru::ITimeManager
{
public:
    // Counted in seconds; the millisecond reading is derived from it, so 77 here reads as 77000
    // there and the two cannot drift apart.
    std::int64_t now = 0;
    std::int64_t getCurrentTimeMillis() override { return now * 1000; }
    std::int64_t getCurrentTime() override { return now; }
    // The calendar functions leave their DateTime untouched, and the conversions further down
    // return their input, which agrees with the zone offset of 0.
    void breakDownLocalMillis(peru::DateTime&, std::int64_t) override {}
    void breakDownLocal(peru::DateTime&, std::int64_t) override {}
    void breakDownUTCMillis(peru::DateTime&, std::int64_t) override {}
    void breakDownUTC(peru::DateTime&, std::int64_t) override {}
    std::int64_t composeLocal(peru::DateTime) override { return 0; }
    std::int64_t composeLocalMillis(peru::DateTime) override { return 0; }
    std::int64_t composeUTCMillis(peru::DateTime&) override { return 0; }
    std::int64_t composeUTC(peru::DateTime&) override { return 0; }
    std::int64_t getZoneOffset() override { return 0; }
    std::int64_t getLocalOffset(std::int64_t) override { return 0; }
    std::int64_t toLocal(std::int64_t time) override { return time; }
    std::int64_t toUTC(std::int64_t time) override { return time; }
    peru::String formatDate(std::int64_t) override { return {}; }
    peru::String formatTime(std::int64_t) override { return {}; }
    peru::String formatDateTime(std::int64_t) override { return {}; }
};

// The document's XML (identities masked) and what the XML leaves out: the flag words.
std::string state(CGraphicContainer& document)
{
    auto node = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "document");
    // A new store for each snapshot keeps resources gathered by an earlier one from affecting this
    // one. Only what ends up in the node is compared, not the store itself.
    peru::P<CBase64Resources> store = CBase64Resources::Create();
    document.SaveXml(node.get(), store.get());
    wxXmlDocument xml;
    // The XML document takes ownership of its root, so the unique_ptr has to let go here or the
    // node would be deleted twice. The saving above still needs the node, hence this order.
    xml.SetRoot(node.release());
    wxStringOutputStream out;
    xml.Save(out, wxXML_NO_INDENTATION);
    // AfterFirst drops the first line, the XML declaration, and Trim the trailing line end.
    // Masking turns unique="-42" into unique="#", so a redo that builds a new element, as the text
    // circle conversion does, can still match the first result. Identity is therefore not covered
    // by a snapshot and needs its own check where it matters.
    std::string text = std::regex_replace(out.GetString().AfterFirst('\n').Trim().utf8_string(),
                                          std::regex("unique=\"[0-9-]+\""), "unique=\"#\"");
    // The words are appended from index 0 upwards, so a changed flag and a changed order both
    // alter the text.
    for (int i = 0; i < document.GetCount(); ++i)
        text += " flags" + std::to_string(document.GetElement(i)->GetFlags());
    return text;
}

// Joins the names from the back of the z-order to the front without a separator. The single-letter
// names of the boxes keep the result readable: "abc" means a lies at the bottom, at index 0.
std::string order(const CGraphicContainer& document)
{
    std::string out;
    for (int i = 0; i < document.GetCount(); ++i)
        out += document.GetElement(i)->GetName().utf8_string();
    return out;
}

// Each number is followed by a comma, the last one too: groups 5 and 6 give "5,6," and an element
// in no group gives an empty string.
std::string groups(const CGraphicElement& element)
{
    std::string out;
    for (int number : element.GetGroups())
        out += std::to_string(number) + ",";
    return out;
}

// Fills the whole area with one colour; the red value is what tells two pictures of the same size
// apart.
wxBitmap picture(int width, int height, unsigned char red)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), red, 40, 90);
    return wxBitmap(image);
}

// The bitmap is a pointer so that null can mean an image without a picture. An empty file argument
// leaves the element's file name unset.
peru::P<CGraphicImage> image(const wxString& name, const wxBitmap* bitmap, const wxString& file = "")
{
    peru::P<CGraphicImage> element = peru::adoptPtr(new CGraphicImage());
    element->SetName(name);
    element->SetCenter(CDoublePoint(50, 50));
    element->SetSize(30, 20);
    if (bitmap)
        element->SetBitmap(*bitmap);
    if (!file.empty())
        element->SetFileName(wxFileName(file));
    return element;
}

// The change to a new 6 x 3 picture "new.jpg"; what it restores is left to the case.
peru::P<COperationImageChangeBitmap> toNewPicture(const peru::P<CGraphicContainer>& document,
                                                  const peru::P<CGraphicImage>& target)
{
    peru::P<COperationImageChangeBitmap> op;
    // createOperation stores the new operation in its first argument and also returns it, which is
    // why some calls below chain a setter onto it and others go on with the variable.
    createOperation(op, document, "");
    op->SetNewBitmap(picture(6, 3, 10));
    op->SetNewName("new.jpg");
    op->SetNewFileName(wxFileName("/pictures/new.jpg"));
    op->AddElement(target);
    return op;
}

// The default argument is evaluated at each call, so every text made without an element is a new
// one. The by-value parameter holds the element until the returned pointer has its own reference.
// Empty content skips SetText and leaves an element that has no text at all.
peru::P<CGraphicText> text(const wxString& content, peru::P<CGraphicElement> element = CGraphicText::Create())
{
    CGraphicText* text = castToGraphicText(element.get());
    text->SetName("text " + content);
    text->SetCenter(CDoublePoint(60, 40));
    text->SetSize(50, 30);
    if (!content.empty())
        text->SetText(content, false);
    return peru::P<CGraphicText>(text);
}

peru::P<CGraphicTextCircle> circle(std::int32_t type)
{
    // The temporary returned by text lives until the end of this statement, long enough for the
    // new pointer to take its own reference to the raw one.
    const peru::P<CGraphicTextCircle> element(AsGraphicTextCircle(text("round", CGraphicTextCircle::Create()).get()));
    element->SetCircleType(type);
    return element;
}

// Accepts a text circle as well as a plain text, since both pass the same cast; the conversion
// case relies on that.
wxString plainText(const peru::P<CGraphicElement>& element)
{
    return castToGraphicText(element.get())->GetPlainText();
}

// The caller owns the buffer. The cases dereference a temporary that is gone by the end of the
// statement, so an operation has to take its own copy in SetBuffer and cannot hold on to the
// address.
std::unique_ptr<wxRichTextBuffer> richText(const wxString& content)
{
    std::unique_ptr<wxRichTextBuffer> buffer(CopyRichTextBuffer(nullptr));
    buffer->InsertTextWithUndo(0, content, nullptr);
    return buffer;
}

// All frames of one animation look alike; two animations differ in colour and in number of frames.
peru::P<animation::CAnimation> frames(unsigned char red, int count)
{
    peru::P<animation::CAnimation> out = animation::CAnimation::Create(50);
    for (int i = 0; i < count; ++i)
        out->AddFrame(picture(4, 4, red));
    return out;
}

// Null is a valid animation here and gives an element for which HasAnimation is false.
peru::P<animation::CGraphicAnimationImage> animationImage(const wxString& name,
                                                          const peru::P<animation::IAnimation>& shown)
{
    peru::P<animation::CGraphicAnimationImage> element = peru::adoptPtr(new animation::CGraphicAnimationImage());
    element->SetName(name);
    element->SetCenter(CDoublePoint(60, 40));
    element->SetSize(20, 20);
    element->SetAnimation(shown);
    return element;
}

// The order is left, top, right, bottom: margins(5, 6, 7, 8) has 5 on the left and 8 at the
// bottom.
CMargins margins(double l, double t, double r, double b)
{
    CMargins out;
    out.Set(l, t, r, b);
    return out;
}

// Elements that a case creates in its build step and inspects later have to be members, because
// the locals of the build lambda are gone by the time checkDone runs.
class ElementOperations : public testing::Test
{
protected:
    void SetUp() override
    {
        m_savedClock = peru::getTimeManager();
        clock = peru::adoptPtr(new CFixedClock());
        peru::getTimeManager() = clock;
        document = CGraphicDocument::Create();
        a = CTestBox::Create("a", 10, 10);
        b = CTestBox::Create("b", 40, 20);
        c = CTestBox::Create("c", 70, 30);
        // The order of adding fixes the z-order as abc at indexes 0 to 2, so the first element a
        // case adds lands at index 3. Several checks use that index directly.
        for (const auto& element : {a, b, c})
            document->AddElement(element);
    }
    void TearDown() override { peru::getTimeManager() = m_savedClock; }

    peru::P<CFixedClock> clock;
    peru::P<CGraphicDocument> document;
    peru::P<CTestBox> a, b, c;
    // SetUp does not reset these arrays, so a case must assign the entries it uses before reading
    // them.
    peru::P<CGraphicImage> pictures[2];
    peru::P<CGraphicText> texts[2];
    peru::P<animation::CGraphicAnimationImage> movies[2];
    peru::P<animation::IAnimation> animations[2];

private:
    peru::P<peru::ITimeManager> m_savedClock;
};

TEST_F(ElementOperations, DoUndoRedoRoundTripsForEveryKind)
{
    struct Case
    {
        const char* name;
        // Prepares the document as well as the operation. Whatever it changes itself, such as
        // added elements or a rotation, belongs to the starting state that Undo must return to.
        std::function<peru::P<COperationElement>()> build;
        std::function<void()> checkDone;
    };
    const peru::P<CTestBox> source = CTestBox::Create("source", 5, 6, "assigned");
    const Case cases[] = {
        {"delete",
         [&] {
             peru::P<COperationDeleteElement> op;
             // Leaves b between the two removed boxes, so the undo has to reinsert one below it
             // and one above it.
             createOperation(op, document, "Delete Element");
             op->AddElement(a);
             op->AddElement(c);
             return op;
         },
         [&] { EXPECT_EQ(order(*document), "b"); }},
        {"delete two neighbours",
         [&] {
             // Put back in the wrong order, the upper would land below the lower.
             peru::P<COperationDeleteElement> op;
             createOperation(op, document, "Delete Element");
             op->AddElement(a);
             op->AddElement(b);
             return op;
         },
         [&] { EXPECT_EQ(order(*document), "c"); }},
        {"new",
         [&] {
             peru::P<COperationNewElement> op;
             createOperation(op, document, "Add Text");
             // Until Do runs, the operation alone holds the new box. It joins at the top, which
             // gives abcd.
             op->AddElement(CTestBox::Create("d", 1, 1));
             return op;
         },
         [&] { EXPECT_EQ(order(*document), "abcd"); }},
        {"front",
         [&] {
             peru::P<COperationFrontBack> op;
             // Elements are moved one at a time in listed order, so the last one listed ends on
             // top: abc becomes bca after a and cab after b.
             createOperation(op, document, "Selection to front", true);
             op->AddElement(a);
             op->AddElement(b);
             return op;
         },
         [&] { EXPECT_EQ(order(*document), "cab"); }},
        {"back",
         [&] {
             peru::P<COperationFrontBack> op;
             // The same stepwise move towards the bottom reverses the listed pair: abc becomes bac
             // after b and cba after c.
             createOperation(op, document, "Selection to back", false);
             op->AddElement(b);
             op->AddElement(c);
             return op;
         },
         [&] { EXPECT_EQ(order(*document), "cba"); }},
        {"move",
         [&] {
             peru::P<COperationMove> op;
             createOperation(op, document, "Move");
             // The offset is added to each centre: a goes from (10, 10) to (20, 5) and c from x 70
             // to 80, while b is not listed and stays at 40.
             op->SetOffset(10, -5);
             op->AddElement(a);
             op->AddElement(c);
             return op;
         },
         [&] {
             EXPECT_DOUBLE_EQ(a->GetCenter().x, 20);
             EXPECT_DOUBLE_EQ(a->GetCenter().y, 5);
             EXPECT_DOUBLE_EQ(c->GetCenter().x, 80);
             EXPECT_DOUBLE_EQ(b->GetCenter().x, 40);
         }},
        {"resize size",
         [&] {
             peru::P<COperationResize> op;
             // Mode 0 adds the delta straight to the size, so 20 x 10 becomes 22 x 13.
             createOperation(op, document, "", 0);
             op->SetDelta(2, 3);
             op->AddElement(b);
             return op;
         },
         [&] {
             EXPECT_DOUBLE_EQ(b->GetSize().width, 22);
             EXPECT_DOUBLE_EQ(b->GetSize().height, 13);
         }},
        {"resize extent",
         [&] {
             // Set on the element before the snapshot, the rotation is part of the starting state.
             // A 20 x 10 box turned by 90 degrees covers 10 x 20, so widening that extent by 4 has
             // to raise the size's height from 10 to 14. The checks allow a tiny tolerance for the
             // rounding in the trigonometry.
             b->SetRotation(90);
             peru::P<COperationResize> op;
             createOperation(op, document, "", 1);
             op->SetDelta(4, 0);
             op->AddElement(b);
             return op;
         },
         [&] {
             // Turned a quarter, the extent's width is the size's height.
             EXPECT_NEAR(b->GetSize().width, 20, 1e-9);
             EXPECT_NEAR(b->GetSize().height, 14, 1e-9);
         }},
        {"group",
         [&] {
             // Larger than 32 bits on purpose of the check below: only the low part of the time
             // may reach the group number, so 5 * 2^32 + 77 gives 77.
             clock->now = (std::int64_t(5) << 32) + 77;
             peru::P<COperationGroupElements> op;
             createOperation(op, document, "Group Elements");
             op->AddElement(a);
             op->AddElement(b);
             return op;
         },
         [&] {
             EXPECT_EQ(groups(*a), "77,");
             EXPECT_EQ(groups(*b), "77,");
             EXPECT_EQ(groups(*c), "");
         }},
        {"ungroup",
         [&] {
             // Only membership in a listed group is dropped. Box a loses 6 and keeps 5, b keeps 7,
             // and 9, which no element belongs to, has no effect.
             a->SetGroups({5, 6});
             b->SetGroups({7});
             peru::P<COperationUngroupElements> op;
             createOperation(op, document, "Ungroup Elements");
             op->AddGroup(6);
             op->AddGroup(9);
             op->AddElement(a);
             op->AddElement(b);
             return op;
         },
         [&] {
             EXPECT_EQ(groups(*a), "5,");
             EXPECT_EQ(groups(*b), "7,");
         }},
        {"set modified",
         [&] {
             peru::P<COperationSetModified> op;
             createOperation(op, document, "", true);
             op->AddElement(c);
             return op;
         },
         [&] {
             EXPECT_TRUE(c->IsModified());
             EXPECT_FALSE(a->IsModified());
         }},
        {"assign",
         [&] {
             peru::P<COperationAssignElement> op;
             createOperation(op, document, "", peru::P<CGraphicElement>(source));
             op->AddElement(a);
             return op;
         },
         [&] {
             EXPECT_EQ(a->content, "assigned");
             // The base part is copied along with the content, so a takes over the name too while
             // remaining the same object in the document.
             EXPECT_EQ(a->GetName(), "source");
             EXPECT_TRUE(a->IsModified());
         }},
        {"scale margins",
         [&] {
             const wxBitmap old = picture(8, 8, 200);
             pictures[0] = image("p", &old);
             // The two images start with different margins, so an undo that wrote one common value
             // back to both would fail the comparison.
             pictures[0]->SetScaleMargins(margins(1, 2, 3, 4));
             pictures[1] = image("q", &old);
             for (const auto& element : pictures)
                 document->AddElement(element);
             peru::P<COperationSetScaleMargins> op;
             // The editor builds it without a container.
             createOperation(op, nullptr, "Change scale margins");
             op->SetMargins(margins(5, 6, 7, 8));
             op->AddElement(pictures[0]);
             op->AddElement(pictures[1]);
             return op;
         },
         [&] {
             for (const auto& element : pictures) {
                 EXPECT_EQ(element->GetScaleMargins().left, 5);
                 EXPECT_EQ(element->GetScaleMargins().bottom, 8);
             }
         }},
        {"image bitmap",
         [&] {
             const wxBitmap old = picture(8, 8, 200);
             pictures[0] = image("old.png", &old, "/pictures/old.png");
             document->AddElement(pictures[0]);
             const peru::P<COperationImageChangeBitmap> op = toNewPicture(document, pictures[0]);
             // The operation restores the old values it is given here and does not read them from
             // the image, so they must match what the image shows for the round trip to succeed.
             op->SetOldBitmap(old);
             op->SetOldName("old.png");
             op->SetOldFileName(wxFileName("/pictures/old.png"));
             return op;
         },
         [&] {
             ASSERT_TRUE(pictures[0]->GetBitmap());
             EXPECT_EQ(pictures[0]->GetBitmap()->GetWidth(), 6);
             EXPECT_EQ(pictures[0]->GetName(), "new.jpg");
             EXPECT_EQ(pictures[0]->GetFileName().GetFullPath(), "/pictures/new.jpg");
         }},
        {"image bitmap into an empty image",
         [&] {
             // Neither an old bitmap nor an old file name is given to the operation, so the undo
             // must leave the image empty again.
             pictures[0] = image("Placeholder", nullptr);
             document->AddElement(pictures[0]);
             const peru::P<COperationImageChangeBitmap> op = toNewPicture(document, pictures[0]);
             op->SetOldName("Placeholder");
             return op;
         },
         [&] {
             EXPECT_FALSE(pictures[0]->IsEmpty());
             EXPECT_EQ(pictures[0]->GetName(), "new.jpg");
         }},
        {"convert to text circle",
         [&] {
             texts[0] = text("Hello");
             texts[0]->SetRotation(30);
             document->AddElement(texts[0]);
             // A box above the text means that a circle appended at the end, instead of put in the
             // text's place, would be found out.
             document->AddElement(CTestBox::Create("d", 1, 1));
             peru::P<COperationConvertToTextCircle> op;
             createOperation(op, document, "Convert to Circular Text");
             op->AddElement(texts[0]);
             return op;
         },
         [&] {
             // In the text's place, with its box and text; the rotation is not carried over.
             const peru::P<CGraphicElement> replaced = document->GetElement(3);
             ASSERT_EQ(replaced->GetType(), kTypeTextCircle);
             EXPECT_EQ(plainText(replaced), "Hello");
             EXPECT_DOUBLE_EQ(replaced->GetCenter().x, 60);
             EXPECT_DOUBLE_EQ(replaced->GetSize().height, 30);
             EXPECT_EQ(replaced->GetRotation(), 0);
             // The circle's own name is empty, so five elements read as four letters. Had the text
             // stayed, its name "text Hello" would appear before the d.
             EXPECT_EQ(order(*document), "abcd");
         }},
        {"rich text",
         [&] {
             texts[0] = text("old words");
             document->AddElement(texts[0]);
             peru::P<COperationSetRichTextBuffer> op;
             createOperation(op, document, "");
             op->SetBuffer(*richText("new words"));
             op->AddElement(texts[0]);
             return op;
         },
         [&] {
             EXPECT_EQ(texts[0]->GetPlainText(), "new words");
             // Setting new words leaves the name alone, although the helper had built it from the
             // old ones.
             EXPECT_EQ(texts[0]->GetName(), "text old words");
         }},
        {"circle type",
         [&] {
             // One circle already has the target type. The undo must return the first to 0 and
             // leave the second at 1, so each former type has to be remembered separately.
             const peru::P<CGraphicTextCircle> circles[] = {circle(0), circle(1)};
             for (const auto& element : circles)
                 document->AddElement(element);
             peru::P<COperationSetCircleType> op;
             createOperation(op, document, "");
             op->SetCircleType(1);
             op->AddElement(circles[0]);
             op->AddElement(circles[1]);
             return op;
         },
         [&] {
             for (int i : {3, 4})
                 EXPECT_EQ(AsGraphicTextCircle(document->GetElement(i).get())->GetCircleType(), 1);
         }},
        {"change animation",
         [&] {
             // One element starts with an animation and the other without, so the undo has two
             // different former states to bring back.
             animations[0] = frames(200, 2);
             animations[1] = frames(30, 3);
             movies[0] = animationImage("shown", animations[0]);
             movies[1] = animationImage("empty", nullptr);
             for (const auto& movie : movies)
                 document->AddElement(movie);
             peru::P<COperationChangeAnimation> op;
             createOperation(op, document, "Change Animation");
             op->SetAnimation(animations[1]);
             for (const auto& movie : movies)
                 op->AddElement(movie);
             return op;
         },
         [&] {
             // Comparing addresses shows that both elements share the one animation given to the
             // operation, rather than copies of it.
             for (const auto& movie : movies)
                 EXPECT_EQ(movie->GetAnimation().get(), animations[1].get());
         }},
        {"delete a playing animation",
         [&] {
             movies[0] = animationImage("playing", frames(200, 2));
             document->AddElement(movies[0]);
             // Playback starts before the deletion, which must then stop the element and its
             // animation alike; otherwise a removed element would keep running while the operation
             // holds it.
             movies[0]->Play();
             peru::P<COperationDeleteElement> op;
             createOperation(op, document, "Delete Element");
             op->AddElement(b);
             op->AddElement(movies[0]);
             return op;
         },
         [&] {
             EXPECT_EQ(order(*document), "ac");
             EXPECT_FALSE(movies[0]->IsPlaying());
             EXPECT_FALSE(movies[0]->GetAnimation()->IsPlaying());
         }},
        {"rotate",
         [&] {
             peru::P<COperationRotate> op;
             createOperation(op, document, "", 30.0);
             op->AddElement(a);
             op->AddElement(b);
             return op;
         },
         [&] {
             EXPECT_EQ(a->GetRotation(), 30);
             EXPECT_EQ(b->GetRotation(), 30);
         }},
        {"mirror",
         [&] {
             peru::P<COperationMirror> op;
             createOperation(op, document, "");
             // Index 0 with true sets flag byte 0 of the box; byte 1, the other index, has to stay
             // clear.
             op->SetMirror(0, true);
             op->AddElement(b);
             return op;
         },
         [&] {
             EXPECT_TRUE(b->GetFlagByte(0));
             EXPECT_FALSE(b->GetFlagByte(1));
         }},
        {"clear",
         [&] {
             peru::P<COperationClearElement> op;
             createOperation(op, document, "Clear");
             op->AddElement(a);
             op->AddElement(c);
             return op;
         },
         [&] {
             EXPECT_EQ(a->content, "");
             EXPECT_EQ(c->content, "");
             EXPECT_EQ(b->content, "text");
         }},
        {"composite",
         [&] {
             peru::P<COperationStackElement> op;
             createOperation(op, document, "Rotate");
             // The composite needs its element before the children are added with true, since that
             // is how they receive it. Neither child lists one itself, and a move with an empty
             // list refuses to run.
             op->AddElement(c);
             peru::P<COperationRotate> rotate;
             op->Add(createOperation(rotate, document, "", 45.0), true);
             peru::P<COperationMove> move;
             createOperation(move, document, "");
             move->SetOffset(1, 2);
             op->Add(move, true);
             return op;
         },
         [&] {
             EXPECT_EQ(c->GetRotation(), 45);
             // Both children have acted on c: the rotation set it to 45 and the move took its x
             // from 70 to 71.
             EXPECT_DOUBLE_EQ(c->GetCenter().x, 71);
         }},
    };
    for (const Case& test : cases) {
        // Adds the case name to each failure message, as the assertions in the loop are the same
        // lines for every case.
        SCOPED_TRACE(test.name);
        // Every case gets a new document and new boxes, because the build steps and operations
        // alter them.
        SetUp();
        const peru::P<COperationElement> op = test.build();
        // Taken after build, so that the elements and settings the case added count as the state
        // to return to. Taken earlier, the comparison after Undo would fail for each case that
        // prepares the document.
        const std::string before = state(*document);
        ASSERT_TRUE(op->Do());
        test.checkDone();
        // Kept for the redo, which must reach the same result. An operation that used up its
        // stored data in the first Do or in Undo would show a difference there.
        const std::string done = state(*document);
        op->Undo();
        EXPECT_EQ(state(*document), before);
        // Moves the time on from 77 to 1077 in the group case, which makes a reused number
        // distinguishable from a newly taken one.
        clock->now += 1000;
        ASSERT_TRUE(op->Do());
        if (std::string(test.name) == "group")
            EXPECT_EQ(groups(*a), "1077,"); // a new group number, taken at the redo
        else
            EXPECT_EQ(state(*document), done);
        // Of all the cases, only the conversion puts a different object in the place of an
        // existing element, and it alone is expected to ask for a rebuild.
        EXPECT_EQ(op->NeedsRebuild(), std::string(test.name) == "convert to text circle");
        TearDown();
    }
}

TEST_F(ElementOperations, KindsTellListenersWhatHappened)
{
    peru::P<COperationDeleteElement> remove;
    peru::P<COperationNewElement> add;
    peru::P<COperationFrontBack> front, back;
    peru::P<COperationMove> move;
    EXPECT_EQ(createOperation(remove, document, "")->GetKind(), kOperationDeleteElement);
    EXPECT_EQ(createOperation(add, document, "")->GetKind(), kOperationNewElement);
    EXPECT_EQ(createOperation(front, document, "", true)->GetKind(), kOperationFrontBack);
    EXPECT_TRUE(front->IsFront());
    EXPECT_FALSE(createOperation(back, document, "", false)->IsFront());
    // A move has no kind of its own and reports the plain one; deleting, adding and reordering can
    // be told apart.
    EXPECT_EQ(createOperation(move, document, wxString("Move"))->GetKind(), kOperationPlain);
    EXPECT_EQ(move->GetName(), "Move");
}

TEST_F(ElementOperations, ZOrderCasesRestoreTheFormerOrder)
{
    // Front of a single element in the middle, then undo puts it back at its index.
    peru::P<COperationFrontBack> back;
    // False sends the element to the back, so b goes from index 1 to 0 and abc becomes bac.
    createOperation(back, document, "", false);
    back->AddElement(b);
    ASSERT_TRUE(back->Do());
    EXPECT_EQ(order(*document), "bac");
    back->Undo();
    EXPECT_EQ(order(*document), "abc");

    // Several elements, listed in any order, come back to their places.
    for (bool front : {true, false}) {
        peru::P<COperationFrontBack> op;
        createOperation(op, document, "", front);
        op->AddElement(c);
        op->AddElement(a);
        ASSERT_TRUE(op->Do());
        // Listed as c, a: to the front, c already lies on top and a then passes it, giving bca. To
        // the back, abc becomes cab and then acb.
        EXPECT_EQ(order(*document), front ? "bca" : "acb");
        op->Undo();
        EXPECT_EQ(order(*document), "abc");
    }

    // Deleting elements and undoing gives the former order, listed bottom to top or not.
    for (bool bottomUp : {true, false}) {
        peru::P<COperationDeleteElement> remove;
        createOperation(remove, document, "");
        // The ends swap places in the list while b stays in the middle, so the deletion runs once
        // as a, b, c and once as c, b, a. The undo must find the right positions in both
        // directions.
        remove->AddElement(bottomUp ? a : c);
        remove->AddElement(b);
        remove->AddElement(bottomUp ? c : a);
        ASSERT_TRUE(remove->Do());
        EXPECT_EQ(order(*document), "");
        remove->Undo();
        EXPECT_EQ(order(*document), "abc");
    }
}

TEST_F(ElementOperations, EmptyListsAndUnknownModes)
{
    peru::P<COperationMove> move;
    createOperation(move, document, "Move")->SetOffset(1, 1);
    // An operation without elements reports failure from Do, even with an offset set.
    EXPECT_FALSE(move->Do());
    peru::P<COperationResize> resize;
    createOperation(resize, document, "", 0);
    EXPECT_FALSE(resize->Do());

    // Mode 2 changes nothing but still succeeds on a listed element.
    const std::string before = state(*document);
    // The variable now holds a new operation in place of the mode 0 one. Its success depends on
    // having an element listed, not on any visible change.
    createOperation(resize, document, "", 2)->SetDelta(5, 5);
    resize->AddElement(a);
    EXPECT_TRUE(resize->Do());
    EXPECT_EQ(state(*document), before);
}

TEST_F(ElementOperations, MirrorUndoSetsTheOppositeAndAssignUndoKeepsThePresentFlags)
{
    peru::P<COperationMirror> mirror;
    createOperation(mirror, document, "");
    mirror->SetMirror(1, false);
    mirror->AddElement(b);
    // Set before Do, so that the operation has a flag to clear and the undo one to set again.
    b->SetFlagByte(1, true);
    ASSERT_TRUE(mirror->Do());
    EXPECT_FALSE(b->GetFlagByte(1));
    mirror->Undo();
    EXPECT_TRUE(b->GetFlagByte(1));
    EXPECT_FALSE(b->GetFlagByte(0));

    peru::P<COperationAssignElement> assign;
    createOperation(assign, document, "", peru::P<CGraphicElement>(CTestBox::Create("x", 0, 0, "new")));
    assign->AddElement(a);
    ASSERT_TRUE(assign->Do());
    // Flags changed between Do and Undo must survive the undo: the content goes back to "text",
    // but the flag word is left at this later value.
    a->SetFlags(kFlagElement | kFlagHot);
    assign->Undo();
    EXPECT_EQ(a->content, "text");
    EXPECT_EQ(a->GetFlags(), kFlagElement | kFlagHot);
}

TEST_F(ElementOperations, SharingElementsAppendsTheCompositesAfterTheChildsOwn)
{
    peru::P<COperationStackElement> stack;
    createOperation(stack, document, "Arrange");
    stack->AddElement(a);
    stack->AddElement(b);
    peru::P<COperationMove> shared, own;
    // Listed in the child before it is added, c keeps position 0. With true, the composite's a and
    // b follow it; with false, the child keeps only its own c.
    createOperation(shared, document, "")->AddElement(c);
    createOperation(own, document, "")->AddElement(c);
    stack->Add(shared, true);
    stack->Add(own, false);
    ASSERT_EQ(shared->GetElementCount(), 3);
    EXPECT_EQ(shared->GetElement(0), c);
    EXPECT_EQ(shared->GetElement(1), a);
    EXPECT_EQ(shared->GetElement(2), b);
    EXPECT_EQ(own->GetElementCount(), 1);
    EXPECT_EQ(stack->GetCount(), 2);
}

TEST_F(ElementOperations, AnOperationKeepsTheElementsItRemovedAlive)
{
    peru::P<COperationHistory> history;
    createOperationHistory(history);
    {
        peru::P<COperationDeleteElement> op;
        createOperation(op, document, "Delete Element");
        op->AddElement(c);
        ASSERT_TRUE(history->Execute(op));
    }
    // A raw pointer observes the box without adding to its reference count. Reading through it
    // after the fixture lets go is valid only because the recorded operation still owns a
    // reference.
    const CTestBox* removed = c.get();
    c = nullptr;
    EXPECT_EQ(document->GetCount(), 2);
    EXPECT_EQ(removed->getRefCount(), 1); // the recorded operation's
    history->Undo();
    ASSERT_EQ(document->GetCount(), 3);
    // Same address as before, so the undo puts back the very object that was removed and not a
    // clone.
    EXPECT_EQ(document->GetElement(2).get(), removed);
}

TEST_F(ElementOperations, ImageChangeUndoWithoutAnOldPictureEmptiesTheImage)
{
    const wxBitmap shown = picture(8, 8, 200);
    const peru::P<CGraphicImage> target = image("shown.png", &shown, "/pictures/shown.png");
    const peru::P<COperationImageChangeBitmap> op = toNewPicture(document, target);
    // The name and file differ from what the image shows now, which proves that the undo uses the
    // values given to the operation. With no old bitmap given, the 8 x 8 picture is not brought
    // back.
    op->SetOldName("Placeholder");
    op->SetOldFileName(wxFileName("/pictures/was.png"));
    ASSERT_TRUE(op->Do());
    op->Undo();
    EXPECT_EQ(target->GetBitmap(), nullptr);
    EXPECT_EQ(target->GetName(), "Placeholder");
    EXPECT_EQ(target->GetFileName().GetFullPath(), "/pictures/was.png");
}

TEST_F(ElementOperations, ImageKindsRefuseWhatTheyCannotApply)
{
    const wxBitmap shown = picture(8, 8, 200);
    const peru::P<CGraphicImage> target = image("shown.png", &shown);
    target->SetScaleMargins(margins(1, 1, 1, 1));
    document->AddElement(target);
    const std::string before = state(*document);

    // No new picture: nothing to apply, so nothing is recorded.
    peru::P<COperationImageChangeBitmap> change;
    createOperation(change, document, "");
    // A name alone is not enough; without a new bitmap Do returns false and leaves the name
    // unchanged as well.
    change->SetNewName("new.jpg");
    change->AddElement(target);
    EXPECT_FALSE(change->Do());
    EXPECT_EQ(state(*document), before);

    // An element that is no image: the whole list is left alone, the image listed first too.
    change->SetNewBitmap(picture(6, 3, 10));
    change->AddElement(a);
    EXPECT_THROW(change->Do(), peru::CCastError);
    peru::P<COperationSetScaleMargins> scale;
    createOperation(scale, nullptr, "Change scale margins");
    scale->SetMargins(margins(9, 9, 9, 9));
    scale->AddElement(target);
    scale->AddElement(b);
    EXPECT_THROW(scale->Do(), peru::CCastError);
    const peru::P<animation::CGraphicAnimationImage> movie = animationImage("movie", nullptr);
    document->AddElement(movie);
    // Adding the movie changed the document, so the earlier snapshot no longer applies and a new
    // one is needed for the comparison after the throw.
    const std::string withMovie = state(*document);
    peru::P<COperationChangeAnimation> animate;
    createOperation(animate, nullptr, "Change Animation");
    animate->SetAnimation(frames(200, 2));
    // The valid element comes first. That it still has no animation after the throw shows that the
    // whole list is checked before the first change.
    animate->AddElement(movie);
    animate->AddElement(target);
    EXPECT_THROW(animate->Do(), peru::CCastError);
    EXPECT_EQ(state(*document), withMovie);
    EXPECT_FALSE(movie->HasAnimation());
}

TEST_F(ElementOperations, TextCirclesReplaceTheTextInsideMirroredDocumentsToo)
{
    // The mirror shows a document that holds the same text element.
    const peru::P<CGraphicText> shown = text("Hello");
    const peru::P<CGraphicDocument> nested = CGraphicDocument::Create();
    nested->AddElement(CTestBox::Create("n", 0, 0));
    // Both documents hold the same object, at index 1 here and at index 3 in the outer one.
    nested->AddElement(shown);
    const peru::P<CGraphicElement> mirror = CGraphicMirror::Create();
    AsGraphicMirror(mirror.get())->SetDocument(nested);
    document->AddElement(shown);
    document->AddElement(mirror);

    peru::P<COperationConvertToTextCircle> op;
    createOperation(op, document, "Convert to Circular Text");
    // Only the shared text is listed; the operation has to reach the nested document through the
    // mirror in its container.
    op->AddElement(shown);
    ASSERT_TRUE(op->Do());
    const peru::P<CGraphicElement> first = document->GetElement(3);
    EXPECT_EQ(first->GetType(), kTypeTextCircle);
    // One circle serves both documents, just as one text did before.
    EXPECT_EQ(nested->GetElement(1), first);
    op->Undo();
    EXPECT_EQ(document->GetElement(3), shown);
    EXPECT_EQ(nested->GetElement(1), shown);
    // Two elements again: the undo exchanged the circle for the text instead of inserting the text
    // beside it.
    ASSERT_EQ(nested->GetCount(), 2);

    // A redo makes a new circle, not the first one again.
    ASSERT_TRUE(op->Do());
    // The local reference keeps the first circle alive, so a new one cannot happen to get the same
    // address and make this comparison misleading.
    EXPECT_NE(document->GetElement(3), first);
    EXPECT_EQ(nested->GetElement(1), document->GetElement(3));
}

TEST_F(ElementOperations, EveryUndoOfARichTextBringsBackTheTextOfTheFirstDo)
{
    const peru::P<CGraphicText> target = text("first");
    document->AddElement(target);
    peru::P<COperationSetRichTextBuffer> op;
    createOperation(op, document, "");
    op->SetBuffer(*richText("edited"));
    op->AddElement(target);
    ASSERT_TRUE(op->Do());
    op->Undo();
    EXPECT_EQ(target->GetPlainText(), "first");
    // Changes the text while the operation is undone. If the redo recorded the old text afresh,
    // the next undo would bring back these words instead of "first".
    target->SetText("changed meanwhile", false);
    ASSERT_TRUE(op->Do());
    EXPECT_EQ(target->GetPlainText(), "edited");
    op->Undo();
    EXPECT_EQ(target->GetPlainText(), "first");

    // Only the first listed element is changed.
    const peru::P<CGraphicText> second = text("second");
    // Appended to a list that already holds the first text, so the next Do runs with two elements
    // and has to ignore this one.
    op->AddElement(second);
    ASSERT_TRUE(op->Do());
    EXPECT_EQ(second->GetPlainText(), "second");

    // A text that had none is emptied again, name and all.
    const peru::P<CGraphicText> empty = text("");
    peru::P<COperationSetRichTextBuffer> fill;
    createOperation(fill, document, "");
    fill->SetBuffer(*richText("filled"));
    fill->AddElement(empty);
    ASSERT_TRUE(fill->Do());
    EXPECT_EQ(empty->GetPlainText(), "filled");
    fill->Undo();
    EXPECT_TRUE(empty->IsEmpty());
    // The helper had named the element "text " with nothing after the blank; the undo clears even
    // that.
    EXPECT_EQ(empty->GetName(), "");
}

TEST_F(ElementOperations, TextKindsRefuseWhatTheyCannotApply)
{
    const peru::P<CGraphicText> target = text("kept");
    document->AddElement(target);
    const std::string before = state(*document);

    // No new text, or no element: nothing is changed and nothing recorded.
    peru::P<COperationSetRichTextBuffer> set;
    createOperation(set, document, "");
    // Has an element but no buffer; the operation after it has a buffer but no element. Either
    // lack alone makes Do return false.
    set->AddElement(target);
    EXPECT_FALSE(set->Do());
    peru::P<COperationSetRichTextBuffer> nothing;
    createOperation(nothing, document, "")->SetBuffer(*richText("x"));
    EXPECT_FALSE(nothing->Do());
    EXPECT_EQ(state(*document), before);

    // Elements of the wrong kind; the convertible text listed first is left alone too.
    peru::P<COperationSetRichTextBuffer> onBox;
    createOperation(onBox, document, "")->SetBuffer(*richText("x"));
    onBox->AddElement(a);
    EXPECT_THROW(onBox->Do(), peru::CCastError);
    peru::P<COperationConvertToTextCircle> convert;
    createOperation(convert, document, "");
    // Convertible on its own, this text must nevertheless stay a text, because the box listed
    // after it makes the whole conversion fail.
    convert->AddElement(target);
    convert->AddElement(b);
    EXPECT_THROW(convert->Do(), peru::CCastError);
    peru::P<COperationSetCircleType> type;
    createOperation(type, document, "")->SetCircleType(1);
    type->AddElement(target); // a text, but no circle
    EXPECT_THROW(type->Do(), peru::CCastError);
    // Nothing legitimate has changed the document since the snapshot, so one comparison covers all
    // three refused operations.
    EXPECT_EQ(state(*document), before);
}

} // namespace

TEST_F(ElementOperations, GroupNumbersStayPositiveWhateverTheClockSays)
{
    // The number is the low 31 bits of the time, with 0 raised to 1. 0x80000005 would be negative
    // as a 32-bit int and gives 5 without its top bit; the last time has all low 32 bits set and
    // gives the largest int, 0x7fffffff.
    const std::pair<std::int64_t, int> cases[] = {
        {0x80000005LL, 5}, {0, 1}, {(std::int64_t(3) << 32) + 0xffffffffLL, 0x7fffffff}};
    for (const auto& [now, number] : cases) {
        // Must be set before Do, as the number is taken when the operation runs.
        clock->now = now;
        peru::P<COperationGroupElements> op;
        createOperation(op, document, "Group Elements");
        op->AddElement(a);
        ASSERT_TRUE(op->Do());
        EXPECT_EQ(a->GetGroups(), std::vector<int>({number}));
        // Takes the box out of the group again, because the next round expects its own number to
        // be the only one.
        op->Undo();
    }
}
