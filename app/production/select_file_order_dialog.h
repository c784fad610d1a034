#pragma once
// Lets the user choose the order in which chosen files join the slideshow: by name (natural or
// character order), by creation time or by the date recorded in each picture, ascending or
// descending, with a preview of the resulting order.
#include <functional>
#include <vector>

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/dialog.h>

namespace med {

// The file system's birth time of the file, else its modification time where the file system
// keeps no birth time; the invalid date when the file cannot be read.
wxDateTime readFileCreationTime(const wxString& path);

// Orders files by time, earlier first when ascending; files without a valid time go after all
// others when ascending and before all when descending. Equal times keep their list order.
void sortFilesByTime(wxArrayString& files, const std::vector<wxDateTime>& times, bool ascending);
// By file name with extension: natural order (digit runs as numbers, case ignored) or plain
// character order.
void sortFilesByName(wxArrayString& files, bool natural, bool ascending);

class CSelectFileOrderDialog : public wxDialog
{
public:
    using DateReader = std::function<wxDateTime(const wxString& path)>;

    explicit CSelectFileOrderDialog(wxWindow* parent);

    // True when the user confirmed; the list then holds the files in the chosen order. On cancel
    // the list is left as it was. Files already in natural order by name (sortFilesByName, ascending) are shown
    // without sorting them again.
    bool run(wxArrayString& files, bool inNaturalOrder = false);

    const wxArrayString& getFiles() const { return m_files; }
    // The readers of creation times and picture dates; the file system and the pictures' EXIF
    // dates unless replaced.
    void setCreationTimeReader(DateReader reader) { m_creationTimeReader = std::move(reader); }
    void setPictureDateReader(DateReader reader) { m_pictureDateReader = std::move(reader); }

private:
    void sort();
    void sortByPictureDate(bool ascending);
    void fillPreview();
    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);
    void onSelection(wxCommandEvent& event);

    wxArrayString m_files;
    DateReader m_creationTimeReader;
    DateReader m_pictureDateReader;

    wxDECLARE_EVENT_TABLE();
};

} // namespace med
