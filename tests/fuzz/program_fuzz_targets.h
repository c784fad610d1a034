// Entry points of the fuzz targets of the program's own readers. Each takes one input, drives the reader through
// the load path the program uses, and returns 0; a fault shows as a sanitizer report or a crash. The toolkit must
// be running with a display (documents are painted), as in the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace programfuzz {

// Registers the element factories and image handlers the program registers at start-up; once.
void setUp();

// A project file: parsed as the load thread parses it, then replayed as the main window replays it (credits
// results, subtitle documents, Ken Burns settings and the slideshow settings), into plain records.
int projectFile(const std::uint8_t* data, std::size_t size);

// A graphic document's XML: loaded, painted into a memory bitmap, cloned and saved.
int document(const std::uint8_t* data, std::size_t size);

// Another process's data of the private clipboard format (a zip of a document's XML and its pictures): pasted as
// the editors paste it, then painted, cloned and saved.
int clipboardDocument(const std::uint8_t* data, std::size_t size);

// The body of a project's "credits" element: read into a credits result, copied and written back.
int credits(const std::uint8_t* data, std::size_t size);

// A "kenburns_effects.xml" of Ken Burns templates: loaded and saved.
int kenBurnsTemplates(const std::uint8_t* data, std::size_t size);

// A theme package: its header read, then its documents loaded and painted.
int themePackage(const std::uint8_t* data, std::size_t size);

// A skin package: loaded, its skins' layers painted.
int skinPackage(const std::uint8_t* data, std::size_t size);

// A disc-menu theme package: its thumbnail read, then its documents and formats loaded (with the skin packages
// built beside the program) and painted.
int menuThemePackage(const std::uint8_t* data, std::size_t size);

// A picture from outside: decoded from memory and from a file as the editors, the file chooser's preview, the acquire
// dialog and the thumbnail reader decode it, and composed as a GIF animation. What each promises is checked: nothing
// beyond the pixel budget, a preview within its side, an animation within the frame limit; a broken promise aborts.
int picture(const std::uint8_t* data, std::size_t size);

// A language file: its header read, then its texts activated into a localizer of its own.
int languagePack(const std::uint8_t* data, std::size_t size);

// The bytes a server answers: head and body read as the HTTP client reads them.
int httpResponse(const std::uint8_t* data, std::size_t size);

// A picture file as the add run looks at it before adding: whether its JPEG data ends early.
int jpegEnd(const std::uint8_t* data, std::size_t size);
// A zip animation: its frames read as the editor reads a picked archive, in their own size and fitted into a box.
// The frames loaded must stay within the frame limit and the pixel budget: a broken promise aborts.
int zipAnimation(const std::uint8_t* data, std::size_t size);

// Text as the readers hand it to the checked number conversions, the range rules and the XML nesting measure
// (the first byte picks a radix and a nesting limit). What each promises is checked: a broken promise aborts.
int numbersAndNesting(const std::uint8_t* data, std::size_t size);

// The settings file (the registry store's text): parsed, written and parsed again, and read as a file. A value is
// never longer than the line it came from, what is written reads back the same, and the file read in pieces gives
// what its text parsed whole gives: a broken promise aborts.
int settingsFile(const std::uint8_t* data, std::size_t size);

// The names another program hands over with a drop of files (a list of URIs): read as a window's drop reads them. Each
// name is a whole absolute path, and the names written back as such a list read as the same names: a broken promise
// aborts.
int fileDropList(const std::uint8_t* data, std::size_t size);

// Text another program offers on the clipboard or in a drag (the first byte picks UTF-8 or Latin-1 and how many
// characters are taken): read into the letters a paste puts into a field or a title. No more letters than asked for,
// and none a project file cannot hold: a broken promise aborts.
int clipboardText(const std::uint8_t* data, std::size_t size);

// The toolkit's rich text another program offers on the clipboard or in a drag: read as the text editor reads a paste
// or a drop, then laid out and drawn. No more letters than a paste takes: a broken promise aborts.
int richText(const std::uint8_t* data, std::size_t size);

} // namespace programfuzz
