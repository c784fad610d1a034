#pragma once
// The text of the error being handled, for the log and error boxes of the main window's commands.
#include <wx/string.h>

namespace med {

// Call only inside a catch block: the text of the exception it caught, whatever its kind ("unknown error" for
// a kind without text).
wxString currentErrorText();

} // namespace med
