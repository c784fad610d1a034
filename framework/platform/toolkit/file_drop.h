#pragma once
// Files dragged from another program (a file manager) and let go over one of our windows: the toolkit's drop reads
// the dragging program's list of names whole, however long it is and however long the program takes to hand it
// over. A window bound here reads it through the program's own read instead (clipboard_reader.h): off the window's
// thread, within the paste's time limit and no longer than kMaxDroppedFileListBytes, saying when it refused the
// list or the dragging program did not answer.
#include <cstddef>

#include <wx/arrstr.h>

class wxWindow;

namespace peru::win32 {

// The most bytes of names a drop of files takes: some 150,000 files of a hundred letters each.
inline constexpr std::size_t kMaxDroppedFileListBytes = 16 * 1024 * 1024;

// From now on the window's drop of files (its wxFileDropTarget, already set) reads its names as described above and
// hands them to the target's OnDropFiles as the toolkit would. Called on the window's thread.
void boundFileDrops(wxWindow* window);

// The names of a drop's list of files ("text/uri-list": a URI a line, each line ended by "\r\n" or by "\n" alone, a
// line that starts with '#' a comment), read no further than its size: the dragging program's bytes end where they
// end, with or without a zero. A URI that names no file of this machine is left out.
wxArrayString droppedFileNames(const unsigned char* bytes, std::size_t size);

// Whether a drop of files on the window waits for the dragging program's names.
bool fileDropWaits(const wxWindow* window);

} // namespace peru::win32
