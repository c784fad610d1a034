/*
 * Tests how pan and zoom parameters are read from XML, written to XML and added to a CFilter, and
 * how the random variant picks a motion from a 32-bit draw. A motion is six numbers, a start and
 * an end with x, y and z each, and most checks depend on that order. The random tests replace the
 * draw source, which is shared by the whole class CKenBurnsRandomParams, so their fixture puts it
 * back after each test.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>

#include <wx/xml/xml.h>

#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/slideshow_helpers.h"
#include "framework/core/util/random.h"
#include "render/description/track_items.h"
#include "render/model/kenburns_params.h"

namespace {

using med::CKenBurnsParams;
using med::CKenBurnsRandomParams;
using peru::P;

// One motion: start x, y, z, then end x, y, z. The order is that of the parameters in a filter,
// and both readFloats() and the case table fill it by position.
struct Six
{
    double sx, sy, sz, ex, ey, ez;
};

// The cast gives null when the parameter at this index is not a CFloat, so callers that use the
// result at once rely on the type being right.
P<kestrel::infilexml::CFloat> floatAt(const kestrel::infilexml::CFilter& filter, int index)
{
    return P<kestrel::infilexml::CFloat>(dynamic_cast<kestrel::infilexml::CFloat*>(filter.getParameterAt(index).get()));
}

// Reads six neighbouring parameters, beginning at index first. They must all be CFloat, since each
// result of floatAt() is used without a check.
Six readFloats(const kestrel::infilexml::CFilter& filter, int first = 0)
{
    auto at = [&](int i) { return floatAt(filter, first + i)->getValue(); };
    return {at(0), at(1), at(2), at(3), at(4), at(5)};
}

// The constructor links the child into parent, and parent deletes it in its own destructor. The
// returned pointer is therefore not for the caller to delete and ends with the parent.
wxXmlNode* floatElement(wxXmlNode* parent, const char* name, const char* value)
{
    auto* child = new wxXmlNode(parent, wxXML_ELEMENT_NODE, "float");
    child->AddAttribute("name", name);
    child->AddAttribute("value", value);
    return child;
}

TEST(KenBurnsParams, ReadXmlRules)
{
    P<CKenBurnsParams> params = CKenBurnsParams::create(1);
    // Nonzero values beforehand, so that the zeros expected below prove that readXml() resets
    // fields for which the node has no element.
    params->setStart(1, 2, 3);
    params->setEnd(4, 5, 6);
    wxXmlNode empty(wxXML_ELEMENT_NODE, "effect");
    params->readXml(&empty);
    // The type was created as 1, yet it is 4 after reading; the second half repeats this from 2.
    EXPECT_EQ(params->getType(), 4);
    for (double v : {params->getStartX(), params->getStartY(), params->getStartZ(), params->getEndX(),
                     params->getEndY(), params->getEndZ()})
        EXPECT_EQ(v, 0);

    // wxXmlNode's parent constructor puts each new child first, so build in reverse document order.
    wxXmlNode node(wxXML_ELEMENT_NODE, "effect");
    // Read in document order this is starty, endx 0.3, endx 0.5, EndX, the unnamed one and startz.
    // So 0.5 is the later endx and wins, while EndX with its capital does not count as endx. A
    // decimal comma is accepted: "0,25" gives 0.25.
    floatElement(&node, "startz", "0,25");
    floatElement(&node, "", "9");
    floatElement(&node, "EndX", "7");
    floatElement(&node, "endx", "0.5");
    floatElement(&node, "endx", "0.3");
    floatElement(&node, "starty", "abc");
    params->setType(2);
    params->readXml(&node);
    EXPECT_DOUBLE_EQ(params->getEndX(), 0.5);
    EXPECT_DOUBLE_EQ(params->getStartZ(), 0.25);
    // "abc" is no number and reads as 0, the same result as for startx, which has no element at
    // all.
    EXPECT_EQ(params->getStartY(), 0);
    EXPECT_EQ(params->getStartX(), 0);
    EXPECT_EQ(params->getType(), 4);
}

TEST(KenBurnsParams, WriteXmlUsesAPointInAnyLocale)
{
    // Copied into a string at once, because the buffer that setlocale() returns may be overwritten
    // by the next call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // setlocale() returns null for a locale that the system does not have; that round is then
        // skipped.
        if (!std::setlocale(LC_NUMERIC, locale))
            continue;
        P<CKenBurnsParams> params = CKenBurnsParams::create();
        params->setStart(-0.1, 0.05, 0.15);
        params->setEnd(0, 0, 0.45);
        wxXmlNode node(wxXML_ELEMENT_NODE, "effect");
        // A child that is there before the write must stay first, with the six new elements after
        // it in field order.
        new wxXmlNode(&node, wxXML_ELEMENT_NODE, "existing");
        params->writeXml(&node);
        const char* names[] = {"existing", "startx", "starty", "startz", "endx", "endy", "endz"};
        const char* values[] = {"", "-0.100000", "0.050000", "0.150000", "0.000000", "0.000000", "0.450000"};
        int i = 0;
        for (wxXmlNode* child = node.GetChildren(); child; child = child->GetNext(), ++i) {
            // Stops the test before names[i] and values[i] could be read past their seven entries.
            ASSERT_LT(i, 7);
            if (i == 0) {
                EXPECT_EQ(child->GetName(), "existing");
                continue;
            }
            EXPECT_EQ(child->GetName(), "float");
            EXPECT_EQ(child->GetAttribute("name"), names[i]) << locale;
            EXPECT_EQ(child->GetAttribute("value"), values[i]) << locale;
        }
        // Catches too few children, which the loop alone would not notice.
        EXPECT_EQ(i, 7);
        P<CKenBurnsParams> back = CKenBurnsParams::create(0);
        // Reads back under the same locale, so "0.450000" must parse with a point even where the
        // locale's decimal sign is a comma.
        back->readXml(&node);
        EXPECT_DOUBLE_EQ(back->getStartZ(), 0.15);
        EXPECT_DOUBLE_EQ(back->getEndZ(), 0.45);
    }
    std::setlocale(LC_NUMERIC, before.c_str());
}

// Crafted values are brought into what a view of the frame can be: offsets within ten frames, views between a
// tenth of the frame and ten frames wide; what is no finite number reads as 0.
TEST(KenBurnsParams, CraftedValuesGiveAViewOfBoundedSize)
{
    struct Case
    {
        const char* text;
        double offset; // as startx, starty, endx or endy
        double zoom;   // as startz or endz
    };
    // The same text is limited differently by field: 0.55 stays as an offset but becomes 0.495 as
    // a zoom, and -7 stays as an offset but becomes -4.95. 1e300 is still a finite double, so it
    // is cut to the limit, while 1e400 overflows and reads as 0.
    const Case cases[] = {
        {"0.1", 0.1, 0.1}, {"-0.44", -0.44, -0.44}, {"0.55", 0.55, 0.495},  {"12", 10, 0.495},
        {"-7", -7, -4.95}, {"1e300", 10, 0.495},    {"-1e300", -10, -4.95}, {"1e400", 0, 0},
        {"-1e400", 0, 0},  {"nan", 0, 0},           {"inf", 0, 0},
    };
    const double W = 640, H = 360;
    for (const Case& c : cases) {
        wxXmlNode node(wxXML_ELEMENT_NODE, "effect");
        // Listed backwards because each new child goes to the front; the node then holds startx
        // first and endz last.
        for (const char* name : {"endz", "endy", "endx", "startz", "starty", "startx"})
            floatElement(&node, name, c.text);
        P<CKenBurnsParams> params = CKenBurnsParams::create();
        params->readXml(&node);
        for (double offset : {params->getStartX(), params->getStartY(), params->getEndX(), params->getEndY()})
            EXPECT_DOUBLE_EQ(offset, c.offset) << c.text;
        for (double zoom : {params->getStartZ(), params->getEndZ()}) {
            EXPECT_DOUBLE_EQ(zoom, c.zoom) << c.text;
            const wxRect2DDouble view = med::computeKenBurnsRect(W, H, params->getStartX(), params->getStartY(), zoom);
            // The 1e-9 allows for rounding when a zoom lies exactly on its limit.
            EXPECT_GE(view.m_width, W / 10 - 1e-9) << c.text;
            EXPECT_LE(view.m_width, 10 * W + 1e-9) << c.text;
            // The offset limit of 10 frames and the width limit of 10 frames add up to 20 * W,
            // here 12800.
            EXPECT_LE(std::abs(view.m_x), 20 * W) << c.text;
        }
    }
}

TEST(KenBurnsParams, AddsSixFloatsInFieldOrder)
{
    P<CKenBurnsParams> params = CKenBurnsParams::create();
    // Six different values, so that two swapped fields cannot go unnoticed.
    params->setStart(0.1, 0.2, 0.3);
    params->setEnd(0.4, 0.5, 0.6);
    P<kestrel::infilexml::CFilter> filter = kestrel::infilexml::CFilter::create();
    params->addToInfileParams(*filter);
    ASSERT_EQ(filter->getParameterCount(), 6);
    const char* names[] = {"startx", "starty", "startz", "endx", "endy", "endz"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(peru::toWxString(floatAt(*filter, i)->getName()), names[i]);
        // Needs the tolerant comparison: 0.1 * 3 is 0.30000000000000004 as a double, not the 0.3
        // that was set.
        EXPECT_DOUBLE_EQ(floatAt(*filter, i)->getValue(), 0.1 * (i + 1));
    }
}

// Prepared draws, handed out in turn and starting over after the fourth. The counter itself does
// not wrap, so a test can also read from it how many draws were made.
std::uint32_t g_kenBurnsTestDraws[4];
int g_kenBurnsTestNext = 0;
std::uint32_t nextTestDraw()
{
    return g_kenBurnsTestDraws[g_kenBurnsTestNext++ % 4];
}

// Clears the draw source after each test. It belongs to the class and not to an object, so a
// source left behind would reach the next test.
class KenBurnsRandom : public testing::Test
{
protected:
    void TearDown() override { CKenBurnsRandomParams::setDrawSource(nullptr); }
};

TEST_F(KenBurnsRandom, EveryRowAndTheEdgesOfTheDraw)
{
    P<CKenBurnsRandomParams> random = CKenBurnsRandomParams::create();
    // The expected numbers go through float because the motions hold float precision: 0.1f widened
    // to double is about 0.1000000015, too far from 0.1 for EXPECT_DOUBLE_EQ.
    const double X = static_cast<float>(0.1), Y = static_cast<float>(0.1), Z = static_cast<float>(0.15);
    struct Case
    {
        std::uint32_t u;
        Six expected;
    };
    // The row is the whole part of 17 * u / 2^32. For u = 2147483648 that is 17 * 0.5 = 8.5, so
    // row 8; the largest u gives just under 17, so row 16 and no row beyond the table. Rows 1 to 8
    // go from an offset, zoomed view to zero, and rows 9 to 16 from zero to such a view. Row 0
    // differs: its offset is at the start and its zoom at the end.
    const Case cases[] = {
        {252645135u, {-X, Y, 0, 0, 0, Z}},   // r just below 1/17: row 0
        {252645136u, {0, Y, Z, 0, 0, 0}},    // r just above 1/17: row 1
        {2147483648u, {X, -Y, Z, 0, 0, 0}},  // r = 0.5: row 8
        {2863311530u, {0, 0, 0, -X, -Y, Z}}, // r just below 2/3: row 11
        {4294967295u, {0, 0, 0, 0, Y, Z}},   // the largest r: row 16
        {0u, {-X, Y, 0, 0, 0, Z}},
        // The other rows, each in the middle of its draws.
        {631612837u, {X, Y, Z, 0, 0, 0}},    // row 2
        {884257972u, {-X, 0, Z, 0, 0, 0}},   // row 3
        {1136903107u, {0, 0, Z, 0, 0, 0}},   // row 4
        {1389548242u, {X, 0, Z, 0, 0, 0}},   // row 5
        {1642193377u, {-X, -Y, Z, 0, 0, 0}}, // row 6
        {1894838512u, {0, -Y, Z, 0, 0, 0}},  // row 7
        {2400128783u, {0, 0, 0, X, -Y, Z}},  // row 9
        {2652773918u, {0, 0, 0, 0, -Y, Z}},  // row 10
        {3158064188u, {0, 0, 0, X, 0, Z}},   // row 12
        {3410709323u, {0, 0, 0, 0, 0, Z}},   // row 13
        {3663354458u, {0, 0, 0, -X, 0, Z}},  // row 14
        {3915999593u, {0, 0, 0, X, Y, Z}},   // row 15
    };
    for (const Case& c : cases) {
        Six got{};
        random->motionForDraw(c.u, got.sx, got.sy, got.sz, got.ex, got.ey, got.ez);
        EXPECT_DOUBLE_EQ(got.sx, c.expected.sx) << c.u;
        EXPECT_DOUBLE_EQ(got.sy, c.expected.sy) << c.u;
        EXPECT_DOUBLE_EQ(got.sz, c.expected.sz) << c.u;
        EXPECT_DOUBLE_EQ(got.ex, c.expected.ex) << c.u;
        EXPECT_DOUBLE_EQ(got.ey, c.expected.ey) << c.u;
        EXPECT_DOUBLE_EQ(got.ez, c.expected.ez) << c.u;
    }
}

TEST_F(KenBurnsRandom, EveryWriteDrawsAgain)
{
    g_kenBurnsTestDraws[0] = 0;            // row 0
    g_kenBurnsTestDraws[1] = 4294967295u;  // row 16
    // The counter is global, so it is set back before it serves as a call count.
    g_kenBurnsTestNext = 0;
    CKenBurnsRandomParams::setDrawSource(&nextTestDraw);
    P<CKenBurnsRandomParams> random = CKenBurnsRandomParams::create();
    P<kestrel::infilexml::CFilter> first = kestrel::infilexml::CFilter::create();
    P<kestrel::infilexml::CFilter> second = kestrel::infilexml::CFilter::create();
    random->addToInfileParams(*first);
    random->addToInfileParams(*second);
    ASSERT_EQ(first->getParameterCount(), 6);
    ASSERT_EQ(second->getParameterCount(), 6);
    // One draw for each write, not one for each of the six numbers.
    EXPECT_EQ(g_kenBurnsTestNext, 2);
    // Row 0 starts at -X, whereas row 16 starts at 0 and ends at +Y, so the two filters show that
    // the second write used the second draw.
    EXPECT_LT(readFloats(*first).sx, 0);
    EXPECT_EQ(readFloats(*second).sx, 0);
    EXPECT_GT(readFloats(*second).ey, 0);
}

TEST_F(KenBurnsRandom, SeededGeneratorFirstDrawIsRow13)
{
    // Static, so that the lambda below can use it without a capture; a lambda without captures
    // converts to a plain function pointer.
    static P<peru::CMersenneTwisterRandomNumberGenerator> generator;
    // The standard 32-bit Mersenne Twister seeded with 5489 first yields 3499211612. Times 17 /
    // 2^32 that is about 13.85, hence row 13, in which the end zoom is the single nonzero value.
    generator = peru::adoptPtr(new peru::CMersenneTwisterRandomNumberGenerator(5489u));
    CKenBurnsRandomParams::setDrawSource([] { return generator->nextInt(); });
    double sx, sy, sz, ex, ey, ez;
    CKenBurnsRandomParams::create()->drawRandomMotion(sx, sy, sz, ex, ey, ez);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sz, 0);
    EXPECT_EQ(ex, 0);
    EXPECT_EQ(ey, 0);
    EXPECT_DOUBLE_EQ(ez, static_cast<float>(0.15));
    // From here on the installed lambda has no generator behind it, so nothing may draw until
    // TearDown() clears the source.
    generator = nullptr;
}

TEST_F(KenBurnsRandom, NoGeneratorGivesNoMotion)
{
    // Starting at 1 shows that all six outputs are really set to 0 and not just left alone.
    double values[6] = {1, 1, 1, 1, 1, 1};
    CKenBurnsRandomParams::create()->drawRandomMotion(values[0], values[1], values[2], values[3], values[4],
                                                      values[5]);
    for (double v : values)
        EXPECT_EQ(v, 0);
}

} // namespace
