/*
 * Checks how lengths in millimetres are shown and read back in the user's units. A fixed query
 * function stands in for the system's own setting, so each test picks its measuring system through
 * useSystem. In these cases 1 gives centimetres, 2 inches and 0 millimetres. Some tests also
 * switch the C runtime's decimal point, and the fixture undoes both settings afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "graphics/document/units.h"

using namespace graphics;

namespace {

// The query is a plain function pointer and cannot carry state, so the chosen system lives in a
// global.
int g_system = 0;
int fixedSystem()
{
    return g_system;
}

// Pins the measuring system (and optionally German numbers) for one test.
class Units : public testing::Test
{
protected:
    void useSystem(int system)
    {
        g_system = system;
        SetMeasureSystemQuery(&fixedSystem);
    }
    void TearDown() override
    {
        // The query and the numeric locale outlast a single test, so leaving either set would
        // change the results of tests that run later.
        SetMeasureSystemQuery(nullptr);
        std::setlocale(LC_NUMERIC, "C");
    }
};

} // namespace

TEST_F(Units, LocaleQuery)
{
    EXPECT_EQ(GetLocaleMeasureSystem("C"), 1);
    EXPECT_EQ(GetLocaleMeasureSystem("no_SUCH.locale"), 0);
    // This call just finds out whether the locale is installed; it is put back to "C" so that the
    // answer below cannot come from the current setting.
    if (std::setlocale(LC_MEASUREMENT, "de_DE.UTF-8")) {
        std::setlocale(LC_MEASUREMENT, "C");
        EXPECT_EQ(GetLocaleMeasureSystem("de_DE.UTF-8"), 1);
    }
}

TEST_F(Units, FormatLengthWithUnit)
{
    // Precision counts for millimetres: centimetres show one decimal fewer and inches one more. So
    // 25.4 at precision 2 reads 25.40 mm, 2.5 cm or 1.000 inches, and at precision 0 centimetres
    // stay at none.
    const struct
    {
        int system, precision;
        const char* expected;
    } cases[] = {
        {1, 2, "2.5 cm"}, {1, 1, "3 cm"}, {1, 0, "3 cm"}, {2, 2, "1.000 \""}, {0, 2, "25.40 mm"},
    };
    for (const auto& c : cases) {
        useSystem(c.system);
        EXPECT_EQ(FormatLengthWithUnit(25.4, true, 1, c.precision), c.expected) << c.system << "/" << c.precision;
    }
    useSystem(2);
    EXPECT_EQ(FormatLengthWithUnit(25.4, false, 1, 2), "1.000");
    EXPECT_EQ(GetUnitName(true), "inches");
}

TEST_F(Units, DisplayFollowsTheRuntimeDecimalPoint)
{
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(GetDecimalPoint(), ",");
    useSystem(1);
    EXPECT_EQ(FormatLengthWithUnit(25.4, true, 1, 2), "2,5 cm");
    EXPECT_EQ(FormatNumber(1.5, 0, 0), "1,500000");
}

TEST_F(Units, TextControlsRoundTripMillimetres)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "units");
    auto* text = new wxTextCtrl(frame, wxID_ANY);
    auto* label = new wxStaticText(frame, wxID_ANY, "");
    useSystem(2);
    SetLengthText(50.8, text, label);
    EXPECT_EQ(text->GetValue(), "2.000");
    EXPECT_EQ(label->GetLabel(), "inches");
    EXPECT_DOUBLE_EQ(ParseLengthInUnit(text, -1, -1), 50.8);
    // The upper limit is in the displayed unit: 2 inches are cut to 1, which is 25.4 mm. A limit
    // of -1 means none.
    EXPECT_DOUBLE_EQ(ParseLengthInUnit(text, -1, 1), 25.4);
    useSystem(1);
    text->SetValue("1,5");
    EXPECT_DOUBLE_EQ(ParseLengthInUnit(text, -1, -1), 15);
    text->SetValue("none");
    // Unreadable text gives 0 and is not raised to the minimum of 2.
    EXPECT_DOUBLE_EQ(ParseLengthInUnit(text, 2, -1), 0);
    FormatMeasure(3, text, label);
    EXPECT_EQ(text->GetValue(), "3.00");
    EXPECT_EQ(label->GetLabel(), "Pixels");
    frame->Destroy();
}
