#pragma once
// The TIFF library's warnings and errors. The toolkit's TIFF handler takes them over for its own log, which shows
// them in boxes, also when the picture library reads a TIFF for us (it shares the TIFF library); most are notes
// about tags the reader asked for ("Internal error, unknown tag"). They belong in the program's log.
namespace wxutil {

// Sends the TIFF library's messages to the program's log, each distinct text once, at warning level. Called after
// the toolkit's image handlers are made: making a TIFF handler takes the messages over again. Does nothing when the
// TIFF library is not in the process.
void routeTiffMessagesToLog();

} // namespace wxutil
