#pragma once
// The load and save threads of a project: the worker only parses or prints, the GUI thread keeps
// dispatching events until it is done, then replays or writes. Works before the main loop runs.
#include <functional>

#include <wx/string.h>

#include "framework/core/object/object.h"

namespace med {

class CSettingsReader;

struct ProjectMediaMeasures;

// The reader parses what it was given (a text or a file) on a worker, and measures the media its records name there
// with `measures` (measureMedia; nothing when they are empty). Answers "" when the parse succeeded, else the
// message for the "Error" box; throws the CError the parse raised (an unknown element among the tracks) on this
// thread. CProjectLoadCancelled once the reader's status frame heard Abort and the worker did not end soon after (a
// read held in the kernel): the worker keeps the reader and ends on its own, and reaches the frame no more.
wxString parseProjectOnWorker(const peru::P<CSettingsReader>& reader);
wxString parseProjectOnWorker(const peru::P<CSettingsReader>& reader, const ProjectMediaMeasures& measures);
// The same for text.
wxString parseProjectOnWorker(const peru::P<CSettingsReader>& reader, const wxString& text);

// print runs on a worker (it must touch no window); its text is returned, its CError thrown here.
wxString printProjectOnWorker(std::function<wxString()> print);

} // namespace med
