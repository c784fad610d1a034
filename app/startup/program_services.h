#pragma once
// The program's composition: what each library hands the libraries below it, registered in order when the program
// starts, and the check that nothing the program cannot run without is missing.
#include <vector>

#include <wx/string.h>

namespace med {

// Registers the services that are handed over at start-up; called before the application object is made.
void registerProgramServices();

// The names of the services the program cannot run without that no library has registered; empty when the program
// is complete.
std::vector<wxString> missingProgramServices();

} // namespace med
