#include <gtest/gtest.h>

#include <memory>

#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "graphics/document/extra_data.h"

using namespace graphics;

namespace {

std::unique_ptr<wxXmlDocument> parse(const wxString& xml)
{
    wxStringInputStream in(xml);
    auto document = std::make_unique<wxXmlDocument>();
    EXPECT_TRUE(document->Load(in));
    return document;
}

wxString childNames(wxXmlNode* node)
{
    wxString names;
    for (wxXmlNode* c = node->GetChildren(); c; c = c->GetNext())
        names += c->GetName() + ":" + c->GetAttribute("type") + "=" + c->GetAttribute("value") + " ";
    return names;
}

} // namespace

TEST(ExtraData, EmptyValuesClearTheirEntry)
{
    peru::P<CXDatas> data = CXDatas::Create();
    data->SetString("title", "");
    EXPECT_EQ(data->GetEntries().count("title"), 1u);
    EXPECT_TRUE(data->IsEmpty());
    wxXmlNode node(wxXML_ELEMENT_NODE, "xdata");
    data->SaveXml(&node, nullptr);
    EXPECT_EQ(node.GetChildren(), nullptr);

    data->SetString("title", "x");
    EXPECT_FALSE(data->IsEmpty());
    data->SetString("title", "");
    EXPECT_TRUE(data->IsEmpty());
    EXPECT_FALSE(data->Get("never"));
    EXPECT_EQ(data->GetEntries().count("never"), 1u);
}

TEST(ExtraData, SavesInKeyOrder)
{
    peru::P<CXDatas> data = CXDatas::Create();
    data->SetInt("page", 2);
    data->SetString("name", "Menu");
    data->Set("area", peru::adoptPtr<CXData>(new CRectXData(CDoubleRect(1.5, 2.0, 3.0, 4.0))));
    wxXmlNode node(wxXML_ELEMENT_NODE, "xdata");
    data->SaveXml(&node, nullptr);
    EXPECT_EQ(childNames(&node), "area:rect= name:string=Menu page:int=2 ");
    wxXmlNode* value = node.GetChildren()->GetChildren();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->GetName(), "value");
    EXPECT_EQ(value->GetAttribute("x"), "1.5");
    EXPECT_EQ(value->GetAttribute("height"), "4");
    EXPECT_EQ(data->GetInt("page"), 2);
    EXPECT_EQ(data->GetInt("name"), 0);
}

TEST(ExtraData, KeysThatAreNoXmlNamesAreSkipped)
{
    wxLogNull quiet;
    peru::P<CXDatas> data = CXDatas::Create();
    data->SetInt("1st page", 1);
    data->SetInt("ok", 2);
    wxXmlNode node(wxXML_ELEMENT_NODE, "xdata");
    data->SaveXml(&node, nullptr);
    EXPECT_EQ(childNames(&node), "ok:int=2 ");
}

TEST(ExtraData, LoadKnowsOnlyTheExactTypeNames)
{
    auto document = parse("<xdata>"
                          "<a type='STRING' value='x'/><b type='Int' value='3'/><c type='other'/><d value='1'/>"
                          "<e type='int' value='7px'/><f type='string'/><g type='int' value='-4'/>"
                          "<h type='rect'><value x='0' y='5' width='10' height='10'/></h>"
                          "<g type='string' value='later'/>"
                          "</xdata>");
    peru::P<CXDatas> data = CXDatas::Create();
    data->SetInt("kept", 1);
    data->LoadXml(document->GetRoot(), nullptr);
    const auto& entries = data->GetEntries();
    for (const char* key : {"a", "b", "c", "d"})
        EXPECT_EQ(entries.count(key), 0u) << key;
    EXPECT_EQ(data->GetInt("e"), 0);
    ASSERT_TRUE(data->Get("f")); // stored even though empty
    EXPECT_TRUE(data->Get("f")->IsEmpty());
    EXPECT_EQ(data->Get("g")->GetTypeName(), "string");
    EXPECT_EQ(data->GetInt("kept"), 1);
    ASSERT_TRUE(data->Get("h"));
    EXPECT_EQ(static_cast<CRectXData*>(data->Get("h").get())->GetValue().width, 10);

    // The clone drops what is empty: the rectangle at x 0 and the empty text.
    peru::P<CXDatas> copy = data->Clone();
    EXPECT_FALSE(copy->Get("h"));
    EXPECT_FALSE(copy->Get("f"));
    EXPECT_TRUE(copy->Get("g"));
    EXPECT_EQ(copy->GetInt("kept"), 1);
    EXPECT_NE(copy->Get("g").get(), data->Get("g").get());
}

TEST(ExtraData, NewByTypeName)
{
    EXPECT_EQ(NewXDataByTypeName("rect")->GetTypeName(), "rect");
    EXPECT_TRUE(NewXDataByTypeName("rect")->IsEmpty());
    EXPECT_FALSE(NewXDataByTypeName("int")->IsEmpty());
    EXPECT_FALSE(NewXDataByTypeName("Rect"));
}
