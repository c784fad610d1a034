#include "app/project/files/project_file_opening.h"

#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/project/files/project_file_store.h"
#include "framework/core/toolkit/glue.h"
#include "framework/platform/toolkit/window_state.h"

namespace med {

wxFileName offerAutosave(wxWindow* parent, const wxFileName& autosaveFile, const wxDateTime& now)
{
    // An autosave cut short by the end of the last run left its temporary file behind.
    removeStaleTemporaries(autosaveFile.GetFullPath());
    const wxFileName found = findOfferableAutosave(autosaveFile, now);
    if (!found.IsOk())
        return {};
    // Centred on the window where the window manager has placed it, not where it stood as it was shown.
    if (parent)
        peru::win32::waitUntilPlaced(*parent);
    wxMessageDialog question(
        parent,
        peru::localizeWx(u"med.CSlideshowMovieEditorFrame.autosaveload.message",
                         u"An autosavefile was found.\nDo you want to load this file?"),
        peru::localizeWx(u"med.CSlideshowMovieEditorFrame.autosaveload.caption", u"Found an autosave file"),
        wxYES_NO | wxICON_QUESTION | wxCENTRE);
    const int answer = question.ShowModal();
    if (answer == wxID_YES)
        return found;
    // Only a No lets it go: a question ended unanswered (the program asked to end meanwhile) keeps it for the next
    // start.
    if (answer != wxID_NO)
        return {};
    wxLogNull quiet;
    wxRemoveFile(found.GetFullPath());
    return {};
}

void showProjectFileError(wxWindow* parent, const wxString& text)
{
    wxMessageDialog box(parent, text, peru::localizeWx(u"med.error.error", u"Error"), wxOK | wxICON_ERROR);
    box.ShowModal();
}

wxString projectLoadErrorText(const wxString& path, const wxString& reason)
{
    wxString text = peru::localizeWx(u"med.CSlideshowMovieEditorFrame.loaderror",
                                     u"The project \"%FILENAME%\" could not be loaded:\n%REASON%");
    text.Replace(wxS("%FILENAME%"), path);
    text.Replace(wxS("%REASON%"), reason);
    return text;
}

} // namespace med
