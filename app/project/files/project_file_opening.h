#pragma once
// The questions and boxes of opening a project: the autosave offer at start-up and the error box of a
// load that failed.
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/string.h>

class wxWindow;

namespace med {

// When autosaveFile exists and is young enough, asks whether to load it. Yes answers the file to load;
// No deletes it and answers an invalid name, as does a missing or too old file (which is left alone), and a question
// ended without an answer (which keeps the file).
wxFileName offerAutosave(wxWindow* parent, const wxFileName& autosaveFile, const wxDateTime& now);

// The "Error" box of a failed load or save.
void showProjectFileError(wxWindow* parent, const wxString& text);
// The text of that box for a load of the file that failed for the reason given.
wxString projectLoadErrorText(const wxString& path, const wxString& reason);

} // namespace med
