#pragma once
// The window-free rules of adding media files: the open dialogs' wildcards, where each added file lands
// and the text that lists the files that could not be added.
#include <cstddef>
#include <cstdint>

#include <wx/arrstr.h>
#include <wx/string.h>

namespace med {

// The open-files wildcard: all supported files first, then one entry per accepted kind, then all files.
// The texts are the localized "All supported files", "Video files", "Image files" and "All files".
struct CMediaWildcardTexts
{
    wxString all;
    wxString video;
    wxString picture;
    wxString allFiles;
};
wxString buildMediaWildcard(bool videos, bool pictures, const wxArrayString& videoExtensions,
                            const wxArrayString& pictureExtensions, const CMediaWildcardTexts& texts);
// The localized texts of the media wildcard.
CMediaWildcardTexts localizedMediaWildcardTexts();

// Two entries: the project files by their extension (".sedprj"), then all files.
wxString buildProjectFileWildcard(const wxString& description, const wxString& extension, const wxString& allFiles);

// Where the file with this index of a batch goes: a batch at the end (negative start) appends every file,
// a batch at a time places them a millisecond apart from there.
double fileAddPosition(double start, std::size_t index);

// Every entry in lower case, so that names compare without regard to case.
wxArrayString lowerCasedExtensions(const wxArrayString& extensions);

// The message after a run: the intro, an empty line, then each name on a line of its own.
wxString formatFileAddFailures(const wxString& intro, const wxArrayString& names);

// Whether JPEG data ends before its end-of-image marker: the markers are walked from the start of image, and
// each scan's coded data up to the next marker. Only running out of data before the end marker counts; data that
// is no JPEG, or that breaks the marker order, is left to the decoder (false). Data after the end marker (such as
// a video that phones append) is not read.
bool isJpegCutShort(const std::uint8_t* data, std::size_t size);
// The same for a file; false when it cannot be read or is no regular file (a pipe is never waited on).
bool isJpegFileCutShort(const wxString& path);

} // namespace med
