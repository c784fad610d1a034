#pragma once
// Lengths as the editors show them: documents measure in millimetres, users see centimetres or
// inches after their locale's measuring system. These texts are for display only; files go
// through the XML helpers.
#include <wx/string.h>

class wxTextCtrl;
class wxStaticText;

namespace graphics {

// 0 when the locale cannot be asked, 1 metric, 2 U.S.
int GetMeasureSystem();
// The same question for a named locale ("" is the user's).
int GetLocaleMeasureSystem(const char* localeName);
// Replaces the locale query (tests); null restores it.
using MeasureSystemQuery = int (*)();
void SetMeasureSystemQuery(MeasureSystemQuery query);

// The C runtime's current decimal point.
wxString GetDecimalPoint();
// Width 0: "%f"; otherwise "%<width>.<precision>f"; with the runtime's decimal point.
wxString FormatNumber(double value, int width, int precision);
wxString GetUnitName(bool longForm);
void SetLengthText(double millimetres, wxTextCtrl* control, wxStaticText* unitLabel);
void FormatMeasure(double value, wxTextCtrl* control, wxStaticText* unitLabel);
wxString FormatLengthWithUnit(double millimetres, bool withUnit, int width, int precision);
// The control's value in the displayed unit, bounds applied there, as millimetres.
double ParseLengthInUnit(wxTextCtrl* control, double minimum, double maximum);

} // namespace graphics
