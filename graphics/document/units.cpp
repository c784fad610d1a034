/*
 * Turns millimetres into text in the user's unit and reads such text back. Each conversion asks
 * GetMeasureSystem() anew, which calls a replaceable query: 1 selects centimetres, 2 inches and
 * anything else millimetres. Number texts pass through FormatNumber(), so they carry the runtime's
 * decimal point.
 */
#include "graphics/document/units.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "framework/core/error/error_hooks.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/glue.h"
#include "graphics/document/xml_helpers.h"

namespace graphics {

namespace {

// The inverse of 25.4, the factor ParseLengthInUnit() uses for the way back.
constexpr double kInchesPerMillimetre = 0.03937007874015748;

// Gives the locale question the parameterless signature that MeasureSystemQuery needs.
int userMeasureSystem()
{
    return GetLocaleMeasureSystem("");
}

std::atomic<MeasureSystemQuery> g_measureQuery{&userMeasureSystem};

} // namespace

int GetLocaleMeasureSystem(const char* localeName)
{
    // A separate locale object is asked, so the process's current locale stays as it is.
    locale_t locale = ::newlocale(LC_MEASUREMENT_MASK, localeName, static_cast<locale_t>(0));
    if (!locale)
        return 0;
    // The answer is a single byte holding the number 1 or 2, not a digit character. It belongs to
    // the locale object, so it is copied before that is freed.
    const char* answer = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
    int system = 0;
    if (answer && (*answer == 1 || *answer == 2))
        system = *answer;
    ::freelocale(locale);
    return system;
}

int GetMeasureSystem()
{
    return g_measureQuery.load()();
}

void SetMeasureSystemQuery(MeasureSystemQuery query)
{
    g_measureQuery.store(query ? query : &userMeasureSystem);
}

wxString GetDecimalPoint()
{
    const char* point = std::localeconv()->decimal_point;
    return wxString::FromUTF8(point ? point : ".");
}

wxString FormatNumber(double value, int width, int precision)
{
    // Large enough for the longest "%f" of a double: a sign, 309 digits, the point and six
    // decimals. Longer results, from a huge width or precision, are cut off.
    char buffer[512];
    if (width == 0)
        std::snprintf(buffer, sizeof buffer, "%f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%*.*f", width, precision, value);
    wxString text = wxString::FromUTF8(buffer);
    const wxString point = GetDecimalPoint();
    if (point != ".")
        text.Replace(".", point);
    return text;
}

wxString GetUnitName(bool longForm)
{
    switch (GetMeasureSystem()) {
    case 1:
        return peru::localizeWx("graphics.Unit.cm", "cm");
    case 2:
        return longForm ? peru::localizeWx("graphics.Unit.Inches", "inches")
                        : peru::localizeWx("graphics.Unit.InchesShort", "\"");
    default:
        return peru::localizeWx("graphics.Unit.mm", "mm");
    }
}

// For 254 mm the control shows 25.40, 10.000 or 254.00, depending on the unit.
void SetLengthText(double millimetres, wxTextCtrl* control, wxStaticText* unitLabel)
{
    wxString text;
    switch (GetMeasureSystem()) {
    case 1:
        text = FormatNumber(millimetres / 10, 1, 2);
        break;
    case 2:
        text = FormatNumber(millimetres * kInchesPerMillimetre, 1, 3);
        break;
    default:
        text = FormatNumber(millimetres, 1, 2);
        break;
    }
    control->SetValue(text);
    unitLabel->SetLabel(GetUnitName(true));
}

// The value is already in pixels, so neither conversion nor measuring system applies.
void FormatMeasure(double value, wxTextCtrl* control, wxStaticText* unitLabel)
{
    control->SetValue(FormatNumber(value, 1, 2));
    unitLabel->SetLabel(peru::localizeWx("graphics.ArrangeType.Pixels", "Pixels"));
}

// The precision is meant for millimetres and shifts with the unit. With precision 2, 254 mm gives
// 25.4 cm, 10.000 inches or 254.00 mm; precision 0 stays 0 for centimetres. Width 0 makes
// FormatNumber() ignore the precision.
wxString FormatLengthWithUnit(double millimetres, bool withUnit, int width, int precision)
{
    wxString text;
    switch (GetMeasureSystem()) {
    case 1:
        text = FormatNumber(millimetres / 10, width, precision >= 1 ? precision - 1 : precision);
        break;
    case 2:
        text = FormatNumber(millimetres * kInchesPerMillimetre, width, precision + 1);
        break;
    default:
        text = FormatNumber(millimetres, width, precision);
        break;
    }
    if (withUnit)
        text += " " + GetUnitName(false);
    return text;
}

double ParseLengthInUnit(wxTextCtrl* control, double minimum, double maximum)
{
    // The bounds are in the displayed unit: a maximum of 10 permits 254 mm in inches but 100 mm in
    // centimetres. Text that is not a number gives 0, even below the minimum.
    const double value = GetTextCtrlDouble(control, minimum, maximum);
    switch (GetMeasureSystem()) {
    case 1:
        return value * 10;
    case 2:
        return value * 25.4;
    default:
        return value;
    }
}

} // namespace graphics
