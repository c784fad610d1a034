#pragma once
// Bringing the application object up and down around the main loop.
#include <wx/filename.h>
#include <wx/string.h>

namespace med {

// Folders, engine, services, log, encoding profiles, language and layouts, in that order; false
// when the layouts do not load. Errors of the application object pass to the caller.
bool startApplication(const wxFileName& programFolder, const wxString& version);
// Stops what the start left running.
void endApplication();

} // namespace med
