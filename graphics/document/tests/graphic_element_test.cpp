#include <gtest/gtest.h>

#include <cmath>

#include <wx/log.h>
#include <wx/sstream.h>

#include "framework/core/text/wx_string.h"
#include "graphics/document/element_types.h"
#include "graphics/document/graphic_element.h"
#include "graphics/document/wx_error.h"

using namespace graphics;

namespace {

// A small kind of the tests' own, of any type id.
class CTestElement : public CGraphicElement
{
public:
    explicit CTestElement(int type = kTypeRectangle) : m_type(type) {}
    static peru::P<CGraphicElement> Create(int type = kTypeRectangle)
    {
        return peru::adoptPtr<CGraphicElement>(new CTestElement(type));
    }
    peru::P<CGraphicElement> Clone() const override
    {
        peru::P<CGraphicElement> copy = Create(m_type);
        copy->Assign(this);
        return copy;
    }
    int GetType() const override { return m_type; }
    bool IsEmpty() const override { return empty; }

    bool empty = false;

private:
    int m_type;
};

class CCountingListener : public IGraphicListener
{
public:
    void OnElementChanged(CGraphicBase*) override { ++calls; }
    int calls = 0;
};

peru::P<CGraphicElement> element(double cx, double cy, double w, double h, double rotation = 0,
                                 int type = kTypeRectangle)
{
    peru::P<CGraphicElement> e = CTestElement::Create(type);
    e->SetCenter({cx, cy});
    e->SetSize(w, h);
    e->SetRotation(rotation);
    return e;
}

wxString toText(wxXmlNode* node)
{
    wxXmlDocument document;
    document.SetRoot(node);
    wxStringOutputStream out;
    document.Save(out, wxXML_NO_INDENTATION);
    document.DetachRoot();
    wxString text = out.GetString().AfterFirst('\n');
    text.Trim();
    return text;
}

} // namespace

TEST(GraphicElement, RotationWrapsWholeDegrees)
{
    const struct
    {
        double in, out;
    } cases[] = {{360, 360}, {-90, 270},  {725.5, 5},   {361.7, 1},   {-37.9, 323}, {0, 0},
                 {720, 360}, {1e13, 280}, {1e308, 296}, {-1e308, 64}, {1e20, 280}};
    peru::P<CGraphicElement> e = CTestElement::Create();
    for (const auto& c : cases) {
        e->SetRotation(c.in);
        EXPECT_EQ(e->GetRotation(), c.out) << c.in;
    }
}

TEST(GraphicElement, ExtentAtRightAnglesSwaps)
{
    peru::P<CGraphicElement> e = element(50, 50, 20, 10, 90);
    const CDoubleSize extent = e->GetRotatedExtent();
    EXPECT_NEAR(extent.width, 10, 1e-9);
    EXPECT_NEAR(extent.height, 20, 1e-9);
    const CDoubleRect bounds = e->GetBoundingRect();
    EXPECT_NEAR(bounds.x, 45, 1e-9);
    EXPECT_NEAR(bounds.height, 20, 1e-9);
    e->SetExtent({30, 40});
    EXPECT_NEAR(e->GetSize().width, 40, 1e-9);
    EXPECT_NEAR(e->GetSize().height, 30, 1e-9);
    EXPECT_FALSE(e->IsRotatedOffAxis());
}

TEST(GraphicElement, ExtentOffAxis)
{
    peru::P<CGraphicElement> e = element(0, 0, 20, 10, 45);
    EXPECT_TRUE(e->IsRotatedOffAxis());
    const CDoubleSize before = e->GetRotatedExtent();
    e->SetExtent({before.width * 2, before.height * 2});
    EXPECT_NEAR(e->GetSize().width, 40, 1e-9);
    EXPECT_NEAR(e->GetSize().height, 20, 1e-9);
    e->SetExtent({0.01, 0.01});
    EXPECT_GE(e->GetSize().width, 1);
    EXPECT_GE(e->GetSize().height, 1);

    // A zero extent off-axis keeps the size instead of turning it into NaN.
    peru::P<CGraphicElement> flat = element(0, 0, 0, 0, 30);
    flat->SetExtent({10, 10});
    EXPECT_EQ(flat->GetSize().width, 0);
    EXPECT_FALSE(std::isnan(flat->GetSize().height));
}

TEST(GraphicElement, RotatedBoxKeepsPointMeanings)
{
    peru::P<CGraphicElement> e = element(10, 10, 20, 10, 90);
    const CNinePointBox box = e->GetRotatedBox();
    // The element's own top-left corner turns to the top right.
    EXPECT_NEAR(box.GetPoint(0).x, 15, 1e-9);
    EXPECT_NEAR(box.GetPoint(0).y, 0, 1e-9);
    EXPECT_NEAR(box.GetPoint(4).x, 10, 1e-9);
    const CNinePointBox axis = e->GetBox();
    EXPECT_NEAR(axis.GetPoint(0).x, 5, 1e-9);
}

TEST(GraphicElement, HitTestUsesTheRotatedOutline)
{
    peru::P<CGraphicElement> e = element(50, 50, 40, 10, 90); // upright: x 45..55, y 30..70
    const struct
    {
        double x, y;
        bool hit;
    } cases[] = {{50, 32, true},   {54.9, 50, true}, {55, 50, true},   {55.1, 50, false}, {45, 50, false},
                 {45.1, 50, true}, {65, 50, false},  {50, 69.9, true}, {50, 71, false}};
    for (const auto& c : cases)
        EXPECT_EQ(e->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(GraphicElement, IntersectsByKind)
{
    const struct
    {
        int typeA;
        CDoublePoint a;
        int typeB;
        CDoublePoint b;
        bool intersects;
    } cases[] = {
        {kTypeRectangle, {0, 0}, kTypeRectangle, {5, 5}, true},
        {kTypeRectangle, {0, 0}, kTypeRectangle, {10, 0}, false}, // touching
        {kTypeShape, {0, 0}, kTypeShape, {5, 5}, true},
        {kTypeRectangle, {0, 0}, kTypeShape, {0, 0}, false},
        {kTypeCircle, {0, 0}, kTypeCircle, {9.9, 0}, true},
        {kTypeCircle, {0, 0}, kTypeCircle, {10, 0}, false},
        {kTypeRectangle, {0, 0}, kTypeCircle, {9.9, 0}, true}, // rectangle edge at 5, radius 5
        {kTypeRectangle, {0, 0}, kTypeCircle, {10, 0}, false},
        {kTypeCircle, {0, 0}, kTypeShape, {0, 16}, false},
        {kTypeText, {0, 0}, kTypeText, {0, 0}, false},
    };
    for (const auto& c : cases) {
        peru::P<CGraphicElement> a = element(c.a.x, c.a.y, 10, 10, 0, c.typeA);
        peru::P<CGraphicElement> b = element(c.b.x, c.b.y, 10, 10, 0, c.typeB);
        EXPECT_EQ(a->Intersects(b.get()), c.intersects) << c.typeA << "/" << c.typeB << " at " << c.b.x;
        EXPECT_EQ(b->Intersects(a.get()), c.intersects) << c.typeB << "/" << c.typeA;
    }
}

TEST(GraphicElement, ListenersHearGeometryOnly)
{
    peru::P<CCountingListener> listener = peru::adoptPtr(new CCountingListener());
    peru::P<CGraphicElement> e = CTestElement::Create();
    e->AddListener(listener.get());
    e->AddListener(listener.get());
    e->SetCenter({1, 1});
    e->SetSize(2, 2);
    e->SetRotation(10);
    e->SetVisible(false);
    EXPECT_EQ(listener->calls, 8);
    e->SetName("x");
    e->SetFlags(7);
    e->AddTag("t");
    e->SetFlagByte(0, true);
    EXPECT_EQ(listener->calls, 8);
    e->RemoveListener(listener.get());
    EXPECT_FALSE(e->HasListener(listener.get()));
    e->SetCenter({2, 2});
    EXPECT_EQ(listener->calls, 8);
}

TEST(GraphicElement, FlagsAndHint)
{
    peru::P<CTestElement> e = peru::adoptPtr(new CTestElement());
    EXPECT_EQ(e->GetFlags(), 0x1u);
    e->SetFlagBit1(true);
    e->SetFlagBit4(true);
    e->SetFlagBit8(true);
    EXPECT_EQ(e->GetFlags(), 0x113u);
    e->SetFlagBit4(false);
    EXPECT_FALSE(e->GetFlagBit4());
    EXPECT_TRUE(e->GetHint().empty());
    e->AddFlags(kFlagClickToEdit);
    e->empty = true;
    EXPECT_EQ(e->GetHint(), "Double click to edit");
    e->SetHint("Mine");
    EXPECT_EQ(e->GetHint(), "Mine");
    EXPECT_EQ(e->GetDisplayName(), "Unknown"); // rectangles have no display name
    e->SetName("Logo");
    EXPECT_EQ(e->GetDisplayName(), "Logo");
}

TEST(GraphicElement, TagsAndGroups)
{
    peru::P<CGraphicElement> e = CTestElement::Create();
    EXPECT_FALSE(e->HasTag("med.theme"));
    e->AddTag("zeta");
    e->AddTag("alpha");
    e->RemoveTag("zeta");
    e->AddTag("beta");
    EXPECT_EQ(e->GetTagsText(), "alpha,beta");
    e->AddToGroup(3);
    e->AddToGroup(1);
    e->RemoveFromGroup(3);
    EXPECT_EQ(e->GetGroups(), (std::vector<int>{1}));
    EXPECT_TRUE(e->HasAnyGroup());
    peru::P<CGraphicElement> other = CTestElement::Create();
    EXPECT_FALSE(e->SharesGroupWith(other.get()));
    other->SetGroups({2, 1});
    EXPECT_TRUE(e->SharesGroupWith(other.get()));
}

TEST(GraphicElement, SavesTheCommonForm)
{
    peru::P<CGraphicElement> e = element(10.5, 20, 30, 40, 45);
    e->SetName("Title");
    e->AddTag("zeta");
    e->AddTag("alpha");
    e->HasTag("unset");
    e->AddToGroup(2);
    e->SetContentIndex(3);
    e->SetFlagByte(1, true);
    wxXmlNode* node = new wxXmlNode(wxXML_ELEMENT_NODE, "rectangle");
    e->Save(node, nullptr);
    EXPECT_EQ(toText(node).utf8_string(),
              "<rectangle name=\"Title\" coloured=\"true\" mirror-y=\"true\" rotation=\"45\" "
              "visible=\"true\" content-index=\"3\"><center x=\"10.5\" y=\"20\"/>"
              "<size width=\"30\" height=\"40\"/><tags><alpha/><zeta/></tags>"
              "<groups><group nr=\"2\"/></groups></rectangle>");
    delete node;

    peru::P<CGraphicElement> bare = CTestElement::Create();
    bare->HasTag("x");
    bare->IsInGroup(4);
    {
        wxLogNull quiet;
        bare->AddTag("not a name");
    }
    wxXmlNode* plain = new wxXmlNode(wxXML_ELEMENT_NODE, "rectangle");
    {
        wxLogNull quiet;
        bare->Save(plain, nullptr);
    }
    EXPECT_EQ(toText(plain).utf8_string(),
              "<rectangle coloured=\"true\" rotation=\"0\" visible=\"true\"><center x=\"0\" y=\"0\"/>"
              "<size width=\"0\" height=\"0\"/></rectangle>");
    delete plain;
}

TEST(GraphicElement, LoadsIntoTheFields)
{
    wxStringInputStream in("<rectangle name='A' coloured='FALSE' rotation='725' content-index='x'>"
                           "<CENTER x='1' y='2'/><size width='3'/>"
                           "<tags><b/><a/></tags><groups><group nr='0'/><group nr='-3'/><g nr='5'/></groups>"
                           "</rectangle>");
    wxXmlDocument document;
    ASSERT_TRUE(document.Load(in));
    peru::P<CCountingListener> listener = peru::adoptPtr(new CCountingListener());
    peru::P<CGraphicElement> e = element(0, 0, 7, 8);
    e->AddToGroup(9);
    e->AddListener(listener.get());
    e->Load(document.GetRoot(), nullptr);
    EXPECT_EQ(listener->calls, 0);
    EXPECT_EQ(e->GetName(), "A");
    EXPECT_FALSE(e->IsColoured());
    EXPECT_EQ(e->GetRotation(), 725); // stored as saved
    EXPECT_EQ(e->GetCenter().y, 2);
    EXPECT_EQ(e->GetSize().width, 3);
    EXPECT_EQ(e->GetSize().height, 8);
    EXPECT_EQ(e->GetContentIndex(), 0);
    EXPECT_EQ(e->GetTagsText(), "a,b");
    EXPECT_EQ(e->GetGroups(), (std::vector<int>{5}));
    EXPECT_TRUE(e->IsVisible());
}

TEST(GraphicElement, CraftedGeometryLoadsWithinTheExtentRule)
{
    wxStringInputStream in("<rectangle content-index='2147483647'><center x='1e300' y='-1e20'/>"
                           "<size width='1e400' height='-3e9'/></rectangle>");
    wxXmlDocument document;
    ASSERT_TRUE(document.Load(in));
    peru::P<CGraphicElement> e = element(5, 5, 7, 8);
    e->Load(document.GetRoot(), nullptr);
    EXPECT_EQ(e->GetCenter().x, 1e6);
    EXPECT_EQ(e->GetCenter().y, -1e6);
    EXPECT_EQ(e->GetSize().width, 0);
    EXPECT_EQ(e->GetSize().height, -1e6);
    EXPECT_EQ(e->GetContentIndex(), 1000000);
}

TEST(GraphicElement, AssignAndClone)
{
    peru::P<CGraphicElement> source = element(1, 2, 3, 4, 90);
    source->SetName("S");
    source->SetHint("source hint");
    source->AddTag("t");
    source->AddToGroup(7);
    source->SetColoured(false);
    source->SetFlagByte(0, true);
    source->SetTextId("tid");
    peru::P<CGraphicElement> target = CTestElement::Create();
    target->SetHint("mine");
    target->AddTag("old");
    target->Assign(source.get());
    EXPECT_EQ(target->GetHint(), "mine");
    EXPECT_EQ(target->GetTagsText(), "t");
    EXPECT_EQ(target->GetGroups(), (std::vector<int>{7}));
    EXPECT_EQ(target->GetRotation(), 90);
    EXPECT_FALSE(target->IsColoured());
    EXPECT_TRUE(target->GetFlagByte(0));
    EXPECT_EQ(target->GetTextId(), "tid");
    peru::P<CGraphicElement> copy = source->Clone();
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(copy->GetName(), "S");
    EXPECT_NE(copy->GetObject(), source->GetObject());
}

TEST(GraphicElement, OwnerItemIsNotCounted)
{
    peru::P<CCountingListener> owner = peru::adoptPtr(new CCountingListener());
    peru::P<CGraphicElement> e = CTestElement::Create();
    const auto before = owner->getRefCount();
    e->setOwnerItem(owner.get());
    EXPECT_EQ(e->getOwnerItem(), owner.get());
    EXPECT_EQ(owner->getRefCount(), before);
    e->setOwnerItem(nullptr);
    EXPECT_EQ(e->getOwnerItem(), nullptr);
}

namespace {

class CElementTestFactory : public peru::CObject, public IGraphicElementFactory
{
public:
    peru::P<CGraphicElement> CreateElement(const wxString& name) override
    {
        if (name.CmpNoCase("animation-image") == 0)
            return CTestElement::Create(kTypeAnimation);
        return {};
    }
};

peru::P<CGraphicElement> makeTestLine()
{
    return CTestElement::Create(kTypeLine);
}

std::string errorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const wxutil::CWXError& e) {
        return peru::toWxString(e.getText()).utf8_string();
    }
    return "no error";
}

} // namespace

TEST(ElementTypes, Tables)
{
    EXPECT_EQ(GraphicTypeToXml(4), "text-circle");
    EXPECT_EQ(GraphicTypeFromXml("Table"), 5);
    EXPECT_EQ(GraphicTypeFromXml("STATE-BUTTON"), 15);
    EXPECT_TRUE(IsGraphicTypeXml("Label"));
    EXPECT_FALSE(IsGraphicTypeXml("table-content"));
    EXPECT_EQ(GraphicTypeToDisplayName(4), "Circular Text");
    EXPECT_EQ(GraphicTypeToDisplayName(9), "Unknown");
    EXPECT_EQ(GraphicTypeToDisplayName(15), "Button");
    EXPECT_EQ(GraphicTypeToDisplayName(40), "Unknown");
    EXPECT_EQ(errorText([] { GraphicTypeToXml(19); }), "GraphicTypeToXml. Unknwown type");
    EXPECT_EQ(errorText([] { GraphicTypeToXml(-1); }), "GraphicTypeToXml. Unknwown type");
    EXPECT_EQ(errorText([] { GraphicTypeFromXml("TABLE-CONTENT"); }),
              "GraphicTypeFromXml. Unknwown type:TABLE-CONTENT");
    EXPECT_EQ(GetContentProvider(), nullptr);
}

TEST(ElementTypes, NewInstance)
{
    static const bool registered = [] {
        RegisterElementFactory(peru::adoptPtr<IGraphicElementFactory>(new CElementTestFactory()));
        return true;
    }();
    ASSERT_TRUE(registered);
    // The line's own creator comes back at the end: other tests make real lines.
    struct TestLineCreator
    {
        ElementCreator own = SetBuiltInCreator(kTypeLine, &makeTestLine);
        ~TestLineCreator() { SetBuiltInCreator(kTypeLine, own); }
    } const lineCreator;
    for (const char* name : {"custom", "base", "animation"})
        EXPECT_EQ(errorText([name] { NewInstance(name); }), "CSheetItemFormat.NewInstance unknwown type") << name;
    EXPECT_EQ(errorText([] { NewInstance("sprocket"); }), "CSheetItemFormat.NewInstance unknwown type: sprocket");
    EXPECT_EQ(NewInstance("Animation-Image")->GetType(), kTypeAnimation);
    EXPECT_EQ(NewInstance("LINE")->GetType(), kTypeLine);
    EXPECT_EQ(NewInstanceOfType(kTypeLine)->GetType(), kTypeLine);
    EXPECT_THROW(NewInstanceOfType(13), wxutil::CWXError);
    EXPECT_THROW(NewInstanceOfType(99), wxutil::CWXError);
}
